// The INI file class and its per-file cache.
#include "system/nvIniFile.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <optional>

#include "platform/SystemInfo.h"
#include "platform/WinError.h"
#include "system/nvFileUtils.h"
#include "system/nvStrUtils.h"

namespace tw::system {

using namespace platform;

namespace {

// ParseLine skips a line that consists of this one character and nothing else.
constexpr char kEndOfFileMark = 26;

// Gives the text before the first "=", or an empty view when there is none. A line starting with
// "=" also gives an empty key, so callers use HasKey to tell the two cases apart.
std::string_view KeyOf(std::string_view line) {
    const auto equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view() : line.substr(0, equals);
}

bool HasKey(std::string_view line) {
    return line.find('=') != std::string_view::npos;
}

// Strips every byte up to and including the blank from both ends, which takes CR, tabs and other
// controls. The unsigned cast keeps bytes of 0x80 and above, so they are never trimmed.
std::string_view TrimControls(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Blanks and tabs directly before the first "=", and (unless "=" comes first) directly after it.
void TrimAroundEquals(std::string& line) {
    auto equals = line.find('=');
    if (equals == std::string::npos) return;
    auto start = equals;
    while (start > 0 && IsBlank(line[start - 1])) --start;
    // Removes the blanks before "=", which moves "=" back to where they began. For example, "a \t=
    // \tb" becomes "a=\tb" here and then "a=b".
    line.erase(start, equals - start);
    equals = start;
    // With an empty key ("=" at the start), blanks after "=" belong to the value and stay.
    if (equals == 0) return;
    auto end = equals + 1;
    while (end < line.size() && IsBlank(line[end])) ++end;
    line.erase(equals + 1, end - equals - 1);
}

// key="value" or key='value' loses the quotes.
void StripQuotes(std::string& line) {
    const auto equals = line.find('=');
    // Needs a non-empty key and at least two characters after "=", so that the opening and closing
    // quote are different characters. Only that outer pair goes: key="" becomes key= and key="a"b"
    // becomes key=a"b.
    if (equals == std::string::npos || equals == 0 || line.size() - equals - 1 < 2) return;
    const char quote = line[equals + 1];
    if ((quote == '"' || quote == '\'') && line.back() == quote) {
        line.pop_back();
        line.erase(equals + 1, 1);
    }
}

// Reads in 64 KiB chunks until a read fails or returns no bytes. Whatever was read before a
// failure is returned as the whole text.
std::string ReadAll(FileHandle& file) {
    std::string text;
    char buffer[65536];
    uint32_t read = 0;
    while (file.Read(buffer, sizeof buffer, read) && read > 0) text.append(buffer, read);
    return text;
}

// Takes an optional sign, then "0x"/"0X" or "$" for hexadecimal, else decimal, and the rest must
// be all digits. For example, "-0x10" gives -16, "$FF" gives 255, and "12a", "", "$" or "0x" give
// nullopt.
std::optional<int32_t> ParseInteger(std::string_view text) {
    int base = 10;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) negative = text[0] == '-', text.remove_prefix(1);
    if (text.size() > 2 && text[0] == '0' && AsciiUpper(text[1]) == 'X')
        base = 16, text.remove_prefix(2);
    else if (!text.empty() && text[0] == '$')
        base = 16, text.remove_prefix(1);
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (negative) value = -value;
    // Hexadecimal texts may give the full 32 bits, as 0xFFFFFFFF for -1.
    if (base == 16 && value >= 0 && value <= 0xFFFFFFFFll)
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    // Decimal values must fit int32: "2147483648" gives nullopt, while hexadecimal "0x80000000"
    // above gives INT32_MIN.
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

// A name with no "\", "/" or ":" is taken as relative to the Windows folder. An empty name stays
// empty, which turns off both loading and writing.
std::string PlaceInWindowsFolder(std::string name) {
    if (name.find('\\') == std::string::npos && name.find('/') == std::string::npos &&
        name.find(':') == std::string::npos && !name.empty())
        return GetWindowsDirectory() + "\\" + name;
    return name;
}

void CreateFolderOf(const std::string& file) {
    const auto slash = file.rfind('\\');
    if (slash == std::string::npos) return;
    const std::string folder = file.substr(0, slash);
    // Creates each ancestor in turn, beginning the search after the first three characters so a
    // drive root such as "C:\" is never created itself. For "C:\A\B\f.ini" it creates "C:\A", then
    // "C:\A\B" when the search gives npos. CreateDirectory results are not checked, so existing
    // folders do not stop the loop.
    for (std::size_t at = folder.find('\\', 3);; at = folder.find('\\', at + 1)) {
        CreateDirectory(folder.substr(0, at));
        if (at == std::string::npos) break;
    }
}

} // namespace

// Index entries are list iterators, which stay valid while other lines are added or erased. A
// duplicate key gets a second entry after the first, and reads use the first.
void TnvIniFile::Section::Append(std::string line) {
    lines.push_back(std::move(line));
    if (HasKey(lines.back())) keys[std::string(KeyOf(lines.back()))].push_back(std::prev(lines.end()));
}

TnvIniFile::TnvIniFile(std::string fileName, bool stripQuotes, bool trimAroundEquals,
                       bool skipLinesWithoutEquals, bool ignoreComments, bool readOnly)
    : fileName_(PlaceInWindowsFolder(std::move(fileName))), readOnly_(readOnly),
      ignoreComments_(ignoreComments), skipLinesWithoutEquals_(skipLinesWithoutEquals),
      trimAroundEquals_(trimAroundEquals), stripQuotes_(stripQuotes) {
    // Load may throw EInOutError, so a file that cannot be opened leaves no instance.
    Load();
}

TnvIniFile::~TnvIniFile() {
    try {
        // Writes pending changes; UpdateFile itself returns at once when nothing changed or the
        // instance is read-only.
        UpdateFile();
    } catch (...) {
        // Write failures are not reported; the machine may already be gone at exit.
    }
}

void TnvIniFile::Load() {
    // A missing file leaves the instance empty. The file is only created by the first UpdateFile
    // that has changes.
    if (fileName_.empty() || !FileExists(fileName_)) return;
    // Read-only opens let other writers share the file. Writable opens allow others only to read,
    // and that handle is kept for later in-place writes.
    auto file = readOnly_
                    ? CreateFile(fileName_, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING)
                    : CreateFile(fileName_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    if (!file) throw EInOutError("Cannot open file " + fileName_);
    Section* current = nullptr;
    // A lone LF ends a line too: read as one long line, a file with Unix line ends would lose all its
    // entries when written back.
    for (auto& line : SplitLines(ReadAll(*file))) ParseLine(std::move(line), current);
    if (!readOnly_) handle_ = std::move(file);
    // Parsing adds sections and lines without marking changes, so a file that is loaded and never
    // written to is not rewritten.
    modified_ = false;
}

void TnvIniFile::ParseLine(std::string line, Section*& current) {
    if (line.size() == 1 && line[0] == kEndOfFileMark) return;
    line = std::string(TrimControls(line));
    // Comments count only when ";" is the first character after trimming, so "a=1 ;x" keeps ";x"
    // in its value.
    if (line.empty() || (ignoreComments_ && line[0] == ';')) return;
    // The name is taken between the brackets without trimming, so "[ a ]" names the section " a ".
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        // A section that occurred before is dropped with its lines: the first one holds.
        std::string name = line.substr(1, line.size() - 2);
        current = FindSection(name) ? nullptr : &FindOrAddSection(name);
        return;
    }
    if (trimAroundEquals_) TrimAroundEquals(line);
    if (stripQuotes_) StripQuotes(line);
    if (skipLinesWithoutEquals_ && !HasKey(line)) return;
    // Lines before any section header, and lines of a repeated section, have no current section
    // and are dropped.
    if (current) current->Append(std::move(line));
}

// Uses the index's TextHash/TextEqual comparison. The pointer is to a list element and stays valid
// until that section is erased.
TnvIniFile::Section* TnvIniFile::FindSection(std::string_view name) {
    auto found = sectionIndex_.find(name);
    return found == sectionIndex_.end() ? nullptr : &*found->second;
}

TnvIniFile::Section& TnvIniFile::FindOrAddSection(std::string_view name) {
    if (Section* section = FindSection(name)) return *section;
    // New sections go at the end, so written files keep the loaded order with added sections last.
    // Adding alone does not mark a change, and an empty section is never written.
    sections_.push_back(Section{std::string(name), {}, {}});
    sectionIndex_.emplace(std::string(name), std::prev(sections_.end()));
    return sections_.back();
}

std::string TnvIniFile::ReadString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) {
    Section* found = FindSection(section);
    // While AppendKeys is set, every read returns the default.
    if (!found || AppendKeys) return std::string(defaultValue);
    auto lines = found->keys.find(key);
    if (lines == found->keys.end()) return std::string(defaultValue);
    const std::string& line = *lines->second.front();
    // The value is everything after the first "=", so "a=b=c" reads as "b=c".
    return line.substr(line.find('=') + 1);
}

void TnvIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (key.empty()) {
        // An empty key erases the section when either section or value is non-empty. With all
        // three empty, it writes the file instead.
        if (!section.empty() || !value.empty())
            EraseSection(section);
        else
            UpdateFile();
        return;
    }
    Section& target = FindOrAddSection(section);
    std::string line = std::string(key) + "=" + std::string(value);
    auto lines = AppendKeys ? target.keys.end() : target.keys.find(key);
    if (lines == target.keys.end()) {
        target.Append(std::move(line));
        modified_ = true;
    } else if (*lines->second.front() != line) {
        *lines->second.front() = std::move(line);
        modified_ = true;
    }
}

