// An installation that meets a file in use, or a session end while one of its programs runs: it suspends,
// the machine restarts, and the copy of the engine that Windows runs once at the next logon finishes the
// installation, or rolls all of it back when the run fails after the restart. The same for an
// uninstallation, and for a continuation that is suspended once more.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/Restart.h"
#include "platform/posix/Machine.h"
#include "support/Programs.h"
#include "support/Snapshot.h"
#include "support/TempMachine.h"
#include "system/nvFileUtils.h"
#include "system/nvRegIni.h"

namespace tw::e2e {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* kHeld = "C:\\Program Files\\Demo\\readme.txt";
constexpr const char* kRunOnce = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char* kSharedDLLs = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
constexpr const char* kLibrary = "C:\\Program Files\\Common Files\\Korvane\\lib.dll";

// A product whose file replaces an older copy and whose registry value and installation log come after
// the files, so part of the installation happens before the restart and part after it.
class ResumeRun : public ::testing::Test {
protected:
    ResumeRun() {
        project_ = test::MakeTempFolder();
        WriteProduct(project_, "Demo", "");
        for (test::TempMachine* each : {&reference, &machine}) {
            BuildOn(*each, project_);
            PlaceOlderCopy(*each);
            test::WriteHostFile(Outside(*each, "recorder.script"), "");
            test::WriteHostFile(each->HostPath("Tools/logoff.sh"),
                                "#!/bin/sh\necho \"$3\" >> \"$2\"\n\"$1\" machine logoff\n");
            test::WriteHostFile(each->HostPath("Tools/mark.sh"), "#!/bin/sh\necho \"$2\" >> \"$1\"\n");
        }
    }
    ~ResumeRun() override { test::RemoveTree(project_); }

