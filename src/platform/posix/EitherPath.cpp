// Files named by the toolbox's path rule: machine paths through the machine's file services, host paths
// opened directly.
#include "platform/EitherPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/AsciiCase.h"
#include "platform/WinError.h"
#include "platform/posix/HostFiles.h"

namespace tw::platform {

namespace {

// Write access picks O_WRONLY, or O_RDWR together with read access. OPEN_EXISTING and unknown
// dispositions add no creation flag, so the file must already exist. O_CLOEXEC keeps the
// descriptor out of child processes.
int HostOpenFlags(uint32_t access, uint32_t disposition) {
    const bool writes = access & GENERIC_WRITE;
    int flags = O_CLOEXEC | (writes ? ((access & GENERIC_READ) ? O_RDWR : O_WRONLY) : O_RDONLY);
    switch (disposition) {
    case CREATE_NEW:
        return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
        return flags | O_CREAT | O_TRUNC;
    case OPEN_ALWAYS:
        return flags | O_CREAT;
    case TRUNCATE_EXISTING:
        return flags | O_TRUNC;
    default:
        return flags;
    }
}

} // namespace

// For host paths the share mode is ignored; it reaches CreateFile only for machine paths.
std::unique_ptr<FileHandle> CreateEitherFile(std::string_view path, uint32_t access, uint32_t share,
                                             uint32_t disposition) {
    if (IsMachinePath(path)) return CreateFile(path, access, share, disposition);
    const std::string host(path);
    struct stat info;
    // A folder is refused before open, because a read-only open of a directory would succeed on
    // the host.
    if (stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return SetLastError(ERROR_ACCESS_DENIED), nullptr;
    // The process umask filters 0666 when the file is created.
    const int fd = open(host.c_str(), HostOpenFlags(access, disposition), 0666);
    if (fd < 0) return posix::FailFromErrno(errno), nullptr;
    return posix::MakeFileHandle(fd);
}

bool EitherFileExists(std::string_view path) {
    if (IsMachinePath(path)) return FileExists(path);
    struct stat info;
    return stat(std::string(path).c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Returns the path itself if the file exists. Otherwise it looks for a host file in the same
// folder whose name matches ignoring ASCII case, so asking for Setup.INI can find setup.ini. The
// result keeps the folder prefix as asked, and machine paths get no such search.
std::string FindEitherFile(std::string_view path) {
    if (EitherFileExists(path)) return std::string(path);
    if (IsMachinePath(path)) return {};
    const std::filesystem::path asked{std::string(path)};
    const std::string name = asked.filename().string();
    const std::filesystem::path folder = asked.has_parent_path() ? asked.parent_path() : ".";
    std::string found;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string candidate = entry->path().filename().string();
        std::error_code unreadable;
        if (!SameText(candidate, name) || !entry->is_regular_file(unreadable)) continue;
        if (!found.empty()) return {}; // two names differ only in case: neither is meant more than the other
        found = asked.has_parent_path() ? (folder / candidate).string() : candidate;
    }
    return found;
}

// A host file is first opened for writing, so one that already lacks write permission fails here.
bool SetEitherFileTimeAndAttributes(std::string_view path, FileTime lastWrite, uint32_t attributes) {
    if (IsMachinePath(path)) return SetFileTimeAndAttributes(path, lastWrite, AttributesToSet(attributes));
    auto file = CreateEitherFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    return file && SetEitherFileTimeAndAttributes(path, *file, lastWrite, attributes);
}

bool SetEitherFileTimeAndAttributes(std::string_view path, FileHandle& file, FileTime lastWrite,
                                    uint32_t attributes) {
    if (!file.SetLastWriteTime(lastWrite)) return false;
    if (IsMachinePath(path)) return file.SetAttributes(AttributesToSet(attributes));
    // On host paths only the read-only flag has an effect: it removes every write permission bit.
    // Without the flag nothing changes, and write access is not restored.
    if (!(attributes & FILE_ATTRIBUTE_READONLY)) return true;
    std::error_code error;
    std::filesystem::permissions(std::string(path),
                                 std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove, error);
    return !error;
}

// An already existing folder raises no error from create_directories, so it counts as success.
bool CreateEitherFolders(std::string_view path) {
    if (!IsMachinePath(path)) {
        std::error_code error;
        std::filesystem::create_directories(std::string(path), error);
        return !error;
    }
    return CreateMachineFolders(path);
}

} // namespace tw::platform
