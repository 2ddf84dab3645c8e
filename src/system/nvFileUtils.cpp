// File and folder services.
#include "system/nvFileUtils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/DiskSpace.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SystemInfo.h"
#include "platform/TempFileName.h"
#include "platform/Time.h"
#include "platform/WinError.h"
#include "system/nvFileFind.h"
#include "system/nvStrUtils.h"

namespace tw::system {

namespace {

using namespace platform;

constexpr int32_t kDirectoryAttr = FILE_ATTRIBUTE_DIRECTORY;
// Entries with either bit are left out, so MaskSize adds up plain files only.
constexpr int32_t kFilesOnlyExclude = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_VOLUME;
// FILETIME of 30 December 1899, the day TDateTime counts from.
constexpr double kDaysFrom1601To1899 = 109205;
// FILETIME counts 100-nanosecond units: 86400 seconds times 10,000,000 units per day.
constexpr double kFileTimeUnitsPerDay = 864000000000.0;

bool IsNT() {
    return GetVersionEx().platformId == VER_PLATFORM_WIN32_NT;
}

// Writes the value as zero-padded base-32 digits, last digit least significant; digits that do not
// fit are dropped. Example: Base32(40, 3) writes '8' and then '1', giving "018".
std::string Base32(uint32_t value, std::size_t digits) {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
    std::string text(digits, '0');
    for (std::size_t i = digits; i-- > 0 && value != 0; value /= 32) text[i] = kDigits[value % 32];
    return text;
}

// 1-based day of the year. Example: 1 March of a leap year gives 59 + 1 + 1 = 61.
int DayOfYear(const SystemTime& time) {
    static constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool leap = (time.year % 4 == 0 && time.year % 100 != 0) || time.year % 400 == 0;
    return kDaysBefore[time.month - 1] + time.day + (leap && time.month > 2 ? 1 : 0);
}

// The date and time code of unique names: day number in 3 and hundredths of the day in 5 base-32 digits.
std::string TimeCode(const SystemTime& now) {
    const int decade = now.year % 10;
    // Days since the start of the decade. The largest value is 9 * 365 + 2 + 366 = 3653, which
    // fits in 3 base-32 digits (32768).
    const uint32_t dayNumber = uint32_t(decade * 365 + decade / 4 + DayOfYear(now));
    // Hundredths of a second since midnight. The largest value is 8,639,999, which fits in 5
    // base-32 digits (33,554,432).
    const uint32_t tick =
        uint32_t(now.hour) * 360000 + now.minute * 6000 + now.second * 100 + now.milliseconds / 10;
    return Base32(dayNumber, 3) + Base32(tick, 5);
}

// Copies exactly `size` bytes, no matter how much the source holds by now. A size of 0 or less
// (GetFileSize gives -1 on failure) skips the loop and returns true.
bool CopyBlocks(FileHandle& in, FileHandle& out, const std::string& source, const std::string& dest,
                int64_t size, const CopyProgress& progress, const CopyTransform& transform) {
    // No larger than the file and left uninitialised: a copy of a small file costs no more than the file.
    const auto block = static_cast<uint32_t>(std::clamp<int64_t>(size, 1, kCopyBlockSize));
    const auto buffer = std::make_unique_for_overwrite<char[]>(block);
    for (int64_t copied = 0; copied < size;) {
        uint32_t read = 0, written = 0;
        // A source that shrinks while it is copied ends the copy with failure.
        if (!in.Read(buffer.get(), block, read) || read == 0) return false;
        if (transform) transform(buffer.get(), read);
        if (!out.Write(buffer.get(), read, written) || written != read) return false;
        copied += read;
        // The callback gets the length of this block and the running total, so it can report
        // progress as copied out of size.
        if (progress && !progress(source, dest, read, size, copied)) return false;
    }
    return true;
}

// A file this call creates in the folder ("tw<number>.tmp"), open for writing and shared with nobody; nullptr
// when the folder takes no new file.
std::unique_ptr<FileHandle> CreateFreshFile(const std::string& folder, std::string& path) {
    constexpr uint32_t kAttempts = 64;
    // The clock only spreads the starting numbers of different calls. Uniqueness comes from
    // CREATE_NEW below.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const auto start =
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    for (uint32_t attempt = 0; attempt < kAttempts; ++attempt) {
        // The number runs from 1 to 65535, and each attempt tries the next one, at most 64 in a
        // row.
        path = GetTempFileName(folder, kTempNamePrefix, (start + attempt) % 0xFFFF + 1);
        // With CREATE_NEW and no sharing, an existing name fails instead of being opened, so a
        // file returned here is one this call created.
        if (auto file = CreateFile(path, GENERIC_WRITE, 0, CREATE_NEW)) return file;
        const uint32_t error = GetLastError();
        // Only a name collision is worth another attempt. Any other error, such as access denied,
        // would repeat for every name.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    return nullptr;
}

} // namespace

// Reading stops at the first single quote, and whatever follows it is dropped. Example: "a""b" x
// becomes a"b. An unterminated quote keeps the rest of the text.
std::string Dequote(std::string_view text, char quote) {
    if (text.empty() || text[0] != quote) return std::string(text);
    std::string result;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != quote) {
            result += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == quote) {
            result += quote, ++i;
        } else {
            break;
        }
    }
    return result;
}

