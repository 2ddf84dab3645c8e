// Batch files on the emulated machine: the few commands the engine writes itself (labels, goto, del, rd,
// "if [not] exist ... goto"), run in a process of their own. Other commands are passed over.
#pragma once

#include <sys/types.h>

#include <string>

namespace tw::platform::posix {

// Starts the batch file whose host path is given; its process id, or -1 with the last error set.
pid_t StartBatchFile(const std::string& hostFile);

} // namespace tw::platform::posix
