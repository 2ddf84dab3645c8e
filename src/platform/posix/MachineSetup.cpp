// What Windows setup leaves on a new machine: the folder tree, shell folders, environment and version keys.
#include "platform/posix/MachineSetup.h"

#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/posix/Machine.h"

namespace tw::platform::posix {

namespace {

// Pairs a value name under the shell-folder registry keys with the folder it names, so one list
// drives both the folders created and the registry values written.
struct ShellFolder {
    const char* name;
    std::string path;
};

// Opened under LocalMachine; the two shell-folder keys below are written under both CurrentUser
// and LocalMachine.
const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* kUserShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Kinds missing from the switch fall through to the empty string.
std::string ProductName(OsKind kind) {
    switch (kind) {
    case OsKind::Win95:
        return "Microsoft Windows 95";
    case OsKind::Win98:
        return "Microsoft Windows 98";
    case OsKind::WinMe:
        return "Microsoft Windows ME";
    case OsKind::NT4:
        return "Microsoft Windows NT";
    case OsKind::Win2000:
        return "Microsoft Windows 2000";
    case OsKind::WinXP:
        return "Microsoft Windows XP";
    case OsKind::Win2003:
        return "Microsoft Windows Server 2003";
    }
    return {};
}

// Creates every prefix that ends just before a backslash, then the whole path, skipping the
// backslash at index 2 so that "C:" is never created on its own. For example, "C:\A\B" creates
// "C:\A" and then "C:\A\B".
void CreatePath(const std::string& path) {
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '\\' && i > 2)) CreateDirectory(path.substr(0, i));
    }
}

// The stored data includes a terminating NUL, so its size counts it; type defaults to REG_SZ.
void SetString(RegRoot root, const std::string& key, const std::string& name, const std::string& text,
               uint32_t type = REG_SZ) {
    RegSetValue(root, key, name, RegValue{type, text + '\0'});
}

// Windows 9x folders sit under the Windows folder, except Personal, which is fixed at C:\My
// Documents. NT folders sit under the user profile, except Fonts, which stays under the Windows
// folder for every kind.
std::vector<ShellFolder> UserShellFolders(const MachineConfig& config) {
    const std::string windows = config.WindowsDir();
    if (!config.IsNT()) {
        return {{"Desktop", windows + "\\Desktop"},
                {"Programs", windows + "\\Start Menu\\Programs"},
                {"Start Menu", windows + "\\Start Menu"},
                {"Startup", windows + "\\Start Menu\\Programs\\StartUp"},
                {"Personal", "C:\\My Documents"},
                {"AppData", windows + "\\Application Data"},
                {"Favorites", windows + "\\Favorites"},
                {"SendTo", windows + "\\SendTo"},
                {"Templates", windows + "\\ShellNew"},
                {"Recent", windows + "\\Recent"},
                {"NetHood", windows + "\\NetHood"},
                {"Fonts", windows + "\\Fonts"}};
    }
    const std::string profile = config.UserProfileDir();
    // NT4 gets these 13 folders; NT4 alone names Personal "\Personal".
    std::vector<ShellFolder> folders = {
        {"Desktop", profile + "\\Desktop"},
        {"Programs", profile + "\\Start Menu\\Programs"},
        {"Start Menu", profile + "\\Start Menu"},
        {"Startup", profile + "\\Start Menu\\Programs\\Startup"},
        {"Personal", profile + (config.kind == OsKind::NT4 ? "\\Personal" : "\\My Documents")},
        {"AppData", profile + "\\Application Data"},
        {"Favorites", profile + "\\Favorites"},
        {"SendTo", profile + "\\SendTo"},
        {"Templates", profile + "\\Templates"},
        {"Recent", profile + "\\Recent"},
        {"NetHood", profile + "\\NetHood"},
        {"PrintHood", profile + "\\PrintHood"},
        {"Fonts", windows + "\\Fonts"},
    };
    // Later NT kinds add five more entries, for 18 in all.
    if (config.kind != OsKind::NT4) {
        folders.push_back({"Local AppData", profile + "\\Local Settings\\Application Data"});
        folders.push_back({"Local Settings", profile + "\\Local Settings"});
        folders.push_back({"Cookies", profile + "\\Cookies"});
        folders.push_back({"History", profile + "\\Local Settings\\History"});
        folders.push_back({"My Pictures", profile + "\\My Documents\\My Pictures"});
    }
    return folders;
}

