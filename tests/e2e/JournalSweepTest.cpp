// The proof of the journal: a product with about 200 recorded changes of every kind, installed again and
// again with its K-th change failed, and with the engine killed right after its K-th record; after the
// rollback, and after the recovery, the machine must be exactly as it was before the installation. The same
// for the removal of the installed product: the machine must be as it was with the product installed.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestPaths.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "support/FontFile.h"
#include "support/Programs.h"
#include "support/Snapshot.h"
#include "support/TempMachine.h"
#include "system/MachineHelpers.h"
#include "system/nvRegIni.h"

namespace tw::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kEngine = TW_STRIPPED_ENGINE;
constexpr int kKilled = 128 + 9;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kStep = 10; // the sanitizer build sweeps every tenth change
#else
constexpr int kStep = 1;
#endif
constexpr int kFirst = 1;

std::string Text(int i) {
    return std::to_string(i);
}

// Every kind of change: new files in several folders, files replaced, shared libraries (one already
// counted), a registered server (a type library, whose registration the snapshot shows and which can be
// unregistered again), a font, empty folders, registry values of each type (new and over old ones of other
// types), INI keys in a new file and an existing one, shortcuts, environment variables, and the installation
// log with its uninstaller.
std::map<std::string, std::string> SweepProject() {
    std::map<std::string, std::string> files;
    std::string items;
    for (int i = 0; i < 60; ++i) {
        const std::string name = (i < 30 ? "bin\\f" : "data\\sub\\d") + Text(i) + ".txt";
        items += "<file src='" + name + "' dst='" + name + "'/>";
        files["files/Core/" + std::string(i < 30 ? "bin/f" : "data/sub/d") + Text(i) + ".txt"] =
            "new " + Text(i);
    }
    for (int i = 0; i < 8; ++i) {
        items += "<file src='old\\r" + Text(i) + ".txt' dst='old\\r" + Text(i) + ".txt' flags='no_version'/>";
        files["files/Core/old/r" + Text(i) + ".txt"] = "replacement " + Text(i);
    }
    std::string system;
    for (int i = 0; i < 3; ++i) {
        system +=
            "<file src='sweep" + Text(i) + ".dll' dst='sweep" + Text(i) + ".dll' flags='shared,no_version'/>";
        files["files/System/sweep" + Text(i) + ".dll"] = "shared library " + Text(i);
    }
    items += "<file src='types.tlb' dst='types.tlb' flags='reg_server'/>";
    files["files/Core/types.tlb"] = test::BuildTypeLibrary("");
    files["files/Fonts/sweep.ttf"] = test::FontFile("Sweep Sans");
    items += "<file src='' dst='empty\\one'/><file src='' dst='empty\\two'/>";

    std::string registry;
    const char* types[] = {"str", "int", "bin", "mstr"};
    const char* values[] = {"text ", "", "0A0B0C", "line "};
    for (int i = 0; i < 40; ++i) {
        const std::string key = i < 30 ? "HKLM\\Software\\Sweep\\K" + Text(i % 6) : "HKCU\\Software\\Sweep";
        registry += "<reg key='" + key + "' param='v" + Text(i) + "' type='" + types[i % 4] + "' value='" +
                    values[i % 4] + Text(i) + "'/>";
    }
    for (int i = 0; i < 4; ++i) // over existing values of another type
        registry += "<reg key='HKLM\\Software\\Existing' param='e" + Text(i) + "' type='" + types[i] +
                    "' value='" + values[i] + "7'/>";

    std::string ini;
    for (int i = 0; i < 15; ++i)
        ini += "<ini file='%InstallPath%\\conf\\sweep.ini' section='S" + Text(i % 3) + "' param='k" +
               Text(i) + "' value='v" + Text(i) + "'/>";
    for (int i = 0; i < 5; ++i)
        ini += "<ini file='%Windows%\\existing.ini' section='Main' param='k" + Text(i) + "' value='new'/>";

    std::string links;
    for (int i = 0; i < 5; ++i)
        links += "<shortcut name='C:\\Menu\\Sweep\\Link" + Text(i) + "' cmdline='%InstallPath%\\bin\\f" +
                 Text(i) + ".txt'/>";

    files["project.xml"] =
        "<tw2project><variables><var name='AppID' value='Sweep'/><var name='AppName' value='Sweep App'/>"
        "<var name='InstallPath' value='C:\\Program Files\\Sweep'/><var name='Uninstall' value='1'/>"
        "<var name='SWEEPHOME' value='C:\\Program Files\\Sweep' type='envvar'/>"
        "<var name='SWEEPSYS' value='system wide' type='envvar' flags='sys_envvar'/>"
        "<var name='PATH' value='C:\\Program Files\\Sweep\\bin' type='envvar' flags='add_path'/>"
        "</variables><packages><package filename='setup' main='1'/></packages>"
        "<components><component id='Core'><files>" +
        items + "</files><registry>" + registry + "</registry><inifiles>" + ini + "</inifiles><shortcuts>" +
        links + "</shortcuts></component><component id='System' dst='%System%'><files>" + system +
        "</files></component><component id='Fonts' dst='%Fonts%'><files>"
        "<file src='sweep.ttf' dst='sweep.ttf' flags='reg_font'/></files></component></components>"
        "</tw2project>";
    return files;
}

