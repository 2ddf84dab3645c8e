// File and folder services on which the installation engine builds: path helpers, folders, copying in
// blocks, unique names, free space, libraries, and line input and output for the INI class.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "platform/Time.h"

namespace tw::system {

// A point in time as days since 30 December 1899 (the fraction is the time of day), in local time.
using TDateTime = double;

// Temporary names the engine makes for files in use start with this prefix.
constexpr const char* kTempNamePrefix = "tw";
constexpr uint32_t kCopyBlockSize = 131072;

// ---- Paths and attributes
// Removes enclosing double quotes, then appends "\" unless the result is empty or ends with one.
std::string AddBackslash(std::string_view path);
std::string RemoveBackslash(std::string_view path);
// The quoted string with doubled quotes reduced to one, when `text` begins with `quote`; else `text`.
std::string Dequote(std::string_view text, char quote = '"');
bool DirectoryExists(std::string_view path);
// The size of the entry the full path names, -1 when there is none.
int64_t GetFileSize(std::string_view path);
std::string GetShortPath(std::string_view path);
// The last write time (to two seconds, as file listings give it), 0 when the file does not exist.
TDateTime GetFileDate(std::string_view path);
TDateTime FileTimeToDateTime(platform::FileTime utc);
// The calendar date and time of a date-time, to the nearest second (days from 1 January 1601 on).
platform::SystemTime DateTimeToSystemTime(TDateTime value);
bool DeleteFileForced(std::string_view path);
bool WildcardPresent(std::string_view text);

// ---- Folders
// Creates the folder and every missing parent; records nothing.
void ForceDirectories(std::string_view path);
// Deletes everything in the folder except names starting with "."; with `removeFolder` the emptied folder
// (never a bare drive) goes too. True when every deletion succeeded. A symbolic link or junction, inside or
// as the folder itself, is removed as a link: what it points to stays.
bool DeleteTree(std::string_view folder, bool removeFolder);
std::string GetWindowsFolder();
std::string GetSystemFolder();
// The temporary folder with trailing backslash; not created here.
std::string GetTempFolder();
std::string GetModulePath();
// The space free to the user on the drive of an existing folder, in KB; 0 when it cannot be measured.
uint32_t GetFreeSpaceKB(std::string_view path);

// ---- Files
// Called after each block; answering false ends the copy with failure.
using CopyProgress = std::function<bool(const std::string& source, const std::string& dest,
                                        uint32_t blockLength, int64_t totalSize, int64_t copied)>;
// May change the bytes of each block in place before it is written.
using CopyTransform = std::function<void(char* block, uint32_t length)>;

bool CopyFileBlocks(std::string_view source, std::string_view dest, const CopyProgress& progress, bool append,
                    const CopyTransform& transform);
bool CopyFile(std::string_view source, std::string_view dest, const CopyProgress& progress = {});
// The whole file; "" when it cannot be read. `share` is the sharing the open asks for: a file that a handle
// of this process holds open for writing (a writable cached INI file) needs FILE_SHARE_WRITE in it.
std::string ReadWholeFile(std::string_view path, uint32_t share = platform::FILE_SHARE_READ);
bool WriteWholeFile(std::string_view path, std::string_view data);
// Writes the bytes to a new file in the folder of `path`, flushes it to the disk and renames it over `path`,
// so that a stop at any moment leaves either the old or the whole new content. The new file is created
// under a name that did not exist, never opened as a file someone else made. False when a step fails: the
// old file is then as it was and the new one is gone.
bool WriteFileAtomically(std::string_view path, std::string_view bytes);

// Reads one line: the text up to the next carriage return, line feeds dropped, in pieces of 100 bytes; the
// file position is left just after the carriage return.
std::string ReadTextLine(platform::FileHandle& file);
// Writes the text followed by CR LF.
bool WriteTextLine(platform::FileHandle& file, const std::string& text);
// The position is at or after the end of the file.
bool AtEndOfFile(platform::FileHandle& file);
// The lines from the current position to the end (ReadTextLine until AtEndOfFile), except that the line feed
// after a final carriage return is no line of its own: rewriting a file line by line does not let it grow.
std::vector<std::string> ReadTextLines(platform::FileHandle& file);

// A name (without folder) that exists in the folder neither as a file nor as a folder: prefix, a code
// from the local date and time, extension. In short form prefix and code have 8 characters together.
std::string MakeUniqueName(std::string_view folder, std::string_view prefix, std::string_view extension,
                           bool shortForm);
// The total size of the files matching the mask; with `recurse`, also in the subfolders whose names match.
int64_t MaskSize(std::string_view mask, bool recurse);
std::unique_ptr<platform::DynamicLibrary> LoadLibrarySafe(std::string_view path, bool alteredSearchPath);

} // namespace tw::system
