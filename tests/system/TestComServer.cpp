// A library that can register itself and refuses to unregister, for the server registration tests.
#include <cstdint>

extern "C" int32_t DllRegisterServer() {
    return 0;
} // S_OK
extern "C" int32_t DllUnregisterServer() {
    return static_cast<int32_t>(0x80004005u);
} // E_FAIL
