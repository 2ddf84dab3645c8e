// The per-thread last error of the emulated machine.
#include "platform/WinError.h"

namespace tw::platform {

namespace {
thread_local uint32_t lastError = ERROR_SUCCESS;
}

uint32_t GetLastError() {
    return lastError;
}
void SetLastError(uint32_t code) {
    lastError = code;
}

} // namespace tw::platform