std::string AddBackslash(std::string_view path) {
    std::string result = Dequote(path);
    // Example: C:\dir becomes C:\dir\, while an empty path stays empty, so it never turns into the
    // root.
    if (!result.empty() && result.back() != '\\') result += '\\';
    return result;
}

std::string RemoveBackslash(std::string_view path) {
    if (path.ends_with('\\')) path.remove_suffix(1);
    return std::string(path);
}

bool DirectoryExists(std::string_view path) {
    return platform::DirectoryExists(path);
}

int64_t GetFileSize(std::string_view path) {
    const std::string full = GetFullPathName(path);
    FindData data;
    // The search handle of FindFirstFile supplies the 64-bit size without opening the file.
    if (full.empty() || !FindFirstFile(full, data)) return -1;
    return static_cast<int64_t>(data.size);
}

std::string GetShortPath(std::string_view path) {
    std::string shortPath = GetShortPathName(path);
    return shortPath.empty() ? std::string(path) : shortPath;
}

TDateTime FileTimeToDateTime(FileTime utc) {
    // Dividing gives days since 1601 in local time, and subtracting the offset moves the origin to
    // 1899. A local FileTime of exactly 109205 days gives 0.0.
    return double(FileTimeToLocalFileTime(utc)) / kFileTimeUnitsPerDay - kDaysFrom1601To1899;
}

SystemTime DateTimeToSystemTime(TDateTime value) {
    // Whole seconds, so that 23:59:59.9995 does not print as 24:00:00.
    const double seconds = std::round((value + kDaysFrom1601To1899) * 86400.0);
    // No conversion from local time takes place: the result shows the wall-clock time the value
    // holds.
    return FileTimeToSystemTime(FileTime(seconds) * 10000000);
}

