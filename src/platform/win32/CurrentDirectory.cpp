// The process's current directory through the Windows API.
#include "platform/win32/WindowsSupport.h"

#include "platform/Paths.h"

namespace tw::platform {

std::string GetCurrentDirectory() {
    return win32::CallForString(
        [](char* buffer, DWORD size) { return ::GetCurrentDirectoryA(size, buffer); });
}

bool SetCurrentDirectory(std::string_view path) {
    return ::SetCurrentDirectoryA(win32::CString(path).c_str());
}

} // namespace tw::platform
