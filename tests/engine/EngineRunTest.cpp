// The main sequence of a setup run on a fresh machine, seen through the events that the recorder plug-in
// receives. The setup file's package is stood in for by a folder of presetup files that the package
// services copy into the run's temporary folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "TestPaths.h"
#include "engine/Main.h"
#include "engine/MainWnd.h"
#include "engine/RunState.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/Mutex.h"
#include "platform/Registry.h"
#include "platform/Restart.h"
#include "platform/SessionEnd.h"
#include "platform/posix/Machine.h"
#include "project/Variables.h"
#include "support/TempMachine.h"
#include "system/nvFileUtils.h"
#include "system/nvIniFile.h"
#include "system/nvRegIni.h"
#include "tarnwick/plugin.h"

namespace tw::engine {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The recorder plug-in as built; Write copies it into the presetup plug-in folder as Recorder.dll.
const std::string kRecorder = std::string(TW_BINARY_DIR) + "/plugins/recorder.dll";
// The one file the stand-in check takes for a setup file of the product.
const std::string kProductSetup = "C:\\Source\\setup.exe";

// The presetup files of package 0: the project database, the languages, the package database with one
// plug-in definition ("Recorder") and the recorder itself.
struct ProjectFiles {
    // Defaults for the project database. Tests append variables to these and fill the empty parts.
    // InstallPath is where the install log and the Demo folder are looked for.
    std::string variables = "<var name='AppID' value='Demo'/><var name='AppName' value='Demo App'/>"
                            "<var name='InstallPath' value='C:\\Program Files\\Demo'/>";
    // Empty by default; Write wraps each of these in its own tag of maindb.
    std::string events;
    std::string launchConditions;
    std::string features;
    std::string components;
    // Strings.21 is the text of the box that refuses a second setup, with %s becoming the
    // application's name.
    std::string languages =
        "<language lngid='ENU'><param name='Strings.21' value='%s is being set up already.'/>"
        "</language>";
    // BadInput replaces this with a plug-in that has no file.
    std::string plugins = "<plugin id='Recorder'/>";
};

class EngineRun : public ::testing::Test {
protected:
    // Each test gets its own emulated machine. The constructor points the recorder at its log and
    // rule file through the environment, empties the rules and puts setup.exe in C:\Setup, the
    // file every run names with -exename.
    EngineRun() {
        // The environment must be set before a run loads the recorder. The last argument replaces
        // any value an earlier test left.
        setenv("TW_RECORDER_LOG", machine.HostPath("recorder.log").c_str(), 1);
        setenv("TW_RECORDER_SCRIPT", machine.HostPath("recorder.script").c_str(), 1);
        Script("");
        fs::create_directories(machine.HostPath("Setup"));
        // BadInput checks that no failed run removes this file.
        test::WriteHostFile(machine.HostPath("Setup/setup.exe"), "engine");
    }
    // Unset so that no later test's recorder writes to this machine's files.
    ~EngineRun() override {
        unsetenv("TW_RECORDER_LOG");
        unsetenv("TW_RECORDER_SCRIPT");
    }

    // A rule names a plug-in or *, an event and what to do, as in "* EV_SHOWDIALOGS answer 1".
    void Script(const std::string& rules) { test::WriteHostFile(machine.HostPath("recorder.script"), rules); }

    // Writes the presetup files into C:\Presetup\.
    void Write(const ProjectFiles& files) {
        const std::string folder = machine.HostPath("Presetup/");
        fs::create_directories(folder + "plugins/0");
        // The plug-in goes into plugins/0 under the name the package database gives it,
        // overwriting any copy an earlier case left.
        fs::copy_file(kRecorder, folder + "plugins/0/Recorder.dll", fs::copy_options::overwrite_existing);
        test::WriteHostFile(folder + "maindb",
                            "<tw2project><variables>" + files.variables + "</variables><events>" +
                                files.events + "</events><features>" + files.features +
                                "</features><components>" + files.components +
                                "</components><launchconditions>" + files.launchConditions +
                                "</launchconditions></tw2project>");
        test::WriteHostFile(folder + "languages", "<languages>" + files.languages + "</languages>");
        test::WriteHostFile(folder + "packagedb",
                            "<package><plugins>" + files.plugins + "</plugins></package>");
    }

    // Package 0 from C:\Presetup\ instead of the setup file, its databases in plain text.
    static void StandInPackages(TtwRunState& state) {
        state.Services.WriteUnpackModule = [](const std::string& path) {
            return system::WriteWholeFile(path, "module");
        };
        // Package 0 gets its temporary folder inside the run's own, and Resume.exe is written as
        // the engine's copy. The suspended-run test deletes that file so the run cannot copy the
        // engine.
        state.Services.PreparePackage = [&state](project::TtwPackage& package) {
            package.FileName = "setup";
            package.TempPath = state.TempFolder + package.FileName + "\\";
            return system::WriteWholeFile(state.TempFolder + "Resume.exe", "engine");
        };
        // Prepared makes repeated calls do nothing. The four presetup files are copied into the
        // package's temporary folder, and a failed copy stops the extraction with false.
        state.Services.ExtractPackages = [&state] {
            project::TtwPackage& main = (*state.Database.Packages)[0];
            if (main.Prepared) return true;
            system::ForceDirectories(main.TempPath + "plugins\\0");
            for (const char* file : {"maindb", "languages", "packagedb", "plugins\\0\\Recorder.dll"})
                if (!system::CopyFile(std::string("C:\\Presetup\\") + file, main.TempPath + file))
                    return false;
            main.Prepared = true;
            return true;
        };
        state.Services.WriteMaintenanceCopy = [](const std::string& path) {
            return system::WriteWholeFile(path, "maintenance copy");
        };
        state.Services.ReadDatabaseFile = [](const std::string& path) { return system::ReadWholeFile(path); };
        // Only kProductSetup counts as a setup file of the product, so a source naming other.exe
        // is refused.
        state.Services.IsProductSetup = [](const std::string& file) { return file == kProductSetup; };
        // The package database is read from its plain text and merged into the package.
        state.Services.LoadPackageDatabase = [](project::TtwPackage& package) {
            xml::TXMLTag root;
            root.LoadFromText(system::ReadWholeFile(package.TempPath + "packagedb"));
            package.LoadMerged(root);
            return true;
        };
    }

