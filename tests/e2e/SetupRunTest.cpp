// Setups built with tarnwick-pack, run by tarnwick-setup on a fresh machine: the events the recorder
// plug-in receives, the exit code and what the run leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "platform/MessageBox.h"
#include "platform/Mutex.h"
#include "platform/posix/Machine.h"
#include "support/Programs.h"
#include "support/TempMachine.h"
#include "system/nvFileUtils.h"
#include "system/nvRegIni.h"

namespace tw::e2e {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string ReadFile(const std::string& path) {
    return fs::exists(path) ? test::ReadHostFile(path) : std::string();
}

class SetupRun : public ::testing::Test {
protected:
    // A product with one component in the setup file and the recorder as its plug-in.
    void Build(const std::string& extraVariables = "", const std::string& events = "",
               const std::string& readme = "hello", const std::vector<std::string>& packOptions = {}) {
        const std::string folder = test::MakeTempFolder();
        folders_.push_back(folder);
        test::WriteProjectFolder(
            folder,
            {{"project.xml",
              "<tw2project><variables><var name='AppID' value='Demo'/>"
              "<var name='AppName' value='Demo App'/>"
              "<var name='InstallPath' value='C:\\Program Files\\Demo'/>" +
                  extraVariables +
                  "</variables><packages><package filename='setup' main='1'><plugins>"
                  "<plugin id='Recorder'/></plugins></package></packages>"
                  "<components><component id='Core'><files><file src='readme.txt' dst='readme.txt'/>"
                  "</files></component></components><events>" +
                  events + "</events></tw2project>"},
             {"languages.xml",
              "<languages><language lngid='ENU'>"
              "<param name='Strings.21' value='%s is being set up already.'/></language></languages>"},
             {"files/Core/readme.txt", readme}});
        fs::create_directories(folder + "/plugins/0");
        fs::copy_file(test::RecorderPlugin(), folder + "/plugins/0/Recorder.dll");
        fs::create_directories(machine.HostPath("Setup"));
        test::BuildSetup(folder, machine.HostPath("Setup/setup.exe"), packOptions, test::SetupEngine());
        fs::permissions(machine.HostPath("Setup/setup.exe"), fs::perms::owner_exec, fs::perm_options::add);
    }
    ~SetupRun() override {
        for (const auto& folder : folders_) test::RemoveTree(folder);
    }

    void Script(const std::string& rules) { test::WriteHostFile(machine.HostPath("recorder.script"), rules); }
    // The engine commands the recorder sends where its script says "commands".
    void Commands(const std::string& lines) {
        test::WriteHostFile(machine.HostPath("recorder.commands"), lines);
    }
    test::ProgramResult Run(const Lines& arguments = {}) {
        fs::remove(machine.HostPath("recorder.log"));
        return test::RunProgram(machine.HostPath("Setup/setup.exe"), arguments,
                                {{"TARNWICK_MACHINE", machine.Folder()},
                                 {"TW_RECORDER_LOG", machine.HostPath("recorder.log")},
                                 {"TW_RECORDER_SCRIPT", machine.HostPath("recorder.script")},
                                 {"TW_RECORDER_COMMANDS", machine.HostPath("recorder.commands")}});
    }
    Lines Events() {
        Lines lines;
        std::istringstream in(ReadFile(machine.HostPath("recorder.log")));
        for (std::string line; std::getline(in, line);)
            if (line.find("EV_FUNCTIONREGISTERED") == std::string::npos) lines.push_back(line);
        return lines;
    }
    bool TempIsEmpty() {
        const std::string temp = platform::posix::CurrentMachine().HostPath(system::GetTempFolder());
        return !fs::exists(temp) || fs::is_empty(temp);
    }

