// The installation run's own pieces on a fresh machine: the applications of each stage (run, recorded for
// the uninstallation, resumed after a restart) and the removal of an earlier installation's references.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>

#include "engine/InstallRun.h"
#include "engine/MainWnd.h"
#include "engine/Resume.h"
#include "engine/RunState.h"
#include "install/InstallLog.h"
#include "platform/Files.h"
#include "platform/MessageQueue.h"
#include "project/TWConditions.h"
#include "project/Variables.h"
#include "support/Snapshot.h"
#include "support/TempMachine.h"
#include "system/nvFileUtils.h"
#include "system/nvIniFile.h"
#include "system/nvRegIni.h"
#include "system/nvShell.h"
#include "system/nvStrUtils.h"

namespace tw::engine {
namespace {

using Lines = std::vector<std::string>;

class InstallRunPieces : public ::testing::Test {
protected:
    InstallRunPieces() {
        platform::SetMainThread();
        project::ConditionsEnabled = true;
        install::InstallLog() = {};
        // A program that notes its first argument and ends with its second as exit code.
        test::WriteHostFile(machine.HostPath("Tools/note.sh"),
                            "#!/bin/sh\necho \"$1\" >> " + notes_ + "\nexit \"${2:-0}\"\n");
    }
    ~InstallRunPieces() override {
        system::FlushIniFiles();
        install::InstallLog() = {};
        project::ConditionsEnabled = conditionsWere_;
        test::RemoveTree(folder_);
    }

    void Load(const std::string& components) {
        state.Database.LoadFromText("<tw2project><components>" + components + "</components></tw2project>",
                                    "tw2project");
    }
    // An application item that notes `name` and ends with `code`.
    static std::string App(const std::string& name, const std::string& when, int code = 0,
                           const std::string& flags = "") {
        // The argument is "name code". For example, App("x", "after_install", 3) passes 'x 3', so
        // the script notes x and exits with 3.
        return "<runapp cmdline='C:\\Tools\\note.sh' arg='" + name + " " + std::to_string(code) +
               "' whenstart='" + when + "' flags='" + flags + "'/>";
    }
    // Components are indexed in document order. Each call appends to the notes file, so callers
    // remove the file first to see one case only.
    bool Run(int whenStart, int component = 0) {
        return RunApplications(state, nullptr, (*state.Database.Components)[component], whenStart);
    }
    std::string Notes() const { return test::ReadHostFile(notes_); }