int32_t TnvIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) {
    // A missing key reads as "", which fails to parse and gives the default. Text such as "yes"
    // gives the default too.
    return ParseInteger(ReadString(section, key, "")).value_or(defaultValue);
}

void TnvIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    WriteString(section, key, std::to_string(value));
}

bool TnvIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) {
    // Any integer other than 0 reads as true.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TnvIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TnvIniFile::ReadSection(std::string_view section, std::vector<std::string>& keys) {
    // Appends without clearing, in line order, with duplicate keys repeated. A missing section
    // leaves the list as it was.
    if (Section* found = FindSection(section))
        for (const auto& line : found->lines)
            if (HasKey(line)) keys.emplace_back(KeyOf(line));
}

void TnvIniFile::ReadSections(std::vector<std::string>& names) {
    names.clear();
    for (const auto& section : sections_) names.push_back(section.name);
}

void TnvIniFile::ReadSectionValues(std::string_view section, std::vector<std::string>& lines) {
    Section* found = FindSection(section);
    if (!found) return;
    std::vector<std::string> merged(found->lines.begin(), found->lines.end());
    for (auto& line : lines)
        if (!HasKey(line) || !found->keys.contains(KeyOf(line))) merged.push_back(std::move(line));
    lines = std::move(merged);
}

void TnvIniFile::WriteSectionValues(std::string_view section, const std::vector<std::string>& lines) {
    // Lines without "=" are skipped. The rest go through WriteString, so AppendKeys and the
    // unchanged-value check apply to each.
    for (const auto& line : lines)
        if (HasKey(line))
            WriteString(section, KeyOf(line), std::string_view(line).substr(line.find('=') + 1));
}