    test::TempMachine machine;
    std::vector<std::string> folders_;
};

TEST_F(SetupRun, AFreshInstallationSendsTheWholeSequence) {
    Build();
    Script("");
    const auto result = Run({"-s"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    Lines expected = {"Recorder 1 EV_LOAD",
                      "Recorder 6 EV_LANGUAGECHANGED s:\"ENU\"",
                      "Recorder 26 EV_SELECTINSTALLMODE",
                      "Recorder 18 EV_CHECKLAUNCHCONDITIONS",
                      "Recorder 27 EV_CHECKGLOBALCONDITIONS",
                      "Recorder 3 EV_START",
                      "Recorder 9 EV_BEFOREPROCESSITEMS i:6",
                      "Recorder 10 EV_AFTERPROCESSITEMS i:6",
                      "Recorder 5 EV_SHOWDIALOGS b:0",
                      "Recorder 7 EV_BEFOREINSTALL"};
    // The installation run: every group of items in its fixed order, and the progress at 100 percent.
    for (int kind : {6, 0, 4, 1, 2, 5, 3, 6})
        for (const char* event :
             {"Recorder 9 EV_BEFOREPROCESSITEMS i:", "Recorder 10 EV_AFTERPROCESSITEMS i:"})
            expected.push_back(event + std::to_string(kind));
    expected.push_back("Recorder 13 EV_INSTALLPROGRESS s:\"\" s:\"\" i:100");
    for (const char* event : {"Recorder 8 EV_AFTERINSTALL", "Recorder 5 EV_SHOWDIALOGS b:1",
                              "Recorder 4 EV_FINISH b:1", "Recorder 2 EV_UNLOAD"})
        expected.push_back(event);
    // The file's own events and progress are checked apart: they carry its date.
    Lines groups;
    int fileEvents = 0;
    for (const std::string& line : Events()) {
        const bool ofFile = line.find("readme.txt") != std::string::npos;
        fileEvents += ofFile;
        if (!ofFile) groups.push_back(line);
    }
    EXPECT_EQ(groups, expected);
    EXPECT_EQ(fileEvents, 3); // before, progress, after
    EXPECT_TRUE(fs::exists(machine.HostPath("Program Files/Demo/readme.txt")));
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(SetupRun, ACancelledWizardAndASecondInstance) {
    Build();
    Script("* EV_SHOWDIALOGS answer 1\n");
    auto result = Run();
    EXPECT_EQ(result.exitCode, 255);
    const Lines events = Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "Recorder 4 EV_FINISH b:0");
    Script("");
    auto other = platform::CreateMutex("Demo setup");
    result = Run();
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(platform::ReadMessageBoxTranscript().back().caption, "Demo App");
    EXPECT_EQ(platform::ReadMessageBoxTranscript().back().text, "Demo App is being set up already.");
    EXPECT_EQ(platform::ReadMessageBoxTranscript().back().icon, "warning");
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(SetupRun, BadSetupFiles) {
    fs::create_directories(machine.HostPath("Setup"));
    fs::copy_file(test::SetupEngine(), machine.HostPath("Setup/setup.exe"));
    auto result = Run();
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(platform::ReadMessageBoxTranscript().back().caption, "Invalid package");
    EXPECT_TRUE(TempIsEmpty());
}

// The lines of `events` from the first to the one equal to `last` (all when there is none).
Lines Through(const Lines& events, const std::string& last) {
    auto end = std::find(events.begin(), events.end(), last);
    return Lines(events.begin(), end == events.end() ? end : end + 1);
}

TEST_F(SetupRun, MaintenanceRunsInEachMode) {
    // An installed copy of the same version, registered for the current user.
    const std::string key = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";
    system::WriteRegString(key, "DisplayVersion", "1.0");
    Build("<var name='AppVersion' value='1.0'/>");
    const struct {
        const char* name;
        Lines arguments;
        const char* pluginChoice; // the command the plug-in sends at EV_SELECTINSTALLMODE
        const char* installMode;
        const char* maintenanceMode;
        const char* lastEvent; // the sequence is compared up to this event
    } cases[] = {
        {"installed, no switch", {"-s"}, "", "2", "0", "Recorder 7 EV_BEFOREINSTALL"},
        {"repair", {"-s", "-r"}, "", "2", "2", "Recorder 7 EV_BEFOREINSTALL"},
        {"add or remove", {"-s", "/C"}, "", "2", "1", "Recorder 7 EV_BEFOREINSTALL"},
        {"add or remove wins over repair", {"-s", "-r", "-c"}, "", "2", "1", "Recorder 7 EV_BEFOREINSTALL"},
        {"uninstall chosen by the plug-in",
         {"-s", "-r"},
         "CM_SETVARIABLE s:InstallMode s:1\n",
         "1",
         "2",
         "Recorder 5 EV_SHOWDIALOGS b:0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // At EV_SELECTINSTALLMODE the plug-in may choose; at EV_START it reports the modes the engine
        // decided.
        Script(std::string(*c.pluginChoice ? "* EV_SELECTINSTALLMODE commands\n" : "") +
               "* EV_START commands\n");
        Commands(std::string(c.pluginChoice) +
                 "CM_GETVARIABLE s:InstallMode\nCM_GETVARIABLE s:MaintenanceMode\n");
        const auto result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // What the recorder logs for its commands: the choice, if any, and the two modes read back.
        Lines reports;
        if (*c.pluginChoice) reports.push_back("Recorder sent CM_SETVARIABLE = 0 ->");
        for (const char* mode : {c.installMode, c.maintenanceMode})
            reports.push_back("Recorder sent CM_GETVARIABLE = 0 -> s:\"" + std::string(mode) + "\"");
        Lines expected = {"Recorder 1 EV_LOAD", "Recorder 6 EV_LANGUAGECHANGED s:\"ENU\"",
                          "Recorder 26 EV_SELECTINSTALLMODE"};
        if (*c.pluginChoice) expected.insert(expected.end(), reports.begin(), reports.end());
        // No requirements check: the product is installed.
        expected.insert(expected.end(), {"Recorder 27 EV_CHECKGLOBALCONDITIONS", "Recorder 3 EV_START"});
        expected.insert(expected.end(), reports.begin(), reports.end());
        const bool addRemove = std::string(c.installMode) == "2" && std::string(c.maintenanceMode) == "1";
        if (!addRemove) // an add/remove run starts no applications before the dialogs
            expected.insert(expected.end(),
                            {"Recorder 9 EV_BEFOREPROCESSITEMS i:6", "Recorder 10 EV_AFTERPROCESSITEMS i:6"});
        expected.push_back("Recorder 5 EV_SHOWDIALOGS b:0");
        if (std::string(c.lastEvent) != expected.back()) expected.push_back(c.lastEvent);
        const Lines events = Events();
        EXPECT_EQ(Through(events, c.lastEvent), expected);
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[events.size() - 2], "Recorder 4 EV_FINISH b:1");
        EXPECT_EQ(events.back(), "Recorder 2 EV_UNLOAD");
        EXPECT_TRUE(TempIsEmpty());
    }
}

TEST_F(SetupRun, AMaintenanceModeThePackageDoesNotAllowEndsTheRun) {
    system::WriteRegString("HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo",
                           "DisplayVersion", "1.0");
    Build("<var name='AppVersion' value='1.0'/><var name='DisableRepair' value='1'/>");
    Script("");
    const auto result = Run({"-s", "-r"});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(platform::ReadMessageBoxTranscript().back().text,
              "It is unable to enter maintenance mode due to installation package's limitations.");
    // The plug-ins are asked for the owner of the box; the run ends before EV_START, so they hear no
    // EV_FINISH.
    EXPECT_EQ(Events(), (Lines{"Recorder 1 EV_LOAD", "Recorder 6 EV_LANGUAGECHANGED s:\"ENU\"",
                               "Recorder 26 EV_SELECTINSTALLMODE", "Recorder 4096 CM_GETACTIVEWINDOW",
                               "Recorder 2 EV_UNLOAD"}));
    EXPECT_TRUE(TempIsEmpty());
}

// The payload spans cabinet files beside the setup; the second is gone. The media prompt asks the plug-ins
// for it, and as none answers, the run is aborted without a message of its own and rolled back.
TEST_F(SetupRun, AMissingVolumeIsAskedForAndWithoutAnAnswerEndsTheRun) {
    Build("", "", test::RandomBytes(200000, 7), {"--compression", "none", "--volume-size", "65536"});
    ASSERT_TRUE(fs::remove(machine.HostPath("Setup/setup_2.cab")));
    Script("");
    const auto result = Run({"-s"});
    EXPECT_EQ(result.exitCode, 255);
    const Lines events = Events();
    const auto asked = std::find(events.begin(), events.end(),
                                 "Recorder 17 EV_GETPACKAGE s:\"setup_2.cab\" s:\"C:\\Setup\\\"");
    ASSERT_NE(asked, events.end()) << ::testing::PrintToString(events);
    ASSERT_NE(asked + 1, events.end());
    EXPECT_EQ(asked[1], "Recorder 21 EV_ABORTINSTALL");
    EXPECT_TRUE(platform::ReadMessageBoxTranscript().empty());
    EXPECT_FALSE(fs::exists(machine.HostPath("Program Files/Demo/readme.txt")));
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(SetupRun, APluginThatDeclinesToLoadIsLeftOut) {
    Build();
    Script("* EV_LOAD answer 1\n");
    const auto result = Run({"-s"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Events(), Lines{"Recorder 1 EV_LOAD"}) << "unloaded at once, it hears nothing more";
    EXPECT_TRUE(fs::exists(machine.HostPath("Program Files/Demo/readme.txt")));
    EXPECT_TRUE(TempIsEmpty());
}

// An exception the plug-in throws and a hardware fault in it are both its exceptions.
TEST_F(SetupRun, APluginThatThrowsOrFaultsCancelsTheWizard) {
    Build();
    for (const std::string action : {"throw", "fault"}) {
        SCOPED_TRACE(action);
        Script("* EV_SHOWDIALOGS " + action + "\n");
        const auto result = Run();
        EXPECT_EQ(result.exitCode, 255);
        const auto box = platform::ReadMessageBoxTranscript().back();
        EXPECT_EQ(box.caption, "Warning!");
        EXPECT_EQ(box.text, "Recorder plugin raised exception on event EV_SHOWDIALOGS");
        // The exception counts as the answer 1: the wizard was cancelled, nothing was installed.
        const Lines events = Events();
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events[events.size() - 3], "Recorder 5 EV_SHOWDIALOGS b:0");
        EXPECT_EQ(events[events.size() - 2], "Recorder 4 EV_FINISH b:0");
        EXPECT_EQ(events.back(), "Recorder 2 EV_UNLOAD");
        EXPECT_FALSE(fs::exists(machine.HostPath("Program Files/Demo/readme.txt")));
        EXPECT_TRUE(TempIsEmpty());
    }
}

} // namespace
} // namespace tw::e2e