TDateTime GetFileDate(std::string_view path) {
    FindData data;
    uint16_t date = 0, time = 0;
    if (!FindFirstFile(path, data) || (data.attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !FileTimeToDosDateTime(FileTimeToLocalFileTime(data.lastWriteTime), date, time))
        return 0;
    return double(DosDateTimeToFileTime(date, time)) / kFileTimeUnitsPerDay - kDaysFrom1601To1899;
}

// The attributes are cleared only when they keep the file (read-only): most files go at the first attempt,
// and a file that is missing or in use keeps its attributes.
bool DeleteFileForced(std::string_view path) {
    if (DeleteFile(path)) return true;
    if (GetLastError() != ERROR_ACCESS_DENIED) return false;
    // Clears the read-only bit that caused the access denial.
    SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
    return DeleteFile(path);
}

bool WildcardPresent(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

void ForceDirectories(std::string_view path) {
    const std::string folder = RemoveBackslash(path);
    // A length of 2 or less, such as C:, ends the recursion. Example: C:\a\b creates C:\a first
    // and then C:\a\b. Failures are not reported.
    if (folder.size() <= 2 || DirectoryExists(folder)) return;
    const auto slash = folder.rfind('\\');
    const std::string parent = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    if (!parent.empty() && parent != folder) ForceDirectories(parent);
    CreateDirectory(folder);
}

namespace {

// A symbolic link or junction is removed itself; what it points to is never entered.
bool DeleteLink(const std::string& path, uint32_t attributes) {
    return (attributes & kDirectoryAttr) ? RemoveDirectory(path) : DeleteFileForced(path);
}

} // namespace

bool DeleteTree(std::string_view folder, bool removeFolder) {
    if (!DirectoryExists(folder)) return false;
    const std::string bare = RemoveBackslash(folder);
    const uint32_t attributes = GetFileAttributes(bare);
    // A link given as the folder is checked before any listing, so its target is never enumerated.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return removeFolder && DeleteLink(bare, attributes);
    const std::string base = bare + "\\";
    bool allDeleted = true;
    TSearchRecEx rec;
    // Each subfolder is handled by a recursive call with the same removeFolder. With false,
    // subfolders are emptied but kept.
    uint32_t result = FindFirstEx(base + "*.*", faAnyFile, 0, rec);
    for (; result == 0; result = FindNextEx(rec)) {
        // The leading-dot test also skips the "." and ".." entries.
        if (rec.Name.starts_with('.') || (rec.Attr & FILE_ATTRIBUTE_VOLUME)) continue;
        const std::string path = base + rec.Name;
        if (uint32_t(rec.Attr) & FILE_ATTRIBUTE_REPARSE_POINT) {
            // The call comes before && allDeleted, so every entry is still tried after an earlier
            // failure.
            allDeleted = DeleteLink(path, uint32_t(rec.Attr)) && allDeleted;
            continue;
        }
        if (rec.Attr & kDirectoryAttr) {
            allDeleted = DeleteTree(path, removeFolder) && allDeleted;
            continue;
        }
        // Replacing read-only with archive lets DeleteFileForced succeed at its first attempt.
        if (rec.Attr & FILE_ATTRIBUTE_READONLY) SetFileAttributes(path, FILE_ATTRIBUTE_ARCHIVE);
        allDeleted = DeleteFileForced(path) && allDeleted;
    }
    const bool isDrive = bare.size() == 2 && bare[1] == ':';
    // The folder is removed only when the listing ended normally. Any other error code means
    // entries may have been missed.
    if (removeFolder && allDeleted && result == ERROR_NO_MORE_FILES && !isDrive)
        allDeleted = RemoveDirectory(bare);
    return allDeleted;
}

std::string GetWindowsFolder() {
    return GetWindowsDirectory();
}
std::string GetSystemFolder() {
    return GetSystemDirectory();
}

std::string GetTempFolder() {
    const std::string temp = GetTempPath();
    // A temporary path equal to the current directory (compared without case) is taken to mean
    // that none was configured.
    if (!SameText(temp, AddBackslash(GetCurrentDirectory()))) return temp;
    // No temporary folder was configured.
    return IsNT() ? "C:\\Temp\\" : AddBackslash(GetWindowsFolder()) + "Temp\\";
}

std::string GetModulePath() {
    return GetModuleFileName();
}

uint32_t GetFreeSpaceKB(std::string_view path) {
    if (!DirectoryExists(path)) return 0;
    std::string folder(path);
    // Here the query uses the drive root, the first three characters of the full path, such as
    // C:\.
    if (!IsNT()) folder = GetFullPathName(path).substr(0, 3);
    uint64_t freeToCaller = 0, total = 0, totalFree = 0;
    if (!GetDiskFreeSpaceEx(folder, freeToCaller, total, totalFree)) return 0;
    // Example: 5 GiB free gives 5,242,880 KB.
    return static_cast<uint32_t>(freeToCaller / 1024);
}

bool CopyFileBlocks(std::string_view source, std::string_view dest, const CopyProgress& progress, bool append,
                    const CopyTransform& transform) {
    if (!FileExists(source)) return false;
    // The size is taken once, before opening, and fixes how many bytes CopyBlocks copies.
    const int64_t size = GetFileSize(source);
    auto in = CreateFile(source, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!in) return false;
    // OPEN_ALWAYS keeps the existing content for appending, while CREATE_ALWAYS truncates it. On
    // any failure after this point, the partly written destination stays in place.
    auto out = CreateFile(dest, GENERIC_WRITE, FILE_SHARE_READ, append ? OPEN_ALWAYS : CREATE_ALWAYS);
    if (!out || (append && out->Seek(0, FILE_END) < 0)) return false;
    if (!CopyBlocks(*in, *out, std::string(source), std::string(dest), size, progress, transform))
        return false;
    FileTime written = 0;
    // The destination gets the source's last write time, so date comparisons such as GetFileDate
    // see the two copies as equal.
    if (in->GetLastWriteTime(written)) out->SetLastWriteTime(written);
    in.reset(), out.reset();
    SetFileAttributes(dest, GetFileAttributes(source));
    return true;
}

bool CopyFile(std::string_view source, std::string_view dest, const CopyProgress& progress) {
    return CopyFileBlocks(source, dest, progress, false, {});
}

std::string ReadWholeFile(std::string_view path, uint32_t share) {
    auto file = CreateFile(path, GENERIC_READ, share, OPEN_EXISTING);
    std::string data;
    if (!file) return data;
    // One read sized from the current length. The result is cut to the bytes actually read, and a
    // failed read gives "".
    const int64_t size = file->Size();
    data.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    uint32_t read = 0;
    if (!data.empty() && !file->Read(data.data(), static_cast<uint32_t>(data.size()), read)) read = 0;
    data.resize(read);
    return data;
}

bool WriteWholeFile(std::string_view path, std::string_view data) {
    auto file = CreateFile(path, GENERIC_WRITE, 0, OPEN_ALWAYS);
    uint32_t written = 0;
    // OPEN_ALWAYS keeps old bytes past the new end. SetEndOfFile cuts them, so 60 bytes written
    // over a 100-byte file leave 60.
    return file && file->Write(data.data(), static_cast<uint32_t>(data.size()), written) &&
           written == data.size() && file->SetEndOfFile();
}

bool WriteFileAtomically(std::string_view path, std::string_view bytes) {
    const std::string folder = ExtractFileDir(path);
    std::string temp;
    std::unique_ptr<FileHandle> file = CreateFreshFile(folder, temp);
    if (!file) return false;
    uint32_t written = 0;
    const bool ok = file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), written) &&
                    written == bytes.size() && file->FlushFileBuffers();
    // The handle was opened shared with nobody, so it is closed before the rename touches the
    // file.
    file.reset();
    if (ok && MoveFile(temp, path, true)) {
        FlushFolder(folder);
        return true;
    }
    // On failure only the temporary file is removed, and `path` is not touched.
    DeleteFile(temp);
    return false;
}

