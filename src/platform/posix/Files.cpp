// Files and folders on the emulated machine: host files behind Windows paths, with Windows' rules for
// read-only files, sharing modes and creation dispositions.
#include "platform/Files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>

#include "platform/Paths.h"
#include "platform/WinError.h"
#include "platform/posix/HostFiles.h"
#include "platform/posix/HostTimes.h"

namespace tw::platform {

using posix::FailFromErrno;
using posix::HostPathOf;

namespace {

using posix::ToFileTime;

// A FileTime counts 100-nanosecond units, so subtracting the FileTime of the Unix epoch gives
// units since 1970. C++ division truncates toward zero, so a time before 1970 leaves a negative
// remainder; one second is borrowed to keep the nanoseconds in 0..999999999. For example, units =
// -1 gives seconds 0 and rest -1, which becomes rest 9999999 and seconds -1, so the nanoseconds
// are 999999900.
timespec ToTimespec(FileTime time) {
    const int64_t units = int64_t(time) - int64_t(ToFileTime({0, 0}));
    int64_t seconds = units / 10000000, rest = units % 10000000;
    if (rest < 0) rest += 10000000, --seconds;
    return {static_cast<time_t>(seconds), static_cast<long>(rest * 100)};
}

// Owns the descriptor and closes it in the destructor. Each failing method sets the last error
// through FailFromErrno before it returns.
class PosixFile final : public FileHandle {
public:
    explicit PosixFile(int fd, bool readable = true) : fd_(fd), readable_(readable) {}
    ~PosixFile() override { close(fd_); }

    // Loops until `size` bytes are in, retrying reads that a signal interrupts. At end of file it
    // stops and still returns true with `read` below `size`. On an error, `read` holds the bytes
    // already stored.
    bool Read(void* buffer, uint32_t size, uint32_t& read) override {
        read = 0;
        if (!readable_) return FailFromErrno(EBADF);
        while (read < size) {
            ssize_t got = ::read(fd_, static_cast<char*>(buffer) + read, size - read);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return FailFromErrno(errno);
            if (got == 0) break;
            read += static_cast<uint32_t>(got);
        }
        return true;
    }

    // A write that returns 0 makes no progress, so it is reported as a full disk instead of
    // looping forever.
    bool Write(const void* buffer, uint32_t size, uint32_t& written) override {
        written = 0;
        while (written < size) {
            ssize_t put = ::write(fd_, static_cast<const char*>(buffer) + written, size - written);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return FailFromErrno(put < 0 ? errno : ENOSPC);
            written += static_cast<uint32_t>(put);
        }
        return true;
    }

    // Any method other than FILE_END or FILE_CURRENT seeks from the start. On failure lseek
    // returns -1, which is passed on with the last error set.
    int64_t Seek(int64_t distance, uint32_t method) override {
        const int whence = method == FILE_END ? SEEK_END : method == FILE_CURRENT ? SEEK_CUR : SEEK_SET;
        off_t position = lseek(fd_, distance, whence);
        if (position < 0) FailFromErrno(errno);
        return position;
    }

    // ftruncate at the current position cuts the file there, or extends it when the position lies
    // past the end.
    bool SetEndOfFile() override {
        off_t position = lseek(fd_, 0, SEEK_CUR);
        return (position >= 0 && ftruncate(fd_, position) == 0) || FailFromErrno(errno);
    }

    // Returns -1, with the last error set, when fstat fails.
    int64_t Size() override {
        struct stat info;
        if (fstat(fd_, &info) != 0) return FailFromErrno(errno), -1;
        return info.st_size;
    }

    bool GetLastWriteTime(FileTime& time) override {
        struct stat info;
        if (fstat(fd_, &info) != 0) return FailFromErrno(errno);
        time = ToFileTime(info.st_mtim);
        return true;
    }

    // The first timespec is the access time, which UTIME_OMIT leaves untouched. Only the
    // modification time is set.
    bool SetLastWriteTime(FileTime time) override {
        timespec times[2] = {{0, UTIME_OMIT}, ToTimespec(time)};
        return futimens(fd_, times) == 0 || FailFromErrno(errno);
    }

