// Version information of files on the emulated machine, read from the files themselves.
#include "platform/VersionInfo.h"

#include "platform/Files.h"
#include "platform/WinError.h"
#include "platform/posix/FileSource.h"

namespace tw::platform {

namespace {

constexpr uint32_t ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

} // namespace

bool GetFileVersionInfo(std::string_view path, FixedFileInfo& info) {
    auto file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    if (!file) return false;
    posix::FileSource source(*file);
    auto found = ReadVersionResource(source);
    if (!found) return SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND), false;
    info = *found;
    return true;
}

} // namespace tw::platform
