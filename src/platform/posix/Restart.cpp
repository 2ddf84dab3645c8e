// Restart-time operations on the emulated machine. Renames wait in the same places Windows keeps them, so
// what a setup leaves for the restart can be inspected exactly as on Windows before the restart runs it.
#include "platform/Restart.h"
#include "platform/TrimText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "platform/AsciiCase.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "platform/WinError.h"
#include "platform/posix/Machine.h"

namespace tw::platform {

namespace {

constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
// A multi-string of source and destination pairs; an empty destination means the source is
// deleted.
constexpr const char* kPendingRenames = "PendingFileRenameOperations";
// Read under both HKLM and HKCU by RestartMachine.
constexpr const char* kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// Delayed operations name NT object paths: "\??\C:\...", and a destination to replace starts with "!".
constexpr std::string_view kObjectPrefix = "\\??\\";

// Marker file whose existence means a restart was requested; ExitWindowsEx writes it and
// RestartMachine removes it.
std::string RequestFile() {
    return posix::CurrentMachine().StateFolder() + "/restart-request";
}

// Splits REG_MULTI_SZ data at each NUL after dropping the final terminator, keeping empty strings
// inside the list because they stand for empty destinations. Example: "a\0\0b\0c\0\0" gives a, an
// empty string, b and c.
std::vector<std::string> SplitMultiString(std::string_view data) {
    if (!data.empty() && data.back() == '\0') data.remove_suffix(1); // the list's own terminator
    std::vector<std::string> strings;
    while (!data.empty()) {
        const auto nul = data.find('\0');
        strings.emplace_back(data.substr(0, nul));
        data.remove_prefix(nul == std::string_view::npos ? data.size() : nul + 1);
    }
    return strings;
}

// Reverses SplitMultiString: each string ends in a NUL and one more NUL ends the list, so an empty
// list becomes a single NUL.
std::string JoinMultiString(const std::vector<std::string>& strings) {
    std::string data;
    for (const auto& text : strings) data += text + '\0';
    return data + '\0';
}

std::string WithoutObjectPrefix(std::string_view path) {
    if (path.starts_with(kObjectPrefix)) path.remove_prefix(kObjectPrefix.size());
    return std::string(path);
}

// Reads the last error, so it must be called right after the operation it describes.
std::string Outcome(bool done) {
    return done ? "done" : "failed (error " + std::to_string(GetLastError()) + ")";
}

// Directories are removed with RemoveDirectory and everything else with DeleteFile.
bool DeleteEntry(const std::string& path) {
    return DirectoryExists(path) ? RemoveDirectory(path) : DeleteFile(path);
}

// Deletes `dest` when asked or when it exists, then moves `source` there.
std::string DeleteOrRename(const std::string& source, const std::string& dest, bool replace) {
    // An empty destination turns the entry into a delete of the source.
    if (dest.empty()) return "delete " + source + ": " + Outcome(DeleteEntry(source));
    return "rename " + source + " -> " + dest + ": " + Outcome(MoveFile(source, dest, replace));
}

// Takes the entries in pairs, and a trailing source without a partner gets an empty destination
// and is deleted. A destination starting with "!" sets replace; the "!" comes before the object
// prefix, as MoveFileEx writes it. The value is deleted after all entries have run, whatever their
// outcomes.
void PerformPendingRenames(std::vector<std::string>& report) {
    RegValue value;
    if (RegQueryValue(RegRoot::LocalMachine, kSessionManager, kPendingRenames, value) != ERROR_SUCCESS)
        return;
    const auto entries = SplitMultiString(value.data);
    for (std::size_t i = 0; i < entries.size(); i += 2) {
        std::string_view dest =
            i + 1 < entries.size() ? std::string_view(entries[i + 1]) : std::string_view();
        const bool replace = dest.starts_with('!');
        if (replace) dest.remove_prefix(1);
        report.push_back(DeleteOrRename(WithoutObjectPrefix(entries[i]), WithoutObjectPrefix(dest), replace));
    }
    RegDeleteValue(RegRoot::LocalMachine, kSessionManager, kPendingRenames);
}

std::string ReadWholeFile(const std::string& path) {
    // Returns empty for a file that cannot be opened; otherwise it reads 64 KiB at a time until
    // Read fails or gives 0 bytes.
    auto file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    std::string text;
    if (!file) return text;
    char buffer[65536];
    for (uint32_t read = 0; file->Read(buffer, sizeof buffer, read) && read > 0;) text.append(buffer, read);
    return text;
}

// Windows 9x: "DEST=SOURCE" lines of [Rename]; the destination NUL deletes the source. The file is kept as
// wininit.bak afterwards.
void PerformWininit(std::vector<std::string>& report) {
    const std::string wininit = GetWindowsDirectory() + "\\wininit.ini";
    if (!FileExists(wininit)) return;
    const std::string text = ReadWholeFile(wininit);
    bool inRename = false;
    for (std::string_view rest = text; !rest.empty();) {
        const auto end = rest.find_first_of("\r\n");
        // Lines end at CR or LF, so a CRLF pair yields an empty line in between, which is skipped
        // because it has no '='.
        const std::string_view line = TrimText(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.starts_with('[')) {
            // Each section header decides whether the lines after it are used.
            inRename = SameText(line, "[Rename]");
            continue;
        }
        const auto equals = line.find('=');
        if (!inRename || equals == std::string_view::npos) continue;
        const std::string dest(TrimText(line.substr(0, equals))), source(TrimText(line.substr(equals + 1)));
        // An entry without a source is skipped.
        if (source.empty()) continue;
        // Each rename from wininit.ini replaces an existing destination.
        report.push_back(SameText(dest, "NUL") ? DeleteOrRename(source, {}, false)
                                               : DeleteOrRename(source, dest, true));
    }
    // Renamed afterwards so that the next restart does not run the file again; any older
    // wininit.bak is replaced.
    MoveFile(wininit, GetWindowsDirectory() + "\\wininit.bak", true);
}

// Runs each string value's command in enumeration order and waits for it to end before starting
// the next. Values of other types are skipped and kept. Each value is deleted before its command
// starts, so a failing command is not run again.
void RunOnceEntries(RegRoot root, const char* rootName, std::vector<std::string>& report) {
    std::vector<std::pair<std::string, RegValue>> values;
    if (RegEnumValues(root, kRunOnce, values) != ERROR_SUCCESS) return;
    for (const auto& [name, value] : values) {
        if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) continue;
        // The data is cut at the first NUL, which drops the stored terminator.
        const std::string command = value.data.substr(0, value.data.find('\0'));
        RegDeleteValue(root, kRunOnce, name);
        std::string line = std::string("run ") + rootName + " RunOnce \"" + name + "\": " + command + ": ";
        auto process = CreateProcess(command);
        uint32_t code = 0;
        if (process && process->Wait(INFINITE) && process->GetExitCode(code))
            line += "exit code " + std::to_string(int32_t(code));
        else
            line += "cannot start (error " + std::to_string(GetLastError()) + ")";
        report.push_back(line);
    }
}

} // namespace

