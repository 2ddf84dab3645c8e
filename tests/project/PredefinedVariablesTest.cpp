// The predefined variables on emulated machines: folders with their fallbacks, a previous installation and
// the modes the command line asks for, languages and locales, the environment, and the order of definition.
#include <gtest/gtest.h>

#include "platform/Environment.h"
#include "platform/Registry.h"
#include "platform/posix/Machine.h"
#include "project/ParseText.h"
#include "project/PredefinedVariables.h"
#include "script/ScriptFixture.h"
#include "support/TempMachine.h"
#include "system/MachineHelpers.h"
#include "system/nvRegIni.h"

namespace tw::project {
namespace {

using platform::posix::OsKind;

// The product's key below the Uninstall branch for AppID Demo, without a root. Tests prefix it
// with "HKLM" or "HKCU".
const std::string kProductKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";

class Predefined : public test::ScriptFixture {
protected:
    // Load puts only the given var elements into an otherwise empty project.
    void Load(const std::string& variables) {
        database.LoadFromText("<tw2project><variables>" + variables + "</variables></tw2project>",
                              "tw2project");
    }
    // Defines the predefined variables as if setup.exe had been started from C:\Setup with these
    // params. order receives the variable names in the sequence they were defined.
    void Define(std::vector<std::string> params = {}) {
        DefinePredefinedVariables(database, {"C:\\Setup\\setup.exe", std::move(params)}, &order);
    }
    // Registers the product under root with a version and InstallLocation C:\Apps\Demo.
    // silentSettings adds a SilentSettings path as well.
    static void Install(const std::string& root, const std::string& version, bool silentSettings) {
        system::WriteRegString(root + kProductKey, "DisplayVersion", version);
        system::WriteRegString(root + kProductKey, "InstallLocation", "C:\\Apps\\Demo");
        if (silentSettings)
            system::WriteRegString(root + kProductKey, "SilentSettings", "C:\\Apps\\Demo\\x.sss");
    }
    // Rewrites machine.ini with the locales and attaches the machine again.
    void SetLocales(uint32_t user, uint32_t systemLocale, std::vector<uint32_t> installed) {
        auto config = platform::posix::CurrentMachine().Config();
        config.userLocale = user, config.systemLocale = systemLocale, config.locales = std::move(installed);
        test::WriteHostFile(machine.Folder() + "/machine.ini", platform::posix::FormatMachineIni(config));
        platform::posix::AttachMachine(machine.Folder());
    }

