// The registry, INI, shortcut and environment items: what each writes, records and tells the plug-ins.
#include <gtest/gtest.h>

#include "install/InstallFixture.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvRegIni.h"
#include "system/nvShellLink.h"
#include "system/nvUtils.h"

namespace tw::install {
namespace {

using project::TtwInstallAction;
using project::TtwRegType;
using test::InstallTest;
using test::WriteHostFile;

// Every test starts with a component whose ID is "core". The helpers below append items to it, or
// variables to the database, and return the new entry so a test can set Flags, Action or Condition
// afterwards.
class ItemsTest : public InstallTest {
protected:
    explicit ItemsTest(platform::posix::OsKind kind = platform::posix::OsKind::WinXP) : InstallTest(kind) {
        component.ID = "core";
    }

    project::TtwReg& AddReg(const std::string& key, const std::string& param, const std::string& value,
                            TtwRegType type = TtwRegType::str) {
        auto& item = component.Registry->AddNew();
        item.Key = key, item.Param = param, item.Value = value, item.ParamType = type;
        return item;
    }
    project::TtwIni& AddIni(const std::string& file, const std::string& section, const std::string& param,
                            const std::string& value) {
        auto& item = component.IniFiles->AddNew();
        item.IniFile = file, item.Section = section, item.Param = param, item.Value = value;
        return item;
    }
    project::TtwShortcut& AddShortcut(const std::string& name, const std::string& target) {
        auto& item = component.Shortcuts->AddNew();
        item.Name = name, item.CmdLine = target;
        return item;
    }
    // Environment variables belong to the database's variable list rather than to the component,
    // which is why SetEnvironmentVariables takes the database.
    project::TtwVariable& AddEnvVar(const std::string& name, const std::string& value,
                                    project::TtwFlags flags) {
        auto& variable = database.Variables->AddNew();
        variable.Name = name, variable.Value = value, variable.VarType = project::vtEnvVar,
        variable.Flags = flags;
        return variable;
    }
    // The raw stored bytes, so each case can compare data exactly, terminating zero bytes
    // included.
    std::string Data(const std::string& key, const std::string& name) {
        return system::ReadRegBinary(key, name);
    }

