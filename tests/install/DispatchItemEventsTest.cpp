// The item events reach the plug-ins through the dispatcher: the recorder plug-in sees each item's block
// before and after it, and its veto skips the item.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "TestPaths.h"
#include "install/DispatchItemEvents.h"
#include "install/Items.h"
#include "platform/MessageQueue.h"
#include "plugins/TWPlugins.h"
#include "script/ScriptFixture.h"
#include "support/TempMachine.h"
#include "system/nvRegIni.h"

namespace tw::install {
namespace {

namespace fs = std::filesystem;

// The recorder plug-in is pointed at a log file and a script file on the host through two process
// variables. Its library is copied under the name Wizard.dll into the Pkg plug-in folder, where
// the project in Run lists a plug-in with the id Wizard. The destructor clears the active list and
// both variables so no later test inherits them.
class DispatchItemEventsTest : public test::ScriptFixture {
protected:
    DispatchItemEventsTest() {
        platform::SetMainThread();
        test::SetProcessVariable("TW_RECORDER_LOG", machine.HostPath("recorder.log").c_str());
        test::SetProcessVariable("TW_RECORDER_SCRIPT", machine.HostPath("recorder.script").c_str());
        const std::string target = machine.HostPath("Pkg/plugins/0/Wizard.dll");
        fs::create_directories(fs::path(target).parent_path());
        fs::copy_file(std::string(TW_BINARY_DIR) + "/plugins/recorder.dll", target);
        component.ID = "core";
        plugins::SetActivePluginList(&list);
    }
    ~DispatchItemEventsTest() override {
        plugins::SetActivePluginList(nullptr);
        test::SetProcessVariable("TW_RECORDER_LOG", nullptr);
        test::SetProcessVariable("TW_RECORDER_SCRIPT", nullptr);
    }

    // Loads the recorder as the plug-in "Wizard" and runs the registry items with it.
    bool Run(const std::string& script) {
        // The script is written before the plug-ins load, and the old log is removed before the
        // run so Log sees only this run.
        test::WriteHostFile(machine.HostPath("recorder.script"), script);
        database.LoadFromText("<tw2project><packages><package filename='setup'><plugins><plugin id='Wizard'/>"
                              "</plugins></package></packages></tw2project>",
                              "tw2project");
        project::TtwPackage& package = (*database.Packages)[0];
        package.TempPath = "C:\\Pkg\\";
        EXPECT_TRUE(list.LoadPackagePlugins(package));
        fs::remove(machine.HostPath("recorder.log"));
        // The two callbacks count progress steps and collect each progress text with its item, so
        // the test can check them after the run.
        TDispatchItemEvents events(
            list, [&] { ++steps; },
            [&](std::string_view text, std::string_view item) {
                progress.push_back(std::string(text) + "|" + std::string(item));
            });
        TItemRun run{actions, events};
        return InstallRegistryItems(&database, component, run);
    }
    std::vector<std::string> Log() {
        std::vector<std::string> lines;
        std::istringstream in(test::ReadHostFile(machine.HostPath("recorder.log")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    test::TempMachine machine;
    plugins::TMessageStore messages;
    plugins::TPluginList list{blocks, messages, database};
    project::TtwComponent component;
    TInstallActions actions;
    int steps = 0;
    std::vector<std::string> progress;
};

TEST_F(DispatchItemEventsTest, ThePluginsSeeEachItemBeforeAndAfterIt) {
    auto& item = component.Registry->AddNew();
    item.Key = "HKLM\\Software\\App", item.Param = "Count", item.Value = "5";
    item.ParamType = project::TtwRegType::int_;
    ASSERT_TRUE(Run(""));
    // The recorder logs the same parameter block for the event before the item and the event after
    // it.
    const std::string block = "i:1 s:\"HKLM\\Software\\App\" s:\"Count\" s:\"5\" i:1 i:0";
    EXPECT_EQ(Log(), (std::vector<std::string>{"Wizard 11 EV_BEFOREPROCESSITEM " + block,
                                               "Wizard 12 EV_AFTERPROCESSITEM " + block}));
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(progress.size(), 1u);
    EXPECT_EQ(system::ReadRegDWord("HKLM\\Software\\App", "Count", 0), 5u);
    // The block made for the item no longer exists once the item is done.
    EXPECT_FALSE(blocks.Exists(blocks.Newest())); // released after the item
}

TEST_F(DispatchItemEventsTest, APluginThatAnswersBeforeTheItemSkipsIt) {
    auto& item = component.Registry->AddNew();
    item.Key = "HKLM\\Software\\App", item.Param = "Vetoed", item.Value = "1";
    // The recorder answers 1 to the event before the item. The item is then skipped: no event
    // after it, no registry value and no recorded action.
    ASSERT_TRUE(Run("Wizard EV_BEFOREPROCESSITEM answer 1\n"));
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_FALSE(system::RegValueExists("HKLM\\Software\\App", "Vetoed"));
    EXPECT_EQ(actions.Count(), 0);
}

} // namespace
} // namespace tw::install
