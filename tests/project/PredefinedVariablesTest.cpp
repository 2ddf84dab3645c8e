// The predefined variables on emulated machines: folders with their fallbacks, a previous installation and
// the modes the command line asks for, languages and locales, the environment, and the order of definition.
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "platform/posix/Machine.h"
#include "project/ParseText.h"
#include "project/PredefinedVariables.h"
#include "script/ScriptFixture.h"
#include "support/TempMachine.h"
#include "system/nvRegIni.h"

namespace tw::project {
namespace {

using platform::posix::OsKind;

const std::string kProductKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";

class Predefined : public test::ScriptFixture {
protected:
    void Load(const std::string& variables) {
        database.LoadFromText("<tw2project><variables>" + variables + "</variables></tw2project>",
                              "tw2project");
    }
    void Define(std::vector<std::string> params = {}) {
        DefinePredefinedVariables(database, {"C:\\Setup\\setup.exe", std::move(params)}, &order);
    }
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

    test::TempMachine machine;
    std::vector<std::string> order;
};

struct Expected {
    const char* name;
    const char* value;
};

TEST_F(Predefined, AFreshMachine) {
    Load("<var name=\"AppVersion\" value=\"1.0\"/>");
    Define({"/s", "two words"});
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
    EXPECT_EQ(GetVariable(Db(), "LogFile", "%InstallPath%\\install.log"), "C:\\WINDOWS\\install.log");
    ASSERT_GE(order.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5),
              (std::vector<std::string>{"BootDrive", "Windows", "System", "Desktop", "Fonts"}));
    EXPECT_EQ(Var("Date").size(), 10u);
}

TEST_F(Predefined, FallbacksAndTheProjectsOwnValues) {
    platform::RegDeleteValue(platform::RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                             "ProgramFilesDir");
    Load("<var name=\"Windows\" value=\"mine\"/><var name=\"PATH\" value=\"own\"/><var name=\"SilentMode\" "
         "value=\"2\"/><var name=\"UserLangID\" value=\"DEU\"/><var name=\"AppID\" value=\"\"/>");
    Define({"/s"});
    EXPECT_EQ(Var("ProgramFiles"), "C:\\Program Files");
    EXPECT_EQ(Var("Windows"), "C:\\WINDOWS");
    EXPECT_EQ(database.SaveToText("tw2project").find("WINDOWS"), std::string::npos)
        << "predefined: not saved";
    EXPECT_EQ(Var("PATH"), "own");
    EXPECT_EQ(Var("SilentMode"), "2");
    EXPECT_EQ(Var("UserLangID"), "DEU");
    EXPECT_EQ(Var("AppInstalled"), "0") << "an empty AppID is \"App\", not the Uninstall key itself";
    EXPECT_EQ(ProductKey(database), "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App");
}

TEST_F(Predefined, TheEnvironmentFillsWhatIsLeft) {
    Load("");
    Define();
    EXPECT_EQ(ParseText(Db(), "%PATH%").find("C:\\WINDOWS\\system32"), 0u);
    EXPECT_TRUE(FindVariable(Db(), "TEMP")->Predefined);
}

struct ModeCase {
    std::vector<std::string> params;
    bool installed;
    const char* installMode;
    const char* maintenanceMode;
};

TEST_F(Predefined, InstalledProductAndTheMaintenanceSwitches) {
    const ModeCase cases[] = {
        {{"/c"}, true, "2", "1"}, {{"/r", "/c"}, true, "2", "1"}, {{"-R"}, true, "2", "2"},
        {{}, true, "2", "0"},     {{"/c"}, false, "0", "0"},      {{"/rc"}, true, "2", "0"},
    };
    for (const auto& c : cases) {
        test::TempMachine fresh;
        if (c.installed) Install("HKLM", "1.0", true);
        Load("<var name=\"AppID\" value=\"Demo\"/><var name=\"AppVersion\" value=\"1.0\"/>");
        Define(c.params);
        EXPECT_EQ(Var("InstallMode"), c.installMode) << c.params.size();
        EXPECT_EQ(Var("MaintenanceMode"), c.maintenanceMode) << c.params.size();
        EXPECT_EQ(Var("InstallPath"), c.installed ? "C:\\Apps\\Demo" : "C:\\WINDOWS");
        database.ResetAll();
    }
}

TEST_F(Predefined, VersionsAndSilentSettingsComeFromTheSameKey) {
    Install("HKLM", "1.0", false);
    Install("HKCU", "2.0", false);
    Load("<var name=\"AppID\" value=\"Demo\"/><var name=\"AppVersion\" value=\"2.0\"/>");
    Define();
    EXPECT_EQ(Var("AppInstalled"), "1");
    EXPECT_EQ(Var("InstalledAppVersion"), "2.0") << "HKLM holds no silent settings";
    EXPECT_EQ(Var("InstallMode"), "2");

    Install("HKLM", "1.0", true);
    database.ResetAll();
    Load("<var name=\"AppID\" value=\"Demo\"/><var name=\"AppVersion\" value=\"2.0\"/>");
    Define();
    EXPECT_EQ(Var("InstalledAppVersion"), "1.0");
    EXPECT_EQ(Var("InstallMode"), "0");
    TtwStartCommand fromInstalled{"C:\\Apps\\Demo\\setup.exe", {}};
    EXPECT_TRUE(IsRunningFromInstalledPath(database, fromInstalled));
}

TEST_F(Predefined, TheMachinesLocalesDecideLanguagesAndCharsets) {
    SetLocales(1031, 1049, {1033, 1031, 1049});
    Load("");
    Define();
    EXPECT_EQ(Var("UserLangID"), "DEU");
    EXPECT_EQ(Var("UserCharset"), "0");
    EXPECT_EQ(Var("SystemLangID"), "RUS");
    EXPECT_EQ(Var("SystemCharset"), "204");
    EXPECT_EQ(Var("Date").substr(2, 1), ".");

    database.ResetAll();
    SetLocales(9999, 1033, {9999});
    Load("");
    Define();
    EXPECT_EQ(Var("UserLangID"), "") << "an unknown locale has no name";
    EXPECT_EQ(Var("UserCharset"), "1");
    EXPECT_EQ(Var("SystemCharset"), "1") << "ENU is not installed there";
}

TEST_F(Predefined, Windows95) {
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
