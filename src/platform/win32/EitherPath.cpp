// Files named by the toolbox's path rule on Windows, where the host is the machine: every path is a Windows
// path and goes through the Windows file services, which match names without regard to case themselves.
#include "platform/win32/WindowsSupport.h"

#include "platform/EitherPath.h"

namespace tw::platform {

std::unique_ptr<FileHandle> CreateEitherFile(std::string_view path, uint32_t access, uint32_t share,
                                             uint32_t disposition) {
    return CreateFile(path, access, share, disposition);
}

bool EitherFileExists(std::string_view path) {
    return FileExists(path);
}

std::string FindEitherFile(std::string_view path) {
    return FileExists(path) ? std::string(path) : std::string();
}

bool SetEitherFileTimeAndAttributes(std::string_view path, FileTime lastWrite, uint32_t attributes) {
    return SetFileTimeAndAttributes(path, lastWrite, AttributesToSet(attributes));
}

bool SetEitherFileTimeAndAttributes(std::string_view, FileHandle& file, FileTime lastWrite,
                                    uint32_t attributes) {
    return file.SetLastWriteTime(lastWrite) && file.SetAttributes(AttributesToSet(attributes));
}

bool CreateEitherFolders(std::string_view path) {
    return CreateMachineFolders(path);
}

std::unique_ptr<DynamicLibrary> LoadEitherLibrary(std::string_view path) {
    return LoadLibraryEx(path);
}

} // namespace tw::platform