bool MoveFileEx(std::string_view from, std::string_view to, uint32_t flags) {
    if (!(flags & MOVEFILE_DELAY_UNTIL_REBOOT)) return MoveFile(from, to, flags & MOVEFILE_REPLACE_EXISTING);
    if (!posix::CurrentMachine().Config().IsNT()) return SetLastError(ERROR_CALL_NOT_IMPLEMENTED), false;
    const std::string source = GetFullPathName(from);
    const std::string dest = to.empty() ? std::string() : GetFullPathName(to);
    if (source.empty() || (!to.empty() && dest.empty())) return false;
    RegValue value{REG_MULTI_SZ, {}};
    // A missing value leaves the empty REG_MULTI_SZ default, so the first call starts a new list;
    // a value of another type is replaced.
    RegQueryValue(RegRoot::LocalMachine, kSessionManager, kPendingRenames, value);
    auto entries = value.type == REG_MULTI_SZ ? SplitMultiString(value.data) : std::vector<std::string>();
    // An odd count would shift every pair after it, so a lone source is first closed with an empty
    // destination.
    if (entries.size() % 2) entries.emplace_back();
    entries.push_back(std::string(kObjectPrefix) + source);
    entries.push_back(dest.empty() ? std::string()
                                   : ((flags & MOVEFILE_REPLACE_EXISTING) ? "!" : "") +
                                         std::string(kObjectPrefix) + dest);
    const uint32_t error = RegSetValue(RegRoot::LocalMachine, kSessionManager, kPendingRenames,
                                       RegValue{REG_MULTI_SZ, JoinMultiString(entries)});
    // On failure the registry's error code becomes the last error.
    return error == ERROR_SUCCESS || (SetLastError(error), false);
}

// Restarts nothing itself: it writes the flags to the request file, replacing any earlier request,
// for RestartMachine to see. For example, flags 2 writes "flags=2\n".
bool ExitWindowsEx(uint32_t flags) {
    const std::string text = "flags=" + std::to_string(flags) + "\n";
    int fd = open(RequestFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return SetLastError(ERROR_ACCESS_DENIED), false;
    // A short write counts as a failure.
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written || (SetLastError(ERROR_WRITE_FAULT), false);
}

bool RestartRequested() {
    return access(RequestFile().c_str(), F_OK) == 0;
}

// Does what a restart would: the pending NT renames, then wininit.ini, then RunOnce under HKLM and
// then under HKCU. It returns one report line per action.
std::vector<std::string> RestartMachine() {
    std::vector<std::string> report;
    // The restart happens now; a program run at the logon that follows may ask for the next one.
    const bool requested = RestartRequested();
    std::remove(RequestFile().c_str());
    PerformPendingRenames(report);
    PerformWininit(report);
    RunOnceEntries(RegRoot::LocalMachine, "HKLM", report);
    RunOnceEntries(RegRoot::CurrentUser, "HKCU", report);
    // The report mentions the request only when one was there.
    if (requested) report.push_back("restart request cleared");
    return report;
}

} // namespace tw::platform