    // The product's project folder: its ID also names its folder in Program Files and its registry key. A
    // sharing product also sets an environment variable and installs the maker's shared library.
    static void WriteProduct(const std::string& folder, const std::string& id, const std::string& runApps,
                             bool sharing = false) {
        std::map<std::string, std::string> files = {
            {"project.xml",
             "<tw2project><variables><var name='AppID' value='" + id +
                 "'/><var name='AppName' value='Demo App'/><var name='Uninstall' value='1'/>"
                 "<var name='InstallPath' value='C:\\Program Files\\" +
                 id + "'/>" +
                 (sharing ? "<var name='" + id + "Home' value='%InstallPath%' type='envvar'/>" : "") +
                 "</variables><packages><package filename='setup' main='1'><plugins>"
                 "<plugin id='Recorder'/></plugins></package></packages><components><component id='Core'>"
                 "<files><file src='readme.txt' dst='readme.txt'/></files>"
                 "<registry><reg key='HKLM\\Software\\" +
                 id + "' param='Version' value='2'/></registry><runapps>" + runApps +
                 "</runapps></component>" +
                 (sharing ? "<component id='Lib' dst='%CommonFiles%\\Korvane'><files>"
                            "<file src='lib.dll' dst='lib.dll' flags='shared'/></files></component>"
                          : "") +
                 "</components></tw2project>"},
            {"files/Core/readme.txt", "new text"}};
        if (sharing) files["files/Lib/lib.dll"] = "library";
        test::WriteProjectFolder(folder, files);
        fs::create_directories(folder + "/plugins/0");
        fs::copy_file(test::RecorderPlugin(), folder + "/plugins/0/Recorder.dll");
    }
    static void BuildOn(const test::TempMachine& on, const std::string& folder, const Lines& options = {}) {
        fs::create_directories(on.HostPath("Setup"));
        test::BuildSetup(folder, on.HostPath("Setup/setup.exe"), options, test::SetupEngine());
        fs::permissions(on.HostPath("Setup/setup.exe"), fs::perms::owner_exec, fs::perm_options::add);
    }
    // An older copy of the file, which the installation replaces.
    static void PlaceOlderCopy(const test::TempMachine& on) {
        const std::string old = on.HostPath("Program Files/Demo/readme.txt");
        test::WriteHostFile(old, "old text");
        fs::last_write_time(old, fs::last_write_time(old) - std::chrono::hours(24 * 365));
    }
    // The recorder's files lie beside the machine, so that they are not part of its snapshots.
    static std::string Outside(const test::TempMachine& on, const std::string& name) {
        return on.Folder() + "/../" + name;
    }
    std::map<std::string, std::string> Environment(const test::TempMachine& on) {
        return {{"TARNWICK_MACHINE", on.Folder()},
                {"TW_RECORDER_LOG", Outside(on, "recorder.log")},
                {"TW_RECORDER_SCRIPT", Outside(on, "recorder.script")},
                {"TW_RECORDER_COMMANDS", Outside(on, "recorder.commands")}};
    }
    // What the recorder plug-in answers, and the commands it sends where a rule says "commands".
    void Recorder(const std::string& rules, const std::string& commands) {
        test::WriteHostFile(Outside(machine, "recorder.script"), rules);
        test::WriteHostFile(Outside(machine, "recorder.commands"), commands);
    }
    // A product with the programs given, built as the machine's setup file; the marks start anew.
    void BuildProduct(const std::string& id, const std::string& runApps, const Lines& options = {},
                      bool sharing = false) {
        const std::string folder = test::MakeTempFolder();
        WriteProduct(folder, id, runApps, sharing);
        BuildOn(machine, folder, options);
        test::RemoveTree(folder);
        fs::remove(Outside(machine, "marks.txt"));
    }
    test::ProgramResult RunSetupFile() {
        return test::RunProgram(machine.HostPath("Setup/setup.exe"), {"-s"}, Environment(machine));
    }
    // Programs of a stage that append their word to the marks: the first one then ends the session.
    std::string LogoffApp(const std::string& stage, const std::string& word) {
        return "<runapp cmdline='C:\\Tools\\logoff.sh' arg='" + test::TarnwickProgram() + " " +
               Outside(machine, "marks.txt") + " " + word + "' whenstart='" + stage + "'/>";
    }
    std::string MarkApp(const std::string& stage, const std::string& word) {
        return "<runapp cmdline='C:\\Tools\\mark.sh' arg='" + Outside(machine, "marks.txt") + " " + word +
               "' whenstart='" + stage + "'/>";
    }
    std::string Marks() { return test::ReadHostFile(Outside(machine, "marks.txt")); }
    // The product's removal by its maintenance copy, as its quiet uninstall command runs it.
    test::ProgramResult Uninstall(const std::string& id) {
        const std::string copy = machine.HostPath("Program Files/" + id + "/Uninstall.exe");
        fs::permissions(copy, fs::perms::owner_exec, fs::perm_options::add);
        return test::RunProgram(copy, {"C:\\Program Files\\" + id + "\\install.log", "/u", "/s"},
                                Environment(machine));
    }
    // The command that continues a suspended run at the next logon; empty when none is registered.
    std::string RunOnceCommand() {
        std::vector<std::pair<std::string, platform::RegValue>> values;
        platform::RegEnumValues(platform::RegRoot::CurrentUser,
                                "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", values);
        EXPECT_LE(values.size(), 1u);
        return values.empty() ? std::string() : system::ReadRegString(kRunOnce, values[0].first, "");
    }
    test::ProgramResult Tool(const test::TempMachine& on, Lines arguments) {
        return test::RunProgram(test::TarnwickProgram(), arguments, Environment(on));
    }
    std::string Snapshot(const test::TempMachine& on) { return test::MachineSnapshot(on.Folder()); }
    // The folder a suspended run keeps in the Windows temporary folder; empty when there is none or more.
    fs::path RunFolder() {
        const fs::path temp = platform::posix::CurrentMachine().HostPath(system::GetTempFolder());
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(temp))
            if (entry.is_directory()) folders.push_back(entry.path());
        return folders.size() == 1 ? folders[0] : fs::path();
    }
    // The setup, run silently while a program holds the installed file open.
    test::ProgramResult InstallWhileHeld() {
        fs::remove(Outside(machine, "recorder.log"));
        return Tool(machine, {"machine", "hold", kHeld, "--", machine.HostPath("Setup/setup.exe"), "-s"});
    }
    test::ProgramResult Reboot() {
        fs::remove(Outside(machine, "recorder.log"));
        return Tool(machine, {"machine", "reboot"});
    }
    Lines Events() {
        Lines lines;
        std::istringstream in(test::ReadHostFile(Outside(machine, "recorder.log")));
        for (std::string line; std::getline(in, line);)
            if (line.find("EV_FUNCTIONREGISTERED") == std::string::npos &&
                line.find("EV_INSTALLPROGRESS") == std::string::npos &&
                line.find("PROCESSITEM ") == std::string::npos)
                lines.push_back(line);
        return lines;
    }
    // The folders and files in the Windows temporary folder. The engine copy deletes itself a moment after
    // its process has ended.
    Lines TempEntries() {
        const fs::path temp = platform::posix::CurrentMachine().HostPath(system::GetTempFolder());
        Lines entries;
        for (int wait = 0; wait < 200; ++wait) {
            entries.clear();
            for (const auto& entry : fs::directory_iterator(temp)) entries.push_back(entry.path().filename());
            if (entries.empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return entries;
    }

    std::string project_;
    test::TempMachine reference; // the same product installed without a file in use
    test::TempMachine machine;   // attached last, so the test's own calls reach this one
};

TEST_F(ResumeRun, AnInstallationFinishesAfterTheRestart) {
    const auto normal =
        test::RunProgram(reference.HostPath("Setup/setup.exe"), {"-s"}, Environment(reference));
    ASSERT_EQ(normal.exitCode, 0) << normal.err;

    auto result = InstallWhileHeld();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Program Files/Demo/readme.txt")), "old text");
    EXPECT_FALSE(system::RegValueExists("HKLM\\Software\\Demo", "Version")) << "comes after the restart";
    EXPECT_TRUE(platform::RestartRequested());
    const Lines first = Events();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(std::count(first.begin(), first.end(), "Recorder 4 EV_FINISH b:1"), 0) << "a suspended run";
    EXPECT_EQ(std::count(first.begin(), first.end(), "Recorder 20 EV_QUERYREBOOT"), 1);

    result = Reboot();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("run HKCU RunOnce \"tw"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("exit code 0"), std::string::npos) << result.out;
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Program Files/Demo/readme.txt")), "new text");
    EXPECT_EQ(system::ReadRegString("HKLM\\Software\\Demo", "Version", ""), "2");
    EXPECT_FALSE(platform::RestartRequested());

    // The continuation starts at the servers and finishes like a fresh run.
    const Lines expected = {"Recorder 1 EV_LOAD",
                            "Recorder 6 EV_LANGUAGECHANGED s:\"ENU\"",
                            "Recorder 3 EV_START",
                            "Recorder 9 EV_BEFOREPROCESSITEMS i:4",
                            "Recorder 10 EV_AFTERPROCESSITEMS i:4",
                            "Recorder 9 EV_BEFOREPROCESSITEMS i:1",
                            "Recorder 10 EV_AFTERPROCESSITEMS i:1",
                            "Recorder 9 EV_BEFOREPROCESSITEMS i:2",
                            "Recorder 10 EV_AFTERPROCESSITEMS i:2",
                            "Recorder 9 EV_BEFOREPROCESSITEMS i:5",
                            "Recorder 10 EV_AFTERPROCESSITEMS i:5",
                            "Recorder 9 EV_BEFOREPROCESSITEMS i:3",
                            "Recorder 10 EV_AFTERPROCESSITEMS i:3",
                            "Recorder 9 EV_BEFOREPROCESSITEMS i:6",
                            "Recorder 10 EV_AFTERPROCESSITEMS i:6",
                            "Recorder 9 EV_BEFOREPROCESSITEMS i:6",
                            "Recorder 10 EV_AFTERPROCESSITEMS i:6",
                            "Recorder 9 EV_BEFOREPROCESSITEMS i:6",
                            "Recorder 10 EV_AFTERPROCESSITEMS i:6",
                            "Recorder 8 EV_AFTERINSTALL",
                            "Recorder 5 EV_SHOWDIALOGS b:1",
                            "Recorder 4 EV_FINISH b:1",
                            "Recorder 2 EV_UNLOAD"};
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(TempEntries(), Lines{}) << "the run's folder and the engine copy are gone";
    // Everything the reference installation has, the log included, and nothing else.
    EXPECT_EQ(Snapshot(machine), Snapshot(reference));
}

TEST_F(ResumeRun, AFailureAfterTheRestartRollsBackTheWholeInstallation) {
    const std::string before = Snapshot(machine);
    const auto install = InstallWhileHeld();
    ASSERT_EQ(install.exitCode, 0) << install.err;
    test::WriteHostFile(Outside(machine, "recorder.script"), "* EV_SHOWDIALOGS answer 1\n");

    const auto result = Reboot();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("exit code 255"), std::string::npos) << result.out;
    const Lines events = Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "Recorder 4 EV_FINISH b:0");
    EXPECT_EQ(TempEntries(), Lines{});
    EXPECT_EQ(Snapshot(machine), before);
}

