// The last error is Windows' own, so that what a Windows call leaves there is what the engine reads.
#include "platform/win32/WindowsSupport.h"

#include "platform/WinError.h"

namespace tw::platform {

uint32_t GetLastError() {
    return ::GetLastError();
}
void SetLastError(uint32_t code) {
    ::SetLastError(code);
}

} // namespace tw::platform