    project::TtwComponent component;
};

TEST_F(ItemsTest, RegistryValuesOfEveryTypeAreWrittenFromTheirText) {
    struct Case {
        TtwRegType type;
        std::string text;
        uint32_t storedType;
        std::string data;
    };
    // A str value is stored with its terminating zero byte. "12ab" is not a number, so it stores
    // 0. In "0A 1B 2" the odd last digit is dropped, giving two bytes. The pair "zz" gives a zero
    // byte. Lines split at CRLF become strings, each ended by a zero byte, plus one closing zero
    // byte.
    const Case cases[] = {
        {TtwRegType::str, "text", platform::REG_SZ, std::string("text\0", 5)},
        {TtwRegType::int_, "4294967295", platform::REG_DWORD, "\xff\xff\xff\xff"},
        {TtwRegType::int_, "12ab", platform::REG_DWORD, std::string(4, '\0')}, // not a number: 0
        {TtwRegType::bin, "0A 1B 2", platform::REG_BINARY, "\x0a\x1b"},        // odd last digit ignored
        {TtwRegType::bin, "zz10", platform::REG_BINARY, std::string("\0\x10", 2)},
        {TtwRegType::mstr, "a\r\nb", platform::REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        AddReg("HKLM\\Software\\Types", "v" + std::to_string(i), cases[i].text, cases[i].type);
    // All six values are written in a single run, to value names v0 to v5; no message box may
    // appear.
    ASSERT_TRUE(InstallRegistryItems(&database, component, run));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(system::RegValueType("HKLM\\Software\\Types", "v" + std::to_string(i)),
                  cases[i].storedType);
        EXPECT_EQ(Data("HKLM\\Software\\Types", "v" + std::to_string(i)), cases[i].data);
    }
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(ItemsTest, RegistryItemsRecordTheirKeysAndOldValuesAndTellThePlugins) {
    system::WriteRegDWord("HKLM\\Software\\App", "Count", 7);
    project::SetVariable(&database, "Name", "Demo");
    // %Name% is expanded in both the key and the value before writing.
    AddReg("HKLM\\Software\\App\\%Name%", "Title", "%Name% app");
    AddReg("HKLM\\Software\\App", "Count", "8", TtwRegType::int_);
    ASSERT_TRUE(InstallRegistryItems(&database, component, run));
    EXPECT_EQ(system::ReadRegString("HKLM\\Software\\App\\Demo", "Title", ""), "Demo app");
    // Three actions: the new key App\Demo, then both values. App itself already existed because of
    // the DWORD written above, so no key action is recorded for it.
    ASSERT_EQ(actions.Count(), 3);
    EXPECT_EQ(dynamic_cast<TInstallRegKey&>(actions[0]).Key, "HKLM\\Software\\App\\Demo");
    auto& title = dynamic_cast<TInstallReg&>(actions[1]);
    EXPECT_FALSE(title.Existed);
    EXPECT_EQ(title.CmpID, "core");
    auto& count = dynamic_cast<TInstallReg&>(actions[2]);
    EXPECT_TRUE(count.Existed);
    // The old value is kept as its type code (4 for a DWORD) plus its text, so rollback can write
    // 7 back.
    EXPECT_EQ(count.OldType, 4);
    EXPECT_EQ(count.OldValue, "7");
    EXPECT_EQ(events.Only("before"),
              (std::vector<std::string>{"before 1|HKLM\\Software\\App\\Demo|Title|Demo app|0|0",
                                        "before 1|HKLM\\Software\\App|Count|8|1|0"}));
    // Each of the two written items sends exactly one after, one step and one release.
    EXPECT_EQ(events.Only("after").size(), 2u);
    EXPECT_EQ(events.Only("step").size(), 2u);
    EXPECT_EQ(events.Only("release").size(), 2u);
    // Rollback restores Count to 7 and deletes the key that the run created.
    actions.Rollback();
    EXPECT_EQ(system::ReadRegDWord("HKLM\\Software\\App", "Count", 0), 7u);
    EXPECT_FALSE(system::RegKeyExists("HKLM\\Software\\App\\Demo"));
}

// Three items are skipped in three ways: an existing value under dont_overwrite, a plug-in veto
// (nonzero from BeforeProcessItem), and a condition the hook rejects, since only "1" passes.
TEST_F(ItemsTest, SkippedItemsSendNoAfterEvent) {
    system::WriteRegString("HKLM\\Software\\App", "Kept", "old");
    AddReg("HKLM\\Software\\App", "Kept", "new").Flags = {project::dont_overwrite};
    AddReg("HKLM\\Software\\App", "Vetoed", "new");
    AddReg("HKLM\\Software\\App", "Off", "new").Condition = "0";
    events.answer = [](const std::string& block) { return block.find("Vetoed") != std::string::npos; };
    // The condition switch and hook are process-wide. They are reset before any ASSERT, so a
    // failure here cannot leave them set for later tests.
    project::ConditionsEnabled = true;
    project::SetConditionHook(
        [](project::TtwContext, const std::string& condition) { return condition == "1"; });
    const bool done = InstallRegistryItems(&database, component, run);
    project::ConditionsEnabled = false;
    project::SetConditionHook(nullptr);
    ASSERT_TRUE(done);
    EXPECT_EQ(system::ReadRegString("HKLM\\Software\\App", "Kept", ""), "old");
    EXPECT_FALSE(system::RegValueExists("HKLM\\Software\\App", "Vetoed"));
    // Kept and Vetoed both reach the plug-ins; Off is dropped before any event is sent.
    EXPECT_EQ(events.Only("before").size(), 2u); // the item whose condition fails sends nothing
    EXPECT_TRUE(events.Only("after").empty());
    EXPECT_EQ(events.Only("step").size(), 3u); // every item moves the progress
    // A skipped item records nothing, so rollback leaves Kept's old value as it is.
    EXPECT_EQ(actions.Count(), 0);
}

// One item removes a single value, one removes a key with nested subkeys, and one removes a key
// that is already gone. Each of the three sends an after event. None is recorded, so rollback
// cannot bring them back.
TEST_F(ItemsTest, RemovalsAreCarriedOutAndNotRecorded) {
    system::WriteRegString("HKLM\\Software\\Old\\Deep\\Er", "x", "1");
    system::WriteRegString("HKLM\\Software\\App", "Gone", "1");
    AddReg("HKLM\\Software\\App", "Gone", "").Action = TtwInstallAction::remove;
    AddReg("HKLM\\Software\\Old", "", "").Action = TtwInstallAction::remove;
    AddReg("HKLM\\Software\\Missing", "", "").Action = TtwInstallAction::remove;
    ASSERT_TRUE(InstallRegistryItems(&database, component, run));
    EXPECT_FALSE(system::RegValueExists("HKLM\\Software\\App", "Gone"));
    EXPECT_FALSE(system::RegKeyExists("HKLM\\Software\\Old"));
    EXPECT_EQ(actions.Count(), 0);
    EXPECT_EQ(events.Only("after").size(), 3u);
}

// Each bad key is inserted between First and Never. The run stops there with an error box, having
// recorded only First's key and value. Because the count is 2 in every pass, Rollback must leave
// the list empty. The bad item is deleted at the end of each pass so the next key takes its place.
TEST_F(ItemsTest, AValueThatCannotBeWrittenFailsTheItemsAndStaysRecorded) {
    AddReg("HKLM\\Software\\App", "First", "1");
    AddReg("HKLM\\Software\\App", "Never", "1");
    for (const char* key : {"HKLM", "HKLM\\Software\\..\\..\\X", "HKCU\\A\\\\B", "HKLM\\.\\X"}) {
        SCOPED_TRACE(key);
        // Position 1 places the bad item after First and before Never.
        component.Registry->Insert(1, std::make_unique<project::TtwReg>(component.Registry.get()));
        auto& bad = (*component.Registry)[1];
        bad.Key = key, bad.Param = "NoKey", bad.Value = "1";
        EXPECT_FALSE(InstallRegistryItems(&database, component, run));
        EXPECT_EQ(BoxTexts().back(), "Error: Error changing registry data.");
        EXPECT_FALSE(system::RegValueExists("HKLM\\Software\\App", "Never"));
        ASSERT_EQ(actions.Count(), 2); // the first item's key and value
        actions.Rollback();
        EXPECT_FALSE(system::RegKeyExists("HKLM\\Software\\App"));
        component.Registry->Delete(1);
    }
}

// HKLM alone, and Software\.. which climbs back to it, name no removable key. Both are ignored
// without an error box, and the rest of the hive stays.
TEST_F(ItemsTest, RemovingAKeyThatNamesNoKeyTouchesNothing) {
    AddReg("HKLM", "", "").Action = TtwInstallAction::remove;
    AddReg("HKLM\\Software\\..", "", "").Action = TtwInstallAction::remove;
    ASSERT_TRUE(InstallRegistryItems(&database, component, run));
    EXPECT_TRUE(system::RegKeyExists("HKLM\\Software\\Microsoft"));
    EXPECT_TRUE(BoxTexts().empty());
}

// Two items in one file: the folders are recorded parent first, the file once, then one action per
// value, giving 2 + 1 + 2 = 5. The written file ends with a blank line after its section.
TEST_F(ItemsTest, AnIniFileIsBackedUpOnceAndItsNewFoldersAreRecorded) {
    AddIni("C:\\App\\conf\\a.ini", "Main", "One", "1");
    AddIni("C:\\App\\conf\\a.ini", "Main", "Two", "2");
    ASSERT_TRUE(InstallIniItems(&database, component, run));
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\conf\\a.ini"), "[Main]\r\nOne=1\r\nTwo=2\r\n\r\n");
    ASSERT_EQ(actions.Count(), 5);
    EXPECT_EQ(dynamic_cast<TInstallFolder&>(actions[0]).Folder, "C:\\App");
    EXPECT_EQ(dynamic_cast<TInstallFolder&>(actions[1]).Folder, "C:\\App\\conf");
    auto& file = dynamic_cast<TInstallFile&>(actions[2]);
    // Log set to true marks the file as one this installation created.
    EXPECT_TRUE(file.Log); // made by this installation: listed, so uninstallation removes it
    EXPECT_EQ(dynamic_cast<TInstallIni&>(actions[4]).Param, "Two");
    EXPECT_EQ(events.Only("before").front(), "before 2|C:\\App\\conf\\a.ini|Main|One|1|0");
    actions.Rollback();
    EXPECT_FALSE(platform::DirectoryExists("C:\\App"));
}

// The file is rewritten without its comment line, yet rollback restores it byte for byte, so the
// file action must hold a copy of the original. The dont_overwrite item meets an existing One and
// is skipped, which leaves two after events.
TEST_F(ItemsTest, AnExistingIniFileComesBackWithItsOldValues) {
    WriteHostFile(machine.HostPath("App/a.ini"), "; mine\r\n[Main]\r\nOne=old\r\n");
    AddIni("C:\\App\\a.ini", "Main", "One", "new");
    AddIni("C:\\App\\a.ini", "Main", "Kept", "x");
    AddIni("C:\\App\\a.ini", "Main", "One", "never").Flags = {project::dont_overwrite};
    ASSERT_TRUE(InstallIniItems(&database, component, run));
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\a.ini"), "[Main]\r\nOne=new\r\nKept=x\r\n\r\n");
    auto& file = dynamic_cast<TInstallFile&>(actions[0]);
    EXPECT_FALSE(file.Log); // an existing file is never removed by uninstallation
    EXPECT_EQ(dynamic_cast<TInstallIni&>(actions[1]).OldValue, "old");
    // Kept had no earlier value, so its old value is empty.
    EXPECT_EQ(dynamic_cast<TInstallIni&>(actions[2]).OldValue, "");
    EXPECT_EQ(events.Only("after").size(), 2u);
    actions.Rollback();
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\a.ini"), "; mine\r\n[Main]\r\nOne=old\r\n");
}

// The item's path differs from the log file name only in letter case and still counts as the log.
// The third recorded action therefore has Log set to false.
TEST_F(ItemsTest, AnIniItemIntoTheInstallationLogIsNeverListed) {
    InstallLog().LogFileName = "C:\\App\\install.log";
    EnableLogging();
    AddIni("c:\\app\\INSTALL.LOG", "Extra", "Key", "1");
    ASSERT_TRUE(InstallIniItems(&database, component, run));
    ASSERT_EQ(actions.Count(), 3);
    EXPECT_FALSE(actions[2].Log);
}

// A drive the machine does not have fails the item with an error box naming the file, and nothing
// is recorded.
TEST_F(ItemsTest, AnIniFileOutsideTheMachineFailsBeforeAnythingIsWritten) {
    AddIni("Q:\\nodrive\\a.ini", "S", "K", "V");
    EXPECT_FALSE(InstallIniItems(&database, component, run));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error: Error changing ini-file \"Q:\\nodrive\\a.ini\"."});
    EXPECT_EQ(actions.Count(), 0);
}

// The other handle allows only reading, so writing held.ini fails while new.ini, written first, is
// already recorded. The handle is dropped before Rollback, which then removes new.ini and leaves
// held.ini with its original text.
TEST_F(ItemsTest, AnIniFileHeldByAnotherProgramFailsTheItem) {
    WriteHostFile(machine.HostPath("App/held.ini"), "[Main]\r\nOne=old\r\n");
    AddIni("C:\\App\\new.ini", "Main", "One", "1");
    AddIni("C:\\App\\held.ini", "Main", "One", "new");
    auto hold = platform::CreateFile("C:\\App\\held.ini", platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                     platform::OPEN_EXISTING);
    EXPECT_FALSE(InstallIniItems(&database, component, run));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error: Error changing ini-file \"C:\\App\\held.ini\"."});
    hold.reset();
    actions.Rollback();
    EXPECT_FALSE(platform::FileExists("C:\\App\\new.ini"));
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\held.ini"), "[Main]\r\nOne=old\r\n");
}