// A continuation whose state is gone or damaged says so, ends with 255, removes its engine copy and deletes
// nothing else: a folder whose state does not load is not known to be the run's.
TEST_F(ResumeRun, AContinuationWithoutItsStateEnds) {
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "the run's folder was deleted" : "the action log is damaged");
        PlaceOlderCopy(machine);
        ASSERT_EQ(InstallWhileHeld().exitCode, 0);
        const fs::path runFolder = RunFolder();
        ASSERT_FALSE(runFolder.empty());
        if (deleted)
            fs::remove_all(runFolder);
        else
            test::WriteHostFile(runFolder / "InstallActions", "<file></installactions>");
        const auto result = Reboot();
        EXPECT_NE(result.out.find("exit code 255"), std::string::npos) << result.out;
        EXPECT_EQ(platform::ReadMessageBoxTranscript().back().text, "Cannot resume installation.");
        EXPECT_EQ(TempEntries(), deleted ? Lines{} : Lines{runFolder.filename()});
        EXPECT_EQ(test::ReadHostFile(machine.HostPath("Setup/setup.exe")).empty(), false);
        fs::remove_all(runFolder);
    }
}

// Links put into a suspended run's folder are removed with it as links: the folder and the file they point
// to stay whole. The continuation writes its cabinet module again instead of using what the folder holds.
TEST_F(ResumeRun, TheContinuationRemovesLinksInItsFolderWithoutFollowingThem) {
    ASSERT_EQ(InstallWhileHeld().exitCode, 0);
    const fs::path runFolder = RunFolder();
    ASSERT_FALSE(runFolder.empty());
    test::WriteHostFile(machine.HostPath("Data/inner/data.txt"), "data");
    test::WriteHostFile(machine.HostPath("Data/file.txt"), "file");
    fs::create_directory_symlink(machine.HostPath("Data"), runFolder / "folder");
    fs::create_symlink(machine.HostPath("Data/file.txt"), runFolder / "file");
    fs::remove(runFolder / "unpack.dll");
    fs::create_symlink(machine.HostPath("Data/file.txt"), runFolder / "unpack.dll");

    const auto result = Reboot();
    EXPECT_NE(result.out.find("exit code 0"), std::string::npos) << result.out;
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Program Files/Demo/readme.txt")), "new text");
    EXPECT_EQ(TempEntries(), Lines{});
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Data/inner/data.txt")), "data");
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Data/file.txt")), "file");
}