    // Member initializers run before the constructor body, so this holds the value from before the
    // constructor sets it to true.
    bool conditionsWere_ = project::ConditionsEnabled;
    test::TempMachine machine;
    std::string folder_ = test::MakeTempFolder();
    // Declared after folder_, so folder_ is already set when this is built.
    std::string notes_ = folder_ + "/notes";
    TtwRunState state;
};

TEST_F(InstallRunPieces, EachStageRunsItsOwnApplications) {
    // "d" repeats "a" with explicit empty flags, and the condition='0' item is skipped because
    // conditions are enabled.
    Load("<component id='Core'><runapps>" + App("a", "before_install") + App("b", "after_install") +
         App("c", "before_dialogs") + App("d", "before_install", 0, "") +
         "<runapp cmdline='C:\\Tools\\note.sh' arg='never' whenstart='before_install' condition='0'/>"
         "</runapps></component>");
    // Each application run in an install stage advances the position by this step. Two
    // before_install items give 2 × 10 = 20.
    state.ProgressStep = 10;
    struct Case {
        int whenStart;
        const char* notes;
        int64_t progress;
    } cases[] = {
        {project::before_install, "a\nd\n", 20},
        {project::after_install, "b\n", 10},
        {project::before_dialogs, "c\n", 0}, // before the dialogs nothing moves the progress
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.whenStart);
        std::filesystem::remove(notes_);
        state.ProgressPosition = 0;
        EXPECT_TRUE(Run(c.whenStart));
        EXPECT_EQ(Notes(), c.notes);
        EXPECT_EQ(state.ProgressPosition, c.progress);
        // A finished stage leaves no resume record behind.
        EXPECT_EQ(state.Database.InstallState, project::isUnknown);
        EXPECT_EQ(state.Database.InstallStateData, "");
    }
}

// The notes check shows whether the stage went on past the first item, because "next" always
// follows it.
TEST_F(InstallRunPieces, AFailingApplicationFailsTheRunOnlyWhenItsExitCodeIsChecked) {
    struct Case {
        const char* name;
        std::string app;
        bool result;
    } cases[] = {
        {"checked, failing", App("x", "after_install", 3, "check_exitcode"), false},
        {"unchecked, failing", App("x", "after_install", 3), true},
        {"checked, succeeding", App("x", "after_install", 0, "check_exitcode"), true},
        {"checked, missing",
         "<runapp cmdline='C:\\Tools\\missing.exe' whenstart='after_install' flags='check_exitcode'/>",
         false},
        {"checked, not waited for",
         "<runapp cmdline='C:\\Tools\\missing.exe' whenstart='after_install' "
         "flags='check_exitcode,dont_wait'/>",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load("<component id='Core'><runapps>" + c.app + App("next", "after_install") +
             "</runapps></component>");
        std::filesystem::remove(notes_);
        EXPECT_EQ(Run(project::after_install), c.result);
        // A checked failure stops the stage before "next", so "next" is noted exactly when the
        // result is true.
        EXPECT_EQ(Notes().find("next") != std::string::npos, c.result) << "a failure stops the stage";
        EXPECT_EQ(state.Database.InstallState, project::isUnknown);
    }
}

// Uninstallation stages record their applications into the log's ini sections instead of running
// them.
TEST_F(InstallRunPieces, UninstallationApplicationsAreRecordedInTheLog) {
    install::InstallLog().LogFileName = "C:\\App\\install.log";
    install::EnableLogging();
    Load("<component id='Core'><runapps>"
         "<runapp cmdline='C:\\Tools\\clean.exe' arg='-all' workdir='C:\\Tools' showcmd='min' msg='Cleaning'"
         " whenstart='before_uninstall' flags='check_exitcode'/>"
         "<runapp cmdline='C:\\Tools\\bye.exe' showcmd='hide' whenstart='after_uninstall' flags='dont_wait'/>"
         "</runapps></component>");
    // clean.exe does not exist and has check_exitcode. A run that tried it would fail as in the
    // missing case above, so true here means the item was only recorded.
    EXPECT_TRUE(Run(project::before_uninstall));
    EXPECT_TRUE(Run(project::after_uninstall));
    system::FlushIniFiles();
    Lines before, after;
    // before_uninstall items go to "<component>.PreRunApp", after_uninstall items to
    // "<component>.RunApp".
    system::ReadIniSection("C:\\App\\install.log", "Core.PreRunApp", before);
    system::ReadIniSection("C:\\App\\install.log", "Core.RunApp", after);
    // 'min' is stored as 3 and 'hide' as 0. The check_exitcode item ends in 1,1 and the dont_wait
    // item in 0,0.
    EXPECT_EQ(before, Lines{"'C:\\Tools\\clean.exe','-all','C:\\Tools',3,'Cleaning',1,1"});
    EXPECT_EQ(after, Lines{"'C:\\Tools\\bye.exe','','',0,'',0,0"});
    EXPECT_EQ(Notes(), "");
}

// After a restart the stage goes on behind the item recorded in InstallStateData, in its component only.
TEST_F(InstallRunPieces, AResumedStageGoesOnAfterTheRecordedItem) {
    Load("<component id='Core'><runapps>" + App("a", "after_install") + App("b", "after_install") +
         App("c", "after_install") + "</runapps></component><component id='Other'><runapps>" +
         App("o", "after_install") + "</runapps></component>");
    struct Case {
        const char* data;
        const char* notes;
    } cases[] = {{"Core,0", "b\nc\no\n"}, {"Core,2", "o\n"}, {"Core,x", "b\nc\no\n"}, {"Other,0", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        std::filesystem::remove(notes_);
        state.Database.InstallStateData = c.data;
        // Core first, then Other, as the run would reach them.
        EXPECT_TRUE(Run(project::after_install, 0));
        EXPECT_TRUE(Run(project::after_install, 1));
        EXPECT_EQ(Notes(), c.notes);
    }
}

// A new installation over an earlier one whose log is still there: its links on the Start Menu and the
// Desktop go, its empty folders and the product's own Uninstall key are removed, all with records that the
// rollback undoes; a link elsewhere, other products' keys and the Uninstall key itself stay.
TEST_F(InstallRunPieces, OldReferencesAreClearedBeforeTheFiles) {
    const std::string menu = system::GetSpecialFolder(system::sfStartMenu);
    const std::string desktop = system::GetSpecialFolder(system::sfCommonDesktop);
    const std::string uninstall = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    // The .pif beside the Start Menu link is not listed in the log, yet it is expected to go too.
    // The C:\Menu link is listed but lies outside both special folders.
    for (const std::string& file :
         {menu + "\\Old.lnk", menu + "\\Old.pif", desktop + "\\Old.lnk", std::string("C:\\Menu\\Old.lnk"),
          std::string("C:\\App\\Full\\file.txt")}) {
        system::ForceDirectories(system::ExtractFileDir(file));
        system::WriteWholeFile(file, "kept");
    }
    // Empty\Deeper is nested and empty, so both folders can go, while Full keeps file.txt and
    // stays.
    std::filesystem::create_directories(machine.HostPath("App/Empty/Deeper"));
    // The subkey Sub does not keep Uninstall\App from being removed.
    system::WriteRegString(uninstall + "\\App\\Sub", "x", "1");
    system::WriteRegString(uninstall + "\\App", "DisplayName", "App");
    system::WriteRegString(uninstall + "\\Other", "x", "1");
    system::WriteRegString("HKLM\\Software\\Old", "x", "1");
    // The log lies in InstallPath. Under CreateKeys only Uninstall\App belongs to this product;
    // Other, the Uninstall key itself and Software\Old must stay.
    test::WriteHostFile(machine.HostPath("App/install.log"),
                        "[Shortcuts]\r\n" + menu + "\\Old.lnk=\r\n" + desktop +
                            "\\Old.lnk=\r\nC:\\Menu\\Old.lnk=\r\n" +
                            "[CreateDirs]\r\nC:\\App\\Empty=\r\nC:\\App\\Empty\\Deeper=\r\nC:\\App\\Full=\r\n"
                            "[CreateKeys]\r\n" +
                            uninstall + "\\App=\r\n" + uninstall + "\\Other=\r\n" + uninstall +
                            "=\r\nHKLM\\Software\\Old=\r\n");
    test::WriteHostFile(machine.HostPath("Setup/setup.exe"), "engine");
    state.ExeName = "C:\\Setup\\setup.exe";
    state.Database.LoadFromText("<tw2project><variables><var name='InstallPath' value='C:\\App'/>"
                                "<var name='RemoveOldReferences' value='1'/></variables></tw2project>",
                                "tw2project");
    // Compared against the machine after rollback, this proves every removal was recorded and
    // undone.
    const std::string before = test::MachineSnapshot(machine.Folder());
    ASSERT_TRUE(RunInstallation(state));
    for (const std::string& link : {menu + "\\Old.lnk", menu + "\\Old.pif", desktop + "\\Old.lnk"})
        EXPECT_FALSE(platform::FileExists(link)) << link;
    EXPECT_TRUE(platform::FileExists("C:\\Menu\\Old.lnk"));
    EXPECT_FALSE(platform::DirectoryExists("C:\\App\\Empty"));
    EXPECT_TRUE(platform::FileExists("C:\\App\\Full\\file.txt"));
    EXPECT_FALSE(system::RegKeyExists(uninstall + "\\App"));
    for (const std::string& key : {uninstall + "\\Other", std::string("HKLM\\Software\\Old")})
        EXPECT_TRUE(system::RegKeyExists(key)) << key;
    state.Actions.Rollback();
    EXPECT_EQ(test::SnapshotDifference(before, test::MachineSnapshot(machine.Folder())), "");
}

// A plug-in's suspension holds the file phase's worker at its next check until the plug-in resumes it.
TEST_F(InstallRunPieces, ASuspendedInstallationWritesNoFileUntilResumed) {
    test::WriteHostFile(machine.HostPath("Setup/setup.exe"), "engine");
    test::WriteHostFile(machine.HostPath("Setup/data.bin"), "data");
    state.ExeName = "C:\\Setup\\setup.exe";
    state.Database.LoadFromText("<tw2project><variables><var name='InstallPath' value='C:\\App'/></variables>"
                                "<components><component id='Core'><files><file src='C:\\Setup\\data.bin' "
                                "dst='C:\\App\\data.bin' flags='external'/></files></component></components>"
                                "</tw2project>",
                                "tw2project");
    const std::string written = machine.HostPath("App/data.bin");
    // Suspended before the run starts, so the file phase meets the suspension at its first check.
    state.InstallThread.Suspend();
    // Starts true so the expectation below fails unless the plug-in thread actually looked while
    // suspended.
    std::atomic<bool> writtenWhileSuspended = true;
    std::thread plugin([&] {
        // Gives the run time to reach the file write if the suspension did not hold it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        writtenWhileSuspended = std::filesystem::exists(written);
        state.InstallThread.Resume();
    });
    // Returns only after the plug-in thread resumes the worker, which then copies data.bin.
    EXPECT_TRUE(RunInstallation(state));
    plugin.join();
    EXPECT_FALSE(writtenWhileSuspended);
    EXPECT_EQ(test::ReadHostFile(written), "data");
}

// A session end that meets the worker thread, whether the worker waits for the main thread (as while a
// program runs) or runs on, suspends the run once the worker has stopped: the state files hold every change
// the worker made, those after the session end's answer too.
TEST_F(InstallRunPieces, ASessionEndDuringTheWorkersRunSavesTheStateTheWorkerLeft) {
    using EndSession = std::function<void()>;
    const struct {
        const char* name;
        std::function<void(const EndSession&)> deliver; // on the worker
    } cases[] = {
        {"the worker waits for the main thread",
         [](const EndSession& end) { platform::SendToMainThread(end); }},
        {"the worker runs on",
         [](const EndSession& end) {
             // The worker spins until the posted call has run, so this local outlives the call.
             // The following ForceFolders also comes after the answer.
             std::atomic<bool> answered = false;
             platform::PostToMainThread([&] {
                 end();
                 answered = true;
             });
             while (!answered) std::this_thread::yield();
         }},
    };
    // Routes suspension requests to the real suspension code, which writes the state files checked
    // below.
    state.Services.SuspendForResume = [this](int stage, const std::string& data) {
        SuspendForResume(state, project::TtwInstallState(stage), data);
    };
    // Ends in a backslash because the state file name is appended to it directly.
    state.TempFolder = "C:\\Temp\\run\\";
    system::ForceDirectories("C:\\Temp\\run");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, because the previous case leaves both set.
        state.SessionEnding = state.Suspended = false;
        state.Database.InstallState = project::isRunAppBeforeUninstall;
        const bool ok = RunOnWorker(state, [&] {
            state.Actions.ForceFolders("C:\\Made\\before", false, "");
            // Refusing the session end is expected while the worker has an item in progress.
            c.deliver([&] { EXPECT_FALSE(QueryEndSession(state)); });
            state.Actions.ForceFolders("C:\\Made\\after", false, ""); // the worker ends its item
            // The worker reports failure once the session end has been seen.
            return !state.SessionEnding;
        });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(state.Suspended);
        install::TInstallActions saved;
        ASSERT_TRUE(
            saved.LoadFromFile(state.TempFolder + kStateFileNames[1], install::TInstallActions::RootElement));
        // The "after" folder was made after the answer, so its record shows the state was saved
        // only once the worker stopped.
        EXPECT_EQ(saved.Count(), 3); // C:\Made, its "before" and its "after"
        // Undoing the folders lets the next case start from an empty C:\Made and count the same
        // three records.
        state.Actions.Rollback();
    }
}

// Payload sizes as a damaged or crafted state file may hold them (negative, near 2^63) wrap neither the
// data total nor the progress total computed from it.
TEST_F(InstallRunPieces, TheDataTotalStaysPositiveWhateverThePackagesAnnounce) {
    Load("");
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const struct {
        const char* what;
        std::vector<int64_t> sizes;
        int64_t total;
    } cases[] = {
        {"ordinary sizes add up", {100, 200}, 300},
        {"a negative size counts nothing", {-5, 200}, 200},
        {"sizes near 2^63 stop at half the range", {kMax - 1, kMax - 1, 7}, kMax / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so each case's sizes alone make up the total.
        state.Database.Packages->Clear();
        for (const int64_t size : c.sizes) state.Database.Packages->AddNew().DataSize = size;
        ComputeDataTotal(state);
        EXPECT_EQ(state.DataTotal, c.total);
        // With DataTotal capped at half the range, adding the items' share still fits in 64 bits,
        // so ProgressTotal stays above DataTotal instead of wrapping negative.
        ComputeProgressTotal(state, 1);
        EXPECT_GT(state.ProgressTotal, state.DataTotal);
        EXPECT_GT(state.ProgressStep, 0);
    }
}

} // namespace
} // namespace tw::engine
