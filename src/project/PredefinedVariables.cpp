// The predefined variables, each read from the machine where Windows keeps it.
#include "project/PredefinedVariables.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/AsciiCase.h"
#include "platform/Environment.h"
#include "platform/Locale.h"
#include "platform/SystemInfo.h"
#include "platform/Time.h"
#include "project/EngineVariables.h"
#include "project/LanguageTables.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvNTSecurity.h"
#include "system/nvRegIni.h"
#include "system/nvShell.h"
#include "system/nvUtils.h"

namespace tw::project {

namespace {

// No hive here: ProductKey puts "HKLM" or "HKCU" in front to form both variants of the product's
// key.
constexpr const char* kUninstall = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr const char* kCurrentVersion = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\";

// Sets predefined variables and notes the order in which they were set.
class Definer {
public:
    // With a null setOrder the variables are only set; otherwise each name is appended in the
    // order of the calls.
    Definer(TtwMainDatabase& database, std::vector<std::string>* setOrder)
        : database_(database), setOrder_(setOrder) {}

    void Plain(std::string_view name, std::string_view value) {
        SetPredefined(&database_, name, value);
        Note(name);
    }
    void Path(std::string_view name, std::string_view value) {
        SetPredefinedPath(&database_, name, value);
        Note(name);
    }
    // An ordinary variable, saved with the database.
    void Saved(std::string_view name, std::string_view value) {
        SetVariable(&database_, name, value);
        Note(name);
    }

private:
    void Note(std::string_view name) {
        if (setOrder_) setOrder_->emplace_back(name);
    }