// Windows ends the session while an application runs: the run refuses, suspends at that application and
// restarts; the continuation goes on with the next application of the same stage and finishes.
TEST_F(ResumeRun, ASessionEndDuringAnApplicationContinuesAfterIt) {
    for (const std::string stage : {"before_dialogs", "before_install", "after_install"}) {
        SCOPED_TRACE(stage);
        BuildProduct(stage, LogoffApp(stage, "first") + MarkApp(stage, "second"));
        auto result = RunSetupFile();
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(Marks(), "first\n");
        EXPECT_TRUE(platform::RestartRequested());

        result = Reboot();
        EXPECT_NE(result.out.find("exit code 0"), std::string::npos) << result.out;
        EXPECT_EQ(Marks(), "first\nsecond\n") << "the interrupted application is not run again";
        const Lines events = Events();
        ASSERT_GE(events.size(), 4u);
        EXPECT_EQ(events[2], "Recorder 3 EV_START");
        EXPECT_EQ(events[3], "Recorder 9 EV_BEFOREPROCESSITEMS i:6") << "it starts at the applications";
        EXPECT_EQ(events[events.size() - 2], "Recorder 4 EV_FINISH b:1");
        EXPECT_EQ(test::ReadHostFile(machine.HostPath("Program Files/" + stage + "/readme.txt")), "new text");
        EXPECT_EQ(TempEntries(), Lines{});
    }
}

// Two suspensions in a row: the continuation meets a second session end, registers a copy of its own under
// a new name and asks for the next restart; the second continuation finishes and leaves nothing behind.
TEST_F(ResumeRun, AContinuationSuspendedAgainFinishesAfterTheNextRestart) {
    BuildProduct("Twice", LogoffApp("before_install", "first") + LogoffApp("before_install", "second") +
                              MarkApp("before_install", "third"));
    auto result = RunSetupFile();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string firstCopy = RunOnceCommand();
    ASSERT_FALSE(firstCopy.empty());

    result = Reboot();
    EXPECT_NE(result.out.find("exit code 0"), std::string::npos) << result.out;
    EXPECT_EQ(Marks(), "first\nsecond\n");
    EXPECT_TRUE(platform::RestartRequested()) << "the continuation asks for the next restart";
    const std::string secondCopy = RunOnceCommand();
    ASSERT_FALSE(secondCopy.empty());
    const auto program = [](const std::string& command) { return command.substr(0, command.find('"', 1)); };
    EXPECT_NE(program(secondCopy), program(firstCopy)) << "a new copy under a new name";
    EXPECT_FALSE(fs::exists(machine.HostPath("Program Files/Twice/readme.txt")));

    result = Reboot();
    EXPECT_NE(result.out.find("exit code 0"), std::string::npos) << result.out;
    EXPECT_EQ(Marks(), "first\nsecond\nthird\n");
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Program Files/Twice/readme.txt")), "new text");
    EXPECT_EQ(RunOnceCommand(), "");
    EXPECT_FALSE(platform::RestartRequested());
    EXPECT_EQ(TempEntries(), Lines{}) << "no engine copy and no run folder left";
}