// The replaced link must come back with its exact bytes. scHide is written as a normal window and
// scMax as maximized. The new Sub folder is recorded and removed again by Rollback.
TEST_F(ItemsTest, ShortcutsAreMadeAndAReplacedLinkComesBack) {
    platform::CreateDirectory("C:\\Menu");
    system::TnvShellLink old;
    old.Target = "C:\\Old\\old.exe";
    ASSERT_TRUE(old.SaveTo("C:\\Menu\\App.lnk"));
    const std::string oldBytes = system::ReadWholeFile("C:\\Menu\\App.lnk");
    AddShortcut("C:\\Menu\\App", "C:\\App\\app.exe").ShowCmd = project::scHide;
    AddShortcut("C:\\Menu\\Sub\\Help", "C:\\App\\help.txt").ShowCmd = project::scMax;
    ASSERT_TRUE(InstallShortcutItems(&database, component, run));
    auto link = system::ReadShellLink(system::ReadWholeFile("C:\\Menu\\App.lnk"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->Target, "C:\\App\\app.exe");
    EXPECT_EQ(link->ShowCommand, uint32_t(platform::SW_SHOWNORMAL)); // no hidden links
    EXPECT_EQ(system::ReadShellLink(system::ReadWholeFile("C:\\Menu\\Sub\\Help.lnk"))->ShowCommand,
              uint32_t(platform::SW_SHOWMAXIMIZED));
    EXPECT_EQ(events.Only("before").front(), "before 3|C:\\Menu\\App|C:\\App\\app.exe|||3||0|0||0");
    actions.Rollback();
    EXPECT_EQ(system::ReadWholeFile("C:\\Menu\\App.lnk"), oldBytes);
    EXPECT_FALSE(platform::DirectoryExists("C:\\Menu\\Sub"));
}

// A file sits where the Blocked folder should be, so saving the first link fails. The failure is
// shown in a box, the function still returns true, and the next shortcut is made. Both items send
// an after event.
TEST_F(ItemsTest, AShortcutThatCannotBeSavedIsShownAndTheRunGoesOn) {
    WriteHostFile(machine.HostPath("Blocked"), "a file where the folder should be");
    AddShortcut("C:\\Blocked\\App", "C:\\App\\app.exe");
    AddShortcut("C:\\Menu\\Next", "C:\\App\\app.exe");
    EXPECT_TRUE(InstallShortcutItems(&database, component, run));
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Error: Error creating shortcut \"C:\\Blocked\\App.lnk\"."});
    EXPECT_EQ(events.Only("after").size(), 2u);
    EXPECT_TRUE(platform::FileExists("C:\\Menu\\Next.lnk"));
}

