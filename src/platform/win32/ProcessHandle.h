// A started process's handle as the platform's Process, for the win32 files that start processes
// (CreateProcess, ShellExecuteEx).
#pragma once

#include "platform/win32/WindowsSupport.h"

#include <memory>

#include "platform/Process.h"

namespace tw::platform::win32 {

// Takes over the handle, which the Process closes.
std::unique_ptr<Process> AdoptProcessHandle(HANDLE process);

} // namespace tw::platform::win32
