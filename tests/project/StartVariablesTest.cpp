// The variables at the start of a run: the overrides in their order, and the predefined variables computed
// after them, so that an overridden AppID or AppVersion decides the installed state.
#include <gtest/gtest.h>

#include "project/StartVariables.h"
#include "script/ScriptFixture.h"
#include "support/TempMachine.h"
#include "system/nvRegIni.h"

namespace tw::project {
namespace {

using Names = std::vector<std::string>;

class StartVariables : public test::ScriptFixture {
protected:
    void Load(const std::string& variables) {
        database.LoadFromText("<tw2project><variables>" + variables + "</variables></tw2project>",
                              "tw2project");
    }

    test::TempMachine machine;
};

// The setup file's embedded variables, then the silent settings (when loaded), then the switches.
TEST_F(StartVariables, LaterOverridesWin) {
    const struct {
        Names params;
        bool withSilentSettings;
        const char* greeting;
    } cases[] = {
        {{}, false, "trailer"},
        {{}, true, "silent"},
        {{"-var:Greeting=switch"}, false, "switch"},
        {{"/VAR:Greeting=switch"}, true, "switch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.empty() ? "no switch" : c.params[0]);
        Load("<var name=\"Greeting\" value=\"project\"/>");
        database.Packages->AddNew().EmbeddedVariables->LoadFromText(
            "<variables><var name=\"Greeting\" value=\"trailer\"/><var name=\"Off\" value=\"x\" "
            "condition=\"0\"/></variables>",
            "variables");
        TtwSilentSettings settings;
        settings.Variables->LoadFromText("<variables><var name=\"Greeting\" value=\"silent\"/><var "
                                         "name=\"Mode\" value=\"2\"/></variables>",
                                         "variables");
        Names order;
        ApplyVariableOverrides(database, c.params, c.withSilentSettings ? &settings : nullptr, &order);
        EXPECT_EQ(Var("Greeting"), c.greeting);
        EXPECT_EQ(Var("Mode"), c.withSilentSettings ? "2" : "");
        EXPECT_EQ(FindVariable(Db(), "Off"), nullptr) << "a variable whose condition fails is not imported";
        Names expected{"Greeting"};
        if (c.withSilentSettings) expected.insert(expected.end(), {"Greeting", "Mode"});
        if (!c.params.empty()) expected.push_back("Greeting");
        EXPECT_EQ(order, expected);
    }
}

// A fresh run overrides before it computes: the AppID and AppVersion of the switches choose the product and
// its mode, and the switched Reboot is the one kept for the end of the run. A resumed run has its overrides
// in its saved state already and only computes.
TEST_F(StartVariables, TheOverridesComeBeforeThePredefinedVariables) {
    const std::string beta = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Beta";
    system::WriteRegString(beta, "DisplayVersion", "3.0");
    system::WriteRegString(beta, "InstallLocation", "C:\\Beta");
    const Names params{"-var:AppID=Beta", "-var:AppVersion=3.0", "-var:Reboot=1", "/r"};
    const struct {
        bool fresh;
        const char *installed, *installPath, *installMode, *maintenanceMode;
        bool rebootOnFinish;
    } cases[] = {
        {true, "1", "C:\\Beta", "2", "2", true},
        {false, "0", "C:\\WINDOWS", "0", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fresh ? "fresh" : "resumed");
        Load("<var name=\"AppID\" value=\"Demo\"/><var name=\"AppVersion\" value=\"1.0\"/>"
             "<var name=\"Reboot\" value=\"0\"/>");
        Names order;
        DefineStartVariables(database, {"C:\\Setup\\setup.exe", params}, c.fresh, &order);
        EXPECT_EQ(Var("AppInstalled"), c.installed);
        EXPECT_EQ(Var("InstallPath"), c.installPath);
        EXPECT_EQ(Var("InstallMode"), c.installMode);
        EXPECT_EQ(Var("MaintenanceMode"), c.maintenanceMode);
        EXPECT_EQ(database.RebootOnFinish, c.rebootOnFinish);
        EXPECT_EQ(Var("Reboot"), "0") << "cleared until the installation asks for a restart";
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order.front(), c.fresh ? "AppID" : "BootDrive");
        EXPECT_EQ(order.back(), "Reboot");
    }
}

} // namespace
} // namespace tw::project
