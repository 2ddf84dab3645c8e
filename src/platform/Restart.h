// Restarting the Windows machine: the restart request (ExitWindowsEx) and the restart itself, which carries
// out what Windows does while it starts again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw::platform {

constexpr uint32_t EWX_LOGOFF = 0;
constexpr uint32_t EWX_SHUTDOWN = 1;
constexpr uint32_t EWX_REBOOT = 2;
constexpr uint32_t EWX_FORCE = 4;

// Asks for a restart. On the machine this records the request; the restart happens when the machine is
// rebooted (`tarnwick machine reboot`). On Windows the process's shutdown privilege is enabled first (false
// when it cannot be), and RestartRequested tells whether this process has asked successfully.
bool ExitWindowsEx(uint32_t flags);
bool RestartRequested();

// Restarts the emulated machine (Windows does this itself): the pending file operations (NT: the registry
// value PendingFileRenameOperations; 9x: the [Rename] section of wininit.ini), then the RunOnce entries of
// HKLM and HKCU (each value deleted before its command runs and waited for), then the request is cleared.
// Returns one line for each step.
std::vector<std::string> RestartMachine();

} // namespace tw::platform