void TnvIniFile::EraseSection(std::string_view section) {
    auto found = sectionIndex_.find(section);
    if (found != sectionIndex_.end()) {
        sections_.erase(found->second);
        sectionIndex_.erase(found);
    }
    // Marks a change even when the section did not exist.
    modified_ = true;
}

bool TnvIniFile::HasLine(std::string_view section, std::string_view key, std::string_view value) {
    const Section* found = FindSection(section);
    if (!found) return false;
    const auto lines = found->keys.find(key);
    if (lines == found->keys.end()) return false;
    // Checks every line with the key, not just the first as ReadString does, and is not affected
    // by AppendKeys.
    return std::any_of(lines->second.begin(), lines->second.end(), [&](const auto& line) {
        return std::string_view(*line).substr(line->find('=') + 1) == value;
    });
}

int TnvIniFile::DeleteKey(std::string_view section, std::string_view key) {
    // A missing section is added empty. That adds nothing to the written file, because empty
    // sections are skipped.
    Section& target = FindOrAddSection(section);
    auto lines = AppendKeys ? target.keys.end() : target.keys.find(key);
    if (lines == target.keys.end()) return -1;
    target.lines.erase(lines->second.front());
    lines->second.pop_front();
    // The key's entry goes once its last line is deleted, so a later find no longer sees it.
    if (lines->second.empty()) target.keys.erase(lines);
    modified_ = true;
    return 0;
}

void TnvIniFile::SaveToStrings(std::vector<std::string>& lines) {
    // Appends without clearing and uses the same layout as Text, empty sections left out.
    for (const auto& section : sections_) {
        if (section.lines.empty()) continue;
        lines.push_back("[" + section.name + "]");
        lines.insert(lines.end(), section.lines.begin(), section.lines.end());
        lines.emplace_back();
    }
}

