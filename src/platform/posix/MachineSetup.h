// The state of a freshly set-up Windows of the machine's kind: its folders and registry keys.
#pragma once

namespace tw::platform::posix {

class Machine;

// Creates the Windows folder tree and the registry keys and values that Windows setup leaves behind.
void SetUpWindows(Machine& machine);

} // namespace tw::platform::posix