class JournalSweep : public ::testing::Test {
protected:
    JournalSweep() : machine(platform::posix::OsKind::WinXP) {
        folder_ = test::MakeTempFolder();
        test::WriteProjectFolder(folder_, SweepProject());
        fs::create_directories(machine.HostPath("Setup"));
        test::BuildSetup(folder_, machine.HostPath("Setup/setup.exe"), {}, kEngine);
        fs::permissions(machine.HostPath("Setup/setup.exe"), fs::perms::owner_exec, fs::perm_options::add);
        Prepare();
    }
    ~JournalSweep() override { test::RemoveTree(folder_); }

    // What the product finds on the machine: files it replaces, a library already shared, values of
    // other types, an INI file with other keys.
    void Prepare() {
        for (int i = 0; i < 8; ++i)
            test::WriteHostFile(machine.HostPath("Program Files/Sweep/old/r" + Text(i) + ".txt"),
                                "old " + Text(i));
        test::WriteHostFile(machine.HostPath("WINDOWS/system32/sweep0.dll"), "old shared library");
        system::WriteRegDWord("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
                              "C:\\WINDOWS\\system32\\sweep0.dll", 2);
        system::WriteRegDWord("HKLM\\Software\\Existing", "e0", 5);
        system::WriteRegString("HKLM\\Software\\Existing", "e1", "text");
        system::WriteRegValue("HKLM\\Software\\Existing", "e2", 11, std::string("\x01\x02\0\0\0\0\0\0", 8));
        system::WriteRegExpandString("HKLM\\Software\\Existing", "e3", "%SystemRoot%");
        test::WriteHostFile(machine.HostPath("WINDOWS/existing.ini"), "[Main]\r\nk0=old\r\nother=1\r\n");
        // Every Windows machine has the key of the registered type libraries.
        platform::RegCreateKey(platform::RegRoot::LocalMachine, "SOFTWARE\\Classes\\TypeLib");
    }

    test::ProgramResult Setup(const std::string& fault, const std::vector<std::string>& arguments = {"-s"}) {
        std::map<std::string, std::string> env{{"TARNWICK_MACHINE", machine.Folder()}};
        if (!fault.empty()) env["TARNWICK_FAULT"] = fault;
        return test::RunProgram(machine.HostPath("Setup/setup.exe"), arguments, env);
    }
    test::ProgramResult Tarnwick(const std::vector<std::string>& arguments) {
        return test::RunProgram(test::TarnwickProgram(), arguments, {{"TARNWICK_MACHINE", machine.Folder()}});
    }
    // The files and registry values, and the fonts loaded.
    std::string Snapshot() {
        std::string snapshot = test::MachineSnapshot(machine.Folder());
        for (const std::string& font : platform::FontResources()) snapshot += "font resource " + font + "\n";
        return snapshot;
    }
    // The removal, run as Windows runs the product's registered quiet command.
    test::ProgramResult Uninstall(const std::string& fault) {
        const std::string command =
            system::ReadRegString("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Sweep",
                                  "QuietUninstallString", "");
        EXPECT_EQ(
            command,
            "\"C:\\Program Files\\Sweep\\Uninstall.exe\" \"C:\\Program Files\\Sweep\\install.log\" /u /s");
        const std::string program = machine.HostPath("Program Files/Sweep/Uninstall.exe");
        fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
        return test::RunProgram(program, {"C:\\Program Files\\Sweep\\install.log", "/u", "/s"},
                                {{"TARNWICK_MACHINE", machine.Folder()}, {"TARNWICK_FAULT", fault}});
    }
    bool JournalLeft() { return fs::exists(machine.HostPath("WINDOWS/Installer/Tarnwick/Sweep")); }

    test::TempMachine machine;
    std::string folder_;
};

// What the last run said in its last box.
std::string LastBox() {
    const auto boxes = platform::ReadMessageBoxTranscript();
    return boxes.empty() ? "no box" : boxes.back().caption + ": " + boxes.back().text;
}

