// Version information of files, from version.dll: the fixed file information of the version resource.
#include "platform/win32/WindowsSupport.h"

#include <vector>

#include "platform/VersionInfo.h"

namespace tw::platform {

namespace {

constexpr DWORD kNoVersionResource = 1813; // ERROR_RESOURCE_TYPE_NOT_FOUND

} // namespace

bool GetFileVersionInfo(std::string_view path, FixedFileInfo& info) {
    const std::string file = win32::CString(path);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(file.c_str(), &ignored);
    if (size == 0) return false; // the last error tells why
    std::vector<uint64_t> block((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
    if (!::GetFileVersionInfoA(file.c_str(), 0, size, block.data())) return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof *fixed)
        return win32::FailWith(kNoVersionResource);
    info = {fixed->dwFileVersionMS, fixed->dwFileVersionLS, fixed->dwProductVersionMS,
            fixed->dwProductVersionLS};
    return true;
}

} // namespace tw::platform
