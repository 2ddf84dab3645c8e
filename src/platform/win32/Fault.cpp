// Fault injection on Windows: the kill ends the process at once, as a power loss would.
#include "platform/win32/WindowsSupport.h"

#include "platform/Fault.h"

namespace tw::platform {

namespace {

constexpr UINT kKilledExitCode = 9;

} // namespace

void KillCurrentProcess() {
    ::TerminateProcess(::GetCurrentProcess(), kKilledExitCode);
    ::ExitProcess(kKilledExitCode); // not reached
}

} // namespace tw::platform