// Under dont_overwrite the existing link stays and its item sends neither a before nor a progress
// event; the single before and progress come from the removal item.
TEST_F(ItemsTest, AnExistingLinkThatMustStayKeepsTheItemOutAltogether) {
    WriteHostFile(machine.HostPath("Menu/App.lnk"), "mine");
    AddShortcut("C:\\Menu\\App", "C:\\App\\app.exe").Flags = {project::dont_overwrite};
    auto& removed = AddShortcut("C:\\Menu\\Old", "");
    removed.Action = TtwInstallAction::remove;
    WriteHostFile(machine.HostPath("Menu/Old.lnk"), "old");
    ASSERT_TRUE(InstallShortcutItems(&database, component, run));
    EXPECT_EQ(system::ReadWholeFile("C:\\Menu\\App.lnk"), "mine");
    EXPECT_EQ(events.Only("before").size(), 1u);
    EXPECT_EQ(events.Only("progress").size(), 1u);
    EXPECT_FALSE(platform::FileExists("C:\\Menu\\Old.lnk"));
    actions.Rollback(); // a removed link is backed up like a replaced one
    EXPECT_EQ(system::ReadWholeFile("C:\\Menu\\Old.lnk"), "old");
}

// APPPATH starts as the user variable C:\Windows. The first add_path list is trimmed, its empty
// and repeated elements dropped, and c:\windows matches the existing C:\Windows regardless of
// case, so only C:\App\bin is appended. The second add_path adds nothing and the dont_overwrite
// APPHOME finds a value already set, so only two actions are recorded.
TEST_F(ItemsTest, EnvironmentVariablesAreSetRecordedAndAnnounced) {
    system::SetEnvVar("APPPATH", "C:\\Windows", false);
    AddEnvVar("APPHOME", "C:\\App", {project::sys_envvar});
    AddEnvVar("APPPATH", "C:\\App\\bin; c:\\windows ;;C:\\App\\bin", {project::add_path});
    AddEnvVar("APPPATH", "c:\\WINDOWS", {project::add_path}); // nothing new: skipped
    AddEnvVar("APPHOME", "C:\\Other", {project::sys_envvar, project::dont_overwrite});
    ASSERT_TRUE(SetEnvironmentVariables(database, run));
    EXPECT_EQ(system::GetEnvVar("APPHOME", true), "C:\\App");
    EXPECT_EQ(system::GetEnvVar("APPPATH", false), "C:\\Windows;C:\\App\\bin");
    ASSERT_EQ(actions.Count(), 2);
    auto& path = dynamic_cast<TInstallEnvVar&>(actions[1]);
    EXPECT_EQ(path.Value, "C:\\App\\bin"); // what it adds, not what was there
    EXPECT_EQ(path.OldValue, "C:\\Windows");
    EXPECT_TRUE(path.AddPath);
    // One WM_SETTINGCHANGE broadcast with "Environment" announces every change at once, and no
    // restart is requested.
    EXPECT_EQ(platform::BroadcastTranscript(), std::vector<std::string>{"0x001A 0 Environment"});
    EXPECT_FALSE(project::GetVariableBool(&database, "Reboot", false));
    // Environment variables bypass the plug-in events entirely, so the recorder stays empty.
    EXPECT_TRUE(events.events.empty()); // environment variables send no events
    actions.Rollback();
    EXPECT_EQ(system::GetEnvVar("APPHOME", true), "");
    EXPECT_EQ(system::GetEnvVar("APPPATH", false), "C:\\Windows");
}

