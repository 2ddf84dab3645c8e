// Setups built with tarnwick-pack, run by tarnwick-setup on a fresh machine: the events the recorder
// plug-in receives, the exit code and what the run leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/MessageBox.h"
#include "platform/Mutex.h"
#include "platform/posix/Machine.h"
#include "support/Programs.h"
#include "support/TempMachine.h"
#include "system/nvFileUtils.h"

namespace tw::e2e {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kEngine = std::string(TW_BINARY_DIR) + "/src/engine/tarnwick-setup";
const std::string kRecorder = std::string(TW_BINARY_DIR) + "/plugins/recorder.dll";

std::string ReadFile(const std::string& path) {
    return fs::exists(path) ? test::ReadHostFile(path) : std::string();
}

class SetupRun : public ::testing::Test {
protected:
    // A product with one component in the setup file and the recorder as its plug-in.
    void Build(const std::string& extraVariables = "", const std::string& events = "") {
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
             {"files/Core/readme.txt", "hello"}});
        fs::create_directories(folder + "/plugins/0");
        fs::copy_file(kRecorder, folder + "/plugins/0/Recorder.dll");
        fs::create_directories(machine.HostPath("Setup"));
        test::BuildSetup(folder, machine.HostPath("Setup/setup.exe"), {}, kEngine);
        fs::permissions(machine.HostPath("Setup/setup.exe"), fs::perms::owner_exec, fs::perm_options::add);
    }
    ~SetupRun() override {
        for (const auto& folder : folders_) test::RemoveTree(folder);
    }

    void Script(const std::string& rules) { test::WriteHostFile(machine.HostPath("recorder.script"), rules); }
    test::ProgramResult Run(const Lines& arguments = {}) {
        fs::remove(machine.HostPath("recorder.log"));
        return test::RunProgram(machine.HostPath("Setup/setup.exe"), arguments,
                                {{"TARNWICK_MACHINE", machine.Folder()},
                                 {"TW_RECORDER_LOG", machine.HostPath("recorder.log")},
                                 {"TW_RECORDER_SCRIPT", machine.HostPath("recorder.script")}});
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
    fs::copy_file(kEngine, machine.HostPath("Setup/setup.exe"));
    auto result = Run();
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(platform::ReadMessageBoxTranscript().back().caption, "Invalid package");
    EXPECT_TRUE(TempIsEmpty());
}

} // namespace
} // namespace tw::e2e
