// The process's current directory and full path names through the Windows API, which also knows network
// names ("\\server\share\..."), as a setup started from a share has them.
#include "platform/win32/WindowsSupport.h"

#include "platform/Paths.h"
#include "platform/WinError.h"

namespace tw::platform {

std::string GetCurrentDirectory() {
    return win32::CallForString(
        [](char* buffer, DWORD size) { return ::GetCurrentDirectoryA(size, buffer); });
}

std::string GetFullPathName(std::string_view path) {
    const std::string name(path);
    if (name.empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return {};
    }
    return win32::CallForString(
        [&](char* buffer, DWORD size) { return ::GetFullPathNameA(name.c_str(), size, buffer, nullptr); });
}

bool SetCurrentDirectory(std::string_view path) {
    return ::SetCurrentDirectoryA(win32::CString(path).c_str());
}

} // namespace tw::platform