std::string ReadTextLine(FileHandle& file) {
    constexpr uint32_t kPiece = 100;
    std::string line;
    char piece[kPiece];
    uint32_t read = 0;
    while (file.Read(piece, kPiece, read) && read > 0) {
        std::string_view text(piece, read);
        const auto cr = text.find('\r');
        for (char c : text.substr(0, cr))
            if (c != '\n') line += c;
        if (cr != std::string_view::npos) {
            // Moves back over the bytes read past the carriage return. Example: 100 bytes read
            // with CR at index 30 gives a seek of 31 - 100 = -69.
            file.Seek(static_cast<int64_t>(cr) + 1 - static_cast<int64_t>(read), FILE_CURRENT);
            break;
        }
    }
    return line;
}

bool WriteTextLine(FileHandle& file, const std::string& text) {
    const std::string line = text + "\r\n";
    uint32_t written = 0;
    return file.Write(line.data(), static_cast<uint32_t>(line.size()), written) && written == line.size();
}

bool AtEndOfFile(FileHandle& file) {
    const int64_t position = file.Seek(0, FILE_CURRENT);
    // A failed Seek counts as the end, so loops over AtEndOfFile stop.
    return position < 0 || position >= file.Size();
}

std::vector<std::string> ReadTextLines(FileHandle& file) {
    std::vector<std::string> lines;
    while (!AtEndOfFile(file)) lines.push_back(ReadTextLine(file));
    char last = 0;
    uint32_t read = 0;
    // Example: "a\r\nb\r\n" reads "a", "b" and then "" from the final "\n". The last byte is not
    // CR, so the empty line is dropped. With "a\r\r" the empty line stays.
    if (!lines.empty() && lines.back().empty() && file.Seek(-1, FILE_END) >= 0 && file.Read(&last, 1, read) &&
        read == 1 && last != '\r')
        lines.pop_back();
    return lines;
}

std::string MakeUniqueName(std::string_view folder, std::string_view prefix, std::string_view extension,
                           bool shortForm) {
    const std::string base = AddBackslash(folder);
    // Example: prefix "setup" becomes head "setu". Erasing 4 leading code characters leaves 4 tick
    // digits, 8 characters in all.
    const std::string head(shortForm ? prefix.substr(0, 4) : prefix);
    while (true) {
        std::string code = TimeCode(GetLocalTime());
        if (shortForm) code.erase(0, head.size());
        const std::string name = head + code + std::string(extension);
        // Retries within the same hundredth of a second build the same name, so the loop spins
        // until the clock moves on.
        if (GetFileAttributes(base + name) == INVALID_FILE_ATTRIBUTES) return name;
    }
}

// Example: C:\d\*.dat sums the .dat files in C:\d, then recurses only into subfolders whose names
// match *.dat. The full 64-bit size comes from FindData, not rec.Size.
int64_t MaskSize(std::string_view mask, bool recurse) {
    const auto slash = mask.find_last_of("\\:");
    const std::string folder(mask.substr(0, slash == std::string_view::npos ? 0 : slash + 1));
    const std::string nameMask(mask.substr(folder.size()));
    int64_t total = 0;
    TSearchRecEx rec;
    for (uint32_t result = FindFirstEx(mask, faAnyFile, kFilesOnlyExclude, rec); result == 0;
         result = FindNextEx(rec))
        total += static_cast<int64_t>(rec.FindData.size);
    if (!recurse) return total;
    // FindFirstEx closes the earlier search held in rec before starting this one.
    for (uint32_t result = FindFirstEx(mask, kDirectoryAttr, 0, rec); result == 0; result = FindNextEx(rec))
        if (rec.Name != "." && rec.Name != "..") total += MaskSize(folder + rec.Name + "\\" + nameMask, true);
    return total;
}

std::unique_ptr<DynamicLibrary> LoadLibrarySafe(std::string_view path, bool alteredSearchPath) {
    return LoadLibraryEx(path, alteredSearchPath ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
}

} // namespace tw::system