    int Run(Lines arguments = {}, const std::function<void(TtwRunState&)>& more = {}) {
        arguments.insert(arguments.begin(), "-exename:C:\\Setup\\setup.exe");
        return EngineEntry(arguments, [&](TtwRunState& state) {
            StandInPackages(state);
            if (more) more(state);
        });
    }

    // The recorder's lines without the announcements of the expression functions.
    Lines Events() {
        Lines lines;
        std::istringstream in(test::ReadHostFile(machine.HostPath("recorder.log")));
        // Keeps every line except the EV_FUNCTIONREGISTERED announcements, of which a run sends
        // many. The log gathers lines from every run until it is removed, so tests that run more
        // than once remove it first.
        for (std::string line; std::getline(in, line);)
            if (line.find("EV_FUNCTIONREGISTERED") == std::string::npos) lines.push_back(line);
        return lines;
    }
    int Announcements() {
        const std::string log = test::ReadHostFile(machine.HostPath("recorder.log"));
        int count = 0;
        // Advancing one past each match's start counts every occurrence once.
        for (std::size_t at = 0; (at = log.find("EV_FUNCTIONREGISTERED", at)) != std::string::npos; ++at)
            ++count;
        return count;
    }
    bool TempIsEmpty() {
        // The run's temporary folder is found through the emulated machine; a missing folder
        // counts as empty.
        const std::string temp = platform::posix::CurrentMachine().HostPath(system::GetTempFolder());
        return !fs::exists(temp) || fs::is_empty(temp);
    }
    std::string LastBox() {
        const auto boxes = platform::ReadMessageBoxTranscript();
        // Gives "caption: text" for the last box, or an empty string when none was shown.
        return boxes.empty() ? "" : boxes.back().caption + ": " + boxes.back().text;
    }