    // The current mode is read first so that WriteAttributes keeps every permission bit except the
    // write bits it controls.
    bool SetAttributes(uint32_t attributes) override {
        struct stat info;
        if (fstat(fd_, &info) != 0) return FailFromErrno(errno);
        return posix::WriteAttributes(fd_, info.st_mode, attributes);
    }

    bool FlushFileBuffers() override { return fsync(fd_) == 0 || FailFromErrno(errno); }

private:
    int fd_;
    bool readable_; // false for a handle opened for writing only
};

// Uses lstat, so a symbolic link counts as existing even when its target is gone, and `info`
// describes the link itself.
bool Exists(const std::string& host, struct stat& info) {
    return lstat(host.c_str(), &info) == 0;
}

// The error for a missing entry: a missing folder on the way is "path not found".
bool FailMissing(const std::string& host) {
    // is_directory follows the host path of the parent. A missing or non-folder parent gives "path
    // not found".
    const auto parent = std::filesystem::path(host).parent_path();
    SetLastError(std::filesystem::is_directory(parent) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    return false;
}

// Only the owner's write bit counts. ReadAttributes reports read-only from the same bit, and
// ModeWith sets or clears it.
bool IsReadOnly(const struct stat& info) {
    return !(info.st_mode & S_IWUSR);
}

} // namespace

// The handle is readable, which is the constructor's default.
std::unique_ptr<FileHandle> posix::MakeFileHandle(int fd) {
    return std::make_unique<PosixFile>(fd);
}

// Returns nullptr with the last error set. Checks run in this order: a folder gives access denied,
// CREATE_NEW on an existing entry gives file exists, OPEN_EXISTING or TRUNCATE_EXISTING on a
// missing entry gives not found, and a read-only file asked for writing or truncation gives access
// denied.
std::unique_ptr<FileHandle> CreateFile(std::string_view path, uint32_t access, uint32_t share,
                                       uint32_t disposition, uint32_t attributes) {
    const std::string host = HostPathOf(path);
    // HostPathOf has already set the last error.
    if (host.empty()) return nullptr;
    struct stat info;
    const bool existed = Exists(host, info);
    if (existed && S_ISDIR(info.st_mode)) return SetLastError(ERROR_ACCESS_DENIED), nullptr;
    if (disposition == CREATE_NEW && existed) return SetLastError(ERROR_FILE_EXISTS), nullptr;
    if ((disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) && !existed)
        return FailMissing(host), nullptr;
    // CREATE_ALWAYS and TRUNCATE_EXISTING empty an existing file.
    const bool truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    if (existed && IsReadOnly(info) && ((access & GENERIC_WRITE) || truncates))
        return SetLastError(ERROR_ACCESS_DENIED), nullptr;

    // Truncating needs a writable descriptor even when the caller asked only for read access.
    const bool writes = (access & GENERIC_WRITE) || truncates;
    // For a missing entry, O_EXCL makes the open fail with EEXIST if the entry appears between the
    // lstat and the open. Without this, open would take over that other file.
    const int flags = O_CLOEXEC | (existed ? 0 : O_CREAT | O_EXCL);
    // A handle for writing only is opened for reading too (and refuses reads itself): the marks of its
    // sharing are read locks, which the kernel grants only on a descriptor open for reading.
    int fd = open(host.c_str(), flags | (writes ? O_RDWR : O_RDONLY), 0666);
    // When the file grants no read permission, the open falls back to write-only.
    if (fd < 0 && errno == EACCES && writes) fd = open(host.c_str(), flags | O_WRONLY, 0666);
    if (fd < 0) {
        // ENOENT here can mean a missing folder on the way, so FailMissing picks between
        // file-not-found and path-not-found.
        if (errno == ENOENT) return FailMissing(host), nullptr;
        return FailFromErrno(errno), nullptr;
    }
    // Sharing is checked on the open descriptor, because the locks live on open file descriptions.
    // On a conflict the new descriptor is closed before anything changes.
    if (posix::ShareConflicts(fd, access, share)) {
        close(fd);
        return SetLastError(ERROR_SHARING_VIOLATION), nullptr;
    }
    // Only a newly created entry is reported to the machine's name lookups.
    if (!existed) posix::NoteChanged(host);
    // The announced locks last as long as the open file description and go away when the handle
    // closes it.
    posix::AnnounceShare(fd, access, share);
    // Truncation runs only after the sharing check, not through O_TRUNC at open, so an open that
    // is refused never empties the file.
    if (truncates && ftruncate(fd, 0) != 0) {
        FailFromErrno(errno);
        close(fd);
        return nullptr;
    }
    // Attributes are applied only to a file created here. A value holding just
    // FILE_ATTRIBUTE_NORMAL writes nothing.
    if (!existed && (attributes & ~FILE_ATTRIBUTE_NORMAL)) posix::WriteAttributes(host, attributes);
    // Success also sets the last error: ERROR_ALREADY_EXISTS when CREATE_ALWAYS or OPEN_ALWAYS
    // found the file, otherwise ERROR_SUCCESS.
    SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    // Reading is allowed with read access, or when no write access was needed. GENERIC_WRITE alone
    // gives a descriptor opened O_RDWR that still refuses reads; access 0 opens O_RDONLY and stays
    // readable.
    return std::make_unique<PosixFile>(fd, (access & GENERIC_READ) || !writes);
}

uint32_t GetFileAttributes(std::string_view path) {
    const std::string host = HostPathOf(path);
    return host.empty() ? INVALID_FILE_ATTRIBUTES : posix::ReadAttributes(host);
}

bool SetFileAttributes(std::string_view path, uint32_t attributes) {
    const std::string host = HostPathOf(path);
    return !host.empty() && posix::WriteAttributes(host, attributes);
}

// Opens the file read-write, then sets the time and then the attributes. Each step runs only if
// the previous one succeeded. The descriptor is closed on every path after the open.
bool SetFileTimeAndAttributes(std::string_view path, FileTime lastWrite, uint32_t attributes) {
    const std::string host = HostPathOf(path);
    if (host.empty()) return false;
    const int fd = open(host.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? FailMissing(host) : FailFromErrno(errno);
    struct stat info;
    bool done = fstat(fd, &info) == 0 || FailFromErrno(errno);
    if (done && IsReadOnly(info)) done = (SetLastError(ERROR_ACCESS_DENIED), false);
    // The file is tested as a writer that shares read and write, so any handle that denies writing
    // refuses the change.
    if (done && posix::ShareConflicts(fd, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE))
        done = (SetLastError(ERROR_SHARING_VIOLATION), false);
    const timespec times[2] = {{0, UTIME_OMIT}, ToTimespec(lastWrite)};
    if (done) done = futimens(fd, times) == 0 || FailFromErrno(errno);
    if (done) done = posix::WriteAttributes(fd, info.st_mode, attributes);
    close(fd);
    return done;
}

// A missing parent folder gives ENOENT, reported as path not found. An existing entry gives
// EEXIST, reported as already exists.
bool CreateDirectory(std::string_view path) {
    const std::string host = HostPathOf(path);
    if (host.empty()) return false;
    if (mkdir(host.c_str(), 0777) == 0) return posix::NoteChanged(host), true;
    return errno == ENOENT ? (SetLastError(ERROR_PATH_NOT_FOUND), false) : FailFromErrno(errno);
}

bool RemoveDirectory(std::string_view path) {
    const std::string host = HostPathOf(path);
    if (host.empty()) return false;
    // A link to a folder goes as a junction does: the link is removed, the folder it points to stays.
    struct stat info;
    const bool folderLink = lstat(host.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
                            stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    // ENOTDIR is reported through the ENOENT mapping, as file not found.
    if (folderLink ? unlink(host.c_str()) != 0 : rmdir(host.c_str()) != 0)
        return FailFromErrno(errno == ENOTDIR ? ENOENT : errno);
    posix::NoteChanged(host);
    return true;
}

// Checks run in this order: a missing entry, then a folder or read-only file (access denied), then
// a handle that does not share deletion.
bool DeleteFile(std::string_view path) {
    const std::string host = HostPathOf(path);
    if (host.empty()) return false;
    struct stat info;
    if (!Exists(host, info)) return FailMissing(host);
    if (S_ISDIR(info.st_mode) || IsReadOnly(info)) return SetLastError(ERROR_ACCESS_DENIED), false;
    if (posix::DeleteConflicts(host)) return SetLastError(ERROR_SHARING_VIOLATION), false;
    if (unlink(host.c_str()) != 0) return FailFromErrno(errno);
    posix::NoteChanged(host);
    return true;
}

// fsync on a folder's descriptor makes the changes to its entries durable.
bool FlushFolder(std::string_view path) {
    const std::string host = HostPathOf(path);
    if (host.empty()) return false;
    const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FailFromErrno(errno);
    const bool flushed = fsync(fd) == 0 || FailFromErrno(errno);
    close(fd);
    return flushed;
}

// The mask clears the group and other write bits and keeps the rest. For example, 0777 becomes
// 0755 and 0666 becomes 0644.
bool RestrictToAdministrators(std::string_view path) {
    const std::string host = HostPathOf(path);
    struct stat info;
    if (host.empty() || !Exists(host, info)) return FailMissing(host);
    return chmod(host.c_str(), info.st_mode & 07755) == 0 || FailFromErrno(errno);
}

// Also returns true when the path has no host path or the entry does not exist.
bool OthersCanWrite(std::string_view path) {
    const std::string host = HostPathOf(path);
    struct stat info;
    return host.empty() || !Exists(host, info) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool MoveFile(std::string_view from, std::string_view to, bool replaceExisting) {
    const std::string source = HostPathOf(from);
    std::string target = HostPathOf(to);
    if (source.empty() || target.empty()) return false;
    struct stat sourceInfo, targetInfo;
    if (!Exists(source, sourceInfo)) return FailMissing(source);
    if (posix::DeleteConflicts(source)) return SetLastError(ERROR_SHARING_VIOLATION), false;
    if (Exists(target, targetInfo)) {
        // Same device and inode means both names reach the same entry, so this is a change of
        // case. The new host name is built from the source's host folder plus the last part of the
        // full Windows path of `to`. For example, a move to C:\Dir\README.TXT ends in
        // "/README.TXT".
        if (targetInfo.st_ino == sourceInfo.st_ino && targetInfo.st_dev == sourceInfo.st_dev) {
            // The same entry under another case: rename it to the case given.
            const std::string full = GetFullPathName(to);
            target = std::filesystem::path(source).parent_path().string() + "/" +
                     full.substr(full.rfind('\\') + 1);
        } else {
            // Without replaceExisting, a different existing target fails with
            // ERROR_ALREADY_EXISTS.
            if (!replaceExisting) return SetLastError(ERROR_ALREADY_EXISTS), false;
            if (S_ISDIR(targetInfo.st_mode) || IsReadOnly(targetInfo))
                return SetLastError(ERROR_ACCESS_DENIED), false;
            if (posix::DeleteConflicts(target)) return SetLastError(ERROR_SHARING_VIOLATION), false;
        }
    }
    // rename replaces an existing target in one step.
    if (rename(source.c_str(), target.c_str()) != 0) return FailFromErrno(errno);
    posix::NoteChanged(source);
    posix::NoteChanged(target);
    return true;
}

// RENAME_NOREPLACE makes an existing target fail with EEXIST (already exists) instead of being
// replaced. No sharing check is made.
bool MoveClosedFileToFreeName(std::string_view from, std::string_view to) {
    const std::string source = HostPathOf(from), target = HostPathOf(to);
    if (source.empty() || target.empty()) return false;
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        return FailFromErrno(errno);
    posix::NoteChanged(source);
    posix::NoteChanged(target);
    return true;
}

} // namespace tw::platform