    TtwMainDatabase& database_;
    std::vector<std::string>* setOrder_;
};

std::string Registry(std::string_view key, std::string_view name, std::string_view defaultText = {}) {
    return system::ReadRegString(key, name, defaultText);
}

// The whole text when the separator is absent; "C:\BDE;D:\Lib" with ';' gives "C:\BDE".
std::string BeforeFirst(const std::string& text, char separator) {
    return text.substr(0, text.find(separator));
}

// The drive part of a path ("C:").
std::string DriveOf(const std::string& path) {
    // "C:\Windows" gives "C:"; an empty path or one without a drive letter gives "".
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string();
}

// Today as "mm/dd/yyyy" with the process's date separator.
std::string Today() {
    const platform::SystemTime now = platform::GetLocalTime();
    const std::string separator = platform::GetFormatSettings().dateSeparator;
    char text[32];
    // Month and day are zero-padded to two digits and the year to four, joined by the separator.
    std::snprintf(text, sizeof text, "%02u%s%02u%s%04u", unsigned(now.month), separator.c_str(),
                  unsigned(now.day), separator.c_str(), unsigned(now.year));
    return text;
}

const char* OSVersionName(const system::TOSVersion& version) {
    // Every kind not listed, later versions included, is reported as "2K3".
    switch (version.Kind) {
    case system::osWin95:
        return "95";
    case system::osWin98:
        return "98";
    case system::osWinMe:
        return "ME";
    case system::osWinNT:
        return "NT4";
    case system::osWin2000:
        return "2K";
    case system::osWinXP:
        return "XP";
    default:
        return "2K3";
    }
}

std::string LanguageOf(uint32_t lcid) {
    return UpperCase(platform::GetLocaleInfo(lcid, platform::LOCALE_SABBREVLANGNAME));
}

std::string FolderOf(const std::string& path) {
    // The folder keeps its trailing "\" or ":": "C:\Setup\setup.exe" gives "C:\Setup\",
    // "C:setup.exe" gives "C:", and a bare file name gives "".
    const std::size_t slash = path.find_last_of("\\:");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

std::string ProductKey(std::string_view appID) {
    const std::string id(appID.empty() ? "App" : appID);
    const std::string machineKey = std::string("HKLM") + kUninstall + id;
    const std::string userKey = std::string("HKCU") + kUninstall + id;
    // HKCU is the user's to write: a run with administrator rights does not let it stand in for a product
    // registered for the whole machine.
    if (system::IsAdmin() && system::RegKeyExists(machineKey)) return machineKey;
    // Otherwise a key holding SilentSettings wins, the machine's before the user's; failing both,
    // the HKLM key if it exists, else the HKCU key even when that is missing.
    for (const std::string& key : {machineKey, userKey})
        if (!Registry(key, "SilentSettings").empty()) return key;
    return system::RegKeyExists(machineKey) ? machineKey : userKey;
}

std::string ProductKey(TtwMainDatabase& database) {
    return ProductKey(GetVariable(&database, "AppID", "App"));
}

// Example: "/LangDEU" with name "lang*" matches and leaves "DEU" in value; with name "s" only "-s"
// or "/S" match, not "-silent". A lone "-" or "/" never matches, and a name without "*" never
// touches value.
bool IsSwitch(std::string_view argument, std::string_view name, std::string* value) {
    if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) return false;
    const std::string_view text = argument.substr(1);
    if (name.ends_with('*')) {
        const std::string_view prefix = name.substr(0, name.size() - 1);
        if (text.size() < prefix.size() || !SameText(text.substr(0, prefix.size()), prefix)) return false;
        if (value) *value = std::string(text.substr(prefix.size()));
        return true;
    }
    return SameText(text, name);
}

bool HasSwitch(const TtwStartCommand& command, char letter) {
    const std::string_view name(&letter, 1);
    return std::any_of(command.Params.begin(), command.Params.end(),
                       [name](const std::string& param) { return IsSwitch(param, name); });
}

std::string JoinParams(const std::vector<std::string>& params) {
    std::string joined;
    for (const std::string& param : params) {
        if (!joined.empty()) joined += ' ';
        joined += param.find(' ') == std::string::npos ? param : "\"" + param + "\"";
    }
    return joined;
}

void DefinePathVariables(TtwMainDatabase& database, std::vector<std::string>* setOrder) {
    // Each name's position is the index passed to GetSpecialFolder, so this list's order must stay
    // in step with that function's numbering.
    static const char* const kSpecialFolders[] = {
        "Desktop",           "Fonts",         "NetHood",         "Personal",
        "ProgramsMenu",      "Recent",        "SendTo",          "StartMenu",
        "StartupMenu",       "Templates",     "CommonStartMenu", "CommonProgramsMenu",
        "CommonStartupMenu", "CommonDesktop", "AppData",         "CommonAppData",
        "LocalAppData"};
    Definer define(database, setOrder);
    // BootDrive comes first because later defaults refer to variables defined before them:
    // "%BootDrive%", "%ProgramFiles%", "%CommonFiles%" and "%IIS_WWWRoot%".
    define.Plain("BootDrive", DriveOf(Registry(std::string(kCurrentVersion) + "Setup", "BootDir")));
    define.Path("Windows", system::GetWindowsFolder());
    define.Path("System", system::GetSystemFolder());
    for (int index = 0; index < int(std::size(kSpecialFolders)); ++index)
        define.Path(kSpecialFolders[index], system::GetSpecialFolder(index));
    define.Path("ProgramFiles", Registry(kCurrentVersion, "ProgramFilesDir", "%BootDrive%\\Program Files"));
    define.Path("CommonFiles", Registry(kCurrentVersion, "CommonFilesDir", "%ProgramFiles%\\Common Files"));
    const std::string office = "%ProgramFiles%\\Microsoft Office\\Office";
    define.Path("Office97", Registry("HKLM\\SOFTWARE\\Microsoft\\Office\\8.0\\Common\\InstallRoot\\",
                                     "OfficeBin", office));
    define.Path("Office2000",
                Registry("HKLM\\SOFTWARE\\Microsoft\\Office\\9.0\\Common\\InstallRoot\\", "Path", office));
    // DLLPATH may list several folders separated by ";"; only the first is used, and an empty
    // value falls back to the default.
    std::string bde = BeforeFirst(Registry("HKLM\\SOFTWARE\\Borland\\Database Engine", "DLLPATH"), ';');
    define.Path("BDE", bde.empty() ? "%CommonFiles%\\Borland Shared\\BDE" : bde);
    define.Plain("Date", Today());
    const std::string roots = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\W3SVC\\Parameters\\Virtual Roots\\";
    // Only the text before the first comma of a virtual root's value is kept as its folder.
    define.Path("IIS_WWWRoot", BeforeFirst(Registry(roots, "/", "%BootDrive%\\wwwroot"), ','));
    define.Path("IIS_Scripts", BeforeFirst(Registry(roots, "/Scripts", "%IIS_WWWRoot%\\scripts"), ','));
    const std::string templates = Registry("HKLM\\SOFTWARE\\Korvane\\Tarnwick\\2.0", "ProjectTemplatesPath");
    // Images stays empty when the templates path is missing from the registry.
    define.Path("Images", templates.empty() ? std::string() : templates + "\\Images");
}

void DefineEnvironmentVariables(TtwMainDatabase& database, std::vector<std::string>* setOrder) {
    Definer define(database, setOrder);
    for (const auto& [name, value] : platform::GetEnvironmentBlock())
        if (!name.empty() && !IsEngineVariable(name) && !FindVariable(&database, name))
            define.Plain(name, value);
}

void UseEngineDateTimeFormats() {
    platform::SetDateTimeFormats("mm/dd/yyyy", "/", ":");
}

bool IsRunningFromInstalledPath(TtwMainDatabase& database, const TtwStartCommand& command) {
    // Compares, ignoring case, the executable's folder with its trailing backslash against
    // InstalledAppPath with a backslash added.
    return SameText(FolderOf(command.ExeName),
                    system::AddBackslash(GetVariable(&database, "InstalledAppPath", "")));
}

TtwMaintenanceFlags DefinePredefinedVariables(TtwMainDatabase& database, const TtwStartCommand& command,
                                              std::vector<std::string>* setOrder) {
    Definer define(database, setOrder);
    // Path variables come first, since defaults below refer to %Windows% and %AppData%.
    DefinePathVariables(database, setOrder);

    const std::string key = ProductKey(database);
    // key.substr(4) drops the "HKLM" or "HKCU" that ProductKey puts first, so the product counts
    // as installed when either hive has its key, whichever one was chosen.
    const std::string machineKey = "HKLM" + key.substr(4), userKey = "HKCU" + key.substr(4);
    const bool installed = system::RegKeyExists(machineKey) || system::RegKeyExists(userKey);
    // Defaults that refer to InstallPath must see its own default.
    if (!FindVariable(&database, "InstallPath")) define.Saved("InstallPath", "%Windows%");
    // A recorded InstallLocation replaces InstallPath. If reading it yields nothing, the current
    // InstallPath (set just above when undefined) is the default.
    if (installed && system::RegValueExists(key, "InstallLocation"))
        define.Saved("InstallPath",
                     Registry(key, "InstallLocation", GetVariable(&database, "InstallPath", "")));
    define.Plain("AppInstalled", installed ? "1" : "0");
    // Both are empty when the chosen key lacks the value.
    define.Plain("InstalledAppVersion", Registry(key, "DisplayVersion"));
    define.Plain("InstalledAppPath", Registry(key, "InstallLocation"));

    // Maintenance needs an installed product, plus either a run from its installed folder or an
    // AppVersion equal to the InstalledAppVersion read just above.
    const bool maintenance = installed && (IsRunningFromInstalledPath(database, command) ||
                                           GetVariable(&database, "AppVersion", "") ==
                                               GetVariable(&database, "InstalledAppVersion", ""));
    int maintenanceMode = 0;
    // The switch c is tested after r, so with both given MaintenanceMode is 1; without maintenance
    // it stays 0 whatever the switches.
    if (maintenance && HasSwitch(command, 'r')) maintenanceMode = 2;
    if (maintenance && HasSwitch(command, 'c')) maintenanceMode = 1;
    // Each flag is true unless the project sets DisableAddRemove or DisableRepair.
    TtwMaintenanceFlags flags{!GetVariableBool(&database, "DisableAddRemove", false),
                              !GetVariableBool(&database, "DisableRepair", false)};
    // The switch u removes an installed product without asking a plug-in (its quiet uninstall command).
    const char* installMode = maintenance ? "2" : "0";
    // The switch u overrides maintenance, but only for an installed product; without one
    // InstallMode stays "0".
    if (installed && HasSwitch(command, 'u')) installMode = "1";
    define.Plain("InstallMode", installMode);
    define.Plain("MaintenanceMode", std::to_string(maintenanceMode));

    define.Plain("SystemLangID", LanguageOf(platform::GetSystemDefaultLCID()));
    define.Plain("SystemCharset", std::to_string(CharsetOf(GetVariable(&database, "SystemLangID", ""))));
    // A project's own UserLangID wins over the machine's.
    if (!FindVariable(&database, "UserLangID"))
        define.Plain("UserLangID", LanguageOf(platform::GetUserDefaultLCID()));
    // Uses whichever UserLangID is current, the project's or the machine's.
    define.Plain("UserCharset", std::to_string(CharsetOf(GetVariable(&database, "UserLangID", ""))));

    define.Path("SourcePath", FolderOf(command.ExeName));
    const system::TOSVersion version = system::GetOSVersion();
    define.Plain("OSPlatform", system::IsWindowsNT() ? "NT" : "9X");
    define.Plain("OSVersion", OSVersionName(version));
    // Left as a reference to AppData, which is defined among the path variables.
    define.Plain("QuickLaunch", "%AppData%\\Microsoft\\Internet Explorer\\Quick Launch");
    const platform::ScreenInfo screen = platform::GetScreenInfo();
    define.Plain("ScreenWidth", std::to_string(screen.width));
    define.Plain("ScreenHeight", std::to_string(screen.height));
    define.Plain("ScreenColorBits", std::to_string(screen.colorDepth));
    define.Plain("ParamStr", JoinParams(command.Params));
    // A SilentMode the project already holds wins; otherwise it is 1 when the switch s is given,
    // else 0, and it is saved with the database.
    define.Saved("SilentMode",
                 std::to_string(GetVariableInt(&database, "SilentMode", HasSwitch(command, 's') ? 1 : 0)));
    define.Plain("HasAdminRights", system::IsAdmin() ? "1" : "0");
    // An empty UninstallPath, not only a missing one, gets the reference to InstallPath.
    if (GetVariable(&database, "UninstallPath", "").empty()) define.Saved("UninstallPath", "%InstallPath%");
    // Environment variables come last, after every name above has been set.
    DefineEnvironmentVariables(database, setOrder);
    return flags;
}

} // namespace tw::project