    // Each fixture runs on its own emulated machine; the tests that need a different registry per
    // case make one more TempMachine inside the case.
    test::TempMachine machine;
    // Filled by Define with the names in their order of definition; checked in AFreshMachine.
    std::vector<std::string> order;
};

struct Expected {
    const char* name;
    const char* value;
};

TEST_F(Predefined, AFreshMachine) {
    Load("<var name=\"AppVersion\" value=\"1.0\"/>");
    // "/s" gives SilentMode 1. "two words" holds a space, so ParamStr writes it back quoted: /s
    // "two words".
    Define({"/s", "two words"});
    // With no product registered, AppInstalled is 0, InstalledAppVersion is empty, and InstallPath
    // and UninstallPath fall back to the Windows folder.
    const Expected cases[] = {
        {"BootDrive", "C:"},
        {"Windows", "C:\\WINDOWS"},
        {"System", "C:\\WINDOWS\\system32"},
        {"Desktop", "C:\\Documents and Settings\\User\\Desktop"},
        {"CommonAppData", "C:\\Documents and Settings\\All Users\\Application Data"},
        {"ProgramFiles", "C:\\Program Files"},
        {"Office97", "C:\\Program Files\\Microsoft Office\\Office"},
        {"BDE", "C:\\Program Files\\Common Files\\Borland Shared\\BDE"},
        {"IIS_Scripts", "C:\\wwwroot\\scripts"},
        {"Images", ""},
        {"AppInstalled", "0"},
        {"InstalledAppVersion", ""},
        {"InstallMode", "0"},
        {"MaintenanceMode", "0"},
        {"SystemLangID", "ENU"},
        {"SystemCharset", "0"},
        {"UserLangID", "ENU"},
        {"SourcePath", "C:\\Setup"},
        {"OSPlatform", "NT"},
        {"OSVersion", "XP"},
        {"QuickLaunch", "C:\\Documents and Settings\\User\\Application Data\\Microsoft\\Internet Explorer\\"
                        "Quick Launch"},
        {"ScreenWidth", "1024"},
        {"ScreenColorBits", "32"},
        {"ParamStr", "/s \"two words\""},
        {"SilentMode", "1"},
        {"HasAdminRights", "1"},
        {"InstallPath", "C:\\WINDOWS"},
        {"UninstallPath", "C:\\WINDOWS"},
        {"ComSpec", "C:\\WINDOWS\\system32\\cmd.exe"},
    };
    for (const auto& c : cases) EXPECT_EQ(Var(c.name), c.value) << c.name;
    // LogFile is not predefined, so GetVariable returns the default with %InstallPath% expanded:
    // C:\WINDOWS + \install.log.
    EXPECT_EQ(GetVariable(Db(), "LogFile", "%InstallPath%\\install.log"), "C:\\WINDOWS\\install.log");
    // Definition starts with BootDrive, Windows, System, Desktop and Fonts, in that order.
    ASSERT_GE(order.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5),
              (std::vector<std::string>{"BootDrive", "Windows", "System", "Desktop", "Fonts"}));
    // Only the length of Date is checked, 10 characters, because its layout depends on the user
    // locale (see TheMachinesLocalesDecideLanguagesAndCharsets).
    EXPECT_EQ(Var("Date").size(), 10u);
}

TEST_F(Predefined, FallbacksAndTheProjectsOwnValues) {
    // Without ProgramFilesDir in the registry, ProgramFiles falls back to C:\Program Files.
    platform::RegDeleteValue(platform::RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                             "ProgramFilesDir");
    // The project defines Windows, PATH, SilentMode, UserLangID and an empty AppID itself.
    Load("<var name=\"Windows\" value=\"mine\"/><var name=\"PATH\" value=\"own\"/><var name=\"SilentMode\" "
         "value=\"2\"/><var name=\"UserLangID\" value=\"DEU\"/><var name=\"AppID\" value=\"\"/>");
    Define({"/s"});
    EXPECT_EQ(Var("ProgramFiles"), "C:\\Program Files");
    // For Windows the predefined value replaces the project's "mine", and predefined variables are
    // left out of the saved text, so WINDOWS does not appear there.
    EXPECT_EQ(Var("Windows"), "C:\\WINDOWS");
    EXPECT_EQ(database.SaveToText("tw2project").find("WINDOWS"), std::string::npos)
        << "predefined: not saved";
    // PATH, SilentMode and UserLangID keep the project's values; SilentMode stays 2 although /s
    // was passed.
    EXPECT_EQ(Var("PATH"), "own");
    EXPECT_EQ(Var("SilentMode"), "2");
    EXPECT_EQ(Var("UserLangID"), "DEU");
    // An empty AppID names the key "App", so it never points at the Uninstall key itself. It is
    // looked up under HKCU, where nothing is registered.
    EXPECT_EQ(Var("AppInstalled"), "0") << "an empty AppID is \"App\", not the Uninstall key itself";
    EXPECT_EQ(ProductKey(database), "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App");
}

TEST_F(Predefined, TheEnvironmentFillsWhatIsLeft) {
    Load("");
    Define();
    // With the project silent about PATH, the environment supplies it, starting with the system32
    // folder. TEMP comes from the environment too and is still marked Predefined.
    EXPECT_EQ(ParseText(Db(), "%PATH%").find("C:\\WINDOWS\\system32"), 0u);
    EXPECT_TRUE(FindVariable(Db(), "TEMP")->Predefined);
}

// The user's environment fills in the variables a project leaves to it, never one that steers the engine:
// those keep the engine's own value or stay undefined, whatever case the environment writes them in.
TEST_F(Predefined, TheEnvironmentNeverSetsAnEngineVariable) {
    // Each value differs from what the engine itself sets, and some names use another case than
    // usual. If any of them came through, the check below would catch it.
    const Expected cases[] = {{"logfile", "C:\\WINDOWS\\system32\\config.log"},
                              {"UNINSTALLPATH", "C:\\WINDOWS"},
                              {"RemoveOldReferences", "1"},
                              {"DisableRollback", "1"},
                              {"LangID", "DEU"},
                              {"SourcePath", "C:\\Elsewhere"},
                              {"InstalledAppPath", "C:\\WINDOWS"}};
    for (const Expected& c : cases) platform::SetEnvironmentVariable(c.name, std::string(c.value));
    // DemoData steers nothing, so the environment's value reaches the project.
    platform::SetEnvironmentVariable("DemoData", std::string("C:\\Data"));
    Load("");
    Define();
    for (const Expected& c : cases) {
        const TtwVariable* variable = FindVariable(Db(), c.name);
        EXPECT_TRUE(!variable || variable->Value != c.value) << c.name;
    }
    // SourcePath stays the folder of the start command, not the environment's C:\Elsewhere.
    EXPECT_EQ(Var("SourcePath"), "C:\\Setup");
    EXPECT_EQ(Var("DemoData"), "C:\\Data");
}

// params is the command line, installed says whether the product is registered in HKLM, and the
// last two fields are the expected modes.
struct ModeCase {
    std::vector<std::string> params;
    bool installed;
    const char* installMode;
    const char* maintenanceMode;
};

TEST_F(Predefined, InstalledProductAndTheMaintenanceSwitches) {
    // The registered version and AppVersion are both 1.0, so an installed product gives
    // InstallMode 2. /c gives MaintenanceMode 1, and -R gives 2 despite the dash and upper case;
    // with both /r and /c the result is 1. No switch gives 0, and the combined "/rc" is not
    // recognised. Without a registration the switches change nothing.
    const ModeCase cases[] = {
        {{"/c"}, true, "2", "1"}, {{"/r", "/c"}, true, "2", "1"}, {{"-R"}, true, "2", "2"},
        {{}, true, "2", "0"},     {{"/c"}, false, "0", "0"},      {{"/rc"}, true, "2", "0"},
    };
    for (const auto& c : cases) {
        // A fresh machine per case keeps one case's registration out of the next; ResetAll at the
        // end clears the database for the next Load.
        test::TempMachine fresh;
        if (c.installed) Install("HKLM", "1.0", true);
        Load("<var name=\"AppID\" value=\"Demo\"/><var name=\"AppVersion\" value=\"1.0\"/>");
        Define(c.params);
        EXPECT_EQ(Var("InstallMode"), c.installMode) << c.params.size();
        EXPECT_EQ(Var("MaintenanceMode"), c.maintenanceMode) << c.params.size();
        // An installed product's InstallLocation becomes InstallPath; otherwise it stays the
        // Windows folder.
        EXPECT_EQ(Var("InstallPath"), c.installed ? "C:\\Apps\\Demo" : "C:\\WINDOWS");
        database.ResetAll();
    }
}

TEST_F(Predefined, VersionsAndSilentSettingsComeFromTheSameKey) {
    // HKLM holds 1.0 without silent settings and HKCU holds 2.0 with them. The administrator's run
    // reads HKLM, so the installed 1.0 differs from AppVersion 2.0 and InstallMode is 0.
    Install("HKLM", "1.0", false);
    Install("HKCU", "2.0", true);
    Load("<var name=\"AppID\" value=\"Demo\"/><var name=\"AppVersion\" value=\"2.0\"/>");
    Define();
    EXPECT_EQ(Var("AppInstalled"), "1");
    EXPECT_EQ(Var("InstalledAppVersion"), "1.0") << "an administrator's run keeps to the HKLM key";
    EXPECT_EQ(Var("InstallMode"), "0");

    // HKLM now has silent settings too and still decides: version 1.0.
    Install("HKLM", "1.0", true);
    database.ResetAll();
    Load("<var name=\"AppID\" value=\"Demo\"/><var name=\"AppVersion\" value=\"2.0\"/>");
    Define();
    EXPECT_EQ(Var("InstalledAppVersion"), "1.0");
    EXPECT_EQ(Var("InstallMode"), "0");
    // A start command from the registered InstallLocation counts as running from the installed
    // path.
    TtwStartCommand fromInstalled{"C:\\Apps\\Demo\\setup.exe", {}};
    EXPECT_TRUE(IsRunningFromInstalledPath(database, fromInstalled));
}

// What a registration under Uninstall holds; each root has values of its own, so a variable shows which key
// it came from.
enum class Registered { Missing, Empty, Plain, WithSilentSettings, OnlySilentSettings, OnlyVersion };
const char* const kMachineFolder = "C:\\Machine\\Demo";
const char* const kUserFolder = "C:\\User\\Demo";

// Missing writes nothing and Empty creates only the key. The other kinds add DisplayVersion,
// InstallLocation and SilentSettings in their combinations. HKLM gets 1.0 and kMachineFolder, HKCU
// 2.0 and kUserFolder, so each result shows its source.
void Register(const std::string& root, Registered what) {
    using R = Registered;
    const std::string key = root + kProductKey;
    const bool machine = root == "HKLM";
    if (what == R::Missing) return;
    const system::RegPath path = system::ParseRegPath(key);
    platform::RegCreateKey(path.root, path.subKey);
    if (what == R::Plain || what == R::WithSilentSettings || what == R::OnlyVersion)
        system::WriteRegString(key, "DisplayVersion", machine ? "1.0" : "2.0");
    if (what == R::Plain || what == R::WithSilentSettings)
        system::WriteRegString(key, "InstallLocation", machine ? kMachineFolder : kUserFolder);
    if (what == R::WithSilentSettings || what == R::OnlySilentSettings)
        system::WriteRegString(key, "SilentSettings", "C:\\Apps\\Demo\\install.sss");
}

// The product's key, for an administrator's run, is HKLM's when it exists; else the first of: HKLM holding
// SilentSettings, HKCU holding it, HKLM, HKCU. Whether the product counts as installed asks for either key;
// everything else about it comes from that one key.
TEST_F(Predefined, TheProductsKeyDecidesTheInstalledState) {
    using R = Registered;
    // Given is the registry and project before Define; Seen is the chosen root and the expected
    // variables afterwards.
    struct Given {
        Registered machine, user;
        const char* appVersion;
        std::vector<std::string> params;
    };
    struct Seen {
        // installPath differs from path when the key has no InstallLocation: path is then empty
        // and InstallPath falls back to the Windows folder.
        const char *root, *installed, *version, *path, *installPath, *installMode, *maintenanceMode;
    };
    const char* const windows = "C:\\WINDOWS";
    const struct {
        const char* name;
        Given given;
        Seen seen;
    } cases[] = {
        {"nothing registered",
         {R::Missing, R::Missing, "1.0", {"/c"}},
         {"HKCU", "0", "", "", windows, "0", "0"}},
        {"HKLM alone, without silent settings",
         {R::Plain, R::Missing, "1.0", {"/r"}},
         {"HKLM", "1", "1.0", kMachineFolder, kMachineFolder, "2", "2"}},
        {"HKCU alone, without silent settings",
         {R::Missing, R::Plain, "2.0", {"/c"}},
         {"HKCU", "1", "2.0", kUserFolder, kUserFolder, "2", "1"}},
        {"both with silent settings",
         {R::WithSilentSettings, R::WithSilentSettings, "1.0", {"/c"}},
         {"HKLM", "1", "1.0", kMachineFolder, kMachineFolder, "2", "1"}},
        {"HKLM with silent settings, HKCU without",
         {R::WithSilentSettings, R::Plain, "1.0", {"/r", "/c"}},
         {"HKLM", "1", "1.0", kMachineFolder, kMachineFolder, "2", "1"}},
        {"HKCU with silent settings, HKLM without: an administrator's run keeps to HKLM",
         {R::Plain, R::WithSilentSettings, "2.0", {"/r"}},
         {"HKLM", "1", "1.0", kMachineFolder, kMachineFolder, "0", "0"}},
        {"neither with silent settings: HKLM's, an older version",
         {R::Plain, R::Plain, "2.0", {"/c"}},
         {"HKLM", "1", "1.0", kMachineFolder, kMachineFolder, "0", "0"}},
        {"HKLM holding only silent settings",
         {R::OnlySilentSettings, R::Plain, "1.0", {"/c"}},
         {"HKLM", "1", "", "", windows, "0", "0"}},
        {"HKLM holding only a version",
         {R::OnlyVersion, R::Missing, "1.0", {"/r"}},
         {"HKLM", "1", "1.0", "", windows, "2", "2"}},
        {"an empty HKLM key before HKCU's values",
         {R::Empty, R::Plain, "2.0", {"/c"}},
         {"HKLM", "1", "", "", windows, "0", "0"}},
        {"an empty HKCU key",
         {R::Missing, R::Empty, "1.0", {"/c"}},
         {"HKCU", "1", "", "", windows, "0", "0"}},
    };
    // An existing but empty HKLM key still wins over HKCU's values and gives AppInstalled 1 with
    // no version or path. InstallMode 2 appears only where the chosen key's version equals
    // AppVersion, as in "HKLM holding only a version": 1.0 and 1.0.
    for (const auto& [name, given, seen] : cases) {
        SCOPED_TRACE(name);
        test::TempMachine fresh;
        Register("HKLM", given.machine);
        Register("HKCU", given.user);
        Load("<var name=\"AppID\" value=\"Demo\"/><var name=\"AppVersion\" value=\"" +
             std::string(given.appVersion) + "\"/>");
        Define(given.params);
        // Looking up the key from the AppID alone and from the loaded database must pick the same
        // root.
        EXPECT_EQ(ProductKey("Demo"), seen.root + kProductKey);
        EXPECT_EQ(ProductKey(database), seen.root + kProductKey);
        const Expected expected[] = {
            {"AppInstalled", seen.installed},  {"InstalledAppVersion", seen.version},
            {"InstalledAppPath", seen.path},   {"InstallPath", seen.installPath},
            {"InstallMode", seen.installMode}, {"MaintenanceMode", seen.maintenanceMode},
        };
        for (const auto& e : expected) EXPECT_EQ(Var(e.name), e.value) << e.name;
        database.ResetAll();
    }
}

// Without administrator rights the user's own registration with silent settings comes before a machine-wide
// key without them, and the versions come from it too.
TEST_F(Predefined, ARunWithoutAdministratorRightsPrefersTheUsersSilentSettings) {
    test::TempMachine fresh;
    // Reconfigure turns off administrator rights on the fresh machine before anything is
    // registered.
    test::Reconfigure(fresh, [](auto& config) { config.admin = false; });
    Register("HKLM", Registered::Plain);
    Register("HKCU", Registered::WithSilentSettings);
    // Here HKCU, which holds silent settings, beats HKLM without them. Its 2.0 equals AppVersion,
    // so InstallMode is 2.
    EXPECT_EQ(ProductKey("Demo"), "HKCU" + kProductKey);
    Load("<var name=\"AppID\" value=\"Demo\"/><var name=\"AppVersion\" value=\"2.0\"/>");
    Define();
    EXPECT_EQ(Var("InstalledAppVersion"), "2.0");
    EXPECT_EQ(Var("InstallMode"), "2");
}

TEST_F(Predefined, TheMachinesLocalesDecideLanguagesAndCharsets) {
    // The user locale 1031 (DEU) and the system locale 1049 (RUS) are both installed. The user's
    // charset is 0, the system's 204, and under DEU the third character of Date is a dot.
    SetLocales(1031, 1049, {1033, 1031, 1049});
    Load("");
    Define();
    EXPECT_EQ(Var("UserLangID"), "DEU");
    EXPECT_EQ(Var("UserCharset"), "0");
    EXPECT_EQ(Var("SystemLangID"), "RUS");
    EXPECT_EQ(Var("SystemCharset"), "204");
    EXPECT_EQ(Var("Date").substr(2, 1), ".");

    database.ResetAll();
    // Locale 9999 has no name, so UserLangID is empty. Its charset, like that of ENU when ENU is
    // not installed, is 1.
    SetLocales(9999, 1033, {9999});
    Load("");
    Define();
    EXPECT_EQ(Var("UserLangID"), "") << "an unknown locale has no name";
    EXPECT_EQ(Var("UserCharset"), "1");
    EXPECT_EQ(Var("SystemCharset"), "1") << "ENU is not installed there";
}

TEST_F(Predefined, Windows95) {
    // A Windows 95 machine reports platform 9X and keeps NetHood and CommonDesktop directly in the
    // Windows folder.
    test::TempMachine old(OsKind::Win95);
    Load("");
    Define();
    const Expected cases[] = {
        {"BootDrive", "C:"},
        {"OSPlatform", "9X"},
        {"OSVersion", "95"},
        {"NetHood", "C:\\WINDOWS\\NetHood"},
        {"ProgramFiles", "C:\\Program Files"},
        {"CommonDesktop", "C:\\WINDOWS\\Desktop"},
    };
    for (const auto& c : cases) EXPECT_EQ(Var(c.name), c.value) << c.name;
}

} // namespace
} // namespace tw::project