// A protected product suspended before its files: the state keeps no password, so the continuation needs
// it again. Given by the plug-in at EV_START, the installation finishes; without it, the run fails with the
// password message and what was done before the restart is rolled back.
TEST_F(ResumeRun, AProtectedProductNeedsItsPasswordAgainAfterTheRestart) {
    for (const bool given : {true, false}) {
        const std::string id = given ? "Given" : "Withheld";
        SCOPED_TRACE(id);
        BuildProduct(id, LogoffApp("before_install", "first"), {"--password", "pw123"});
        const std::string before = Snapshot(machine);
        Recorder("* EV_SHOWDIALOGS commands\n", "CM_SETPASSWORD s:pw123\n");
        auto result = RunSetupFile();
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(Marks(), "first\n");

        Recorder(given ? "* EV_START commands\n" : "", "CM_SETPASSWORD s:pw123\n");
        result = Reboot();
        EXPECT_NE(result.out.find(given ? "exit code 0" : "exit code 255"), std::string::npos) << result.out;
        EXPECT_EQ(TempEntries(), Lines{});
        if (given) {
            EXPECT_EQ(test::ReadHostFile(machine.HostPath("Program Files/Given/readme.txt")), "new text");
        } else {
            EXPECT_EQ(platform::ReadMessageBoxTranscript().back().text,
                      "Incorrect password has been specified!");
            EXPECT_EQ(test::SnapshotDifference(before, Snapshot(machine)), "");
        }
    }
}

// Windows ends the session while a program of the uninstallation runs: the uninstallation suspends there.
// After the restart it runs the programs not run yet, removes everything else, the environment variable
// included, and lowers the count of the library that another product still uses only once: the machine is
// as it was before the installation.
TEST_F(ResumeRun, AnUninstallationFinishesAfterTheRestart) {
    BuildProduct("Base", "", {}, true);
    ASSERT_EQ(RunSetupFile().exitCode, 0);
    BuildProduct("Suite",
                 LogoffApp("before_uninstall", "first") + MarkApp("before_uninstall", "second") +
                     MarkApp("after_uninstall", "third"),
                 {}, true);
    const std::string before = Snapshot(machine);
    ASSERT_EQ(RunSetupFile().exitCode, 0);
    ASSERT_EQ(system::ReadRegDWord(kSharedDLLs, kLibrary, 0), 2u);

    auto result = Uninstall("Suite");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Marks(), "first\n");
    EXPECT_TRUE(platform::RestartRequested());
    EXPECT_TRUE(fs::exists(machine.HostPath("Program Files/Suite/readme.txt")))
        << "removed after the restart";

    result = Reboot();
    EXPECT_NE(result.out.find("exit code 0"), std::string::npos) << result.out;
    EXPECT_EQ(Marks(), "first\nsecond\nthird\n") << "the interrupted program is not run again";
    EXPECT_EQ(system::ReadRegDWord(kSharedDLLs, kLibrary, 0), 1u);
    EXPECT_EQ(TempEntries(), Lines{});
    for (int wait = 0; wait < 200 && fs::exists(machine.HostPath("Program Files/Suite")); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(test::SnapshotDifference(before, Snapshot(machine)), "");
}

