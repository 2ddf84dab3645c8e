// Files and folders of the Windows machine: open handles with access and sharing modes, attributes, times,
// creation, deletion and renaming. Every function sets the last error when it fails.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tw::platform {

constexpr uint32_t GENERIC_READ = 0x80000000;
constexpr uint32_t GENERIC_WRITE = 0x40000000;

constexpr uint32_t FILE_SHARE_READ = 1;
constexpr uint32_t FILE_SHARE_WRITE = 2;
constexpr uint32_t FILE_SHARE_DELETE = 4;

constexpr uint32_t CREATE_NEW = 1;
constexpr uint32_t CREATE_ALWAYS = 2;
constexpr uint32_t OPEN_EXISTING = 3;
constexpr uint32_t OPEN_ALWAYS = 4;
constexpr uint32_t TRUNCATE_EXISTING = 5;

constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr uint32_t FILE_ATTRIBUTE_VOLUME = 0x08;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
// A symbolic link or junction: removing it removes the link, never what it points to.
constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;

// A FILETIME: 100-nanosecond intervals since 1 January 1601 (UTC).
using FileTime = uint64_t;

class FileHandle {
public:
    virtual ~FileHandle() = default;
    // Reads up to `size` bytes; `read` receives how many (0 at the end of the file).
    virtual bool Read(void* buffer, uint32_t size, uint32_t& read) = 0;
    virtual bool Write(const void* buffer, uint32_t size, uint32_t& written) = 0;
    // Moves the file pointer; returns the new position, or -1 on failure.
    virtual int64_t Seek(int64_t distance, uint32_t method) = 0;
    virtual bool SetEndOfFile() = 0;
    virtual int64_t Size() = 0;
    virtual bool GetLastWriteTime(FileTime& time) = 0;
    virtual bool SetLastWriteTime(FileTime time) = 0;
    // Sets the attributes as SetFileAttributes does for the file's path.
    virtual bool SetAttributes(uint32_t attributes) = 0;
    // Writes the file's data through to the disk before returning.
    virtual bool FlushFileBuffers() = 0;
};

// Opens or creates a file as CreateFileA does; nullptr on failure (the last error says why, for instance
// ERROR_SHARING_VIOLATION when another open handle does not share the access asked for).
std::unique_ptr<FileHandle> CreateFile(std::string_view path, uint32_t access, uint32_t share,
                                       uint32_t disposition, uint32_t attributes = FILE_ATTRIBUTE_NORMAL);

uint32_t GetFileAttributes(std::string_view path);
bool SetFileAttributes(std::string_view path, uint32_t attributes);
// Sets the last write time and the attributes of an existing file with one opening, as opening it for
// writing (sharing reads and writes), setting the time on the handle and then SetFileAttributes would.
bool SetFileTimeAndAttributes(std::string_view path, FileTime lastWrite, uint32_t attributes);
bool FileExists(std::string_view path);      // an entry that is not a directory
bool DirectoryExists(std::string_view path); // an entry that is a directory

bool CreateDirectory(std::string_view path);
bool RemoveDirectory(std::string_view path);
bool DeleteFile(std::string_view path);
// Renames a file or folder; with `replaceExisting` an existing destination file is replaced.
bool MoveFile(std::string_view from, std::string_view to, bool replaceExisting = false);
// Renames a file that no handle has open (one this process wrote and closed) to a name that is free, without
// MoveFile's checks of the source; fails with ERROR_ALREADY_EXISTS when the name is taken, and then the
// caller falls back on MoveFile.
bool MoveClosedFileToFreeName(std::string_view from, std::string_view to);
// Writes the folder's entries (files created, renamed or removed in it) through to the disk.
bool FlushFolder(std::string_view path);
// Gives the file or folder an access list of its own that lets only administrators and the system write it
// (and what is made in a folder inherits it). On the emulated machine: no write bits for group and others.
bool RestrictToAdministrators(std::string_view path);
// Whether anyone but administrators and the system may change the file or folder (or its access); true when
// that cannot be read. On the emulated machine: a write bit for group or others.
bool OthersCanWrite(std::string_view path);

} // namespace tw::platform

// ---- Restart-time renames and short names (their emulation is in posix/Restart.cpp and posix/FileFind.cpp).
namespace tw::platform {

constexpr uint32_t MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr uint32_t MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
constexpr uint32_t ERROR_CALL_NOT_IMPLEMENTED = 120;

// MoveFileEx: with MOVEFILE_DELAY_UNTIL_REBOOT the rename (or, with an empty `to`, the deletion) is recorded
// for the next restart, which Windows 9x cannot do (ERROR_CALL_NOT_IMPLEMENTED); otherwise as MoveFile.
bool MoveFileEx(std::string_view from, std::string_view to, uint32_t flags);

// The short (8.3) form of an existing path. The machine's drives keep no short names, as NTFS volumes without
// them: the result is the full path with the case of the entries found; on Windows it is what the volume
// keeps. "" when the path does not exist.
std::string GetShortPathName(std::string_view path);

} // namespace tw::platform