    test::TempMachine machine;
};

// The three events that every run loading the plug-in begins with.
const Lines kStart = {"Recorder 1 EV_LOAD", "Recorder 6 EV_LANGUAGECHANGED s:\"ENU\"",
                      "Recorder 26 EV_SELECTINSTALLMODE"};

// first is taken by value, so the callers' lists stay as they are.
Lines Join(Lines first, const Lines& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A default project runs through with no rules: the launch and global conditions, EV_START, one
// pair of item events for kind 6 and the first pages, then the installation, the closing pages and
// the unload. More than 20 functions are announced, the temporary folder is left empty and no box
// is shown.
TEST_F(EngineRun, AFreshInstallation) {
    Write({});
    EXPECT_EQ(Run(), 0);
    // The installation run: every group of items in its fixed order, each between its two events, and the
    // progress at 100 percent at the end.
    Lines run;
    // For each kind in this order, the BEFORE and AFTER events follow each other with the same
    // number, so the run reads i:6, i:6, i:0, i:0 and so on up to the second 6.
    for (int kind : {6, 0, 4, 1, 2, 5, 3, 6})
        for (const char* event :
             {"Recorder 9 EV_BEFOREPROCESSITEMS i:", "Recorder 10 EV_AFTERPROCESSITEMS i:"})
            run.push_back(event + std::to_string(kind));
    run.push_back("Recorder 13 EV_INSTALLPROGRESS s:\"\" s:\"\" i:100");
    const Lines rest = {"Recorder 8 EV_AFTERINSTALL", "Recorder 5 EV_SHOWDIALOGS b:1",
                        "Recorder 4 EV_FINISH b:1", "Recorder 2 EV_UNLOAD"};
    EXPECT_EQ(Events(), Join(Join(kStart, {"Recorder 18 EV_CHECKLAUNCHCONDITIONS",
                                           "Recorder 27 EV_CHECKGLOBALCONDITIONS", "Recorder 3 EV_START",
                                           "Recorder 9 EV_BEFOREPROCESSITEMS i:6",
                                           "Recorder 10 EV_AFTERPROCESSITEMS i:6",
                                           "Recorder 5 EV_SHOWDIALOGS b:0", "Recorder 7 EV_BEFOREINSTALL"}),
                             Join(run, rest)));
    EXPECT_GT(Announcements(), 20);
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_EQ(LastBox(), "");
}

TEST_F(EngineRun, ACancelledWizardRollsNothingBack) {
    // With EV_SHOWDIALOGS answered with 1, the first pages are cancelled. The run ends with 255,
    // FINISH b:0 follows the pages at once with no rollback in between, and the temporary folder
    // is emptied.
    Script("* EV_SHOWDIALOGS answer 1\n");
    Write({});
    EXPECT_EQ(Run(), 255);
    const Lines events = Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(Lines(events.end() - 3, events.end()),
              (Lines{"Recorder 5 EV_SHOWDIALOGS b:0", "Recorder 4 EV_FINISH b:0", "Recorder 2 EV_UNLOAD"}));
    EXPECT_TRUE(TempIsEmpty());
}

// The installation log and its folder exist only after a run that installs with Uninstall set; a run
// refused before anything is installed leaves neither.
TEST_F(EngineRun, OnlyAnInstallingRunWritesTheInstallationLog) {
    // Each case names the added variables, the recorder's rules, the exit code and whether the log
    // and its folder should exist.
    struct Case {
        const char* name;
        const char* variables;
        const char* script;
        int exitCode;
        bool logWritten;
    } cases[] = {
        {"Uninstall unset", "", "", 0, false},
        {"Uninstall set", "<var name='Uninstall' value='1'/>", "", 0, true},
        {"wrong password", "<var name='Uninstall' value='1'/><var name='PswCheckHash' value='x'/>", "", 255,
         false},
        {"cancelled wizard", "<var name='Uninstall' value='1'/>", "* EV_SHOWDIALOGS answer 1\n", 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script(c.script);
        ProjectFiles files;
        // A PswCheckHash of 'x' makes the run fail for a wrong password, and the cancelled wizard
        // fails at its pages; neither run installs anything.
        files.variables += c.variables;
        Write(files);
        EXPECT_EQ(Run(), c.exitCode);
        const std::string log = "C:\\Program Files\\Demo\\install.log";
        EXPECT_EQ(platform::FileExists(log), c.logWritten);
        EXPECT_EQ(system::DirectoryExists("C:\\Program Files\\Demo"), c.logWritten);
        // The log records the AppID under Strings and the chosen language under InstallLanguage.
        // The ini files are flushed before the folder is removed, so the next case starts without
        // it.
        if (c.logWritten) {
            EXPECT_EQ(system::ReadIniString(log, "Strings", "AppID", ""), "Demo");
            EXPECT_EQ(system::ReadIniString(log, "InstallLanguage", "LangID", ""), "ENU");
            system::FlushIniFiles();
            test::RemoveTree(machine.HostPath("Program Files/Demo"));
        }
    }
    // The cancelled wizard shows no box of its own, so the last box is still the wrong password
    // error.
    EXPECT_EQ(LastBox(), "Error: Incorrect password has been specified!");
}

TEST_F(EngineRun, ASecondSetupOfTheSameApplication) {
    Write({});
    // A mutex named after AppID plus " setup" stands for a run of the same application. The new
    // run warns with the Strings.21 text and exits 255 before any plug-in is loaded. Releasing the
    // mutex frees the name for the next run.
    auto first = platform::CreateMutex("Demo setup");
    EXPECT_EQ(Run(), 255);
    EXPECT_TRUE(Events().empty()) << "no plug-in is loaded, so neither EV_START nor EV_FINISH is sent";
    const auto boxes = platform::ReadMessageBoxTranscript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Demo App");
    EXPECT_EQ(boxes[0].text, "Demo App is being set up already.");
    EXPECT_EQ(boxes[0].icon, "warning");
    EXPECT_TRUE(TempIsEmpty());
    first.reset();
    EXPECT_EQ(Run(), 0) << "the name is free again";
}

// The mode follows the installed copy in the registry and the switches; a plug-in may choose uninstalling.
TEST_F(EngineRun, MaintenanceModes) {
    // A key with DisplayVersion 1.0, matching AppVersion 1.0, marks the product as installed.
    const std::string key = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";
    // requirements and beforeInstall say whether EV_CHECKLAUNCHCONDITIONS and EV_BEFOREINSTALL
    // should be sent.
    const struct {
        const char* name;
        bool installed;
        Lines arguments;
        const char* commands;
        bool requirements, beforeInstall;
    } cases[] = {
        {"fresh", false, {}, "", true, true},
        {"fresh, the repair switch is ignored", false, {"-r"}, "", true, true},
        {"repair", true, {"-r"}, "", false, true},
        {"add or remove", true, {"/C"}, "", false, true},
        {"uninstall chosen by a plug-in", true, {}, "CM_SETVARIABLE s:InstallMode s:1\n", false, false},
    };
    // On EV_SELECTINSTALLMODE the recorder sends the commands from the file that
    // TW_RECORDER_COMMANDS names. That file is empty in every case but the last, where InstallMode
    // is set to 1.
    Script("* EV_SELECTINSTALLMODE commands\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the log keeps each case's events apart.
        fs::remove(machine.HostPath("recorder.log"));
        if (c.installed)
            system::WriteRegString(key, "DisplayVersion", "1.0");
        else
            system::RegDeleteKeyPath(key, true);
        test::WriteHostFile(machine.HostPath("recorder.commands"), c.commands);
        setenv("TW_RECORDER_COMMANDS", machine.HostPath("recorder.commands").c_str(), 1);
        ProjectFiles files;
        files.variables += "<var name='AppVersion' value='1.0'/>";
        Write(files);
        EXPECT_EQ(Run(c.arguments), 0);
        unsetenv("TW_RECORDER_COMMANDS");
        const Lines events = Events();
        auto has = [&](const std::string& line) {
            return std::find(events.begin(), events.end(), line) != events.end();
        };
        EXPECT_EQ(has("Recorder 18 EV_CHECKLAUNCHCONDITIONS"), c.requirements);
        EXPECT_EQ(has("Recorder 7 EV_BEFOREINSTALL"), c.beforeInstall);
        // Every mode still starts and finishes the run successfully.
        EXPECT_TRUE(has("Recorder 3 EV_START") && has("Recorder 4 EV_FINISH b:1"));
    }
}

TEST_F(EngineRun, APluginThatDeclinesOrThrows) {
    // Answering EV_LOAD with 1 keeps the plug-in out of the run. The run still ends with 0, but
    // the plug-in is sent nothing after EV_LOAD, not even EV_UNLOAD.
    Script("* EV_LOAD answer 1\n");
    Write({});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Events(), Lines{"Recorder 1 EV_LOAD"});

    fs::remove(machine.HostPath("recorder.log"));
    // An exception at EV_START shows a warning naming the plug-in and the event, and the run goes
    // on and unloads it.
    Script("* EV_START throw\n");
    EXPECT_EQ(Run(), 0) << "the answer to EV_START is ignored";
    EXPECT_EQ(LastBox(), "Warning!: Recorder plugin raised exception on event EV_START");
    EXPECT_EQ(Events().back(), "Recorder 2 EV_UNLOAD");
}

TEST_F(EngineRun, ProjectHandlersBeforeAndAfterThePlugins) {
    ProjectFiles files;
    // The handler runs before the plug-ins and returns whether the event's first parameter is 1.
    // The first EV_SHOWDIALOGS (b:0) passes on to the recorder, while the closing pages (b:1) are
    // cancelled before the recorder hears of them.
    files.events = "<event eventid='EV_SHOWDIALOGS' whenhandle='before_plugins'>"
                   "<return expression='GetParam(%EventParams%, 0) = 1'/></event>";
    Write(files);
    EXPECT_EQ(Run(), 255) << "the closing pages are cancelled by the project's handler";
    const Lines events = Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "Recorder 5 EV_SHOWDIALOGS b:0"), events.end());
    EXPECT_EQ(std::find(events.begin(), events.end(), "Recorder 5 EV_SHOWDIALOGS b:1"), events.end());
}