// The same items on a Windows 98 machine, where variables are written to autoexec.bat.
class Windows9xItemsTest : public ItemsTest {
protected:
    Windows9xItemsTest() : ItemsTest(platform::posix::OsKind::Win98) {}
};

// The existing SET APPHOME line is replaced in place. The two APPPATH elements differ only in
// case, so they collapse to one, written in short form. A restart is requested instead of a
// broadcast, and rollback restores the file byte for byte.
TEST_F(Windows9xItemsTest, VariablesGoToAutoexecInShortFormAndAskForARestart) {
    WriteHostFile(machine.HostPath("autoexec.bat"), "@ECHO OFF\r\nSET APPHOME=C:\\Old\r\n");
    const std::string before = system::ReadWholeFile("C:\\autoexec.bat");
    AddEnvVar("APPHOME", "C:\\App", {});
    AddEnvVar("APPPATH", "c:\\windows;C:\\Windows", {project::add_path});
    ASSERT_TRUE(SetEnvironmentVariables(database, run));
    const std::string shortWindows = system::GetShortPath("c:\\windows");
    // The short form must differ from the long one, or the autoexec check below would prove no
    // conversion.
    EXPECT_NE(shortWindows, "c:\\windows");
    EXPECT_EQ(system::ReadWholeFile("C:\\autoexec.bat"),
              "@ECHO OFF\r\nSET APPHOME=C:\\App\r\nSET APPPATH=" + shortWindows + "\r\n");
    EXPECT_TRUE(project::GetVariableBool(&database, "Reboot", false));
    EXPECT_TRUE(platform::BroadcastTranscript().empty());
    actions.Rollback();
    EXPECT_EQ(system::ReadWholeFile("C:\\autoexec.bat"), before);
}

// When autoexec.bat is missing, the run creates it, and rollback deletes it again.
TEST_F(Windows9xItemsTest, ANewAutoexecGoesAgainOnRollback) {
    system::DeleteFileForced("C:\\autoexec.bat");
    AddEnvVar("APPHOME", "C:\\App", {});
    ASSERT_TRUE(SetEnvironmentVariables(database, run));
    EXPECT_TRUE(platform::FileExists("C:\\autoexec.bat"));
    actions.Rollback();
    EXPECT_FALSE(platform::FileExists("C:\\autoexec.bat"));
}

// Leading and trailing spaces are trimmed, empty elements are dropped, and a repeat differing only
// in case ("A" after "a") is removed, keeping the first spelling. Input that is empty or holds
// only separators gives an empty result.
TEST(NormalizePathListTest, DropsEmptyAndRepeatedElements) {
    test::TempMachine machine;
    EXPECT_EQ(NormalizePathList(" a ;;b;A;  ;c", false), "a;b;c");
    EXPECT_EQ(NormalizePathList("", true), "");
    EXPECT_EQ(NormalizePathList(";;", true), "");
}

} // namespace
} // namespace tw::install
