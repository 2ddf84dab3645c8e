// Host-side helpers of the file services on the emulated machine.
#include "platform/posix/HostFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/WinError.h"
#include "platform/posix/Machine.h"

namespace tw::platform::posix {

namespace {

// The user-namespace extended attribute holds the kept attribute bits as decimal text.
constexpr const char* kAttributeName = "user.tarnwick.attributes";
// Read-only and directory are never stored; they are derived from the mode and the file type.
constexpr uint32_t kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// One lock byte per kind of access held and per kind of access denied, far beyond any file's end.
constexpr off_t kLockBase = off_t(1) << 62;
// Each value is an offset from kLockBase; DeniesWrite, for example, is the byte at kLockBase + 4.
enum LockByte : off_t { HoldsRead, HoldsWrite, HoldsDelete, DeniesRead, DeniesWrite, DeniesDelete };
// The Windows DELETE access right.
constexpr uint32_t DELETE_ACCESS = 0x00010000;

struct flock LockOf(LockByte byte, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockBase + byte;
    lock.l_len = 1;
    return lock;
}

// Whether another open file description holds the byte.
bool IsLocked(int fd, LockByte byte) {
    // F_OFD_GETLK with a write lock reports any lock held by another open file description, read
    // locks included. Locks of this descriptor's own description never count.
    struct flock lock = LockOf(byte, F_WRLCK);
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// The permission bits of a file with `mode` that has `attributes`: read-only takes every write bit away.
mode_t ModeWith(mode_t mode, uint32_t attributes) {
    // Drops the file-type bits. With READONLY, 0644 becomes 0444; without it, 0444 becomes 0644.
    mode &= 07777;
    return (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
}

void Lock(int fd, LockByte byte) {
    // Read locks let any number of descriptions hold the same byte at once. A failed lock is
    // ignored.
    struct flock lock = LockOf(byte, F_RDLCK);
    fcntl(fd, F_OFD_SETLK, &lock);
}

} // namespace

std::string HostPathOf(std::string_view path) {
    std::string full = GetFullPathName(path);
    return full.empty() ? std::string() : CurrentMachine().HostPath(full);
}

// Reports the folder part of the host path.
void NoteChanged(const std::string& host) {
    CurrentMachine().Names().Changed(SplitHostPath(host).first);
}

// Always returns false, so callers can write `return FailFromErrno(errno)` or `ok ||
// FailFromErrno(errno)`. An errno not listed becomes ERROR_INVALID_FUNCTION.
bool FailFromErrno(int error) {
    switch (error) {
    case ENOENT:
        SetLastError(ERROR_FILE_NOT_FOUND);
        break;
    case ENOTDIR:
        SetLastError(ERROR_PATH_NOT_FOUND);
        break;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        SetLastError(ERROR_ACCESS_DENIED);
        break;
    case EEXIST:
        SetLastError(ERROR_ALREADY_EXISTS);
        break;
    case ENOTEMPTY:
        SetLastError(ERROR_DIR_NOT_EMPTY);
        break;
    case ENOSPC:
    case EDQUOT:
        SetLastError(ERROR_DISK_FULL);
        break;
    case ENAMETOOLONG:
        SetLastError(ERROR_INVALID_NAME);
        break;
    case ENOMEM:
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        break;
    default:
        SetLastError(ERROR_INVALID_FUNCTION);
        break;
    }
    return false;
}

uint32_t ReadAttributes(const std::string& host) {
    struct stat info;
    // A symbolic link on the host stands for a reparse point: a link to a folder is a folder.
    if (lstat(host.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        // stat follows the link; a dangling link is reported as a reparse point with ARCHIVE.
        const bool folder = stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        return FILE_ATTRIBUTE_REPARSE_POINT | (folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
    }
    if (stat(host.c_str(), &info) != 0) {
        FailFromErrno(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    const bool directory = S_ISDIR(info.st_mode);
    // A file starts with ARCHIVE.
    uint32_t attributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    char text[16];
    ssize_t length = getxattr(host.c_str(), kAttributeName, text, sizeof text);
    uint32_t kept = 0;
    // A stored value replaces everything but the directory bit. A file storing "2" ends up without
    // ARCHIVE. Empty or non-numeric text keeps the starting value.
    if (length > 0 && std::from_chars(text, text + length, kept).ec == std::errc())
        attributes = (attributes & FILE_ATTRIBUTE_DIRECTORY) | (kept & kKeptAttributes);
    if (!(info.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    // Zero happens only for a writable file whose stored value is 0, which is then reported as
    // NORMAL.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// The mode is changed before the extended attribute is written. Only the kept bits are stored.
bool WriteAttributes(const std::string& host, uint32_t attributes) {
    struct stat info;
    if (stat(host.c_str(), &info) != 0) return FailFromErrno(errno);
    if (chmod(host.c_str(), ModeWith(info.st_mode, attributes)) != 0) return FailFromErrno(errno);
    const std::string kept = std::to_string(attributes & kKeptAttributes);
    if (setxattr(host.c_str(), kAttributeName, kept.data(), kept.size(), 0) != 0) return FailFromErrno(errno);
    return true;
}

bool WriteAttributes(int fd, mode_t mode, uint32_t attributes) {
    if (fchmod(fd, ModeWith(mode, attributes)) != 0) return FailFromErrno(errno);
    const std::string kept = std::to_string(attributes & kKeptAttributes);
    if (fsetxattr(fd, kAttributeName, kept.data(), kept.size(), 0) != 0) return FailFromErrno(errno);
    return true;
}

// The first three tests compare the access asked for with what other handles deny. The last three
// compare what other handles hold with what this open does not share. For example, a handle
// holding read and sharing only read has DeniesWrite set, so a new GENERIC_WRITE open conflicts.
bool ShareConflicts(int fd, uint32_t access, uint32_t share) {
    return ((access & GENERIC_READ) && IsLocked(fd, DeniesRead)) ||
           ((access & GENERIC_WRITE) && IsLocked(fd, DeniesWrite)) ||
           ((access & DELETE_ACCESS) && IsLocked(fd, DeniesDelete)) ||
           (!(share & FILE_SHARE_READ) && IsLocked(fd, HoldsRead)) ||
           (!(share & FILE_SHARE_WRITE) && IsLocked(fd, HoldsWrite)) ||
           (!(share & FILE_SHARE_DELETE) && IsLocked(fd, HoldsDelete));
}

void AnnounceShare(int fd, uint32_t access, uint32_t share) {
    if (access & GENERIC_READ) Lock(fd, HoldsRead);
    if (access & GENERIC_WRITE) Lock(fd, HoldsWrite);
    if (!(share & FILE_SHARE_READ)) Lock(fd, DeniesRead);
    if (!(share & FILE_SHARE_WRITE)) Lock(fd, DeniesWrite);
    if (!(share & FILE_SHARE_DELETE)) Lock(fd, DeniesDelete);
}

// Fails open: when the entry cannot be opened, a symbolic link included because of O_NOFOLLOW, no
// conflict is reported. Sharing everything means only a handle that denies deletion can conflict.
bool DeleteConflicts(const std::string& host) {
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool conflicts =
        ShareConflicts(fd, DELETE_ACCESS, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    close(fd);
    return conflicts;
}

} // namespace tw::platform::posix
