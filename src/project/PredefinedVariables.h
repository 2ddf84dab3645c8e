// The variables the engine defines before the plug-ins load: the machine's folders, the product's previous
// installation, the modes the command line asks for, languages, the system, the screen and the environment.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "project/TWMainDatabase.h"

namespace tw::project {

// How the setup was started: the Windows path of its executable and the parameters after the program name.
struct TtwStartCommand {
    std::string ExeName;
    std::vector<std::string> Params;
};

// What the engine keeps of the definition for itself rather than as variables.
struct TtwMaintenanceFlags {
    bool AllowAddRemove = true;
    bool AllowRepair = true;
};

// The product's key below Uninstall in registry notation ("HKLM\..." or "HKCU\..."): for a run with
// administrator rights the HKLM key whenever it exists; otherwise the first of the HKLM key holding the value
// SilentSettings, the HKCU key holding it, the HKLM key, the HKCU key. The versions,
// the location, the silent settings and the maintenance of a product all come from this one key. An empty
// AppID means "App".
std::string ProductKey(std::string_view appID);
// The same for the database's AppID.
std::string ProductKey(TtwMainDatabase& database);
// Whether a command-line argument is the switch `name` ("-name" or "/name", ignoring case; "*" at the end
// of `name` matches any rest). The value after the switch name is left in `value`.
bool IsSwitch(std::string_view argument, std::string_view name, std::string* value = nullptr);
// Whether the switch (a parameter "-x" or "/x", any case) is on the command line.
bool HasSwitch(const TtwStartCommand& command, char letter);
// The parameters joined by one blank, each that holds a blank in double quotes.
std::string JoinParams(const std::vector<std::string>& params);

void DefinePathVariables(TtwMainDatabase& database, std::vector<std::string>* setOrder = nullptr);
// Every environment variable whose name is not a variable yet, in sorted order; never one that has a meaning
// to the engine (the environment belongs to the user, the setup may run with more rights).
void DefineEnvironmentVariables(TtwMainDatabase& database, std::vector<std::string>* setOrder = nullptr);
// Whether the setup runs from the folder the product was installed to (InstalledAppPath).
bool IsRunningFromInstalledPath(TtwMainDatabase& database, const TtwStartCommand& command);
// The engine's date format "mm/dd/yyyy" with the separator "/" and its time separator ":", fixed for the
// process as the engine does at start; `Date` and the date functions of expressions use them.
void UseEngineDateTimeFormats();
// All of them, in their order; `setOrder`, when given, receives each name as it is set.
TtwMaintenanceFlags DefinePredefinedVariables(TtwMainDatabase& database, const TtwStartCommand& command,
                                              std::vector<std::string>* setOrder = nullptr);

} // namespace tw::project
