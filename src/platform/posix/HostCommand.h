// Running a command of the host (not of the machine) while the machine is attached, for the toolbox.
#pragma once

#include <string>
#include <vector>

namespace tw::platform::posix {

// Runs the host command (found on PATH) with TARNWICK_MACHINE naming the attached machine, waits for it and
// returns its exit code; -1 with a message in `error` when it cannot be started.
int RunHostCommand(const std::vector<std::string>& command, std::string& error);

} // namespace tw::platform::posix