std::string TnvIniFile::Text() const {
    std::string text;
    for (const auto& section : sections_) {
        if (section.lines.empty()) continue;
        // For example, section S holding "a=1" gives "[S]\r\na=1\r\n\r\n": CRLF line ends and a
        // blank line after each section.
        text += "[" + section.name + "]\r\n";
        for (const auto& line : section.lines) text += line + "\r\n";
        text += "\r\n";
    }
    return text;
}

void TnvIniFile::UpdateFile() {
    if (!modified_ || fileName_.empty() || readOnly_) return;
    if (AtomicWrites)
        ReplaceWhole(Text());
    else
        WriteInPlace(Text());
    modified_ = false;
}

void TnvIniFile::WriteInPlace(const std::string& text) {
    if (!handle_) {
        CreateFolderOf(fileName_);
        // Reached when Load kept no handle because the file did not exist yet; the folder is
        // created first.
        handle_ = CreateFile(fileName_, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    }
    if (!handle_) return;
    uint32_t written = 0;
    handle_->Seek(0, FILE_BEGIN);
    handle_->Write(text.data(), static_cast<uint32_t>(text.size()), written);
    // Cuts the file at the end of the new text, so a shorter text leaves no tail of the old
    // content.
    handle_->SetEndOfFile();
}

// The handle that keeps other writers out is closed for the rename and taken again on the new file.
void TnvIniFile::ReplaceWhole(const std::string& text) {
    handle_.reset();
    CreateFolderOf(fileName_);
    WriteFileAtomically(fileName_, text);
    // The file is opened again to hold off other writers until the next write.
    handle_ = CreateFile(fileName_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
}

namespace {

// The mutex guards the map. Keys are upper-cased full names, so names that differ only in case
// share one instance.
struct IniCache {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<TnvIniFile>> files; // by upper-case file name
};

IniCache& Cache() {
    // A function-local static is built on first use, with thread-safe initialization.
    static IniCache cache;
    return cache;
}

} // namespace

TnvIniFile& CachedIniFile(std::string_view file, bool writable) {
    auto& cache = Cache();
    std::lock_guard lock(cache.mutex);
    const std::string name = PlaceInWindowsFolder(std::string(file));
    auto& cached = cache.files[UpperCase(name)];
    // Dropping the read-only instance runs its destructor, which writes nothing because it is
    // read-only. The writable one then re-reads the file.
    if (cached && writable && cached->ReadOnly()) cached.reset();
    // Module options: strip quotes, trim around "=", skip lines without "=", ignore ";" comments.
    if (!cached) cached = std::make_unique<TnvIniFile>(name, true, true, true, true, !writable);
    return *cached;
}

std::string ReadIniString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view defaultValue) {
    return CachedIniFile(file, false).ReadString(section, key, defaultValue);
}

void ReadIniSections(std::string_view file, std::vector<std::string>& names) {
    CachedIniFile(file, false).ReadSections(names);
}

void ReadIniSection(std::string_view file, std::string_view section, std::vector<std::string>& keys) {
    CachedIniFile(file, false).ReadSection(section, keys);
}

void ReadIniSectionValues(std::string_view file, std::string_view section, std::vector<std::string>& lines) {
    CachedIniFile(file, false).ReadSectionValues(section, lines);
}

bool WriteIniString(std::string_view file, std::string_view section, std::string_view key,
                    std::string_view value) {
    // The change stays in memory until the instance is flushed or destroyed, so the result is
    // always true.
    CachedIniFile(file, true).WriteString(section, key, value);
    return true;
}

void DeleteIniKey(std::string_view file, std::string_view section, std::string_view key) {
    CachedIniFile(file, true).DeleteKey(section, key);
}

void EraseIniSection(std::string_view file, std::string_view section) {
    CachedIniFile(file, true).EraseSection(section);
}

void FlushIniFile(std::string_view file) {
    auto& cache = Cache();
    std::lock_guard lock(cache.mutex);
    // Erasing the entry destroys the instance, and its destructor writes pending changes.
    cache.files.erase(UpperCase(PlaceInWindowsFolder(std::string(file))));
}

void FlushIniFiles() {
    auto& cache = Cache();
    std::lock_guard lock(cache.mutex);
    // Destroys every cached instance, so each writes its changes first.
    cache.files.clear();
}

} // namespace tw::system
