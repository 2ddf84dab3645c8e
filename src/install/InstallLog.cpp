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

} // namespace

std::string ComponentSection(std::string_view cmpID, std::string_view name) {
    return cmpID.empty() ? std::string(name) : DottedSection(cmpID, name);
}

std::string DottedSection(std::string_view cmpID, std::string_view name) {
    return std::string(cmpID) + "." + std::string(name);
}

TInstallLogState& InstallLog() {
    static TInstallLogState state;
    return state;
}

std::string DefaultLogFileName(project::TtwContext database) {
    const std::string folder = project::GetVariable(database, "UninstallPath", "%InstallPath%");
    return system::AddBackslash(system::Dequote(folder)) + "install.log";
}

void SetDefaultLogFileName(project::TtwContext database) {
    std::string name = project::GetVariable(database, "LogFile", "");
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
    if (!LoggingPossible()) return false;
    return system::WriteIniString(InstallLog().LogFileName, section, key, value);
}

bool AppendLogValue(std::string_view section, std::string_view key, std::string_view value) {
    if (!LoggingPossible()) return false;
    system::TnvIniFile& log = system::CachedIniFile(InstallLog().LogFileName, true);
    if (log.HasLine(section, key, value)) return true;
    log.AppendKeys = true;
    log.WriteString(section, key, value);
    log.AppendKeys = false;
    return true;
}

bool LogKeyExists(std::string_view section, std::string_view key) {
    if (!LoggingPossible()) return false;
    return system::CachedIniFile(InstallLog().LogFileName, true).ReadString(section, key, kMissing) !=
           kMissing;
}

bool DeleteLogRecord(std::string_view section, std::string_view key) {
    if (!LoggingPossible()) return false;
    if (key.empty())
        system::EraseIniSection(InstallLog().LogFileName, section);
    else
        system::DeleteIniKey(InstallLog().LogFileName, section, key);
    return true;
}

std::vector<std::string> LogSectionKeys(std::string_view logFile, std::string_view section) {
    std::vector<std::string> keys;
    system::ReadIniSection(logFile, section, keys);
    std::sort(keys.begin(), keys.end(), TextLess());
    keys.erase(std::unique(keys.begin(), keys.end(), TextEqual()), keys.end());
    return keys;
}

void WriteLogRecord(project::TtwContext context, std::string_view section, std::string_view record) {
    if (!LoggingPossible()) return;
    const std::string expandedSection = project::ParseText(context, section);
    const std::string expanded = project::ParseText(context, record);
    const std::size_t equals = expanded.find('=');
    if (equals == std::string::npos)
        WriteLogValue(expandedSection, expanded, "");
    else
        WriteLogValue(expandedSection, expanded.substr(0, equals), expanded.substr(equals + 1));
}

} // namespace tw::install