TEST_F(JournalSweep, EveryChangeFailedOrKilledLeavesTheMachineAsItWas) {
    const std::string before = Snapshot();
    int k = kFirst;
    for (;; k += kStep) {
        SCOPED_TRACE("change " + Text(k));
        const test::ProgramResult failed = Setup("fail@" + Text(k));
        if (failed.exitCode == 0) break; // K is past the last change: the product is installed
        ASSERT_EQ(failed.exitCode, 255) << LastBox();
        ASSERT_FALSE(JournalLeft());
        ASSERT_EQ(test::SnapshotDifference(before, Snapshot()), "")
            << "after the rollback of a failed change";

        const test::ProgramResult killed = Setup("kill@" + Text(k));
        ASSERT_EQ(killed.exitCode, kKilled) << LastBox();
        ASSERT_TRUE(JournalLeft());
        const test::ProgramResult recovered = Tarnwick({"recover", "--app", "Sweep"});
        ASSERT_EQ(recovered.exitCode, 0) << recovered.err;
        ASSERT_FALSE(JournalLeft());
        ASSERT_EQ(test::SnapshotDifference(before, Snapshot()), "") << "after the recovery of a killed run";
    }
    EXPECT_GE(k, 150) << "the product records fewer changes than it should";
    EXPECT_FALSE(JournalLeft());
}

TEST_F(JournalSweep, EveryChangeOfTheRemovalFailedOrKilledLeavesTheProductInstalled) {
    ASSERT_EQ(Setup("").exitCode, 0) << LastBox();
    const std::string installed = Snapshot();
    int k = kFirst;
    for (;; k += kStep) {
        SCOPED_TRACE("change " + Text(k) + " of the removal");
        const test::ProgramResult failed = Uninstall("fail@" + Text(k));
        if (failed.exitCode == 0) break; // K is past the last change: the product is removed
        ASSERT_EQ(failed.exitCode, 255) << LastBox();
        ASSERT_FALSE(JournalLeft());
        ASSERT_EQ(test::SnapshotDifference(installed, Snapshot()), "")
            << "after the rollback of a failed change";

        const test::ProgramResult killed = Uninstall("kill@" + Text(k));
        ASSERT_EQ(killed.exitCode, kKilled) << LastBox();
        ASSERT_TRUE(JournalLeft());
        const test::ProgramResult recovered = Tarnwick({"recover", "--app", "Sweep"});
        ASSERT_EQ(recovered.exitCode, 0) << recovered.err;
        ASSERT_FALSE(JournalLeft());
        ASSERT_EQ(test::SnapshotDifference(installed, Snapshot()), "")
            << "after the recovery of a killed run";
    }
    EXPECT_GE(k, 150) << "the removal records fewer changes than it should";
    EXPECT_FALSE(JournalLeft());
    EXPECT_FALSE(fs::exists(machine.HostPath("Program Files/Sweep/install.log")));
}

TEST_F(JournalSweep, TheNextSetupRecoversADeadRunAndSaysWhatItRestored) {
    const std::string before = Snapshot();
    ASSERT_EQ(Setup("kill@40").exitCode, kKilled);
    ASSERT_NE(test::SnapshotDifference(before, Snapshot()), "");
    // The next setup undoes the dead run before anything else; this one fails its first change, so its
    // own rollback leaves the machine as it was, too.
    ASSERT_EQ(Setup("fail@1").exitCode, 255);
    EXPECT_EQ(test::SnapshotDifference(before, Snapshot()), "");
    const auto boxes = platform::ReadMessageBoxTranscript();
    ASSERT_FALSE(boxes.empty());
    const auto told = std::find_if(boxes.begin(), boxes.end(), [](const auto& box) {
        return box.text.find("was interrupted") != std::string::npos;
    });
    ASSERT_NE(told, boxes.end());
    EXPECT_EQ(told->caption, "Sweep App");
    EXPECT_EQ(told->source, "silent"); // a silent run writes it to the transcript only
    EXPECT_NE(told->text.find("file removed: C:\\Program Files\\Sweep\\data\\sub\\d"), std::string::npos)
        << told->text;
}

TEST_F(JournalSweep, TheToolboxListsWhatItWouldRestore) {
    ASSERT_EQ(Setup("kill@3").exitCode, kKilled);
    const test::ProgramResult dry = Tarnwick({"recover", "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.out.find("Sweep: would restore"), std::string::npos) << dry.out;
    EXPECT_TRUE(JournalLeft());
    const test::ProgramResult done = Tarnwick({"recover"});
    EXPECT_EQ(done.exitCode, 0) << done.err;
    EXPECT_NE(done.out.find("Sweep: restored"), std::string::npos) << done.out;
    EXPECT_FALSE(JournalLeft());
    EXPECT_EQ(Tarnwick({"recover", "--app", "Sweep"}).out, "Sweep: no journal\n");
}

} // namespace
} // namespace tw::e2e
