// The installation log file, written through the cached INI files.
#include "install/InstallLog.h"

#include <algorithm>

#include "project/ParseText.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvIniFile.h"

namespace tw::install {

namespace {

// ReadString's default; any other answer means the key is there.
constexpr std::string_view kMissing = "=";
// HasEndRecord looks for the exact text built from these two values, so they must stay as
// CloseInstallLog writes them.
constexpr std::string_view kEndOfLogKey = "Complete", kEndOfLogValue = "1";

// The log's writable cached instance, which writes the file whole (a crash never leaves it cut short).
system::TnvIniFile& WritableLog() {
    // Atomic writes are switched on at every call, so whichever caller takes the cached instance
    // first, the file is still written whole.
    system::TnvIniFile& log = system::CachedIniFile(InstallLog().LogFileName, true);
    log.AtomicWrites = true;
    return log;
}

} // namespace

std::string ComponentSection(std::string_view cmpID, std::string_view name) {
    // ComponentSection("", "Strings") gives "Strings"; ComponentSection("c1", "CopyFiles") gives
    // "c1.CopyFiles".
    return cmpID.empty() ? std::string(name) : DottedSection(cmpID, name);
}

std::string DottedSection(std::string_view cmpID, std::string_view name) {
    // No check for an empty ID: DottedSection("", "AddReg") gives ".AddReg".
    return std::string(cmpID) + "." + std::string(name);
}

TInstallLogState& InstallLog() {
    // A function-local static, created on first use; every caller shares this one state.
    static TInstallLogState state;
    return state;
}

std::string DefaultLogFileName(project::TtwContext database) {
    // The folder variable falls back to the text "%InstallPath%", which GetVariable resolves.
    const std::string folder = project::GetVariable(database, "UninstallPath", "%InstallPath%");
    return system::AddBackslash(system::Dequote(folder)) + "install.log";
}

void SetDefaultLogFileName(project::TtwContext database) {
    std::string name = project::GetVariable(database, "LogFile", "");
    // An empty LogFile variable, set or not, means the default place.
    if (name.empty()) name = DefaultLogFileName(database);
    InstallLog().LogFileName = name;
}

void EnableLogging() {
    InstallLog().LoggingEnabled = true;
}

bool LoggingPossible() {
    return InstallLog().LoggingEnabled && !InstallLog().LogFileName.empty();
}

bool WriteLogValue(std::string_view section, std::string_view key, std::string_view value) {
    // Every writer checks this first, so nothing reaches the file before EnableLogging and a file
    // name are both in place.
    if (!LoggingPossible()) return false;
    WritableLog().WriteString(section, key, value);
    return true;
}

bool AppendLogValue(std::string_view section, std::string_view key, std::string_view value) {
    if (!LoggingPossible()) return false;
    system::TnvIniFile& log = WritableLog();
    // The exact line is already in the section: nothing is written and the call still succeeds,
    // which keeps a repair from adding duplicates.
    if (log.HasLine(section, key, value)) return true;
    // The append flag is on only for this one write, so later WriteLogValue calls replace a key's
    // value again.
    log.AppendKeys = true;
    log.WriteString(section, key, value);
    log.AppendKeys = false;
    return true;
}

bool LogKeyExists(std::string_view section, std::string_view key) {
    if (!LoggingPossible()) return false;
    // ReadString returns the "=" default only when it finds no key.
    return WritableLog().ReadString(section, key, kMissing) != kMissing;
}

bool DeleteLogRecord(std::string_view section, std::string_view key) {
    if (!LoggingPossible()) return false;
    // An empty key removes the whole section.
    if (key.empty())
        WritableLog().EraseSection(section);
    else
        WritableLog().DeleteKey(section, key);
    return true;
}

std::vector<std::string> LogSectionKeys(std::string_view logFile, std::string_view section) {
    std::vector<std::string> keys;
    system::ReadIniSection(logFile, section, keys);
    // Sorting first lets unique drop neighbours that differ only in case, so "A.dll" and "a.DLL"
    // become one key.
    std::sort(keys.begin(), keys.end(), TextLess());
    keys.erase(std::unique(keys.begin(), keys.end(), TextEqual()), keys.end());
    return keys;
}

std::string CloseInstallLog() {
    if (!LoggingPossible()) return {};
    system::TnvIniFile& log = WritableLog();
    // A section is written where it was first added: the record goes last once its old place is gone.
    log.EraseSection(LogSection::EndOfLog);
    log.WriteString(LogSection::EndOfLog, kEndOfLogKey, kEndOfLogValue);
    // The cache is written to disk before the bytes are read back, so the returned text matches
    // the file.
    system::FlushIniFile(InstallLog().LogFileName);
    return system::ReadWholeFile(InstallLog().LogFileName);
}

std::string HoldInstallLog() {
    if (!LoggingPossible()) return {};
    system::FlushIniFile(InstallLog().LogFileName);
    // Called only for its effect: it takes the writable instance again after the flush.
    WritableLog();
    // The share flags let the file be read while the held instance keeps it open.
    return system::ReadWholeFile(InstallLog().LogFileName,
                                 platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE);
}

bool HasEndRecord(std::string_view logText) {
    // The exact record text, "[EndOfLog]", CRLF, "Complete=1", CRLF, as the INI writer lays out
    // the last section.
    const std::string record = "[" + std::string(LogSection::EndOfLog) + "]\r\n" + std::string(kEndOfLogKey) +
                               "=" + std::string(kEndOfLogValue) + "\r\n";
    // The record counts only at the start of a line: a section name may end in the same text.
    for (std::size_t at = logText.find(record); at != std::string_view::npos;
         at = logText.find(record, at + 1))
        if (at == 0 || logText[at - 1] == '\n') return true;
    return false;
}

void WriteLogRecord(project::TtwContext context, std::string_view section, std::string_view record) {
    if (!LoggingPossible()) return;
    const std::string expandedSection = project::ParseText(context, section);
    const std::string expanded = project::ParseText(context, record);
    // "a=b=c" gives key "a" and value "b=c"; with no "=", the whole text becomes the key with an
    // empty value.
    const std::size_t equals = expanded.find('=');
    if (equals == std::string::npos)
        WriteLogValue(expandedSection, expanded, "");
    else
        WriteLogValue(expandedSection, expanded.substr(0, equals), expanded.substr(equals + 1));
}

} // namespace tw::install
