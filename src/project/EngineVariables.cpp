// The one list of the variables the engine reads or sets.
#include "project/EngineVariables.h"

#include <algorithm>
#include <iterator>

#include "platform/AsciiCase.h"

namespace tw::project {

namespace {

// An environment variable of one of these names would steer a setup that runs with more rights than the
// user who set it (where the log lies, what the uninstallation removes, whether a failure rolls back), so
// each must come from the project or the engine alone.
constexpr std::string_view kEngineVariables[] = {
    // What the project sets to configure the run.
    "AppID", "AppName", "AppVersion", "InstallPath", "UninstallPath", "LogFile", "Uninstall",
    "RemoveOldReferences", "Reboot", "DisableRollback", "AdminRights", "SupportedOS", "MinOSVersion",
    "DisableAddRemove", "DisableRepair", "LangID", "UserLangID", "AutoSelectLanguage",
    "DontUseWindowsLanguageNames", "SilentMode", "InstallMode", "MaintenanceMode", "PswCheckHash",
    "ConsoleProgress", "LogProgress",
    // What the product's registration takes, and what it keeps out of the silent settings.
    "UninstallDisplayName", "CompanyName", "AppIcon", "AppHomeURL", "AppSupportContact", "AppSupportURL",
    "AppSupportPhone", "AppReadme", "AppUpdateURL", "AppComments", "PackAlgorithmVersion", "Languages",
    "InstallPlatform",
    // What the engine computes before the environment is read or sets during the run.
    "BootDrive", "Windows", "System", "Desktop", "Fonts", "NetHood", "Personal", "ProgramsMenu", "Recent",
    "SendTo", "StartMenu", "StartupMenu", "Templates", "CommonStartMenu", "CommonProgramsMenu",
    "CommonStartupMenu", "CommonDesktop", "AppData", "CommonAppData", "LocalAppData", "ProgramFiles",
    "CommonFiles", "Office97", "Office2000", "BDE", "Date", "IIS_WWWRoot", "IIS_Scripts", "Images",
    "AppInstalled", "InstalledAppVersion", "InstalledAppPath", "SystemLangID", "SystemCharset", "UserCharset",
    "SourcePath", "OSPlatform", "OSVersion", "QuickLaunch", "ScreenWidth", "ScreenHeight", "ScreenColorBits",
    "ParamStr", "HasAdminRights", "Charset", "EventParams", "EventResult", "Presetup", "PackageFileName"};

} // namespace

bool IsEngineVariable(std::string_view name) {
    return std::any_of(std::begin(kEngineVariables), std::end(kEngineVariables),
                       [name](std::string_view engineName) { return SameText(engineName, name); });
}

} // namespace tw::project