// Before each box about the run the plug-ins are asked for the window that owns it: here a box of a project's
// handler and an item's error box.
TEST_F(EngineRun, ThePluginsAreAskedForTheOwnerOfEachBoxAboutTheRun) {
    ProjectFiles files;
    // The handler's box is shown during EV_BEFOREINSTALL, before the plug-ins get the event. The
    // registry item, whose key is HKLM alone, fails with its error box.
    files.events = "<event eventid='EV_BEFOREINSTALL' whenhandle='before_plugins'>"
                   "<action expression=\"MessageBox('Demo', 'Go on?', 1, 1)\"/></event>";
    files.components = "<component id='Core'><registry><reg key='HKLM' param='Bad' value='1'/></registry>"
                       "</component>";
    Write(files);
    EXPECT_EQ(Run(), 255);
    Lines boxes;
    for (const platform::MessageBoxRecord& box : platform::ReadMessageBoxTranscript())
        boxes.push_back(box.caption + ": " + box.text);
    EXPECT_EQ(boxes, (Lines{"Demo: Go on?", "Error: Error changing registry data."}));
    const Lines events = Events();
    // The owner query for the handler's box comes right before the recorder's EV_BEFOREINSTALL,
    // and there is one query for each of the two boxes.
    const auto before = std::find(events.begin(), events.end(), "Recorder 7 EV_BEFOREINSTALL");
    ASSERT_NE(before, events.begin());
    EXPECT_EQ(*(before - 1), "Recorder 4096 CM_GETACTIVEWINDOW");
    EXPECT_EQ(std::count(events.begin(), events.end(), "Recorder 4096 CM_GETACTIVEWINDOW"), 2);
}

TEST_F(EngineRun, BadInput) {
    // Each case changes one input so the run fails before installing: a plug-in without a file, a
    // plug-in whose script reports the engine value given, languages that all belong to a plug-in,
    // and a resume folder that does not exist.
    const struct {
        const char* name;
        Lines arguments;
        std::string plugins, languages, script, box;
    } cases[] = {
        {"a plug-in folder without plug-ins",
         {},
         "<plugin id='Other'/>",
         "",
         "",
         "Error: Cannot load \"Other\" plug-in."},
        {"a plug-in for a newer engine",
         {},
         "",
         "",
         "* GetPluginInfo engine 0x50000",
         "Error: Cannot load \"Recorder\" plug-in."},
        {"languages of plug-ins only",
         {},
         "",
         "<language lngid='ENU' pluginid='Recorder'/>",
         "",
         "Demo App: The setup has no language table of its own, so it cannot choose a language."},
        {"a resume folder that does not exist",
         {"-resume:C:\\Nowhere"},
         "",
         "",
         "",
         "Error: Cannot resume installation."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFiles files;
        // An empty string keeps the default of ProjectFiles.
        if (!c.plugins.empty()) files.plugins = c.plugins;
        if (!c.languages.empty()) files.languages = c.languages;
        Script(c.script);
        Write(files);
        // Every case exits with 255, leaves the temporary folder empty and ends with its error
        // box.
        EXPECT_EQ(Run(c.arguments), 255);
        EXPECT_TRUE(TempIsEmpty());
        const auto boxes = platform::ReadMessageBoxTranscript();
        ASSERT_FALSE(boxes.empty());
        // Only the text after "caption: " is compared, so the captions in the table are not
        // checked.
        EXPECT_EQ(boxes.back().text, c.box.substr(c.box.find(": ") + 2));
    }
    // No failed run removes the setup file it was started from.
    EXPECT_TRUE(fs::exists(machine.HostPath("Setup/setup.exe")));
}

TEST_F(EngineRun, Requirements) {
    // The emulated machine passes a SupportedOS list containing xp and fails 9X,2K. It meets
    // MinOSVersion 5.1.2600 but not 5.2, and a part that is not a number, as in 5.1.x, does not
    // fail the check. Among the launch conditions, only the false one's message is shown,
    // expanded. A plug-in answering EV_CHECKLAUNCHCONDITIONS with 1 fails the run without a box.
    const struct {
        const char* variables;
        const char* launchConditions;
        const char* script;
        int exitCode;
        const char* box;
    } cases[] = {
        {"<var name='SupportedOS' value='9x, xp'/>", "", "", 0, ""},
        {"<var name='SupportedOS' value='9X,2K'/>", "", "", 255, ""},
        {"<var name='MinOSVersion' value='5.1.2600'/>", "", "", 0, ""},
        {"<var name='MinOSVersion' value='5.1.x'/>", "", "", 0, ""},
        {"<var name='MinOSVersion' value='5.2'/>", "", "", 255, ""},
        {"",
         "<launchcondition condition='1' msg='never shown'/><launchcondition condition='0' msg='Needs "
         "%AppName%'/>",
         "", 255, "Needs Demo App"},
        {"", "", "* EV_CHECKLAUNCHCONDITIONS answer 1", 255, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.variables) + c.launchConditions + c.script);
        ProjectFiles files;
        files.variables += c.variables;
        files.launchConditions = c.launchConditions;
        Script(c.script);
        Write(files);
        fs::remove(machine.HostPath("recorder.log"));
        // Counting the boxes before the run lets a case demand exactly one new box.
        const std::size_t boxes = platform::ReadMessageBoxTranscript().size();
        EXPECT_EQ(Run(), c.exitCode);
        const Lines events = Events();
        // EV_START is sent only when the requirements are met.
        EXPECT_EQ(std::find(events.begin(), events.end(), "Recorder 3 EV_START") != events.end(),
                  c.exitCode == 0);
        const auto shown = platform::ReadMessageBoxTranscript();
        if (*c.box) {
            ASSERT_EQ(shown.size(), boxes + 1);
            EXPECT_EQ(shown.back().text, c.box);
        }
    }
}