// Windows 9x has no common folders, so the loops over this list do nothing there. NT4 gets four
// entries and later NT kinds get eight.
std::vector<ShellFolder> CommonShellFolders(const MachineConfig& config) {
    if (!config.IsNT()) return {};
    const std::string all = config.ProfilesDir() + "\\All Users";
    std::vector<ShellFolder> folders = {
        {"Common Desktop", all + "\\Desktop"},
        {"Common Programs", all + "\\Start Menu\\Programs"},
        {"Common Start Menu", all + "\\Start Menu"},
        {"Common Startup", all + "\\Start Menu\\Programs\\Startup"},
    };
    if (config.kind != OsKind::NT4) {
        folders.push_back({"Common AppData", all + "\\Application Data"});
        folders.push_back({"Common Documents", all + "\\Documents"});
        folders.push_back({"Common Favorites", all + "\\Favorites"});
        folders.push_back({"Common Templates", all + "\\Templates"});
    }
    return folders;
}

// Three cases: under the Windows folder on 9x, a fixed C:\TEMP on NT4, and under the profile's
// Local Settings on later kinds.
std::string TempDir(const MachineConfig& config) {
    if (!config.IsNT()) return config.WindowsDir() + "\\TEMP";
    if (config.kind == OsKind::NT4) return "C:\\TEMP";
    return config.UserProfileDir() + "\\Local Settings\\Temp";
}

// Creates the Windows, system, fonts and common-files folders, the temp folder for this kind, and
// every user and common shell folder, each with all of its parents.
void SetUpFolders(const MachineConfig& config) {
    for (const auto& folder : {config.WindowsDir(), config.SystemDir(), config.WindowsDir() + "\\Fonts",
                               std::string("C:\\Program Files\\Common Files"), TempDir(config),
                               // where setups keep the journals of their runs
                               config.WindowsDir() + "\\Installer\\Tarnwick"})
        CreatePath(folder);
    for (const auto& folder : UserShellFolders(config)) CreatePath(folder.path);
    for (const auto& folder : CommonShellFolders(config)) CreatePath(folder.path);
}

void SetUpVersionKeys(const MachineConfig& config) {
    const auto hklm = RegRoot::LocalMachine;
    // For example, major 5 and minor 1 give "5.1"; it is used only in the NT branch.
    const std::string version = std::to_string(config.major) + "." + std::to_string(config.minor);
    SetString(hklm, kCurrentVersion, "ProgramFilesDir", "C:\\Program Files");
    SetString(hklm, kCurrentVersion, "CommonFilesDir", "C:\\Program Files\\Common Files");
    SetString(hklm, kCurrentVersion, "SystemRoot", config.WindowsDir());
    SetString(hklm, std::string(kCurrentVersion) + "\\Setup", "BootDir", "C:\\");
    // Created empty so that they exist; no values are written under them.
    for (const char* key : {"Run", "RunOnce", "Uninstall", "SharedDLLs"})
        RegCreateKey(hklm, std::string(kCurrentVersion) + "\\" + key);
    RegCreateKey(RegRoot::CurrentUser, std::string(kCurrentVersion) + "\\RunOnce");
    RegCreateKey(hklm, "SOFTWARE\\Classes");
    RegCreateKey(RegRoot::Users, ".DEFAULT\\Software");
    // Windows 9x keeps its product and version values under CurrentVersion and returns early; NT
    // writes them under the separate Windows NT key below.
    if (!config.IsNT()) {
        SetString(hklm, kCurrentVersion, "ProductName", ProductName(config.kind));
        // Two digits of minor version, as in "4.00.950".
        const std::string minor = (config.minor < 10 ? "0" : "") + std::to_string(config.minor);
        SetString(hklm, kCurrentVersion, "VersionNumber",
                  std::to_string(config.major) + "." + minor + "." + std::to_string(config.build));
        SetString(hklm, kCurrentVersion, "RegisteredOwner", config.userName);
        return;
    }
    const std::string nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    SetString(hklm, nt, "ProductName", ProductName(config.kind));
    SetString(hklm, nt, "CurrentVersion", version);
    SetString(hklm, nt, "CurrentBuildNumber", std::to_string(config.build));
    // CSDVersion is written only when a service pack is configured.
    if (!config.servicePack.empty()) SetString(hklm, nt, "CSDVersion", config.servicePack);
    SetString(hklm, nt, "SystemRoot", config.WindowsDir());
    SetString(hklm, nt, "RegisteredOwner", config.userName);
    RegCreateKey(hklm, nt + "\\Fonts");
}

