// The installation log: an INI file (by default "install.log" in the uninstall folder) that lists, section by
// section, what an installation did, so that a later run can remove it.
//
// Compatibility rules of the stored format. A later uninstallation reads the file by section and key, so
// the section names below and the key forms of the writers never change. A component's sections are named
// by its ID, a point and the section name; the "C" form leaves the point out for an engine-level entry (no
// component), while the "D" form always has it (".AddReg"), because old logs were written that way and
// readers look for exactly that name. "CopyFiles", "CreateDirs" and the programs' sections are append-mode
// sections: a line goes to the end of the section, after a line of the same key with another value, but a
// line the section holds already is not written again, so a repair, which installs the same items once
// more, leaves the log as it was. Logs written before that rule may list a line more than once; their
// readers take each key once (LogSectionKeys), so that every item is counted and removed once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "project/TWConditions.h"

namespace tw::install {

namespace LogSection {
constexpr std::string_view Strings = "Strings";
constexpr std::string_view InstallLanguage = "InstallLanguage";
// name = "<1 system, 0 user>,<elements added>,'<value set>','<value before>'"; older logs end after the
// elements, and then an uninstallation cannot give a whole value back: it leaves the variable alone.
constexpr std::string_view EnvVars = "EnvVars";
constexpr std::string_view InstalledFeature = "InstalledFeature";
// The end record: the last section of a log that this engine wrote whole. Older readers pass over it.
constexpr std::string_view EndOfLog = "EndOfLog";
// Per component:
constexpr std::string_view CopyFiles = "CopyFiles";   // append mode
constexpr std::string_view CreateDirs = "CreateDirs"; // append mode
constexpr std::string_view RegFonts = "RegFonts";
constexpr std::string_view RegServers = "RegServers";
constexpr std::string_view SharedFiles = "SharedFiles";
constexpr std::string_view SharedAssemblies = "SharedAssemblies";
constexpr std::string_view AddReg = "AddReg";
constexpr std::string_view AddIni = "AddIni";
constexpr std::string_view Shortcuts = "Shortcuts";
constexpr std::string_view CreateKeys = "CreateKeys";
constexpr std::string_view PreRunApp = "PreRunApp";
constexpr std::string_view RunApp = "RunApp";
} // namespace LogSection

// "<cmpID>.<name>", or the bare name for an empty component ID.
std::string ComponentSection(std::string_view cmpID, std::string_view name);
// "<cmpID>.<name>" always, ".<name>" for an empty component ID.
std::string DottedSection(std::string_view cmpID, std::string_view name);

// Where the log goes and whether it may be written: part of the engine's run state.
struct TInstallLogState {
    std::string LogFileName;
    bool LoggingEnabled = false;
};
TInstallLogState& InstallLog();

// The one default place of the log: "install.log" in the uninstall folder (the variable UninstallPath, by
// default the installation folder), where the maintenance copy lies too.
std::string DefaultLogFileName(project::TtwContext database);
// LogFileName = the variable LogFile, by default DefaultLogFileName.
void SetDefaultLogFileName(project::TtwContext database);
void EnableLogging();
// LoggingEnabled and a log file name.
bool LoggingPossible();
// Writes key=value into the section (replacing the key's value); false when logging is not possible.
bool WriteLogValue(std::string_view section, std::string_view key, std::string_view value);
// Adds key=value at the end of the section, also when the key is there with another value, unless the
// section holds that line already (append-mode sections).
bool AppendLogValue(std::string_view section, std::string_view key, std::string_view value);
// Whether the section has the key; false when logging is not possible.
bool LogKeyExists(std::string_view section, std::string_view key);
// Deletes the key from the section, or the whole section for an empty key; false when logging is not
// possible.
bool DeleteLogRecord(std::string_view section, std::string_view key);
// The keys of a section of the log file, each once (keys compared ignoring case), sorted ignoring case.
std::vector<std::string> LogSectionKeys(std::string_view logFile, std::string_view section);
// Writes the end record as the log's last section and the log to disk; the log's bytes as written, "" when
// logging is not possible.
std::string CloseInstallLog();
// Takes the log's writable cached instance, which keeps other writers out until the run writes the log, and
// returns the log's bytes as the instance holds them ("" for a missing log or when logging is not possible).
std::string HoldInstallLog();
// Whether the text of a log holds the end record, which only a log written whole by this engine has.
bool HasEndRecord(std::string_view logText);
// Expands the section and the record, splits the record at its first "=" into key and value, and writes it.
void WriteLogRecord(project::TtwContext context, std::string_view section, std::string_view record);

} // namespace tw::install