// A product of three features: Base, Old, whose programs run at its removal (the first one ends the session
// on the machine under test), and New, whose program runs before the installation of the items.
std::string SwitchingProduct(const std::string& removalPrograms, const std::string& installProgram) {
    const auto component = [](const std::string& id, const std::string& runApps) {
        return "<component id='" + id + "'><files><file src='" + id + ".txt' dst='" + id +
               ".txt'/></files><registry><reg key='HKLM\\Software\\Switch' param='" + id +
               "' value='1'/></registry><runapps>" + runApps + "</runapps></component>";
    };
    return "<tw2project><variables><var name='AppID' value='Switch'/><var name='AppName' value='Switch App'/>"
           "<var name='Uninstall' value='1'/><var name='InstallPath' value='C:\\Program Files\\Switch'/>"
           "</variables><packages><package filename='setup' main='1'><plugins><plugin id='Recorder'/>"
           "</plugins></package></packages><features>"
           "<feature id='Base'><components><component id='Core'/></components></feature>"
           "<feature id='Old'><components><component id='Old'/></components></feature>"
           "<feature id='New'><components><component id='New'/></components></feature></features>"
           "<components>" +
           component("Core", "") + component("Old", removalPrograms) + component("New", installProgram) +
           "</components></tw2project>";
}

// An add/remove run that removes one feature and adds another, suspended by a session end while a program
// of the removal runs: after the restart it runs the removal's other programs, removes the rest of the
// feature, then installs the added one. The machine, its log included, is then what the same run leaves
// when nothing interrupts it.
TEST_F(ResumeRun, AnAddRemoveRunSuspendedDuringItsRemovalsInstallsTheAddedFeatureAfterTheRestart) {
    const std::string folder = test::MakeTempFolder();
    test::WriteProjectFolder(folder,
                             {{"project.xml", SwitchingProduct(LogoffApp("before_uninstall", "first") +
                                                                   MarkApp("before_uninstall", "second") +
                                                                   MarkApp("after_uninstall", "third"),
                                                               MarkApp("before_install", "fourth"))},
                              {"files/Core/Core.txt", "core"},
                              {"files/Old/Old.txt", "old"},
                              {"files/New/New.txt", "new"}});
    fs::create_directories(folder + "/plugins/0");
    fs::copy_file(test::RecorderPlugin(), folder + "/plugins/0/Recorder.dll");
    BuildOn(machine, folder);
    test::RemoveTree(folder);
    fs::copy_file(machine.HostPath("Setup/setup.exe"), reference.HostPath("Setup/setup.exe"),
                  fs::copy_options::overwrite_existing);
    const std::string logoff = test::ReadHostFile(machine.HostPath("Tools/logoff.sh"));
    // On the reference the first program only marks, so its run is never interrupted.
    test::WriteHostFile(reference.HostPath("Tools/logoff.sh"), "#!/bin/sh\necho \"$3\" >> \"$2\"\n");
    const auto run = [&](const test::TempMachine& on, const std::string& choice, const Lines& switches) {
        test::WriteHostFile(Outside(on, "recorder.script"), "* EV_SHOWDIALOGS commands\n");
        test::WriteHostFile(Outside(on, "recorder.commands"), choice);
        return test::RunProgram(on.HostPath("Setup/setup.exe"), switches, Environment(on));
    };
    const std::string install = "CM_SETFEATURESTATE s:New i:0\n";
    const std::string addRemove = "CM_SETFEATURESTATE s:Old i:0\nCM_SETFEATURESTATE s:New i:1\n";
    for (const test::TempMachine* on : {&reference, &machine})
        ASSERT_EQ(run(*on, install, {"-s"}).exitCode, 0);
    ASSERT_EQ(run(reference, addRemove, {"-c", "-s"}).exitCode, 0);
    test::WriteHostFile(reference.HostPath("Tools/logoff.sh"), logoff);
    EXPECT_EQ(Marks(), "first\nsecond\nthird\nfourth\n");
    fs::remove(Outside(machine, "marks.txt"));

    auto result = run(machine, addRemove, {"-c", "-s"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Marks(), "first\n");
    EXPECT_TRUE(platform::RestartRequested());
    EXPECT_FALSE(RunOnceCommand().empty());
    EXPECT_FALSE(fs::exists(machine.HostPath("Program Files/Switch/New.txt")));

    result = Reboot();
    EXPECT_NE(result.out.find("exit code 0"), std::string::npos) << result.out;
    EXPECT_EQ(Marks(), "first\nsecond\nthird\nfourth\n") << "the interrupted program is not run again";
    EXPECT_FALSE(fs::exists(machine.HostPath("Program Files/Switch/Old.txt")));
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Program Files/Switch/New.txt")), "new");
    EXPECT_EQ(TempEntries(), Lines{});
    EXPECT_EQ(test::SnapshotDifference(Snapshot(reference), Snapshot(machine)), "");
}

} // namespace
} // namespace tw::e2e