// Windows 2000 and later keep the user's folders relative to the profile, and the fonts folder only among
// the resolved "Shell Folders".
void SetUpUserShellFolder(const MachineConfig& config, const ShellFolder& folder) {
    // NT4 stores the absolute path, still typed REG_EXPAND_SZ.
    if (config.kind == OsKind::NT4) {
        SetString(RegRoot::CurrentUser, kUserShellFolders, folder.name, folder.path, REG_EXPAND_SZ);
        return;
    }
    const std::string profile = config.UserProfileDir();
    // Requiring the backslash keeps a sibling folder whose name only begins with the profile's
    // from matching. For profile P, the path P\Desktop becomes "%USERPROFILE%\Desktop", and Fonts,
    // which lies under the Windows folder, gets no entry.
    if (!folder.path.starts_with(profile + "\\")) return;
    SetString(RegRoot::CurrentUser, kUserShellFolders, folder.name,
              "%USERPROFILE%" + folder.path.substr(profile.size()), REG_EXPAND_SZ);
}

// The resolved "Shell Folders" get every folder. "User Shell Folders" entries for the user come
// only on NT. Common folders go under LocalMachine into both keys with the same absolute path.
void SetUpShellFolders(const MachineConfig& config) {
    for (const auto& folder : UserShellFolders(config)) {
        SetString(RegRoot::CurrentUser, kShellFolders, folder.name, folder.path);
        if (config.IsNT()) SetUpUserShellFolder(config, folder);
    }
    for (const auto& folder : CommonShellFolders(config)) {
        SetString(RegRoot::LocalMachine, kShellFolders, folder.name, folder.path);
        SetString(RegRoot::LocalMachine, kUserShellFolders, folder.name, folder.path, REG_EXPAND_SZ);
    }
}

void SetUpEnvironment(const MachineConfig& config) {
    if (!config.IsNT()) {
        // Windows 9x takes its environment from the SET lines of autoexec.bat.
        auto file = CreateFile("C:\\AUTOEXEC.BAT", GENERIC_WRITE, 0, CREATE_ALWAYS);
        const std::string text = "SET TEMP=" + TempDir(config) + "\r\nSET TMP=" + TempDir(config) + "\r\n";
        uint32_t written = 0;
        if (file) file->Write(text.data(), static_cast<uint32_t>(text.size()), written);
        return;
    }
    const std::string system = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    const auto hklm = RegRoot::LocalMachine;
    SetString(hklm, system, "ComSpec", "%SystemRoot%\\system32\\cmd.exe", REG_EXPAND_SZ);
    // The Wbem folder is added to Path only after NT4.
    const std::string wbem = config.kind == OsKind::NT4 ? "" : ";%SystemRoot%\\System32\\Wbem";
    SetString(hklm, system, "Path", "%SystemRoot%\\system32;%SystemRoot%" + wbem, REG_EXPAND_SZ);
    SetString(hklm, system, "windir", "%SystemRoot%", REG_EXPAND_SZ);
    SetString(hklm, system, "OS", "Windows_NT");
    SetString(hklm, system, "PATHEXT", ".COM;.EXE;.BAT;.CMD");
    SetString(hklm, system, "TEMP", "%SystemRoot%\\TEMP", REG_EXPAND_SZ);
    SetString(hklm, system, "TMP", "%SystemRoot%\\TEMP", REG_EXPAND_SZ);
    SetString(hklm, system, "NUMBER_OF_PROCESSORS", "1");
    SetString(hklm, system, "PROCESSOR_ARCHITECTURE", "x86");
    // The system TEMP value above points to %SystemRoot%\TEMP, which SetUpFolders does not create
    // on NT, since TempDir gives C:\TEMP or the profile folder there.
    CreatePath(config.WindowsDir() + "\\TEMP");
    // The per-user value names the same folder as TempDir: absolute on NT4, and in %USERPROFILE%
    // form on later kinds.
    const std::string temp =
        config.kind == OsKind::NT4 ? TempDir(config) : "%USERPROFILE%\\Local Settings\\Temp";
    SetString(RegRoot::CurrentUser, "Environment", "TEMP", temp, REG_EXPAND_SZ);
    SetString(RegRoot::CurrentUser, "Environment", "TMP", temp, REG_EXPAND_SZ);
}

} // namespace

// Reads the configuration once and applies the four steps in order: folders, version keys,
// shell-folder values, then environment.
void SetUpWindows(Machine& machine) {
    const MachineConfig& config = machine.Config();
    SetUpFolders(config);
    SetUpVersionKeys(config);
    SetUpShellFolders(config);
    SetUpEnvironment(config);
}

} // namespace tw::platform::posix