TEST_F(EngineRun, AMaintenanceRunFromTheInstalledCopyIsHandedToTheOriginalSetup) {
    // The installed copy's key names C:\Setup as the install location and a shell script as the
    // source file; the script writes the arguments it was started with into started. A repair from
    // the installed copy is handed to that source, so this run only loads and unloads the plug-in
    // and exits with 0.
    ProjectFiles files;
    Write(files);
    const std::string key = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";
    system::WriteRegString(key, "InstallLocation", "C:\\Setup");
    fs::create_directories(machine.HostPath("Source"));
    test::WriteHostFile(machine.HostPath("Source/setup.exe"),
                        "#!/bin/sh\necho \"$@\" > \"" + machine.HostPath("Source/started") + "\"\n");
    // owner_all lets the script be executed.
    fs::permissions(machine.HostPath("Source/setup.exe"), fs::perms::owner_all);
    system::WriteRegString(key, "InstallSourceFile", "C:\\Source\\setup.exe");
    EXPECT_EQ(Run({"-r"}), 0);
    EXPECT_EQ(Events(), Join(kStart, {"Recorder 2 EV_UNLOAD"})) << "neither EV_START nor EV_FINISH";
    // The handed-on program runs on its own, so its file is awaited for up to 500 times 10 ms.
    for (int i = 0; i < 500 && !fs::exists(machine.HostPath("Source/started")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Source/started")), "-r\n");

    // A silent run stays silent.
    fs::remove(machine.HostPath("Source/started"));
    // The silent switch /S reaches the source as -s, after -c.
    EXPECT_EQ(Run({"-c", "/S"}), 0);
    for (int i = 0; i < 500 && !fs::exists(machine.HostPath("Source/started")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Source/started")), "-c -s\n");

    // Another program named as the source is not started.
    fs::remove(machine.HostPath("Source/started"));
    // other.exe has the same content, yet only kProductSetup is a setup file of the product. The
    // run refuses it, and after 200 ms no started file has appeared.
    fs::copy_file(machine.HostPath("Source/setup.exe"), machine.HostPath("Source/other.exe"));
    system::WriteRegString(key, "InstallSourceFile", "C:\\Source\\other.exe");
    EXPECT_EQ(Run({"-r"}), 255);
    EXPECT_EQ(LastBox(), "Error: \"C:\\Source\\other.exe\" is not a setup file of this product.");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(machine.HostPath("Source/started")));

    // With the source file gone, the run fails with the missing package error.
    system::WriteRegString(key, "InstallSourceFile", "C:\\Source\\setup.exe");
    fs::remove(machine.HostPath("Source/setup.exe"));
    EXPECT_EQ(Run({"-r"}), 255);
    EXPECT_EQ(LastBox(), "Error: Cannot find install package C:\\Source\\setup.exe");
}

// A product registered under HKLM without silent settings (by an older version, by hand or by another
// tool) is maintained through that key: run as the maintenance copy the key names, a repair is handed to
// the setup file the key names too.
TEST_F(EngineRun, AProductRegisteredWithoutSilentSettingsIsMaintainedThroughItsKey) {
    // The UninstallString names this run's own file and an install.log under the key's
    // InstallLocation. Asked to repair, the run asks the plug-in for the setup file with
    // EV_GETPACKAGE, giving its name and folder. It then aborts, because C:\Source\setup.exe does
    // not exist on this machine.
    ProjectFiles files;
    files.variables += "<var name='AppVersion' value='1.0'/>";
    Write(files);
    const std::string key = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";
    system::WriteRegString(key, "DisplayVersion", "1.0");
    system::WriteRegString(key, "InstallLocation", "C:\\Apps\\Demo");
    system::WriteRegString(key, "UninstallString",
                           "\"C:\\Setup\\setup.exe\" \"C:\\Apps\\Demo\\install.log\"");
    system::WriteRegString(key, "InstallSourceFile", "C:\\Source\\setup.exe");
    EXPECT_EQ(Run({"-r"}), 255);
    EXPECT_EQ(Events(), Join(kStart, {"Recorder 17 EV_GETPACKAGE s:\"setup.exe\" s:\"C:\\Source\\\"",
                                      "Recorder 21 EV_ABORTINSTALL", "Recorder 2 EV_UNLOAD"}))
        << "the setup file is looked for, and nothing repaired here";
    EXPECT_EQ(LastBox(), "Error: Cannot find install package C:\\Source\\setup.exe");
}

// A product registered already is registered again in the key it was found in, never in a second one; a
// new product goes to HKLM. An administrator's run takes the user's key only for a product without HKLM's.
TEST_F(EngineRun, ARegistrationReplacesTheProductsOwnKey) {
    // Each case sets HKLM and HKCU up as missing, plain with DisplayVersion 1.0, or also with
    // SilentSettings, and names the root the run should register in. After the run the chosen key
    // holds version 2.0 and the new SilentSettings under InstallPath. The other key keeps what it
    // had, and a missing one is not created. For example, HKCU with silent settings and HKLM plain
    // end with HKLM at 2.0 and HKCU still at 1.0 with C:\Old\install.sss.
    enum Registered { kMissing, kPlain, kWithSilentSettings };
    const std::string key = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo";
    const struct {
        const char* name;
        Registered machine, user;
        const char* registeredIn;
    } cases[] = {
        {"a new product", kMissing, kMissing, "HKLM"},
        {"registered for the user", kMissing, kPlain, "HKCU"},
        {"HKCU with silent settings, HKLM without: an administrator keeps to HKLM", kPlain,
         kWithSilentSettings, "HKLM"},
        {"HKLM without silent settings", kPlain, kMissing, "HKLM"},
        {"HKLM with silent settings, HKCU without", kWithSilentSettings, kPlain, "HKLM"},
    };
    ProjectFiles files;
    files.variables += "<var name='AppVersion' value='2.0'/><var name='Uninstall' value='1'/>";
    Write(files);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are deleted first, so each case starts from exactly its own two states.
        for (const auto& [root, registered] : {std::pair{"HKLM", c.machine}, std::pair{"HKCU", c.user}}) {
            system::RegDeleteKeyPath(root + key, true);
            if (registered == kMissing) continue;
            system::WriteRegString(root + key, "DisplayVersion", "1.0");
            if (registered == kWithSilentSettings)
                system::WriteRegString(root + key, "SilentSettings", "C:\\Old\\install.sss");
        }
        EXPECT_EQ(Run(), 0);
        for (const auto& [root, registered] : {std::pair{"HKLM", c.machine}, std::pair{"HKCU", c.user}}) {
            SCOPED_TRACE(root);
            const bool chosen = root == std::string(c.registeredIn);
            // A key exists afterwards when it was chosen or was there before.
            EXPECT_EQ(system::RegKeyExists(root + key), chosen || registered != kMissing);
            if (!chosen && registered == kMissing) continue;
            EXPECT_EQ(system::ReadRegString(root + key, "DisplayVersion", ""), chosen ? "2.0" : "1.0");
            EXPECT_EQ(system::ReadRegString(root + key, "SilentSettings", ""),
                      chosen                              ? "C:\\Program Files\\Demo\\install.sss"
                      : registered == kWithSilentSettings ? "C:\\Old\\install.sss"
                                                          : "");
        }
        // The install folder is removed between cases, after its ini files are flushed.
        system::FlushIniFiles();
        test::RemoveTree(machine.HostPath("Program Files/Demo"));
    }
}

// A failed removal is rolled back unless the project disabled the rollback; then what was removed stays
// removed and the user is told so, but only by runs that removed something.
TEST_F(EngineRun, AFailedRemovalWithTheRollbackDisabled) {
    // Each case first installs silently, writing the registry value Second and the ini key First.
    // It then runs again with a rule that makes the second run fail.
    const std::string ini = "C:\\Program Files\\Demo\\demo.ini";
    // The recorder answers 1 to EV_BEFOREPROCESSITEM for the item Second, so the removal fails.
    // The registry value Second stays in place, which every case checks.
    const char* veto = "* EV_BEFOREPROCESSITEM@Second answer 1\n";
    const char* told =
        "Demo App: There was a problem during deinstallation. Unable to perform rollback due to "
        "installation package's limitations.";
    const struct {
        const char* name;
        const char* disableRollback;
        Lines arguments;
        const char* failure;
        bool iniKeyBack, rolledBack;
        const char* box;
    } cases[] = {
        {"rolled back", "0", {"/u", "/s"}, veto, true, true, ""},
        {"rollback disabled", "1", {"/u", "/s"}, veto, false, false, told},
        {"a failed repair removes nothing",
         "1",
         {"/r", "/s"},
         "* EV_AFTERINSTALL send CM_ABORTINSTALL\n",
         true,
         false,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectFiles files;
        files.variables += "<var name='AppVersion' value='1.0'/><var name='Uninstall' value='1'/>"
                           "<var name='DisableRollback' value='" +
                           std::string(c.disableRollback) + "'/>";
        files.components = "<component id='Core'><registry><reg key='HKLM\\Software\\Demo' param='Second' "
                           "value='2'/></registry><inifiles><ini file='%InstallPath%\\demo.ini' "
                           "section='Main' param='First' value='1'/></inifiles></component>";
        Write(files);
        Script("");
        ASSERT_EQ(Run({"/s"}), 0);
        // Boxes are counted after the install, so only the failing run's box is compared.
        const std::size_t boxes = platform::ReadMessageBoxTranscript().size();
        fs::remove(machine.HostPath("recorder.log"));
        Script(c.failure);
        EXPECT_EQ(Run(c.arguments), 255);
        const Lines events = Events();
        // EV_ROLLBACK is sent only where the rollback is enabled. The ini key is back after a
        // rollback and after the repair, which removed nothing, and it is gone when the rollback
        // is disabled.
        EXPECT_EQ(std::find(events.begin(), events.end(), "Recorder 22 EV_ROLLBACK") != events.end(),
                  c.rolledBack);
        EXPECT_EQ(system::ReadIniString(ini, "Main", "First", ""), c.iniKeyBack ? "1" : "");
        EXPECT_EQ(system::ReadRegString("HKLM\\Software\\Demo", "Second", ""), "2");
        // The message is expected only from the run with the rollback disabled.
        EXPECT_EQ(platform::ReadMessageBoxTranscript().size() > boxes ? LastBox() : "", c.box);
        system::FlushIniFiles();
        // Both uninstall keys and the product's own key and folder are removed, so the next case
        // installs afresh.
        for (const char* root : {"HKLM", "HKCU"})
            system::RegDeleteKeyPath(
                std::string(root) + "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Demo", true);
        system::RegDeleteKeyPath("HKLM\\Software\\Demo", true);
        test::RemoveTree(machine.HostPath("Program Files/Demo"));
    }
}

TEST_F(EngineRun, TheSilentSwitch) {
    Write({});
    // -s and /S set SilentMode to 1, while -silent is not such a switch and leaves it at 0.
    // RunInstallation is replaced to read the variable during the run, where ? would show it
    // unset.
    const struct {
        Lines arguments;
        const char* silentMode;
    } cases[] = {{{}, "0"}, {{"-s"}, "1"}, {{"/S"}, "1"}, {{"-silent"}, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "no switch" : c.arguments[0]);
        std::string seen;
        EXPECT_EQ(Run(c.arguments,
                      [&](TtwRunState& state) {
                          state.Services.RunInstallation = [&] {
                              seen = project::GetVariable(&state.Database, "SilentMode", "?");
                              return true;
                          };
                      }),
                  0);
        EXPECT_EQ(seen, c.silentMode);
    }
}

TEST_F(EngineRun, VariableSwitches) {
    Write({});
    std::string seen;
    // -var: and /VAR: both set variables, and the later setting of Greeting wins. Empty= gives an
    // empty value, and a switch that names nothing creates no variable. The result is therefore
    // again, an empty value and no text.
    Run({"-var:=ignored", "/VAR:Greeting=hello", "-var:Empty=", "-var:Greeting=again"},
        [&](TtwRunState& state) {
            state.Services.RunInstallation = [&] {
                seen = project::GetVariable(&state.Database, "Greeting", "?") + "|" +
                       project::GetVariable(&state.Database, "Empty", "?") + "|" +
                       (project::FindVariable(&state.Database, "") ? "named nothing" : "");
                return true;
            };
        });
    EXPECT_EQ(seen, "again||");
}

// App is selected only partially, with its sub-feature Manual off. App's own component Core is
// still installed, from package setup. Docs, which belongs to Manual, and Unused, which no feature
// names, are not in the list.
TEST_F(EngineRun, ASelectedFeatureInstallsItsOwnComponentsWhenASubFeatureIsOff) {
    ProjectFiles files;
    files.variables += "<var name='InstallMode' value='0'/>";
    files.components = "<component id='Core'/><component id='Docs'/><component id='Unused'/>";
    files.features =
        "<feature id='App'><components><component id='Core'/></components>"
        "<features><feature id='Manual'><components><component id='Docs'/></components></feature>"
        "</features></feature>";
    Write(files);
    std::vector<std::string> installed;
    Run({}, [&](TtwRunState& state) {
        // The preselection of a fresh run is replaced so that App is selected partially and Manual
        // is left off.
        state.Services.PreselectFresh = [&state](const std::string&) {
            project::TtwFeature& app = (*state.Database.Features)[0];
            app.Selected = app.Partial = true;
        };
        state.Services.RunInstallation = [&] {
            for (int i = 0; i < state.Database.Components->Count(); ++i)
                installed.push_back((*state.Database.Components)[i].ID + " " +
                                    (*state.Database.Components)[i].Package);
            return true;
        };
    });
    EXPECT_EQ(installed, Lines{"Core setup"});
}

TEST_F(EngineRun, ASuspendedRunThatCannotCopyTheEngineFailsAndIsRolledBack) {
    Write({});
    const int code = Run({}, [](TtwRunState& state) {
        // The installation creates the program folder, deletes the engine's copy Resume.exe and
        // asks to suspend for resuming, which then fails.
        state.Services.RunInstallation = [&state] {
            state.Actions.ForceFolders("C:\\Program Files\\Demo", false, "");
            platform::DeleteFile(state.TempFolder + "Resume.exe");
            state.Services.SuspendForResume(project::isRegServers, "");
            return true;
        };
    });
    // The failed suspension rolls the run back: EV_ROLLBACK is sent, FINISH b:0 comes right before
    // the unload, the created folder is gone, no restart is requested and the temporary folder is
    // empty.
    EXPECT_EQ(code, 255);
    const Lines events = Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "Recorder 22 EV_ROLLBACK"), events.end());
    EXPECT_EQ(events[events.size() - 2], "Recorder 4 EV_FINISH b:0");
    EXPECT_EQ(LastBox(), "Error: Cannot prepare for resuming.");
    EXPECT_FALSE(fs::exists(machine.HostPath("Program Files/Demo")));
    EXPECT_FALSE(platform::RestartRequested());
    EXPECT_TRUE(TempIsEmpty());
}

TEST_F(EngineRun, ASessionEndDuringAnApplicationSuspendsTheRunAndRestarts) {
    Write({});
    int suspended = 0;
    int answer = -1;
    // The session end is queried twice while an application runs before the pages. The first
    // answer, 0, refuses the end and suspends the run, and the second query does not suspend it
    // again. The run still exits with 0 and requests a restart.
    const int code = Run({}, [&](TtwRunState& state) {
        state.Services.SuspendForResume = [&](int, const std::string&) { ++suspended; };
        state.Services.RunApplications = [&](int) {
            state.Database.InstallState = project::isRunAppBeforeDialogs;
            answer = QueryEndSession(state);
            QueryEndSession(state);
            return true;
        };
    });
    EXPECT_EQ(answer, 0) << "the end of the session is refused";
    EXPECT_EQ(suspended, 1) << "a second request does not suspend again";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(platform::RestartRequested());
}

TEST_F(EngineRun, ASessionEndEndsARunWhosePluginNeverReturns) {
    Script("* EV_SHOWDIALOGS hang\n");
    Write({});
    // A main thread that never returns counts as hung at once.
    system::WriteRegString("HKCU\\Control Panel\\Desktop", "HungAppTimeout", "0");
    // The run goes into a child process so the test can end it with a signal; the rule makes the
    // recorder hang at EV_SHOWDIALOGS.
    const pid_t child = fork();
    if (child == 0) _exit(Run());
    int status = 0;
    // The parent waits until the hanging event is logged or the child has ended.
    while ((Events().empty() || Events().back() != "Recorder 5 EV_SHOWDIALOGS b:0") &&
           waitpid(child, &status, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A running engine registers itself for session ends in the machine's state folder, under its
    // process ID.
    const std::string registration = machine.Folder() + "/state/sessions/" + std::to_string(child);
    ASSERT_TRUE(fs::exists(registration));
    // SIGTERM ends the session for the hung run, which exits with 255, empties its temporary
    // folder and removes its registration.
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_FALSE(fs::exists(registration));
}

TEST_F(EngineRun, ALogOffWhileAnApplicationRunsIsRefusedAndTheMachineRestartsAfterTheRun) {
    Write({});
    // The machine waits for the run's answer however long a loaded machine takes to give it.
    system::WriteRegString("HKCU\\Control Panel\\Desktop", "HungAppTimeout", "86400000");
    // The child writes this marker once its application runs.
    const std::string running = machine.HostPath("application-running");
    const pid_t child = fork();
    if (child == 0)
        _exit(Run({}, [&](TtwRunState& state) {
            // While the application runs, the main window's messages are processed until a session
            // end is announced, so the run itself answers the query.
            state.Services.RunApplications = [&](int) {
                state.Database.InstallState = project::isRunAppBeforeDialogs;
                test::WriteHostFile(running, "");
                while (!state.SessionEnding) platform::WaitForMessages(100), ProcessMainWindowMessages();
                return true;
            };
        }));
    int status = 0;
    // The parent waits for the marker or for the child's end, whichever comes first.
    while (!fs::exists(running) && waitpid(child, &status, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(running)) << "the run ended before its application";
    const std::string registration = machine.Folder() + "/state/sessions/" + std::to_string(child);
    ASSERT_TRUE(fs::exists(registration));
    // EndSession asks each registered run, and the only answer is the child's refusal.
    const auto answers = platform::EndSession();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].process, child);
    EXPECT_EQ(answers[0].answer, "refused");
    // The refused run goes on to exit with 0, requests a restart and unregisters, so a second
    // EndSession asks nobody. One RunOnce value carries the run past the restart.
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(platform::RestartRequested());
    EXPECT_TRUE(platform::EndSession().empty()) << "the ended run is no longer asked";
    std::vector<std::pair<std::string, platform::RegValue>> continuation;
    platform::RegEnumValues(platform::RegRoot::CurrentUser,
                            "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", continuation);
    EXPECT_EQ(continuation.size(), 1u) << "the run goes on after the restart";
}

// A wizard that drives the run through the engine's commands: the plug-in sends them while it shows its
// pages, and the installation sends one from its own thread while the main thread answers.
TEST_F(EngineRun, APluginDrivesTheRunThroughCommands) {
    // At EV_BEFOREINSTALL the recorder's commands read the first feature, whose name is expanded
    // and whose next is Extras. They then switch Extras off, read a language and set Chosen, which
    // the installation sees later.
    ProjectFiles files;
    files.features = "<feature id='App' name='%AppName% files'/><feature id='Extras' name='Extras'/>";
    files.languages = "<language lngid='ENU' installname='English'/>";
    Write(files);
    Script("* EV_BEFOREINSTALL commands\n");
    test::WriteHostFile(machine.HostPath("recorder.commands"),
                        "CM_GETFEATURE s:\nCM_SETFEATURESTATE s:Extras i:0\nCM_GETFEATURESTATE s:Extras\n"
                        "CM_GETLANGUAGE s:ENU\nCM_SETVARIABLE s:Chosen s:yes\nCM_GETVARIABLE noinput\n");
    // The commands file is named through the environment and unset again after the run.
    setenv("TW_RECORDER_COMMANDS", machine.HostPath("recorder.commands").c_str(), 1);
    std::string chosen, fromWorker;
    EXPECT_EQ(Run({},
                  [&](TtwRunState& state) {
                      state.Services.RunInstallation = [&] {
                          chosen = project::GetVariable(&state.Database, "Chosen", "");
                          std::atomic<bool> done = false;
                          // A worker thread sends CM_PARSETEXT by number, with the engine as
                          // sender, while the main thread processes messages until the worker is
                          // done.
                          std::thread worker([&] {
                              const TtwStartupInfo engine = plugins::EngineStartupInfo();
                              const int32_t input = engine.CreateParamsBlock();
                              engine.AddParamStr(input, "%AppName%");
                              const int32_t output = engine.CreateParamsBlock();
                              engine.SendMessage(0, CM_PARSETEXT, input, output, 0, 1);
                              fromWorker = engine.GetParamStr(output, 0);
                              done = true;
                              platform::PostToMainThread([] {});
                          });
                          while (!done) platform::WaitForMessages(1000), platform::ProcessMessages();
                          worker.join();
                          return true;
                      };
                  }),
              0);
    unsetenv("TW_RECORDER_COMMANDS");
    Lines sent;
    // The recorder logs each command it sent with the prefix "Recorder sent ", which is 14
    // characters long.
    for (const std::string& line : Events())
        if (line.starts_with("Recorder sent ")) sent.push_back(line.substr(14));
    EXPECT_EQ(sent,
              (Lines{"CM_GETFEATURE = 0 -> s:\"App\" s:\"Demo App files\" s:\"\" b:0 s:\"\" s:\"Extras\"",
                     "CM_SETFEATURESTATE = 0 ->", "CM_GETFEATURESTATE = 0 ->",
                     "CM_GETLANGUAGE = 0 -> s:\"ENU\" s:\"English (United States)\" s:\"\"",
                     "CM_SETVARIABLE = 0 ->", "CM_GETVARIABLE = 0 -> s:\"\""}));
    EXPECT_EQ(chosen, "yes");
    EXPECT_EQ(fromWorker, "Demo App");
}

// The handler counts message 13, the number the recorder logs as EV_INSTALLPROGRESS. The percent
// is position over total, rounded so that a half goes to the even neighbour, as 12, 38 and 88
// show.
TEST(RunStateHelpers, ProgressIsReportedWhenSomethingChanged) {
    test::TempMachine machine;
    TtwRunState state;
    int reports = 0;
    struct Counter : plugins::TtwCommandHandler {
        int& reports;
        explicit Counter(int& r) : reports(r) {}
        bool HandleCommand(int32_t, int32_t message, int32_t, int32_t, int32_t&) override {
            reports += message == 13;
            return false;
        }
    } counter(reports);
    state.Plugins.SetCommandHandler(&counter);
    state.ProgressTotal = 8;
    state.ProgressPosition = 1; // 12.5 rounds to 12
    ReportProgress(state, "Copying", "a.txt");
    // A second report with the same percent and texts sends nothing.
    ReportProgress(state, "Copying", "a.txt");
    EXPECT_EQ(state.LastPercent, 12);
    state.ProgressPosition = 3; // 37.5 rounds to 38
    ReportProgress(state, "Copying", "a.txt");
    EXPECT_EQ(state.LastPercent, 38);
    // The same 38 with another file name is reported, so a change of text alone sends an event.
    ReportProgress(state, "Copying", "b.txt");
    EXPECT_EQ(reports, 3);
    // StepProgress adds the step of 4 to position 3, giving 7; 7 of 8 is 87.5, which is reported
    // as 88.
    state.ProgressStep = 4; // the items' events step the counters and report through the run state
    state.ItemEvents.StepProgress();
    state.ItemEvents.ReportProgress("Copying", "b.txt");
    EXPECT_EQ(state.ProgressPosition, 7);
    EXPECT_EQ(state.LastPercent, 88);
    EXPECT_EQ(reports, 4);
    // The handler is cleared before counter, declared after state, is destroyed.
    state.Plugins.SetCommandHandler(nullptr);
}

} // namespace
} // namespace tw::engine
