// The action log: its stored form, the operations that record changes, each kind's undo, the scheduled
// replacements and the installation log that the actions write.
#include <gtest/gtest.h>

#include <filesystem>

#include "install/Actions.h"
#include "install/InstallFixture.h"
#include "install/InstallLog.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Registry.h"
#include "platform/Restart.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvRegIni.h"
#include "system/nvUtils.h"

namespace tw::install {
namespace {

using test::InstallTest;
using test::ReadHostFile;
using test::WriteHostFile;

// One action of every kind, each property away from its value at creation.
void AddEveryKind(TInstallActions& log) {
    // Every property set below differs from a fresh action's value, so the saved text in the next
    // test shows which properties are stored: InUse is set here but has no attribute there, and
    // the ini and envvar actions, given an empty component id, carry no cmpid attribute.
    auto& file = log.AddAction<TInstallFile>("core");
    file.FileName = "C:\\App\\a.dll";
    file.BackupFileName = "C:\\Temp\\backup\\0ABC1234";
    file.TmpFileName = "C:\\App\\tw1.tmp";
    file.FontName = "Sans";
    file.Flags = {project::reg_server, project::shared};
    file.Existed = true;
    file.InUse = true;
    auto& reg = log.AddAction<TInstallReg>("core");
    reg.Key = "HKLM\\Software\\App";
    reg.Param = "Count";
    reg.OldType = 4;
    reg.OldValue = "7";
    reg.Log = false;
    auto& ini = log.AddAction<TInstallIni>("");
    ini.IniFile = "C:\\App\\a.ini";
    ini.Section = "Main";
    ini.Param = "Key";
    ini.OldValue = "old";
    log.AddAction<TInstallShortcut>("core").LinkFile = "C:\\Menu\\App.lnk";
    log.AddAction<TInstallFolder>("core").Folder = "C:\\App";
    auto& key = log.AddAction<TInstallRegKey>("core");
    key.Key = "HKLM\\Software\\App";
    key.DontRollback = true;
    auto& env = log.AddAction<TInstallEnvVar>("");
    env.Name = "APPDIR";
    env.Value = "C:\\App";
    env.OldValue = "C:\\Old";
    env.AddPath = true;
    env.SysVar = true;
    auto& font = log.AddAction<TInstallFontResource>("core");
    font.FileName = "C:\\Windows\\Fonts\\app.ttf";
    font.FontName = "App Sans (TrueType)";
    font.Existed = true;
    log.AddAction<TInstallServer>("core").FileName = "C:\\App\\types.tlb";
}

TEST(ActionLogDocumentTest, EveryKindIsOneElementAndLoadsBackAsWritten) {
    TInstallActions log;
    AddEveryKind(log);
    // The expected text shows the stored form: one element per action with its kind as the tag,
    // attributes sorted by name, tab-indented lines ending in CRLF, and flags written as a
    // comma-separated list of names. Attributes still at their default are left out, which is why
    // the file element has no log attribute.
    const std::string text = log.SaveToText(TInstallActions::RootElement);
    EXPECT_EQ(
        text,
        "<installactions>\r\n"
        "\t<file backupfilename=\"C:\\Temp\\backup\\0ABC1234\" cmpid=\"core\" existed=\"1\" "
        "filename=\"C:\\App\\a.dll\" flags=\"reg_server,shared\" fontname=\"Sans\" "
        "tmpfilename=\"C:\\App\\tw1.tmp\"/>\r\n"
        "\t<reg cmpid=\"core\" key=\"HKLM\\Software\\App\" log=\"0\" oldtype=\"4\" oldvalue=\"7\" "
        "param=\"Count\"/>\r\n"
        "\t<ini inifile=\"C:\\App\\a.ini\" oldvalue=\"old\" param=\"Key\" section=\"Main\"/>\r\n"
        "\t<shortcut cmpid=\"core\" linkfile=\"C:\\Menu\\App.lnk\"/>\r\n"
        "\t<folder cmpid=\"core\" folder=\"C:\\App\"/>\r\n"
        "\t<regkey cmpid=\"core\" dontrollback=\"1\" key=\"HKLM\\Software\\App\"/>\r\n"
        "\t<envvar addpath=\"1\" name=\"APPDIR\" oldvalue=\"C:\\Old\" sysvar=\"1\" value=\"C:\\App\"/>\r\n"
        "\t<fontresource cmpid=\"core\" existed=\"1\" filename=\"C:\\Windows\\Fonts\\app.ttf\" "
        "fontname=\"App Sans (TrueType)\"/>\r\n"
        "\t<server cmpid=\"core\" filename=\"C:\\App\\types.tlb\"/>\r\n"
        "</installactions>\r\n");

    // Loading and saving again must give the very same text, so each attribute written is also
    // read back into the property it came from.
    TInstallActions loaded;
    loaded.LoadFromText(text, TInstallActions::RootElement);
    ASSERT_EQ(loaded.Count(), 9);
    EXPECT_EQ(loaded.SaveToText(TInstallActions::RootElement), text);
    // InUse has no stored form, so a loaded file action always starts with it false. Log, absent
    // from the file element, comes back true, while the reg element's log="0" comes back false.
    auto& file = dynamic_cast<TInstallFile&>(loaded[0]);
    EXPECT_FALSE(file.InUse); // replacements were scheduled before the state was saved
    EXPECT_TRUE(file.Log);
    EXPECT_FALSE(loaded[1].Log);
}

// The elements font and files name no action kind and are skipped without failing the load, so
// only the folder element yields an action.
TEST(ActionLogDocumentTest, ElementsOfUnknownKindsYieldNoAction) {
    TInstallActions log;
    log.LoadFromText("<installactions><font name='x'/><folder folder='C:\\A'/><files/></installactions>",
                     TInstallActions::RootElement);
    ASSERT_EQ(log.Count(), 1);
    EXPECT_EQ(dynamic_cast<TInstallFolder&>(log[0]).Folder, "C:\\A");
}

// Each action on its own goes through RecordText, is parsed as one tag, and comes back through
// LoadRecord. Classes are compared by address, so the loaded record must use the same class object
// as the original.
TEST(ActionLogDocumentTest, OneRecordIsWrittenAndReadAlone) {
    TInstallActions log;
    AddEveryKind(log);
    for (int i = 0; i < log.Count(); ++i) {
        xml::TXMLTag tag;
        tag.LoadFromText(log.RecordText(log[i]));
        std::unique_ptr<TInstallAction> record = log.LoadRecord(tag);
        ASSERT_TRUE(record);
        EXPECT_EQ(&record->Class(), &log[i].Class());
        EXPECT_EQ(log.RecordText(*record), log.RecordText(log[i]));
    }
    // LoadRecord returns an empty pointer for a tag that names no action kind.
    xml::TXMLTag unknown;
    unknown.LoadFromText("<font/>");
    EXPECT_FALSE(log.LoadRecord(unknown));
}

class RecordFileTest : public InstallTest {};

// In RecordFile the fourth argument says whether an existing file is deleted once it is backed up.
// A missing file gets no backup and Existed false, and the dont_log flag clears Log.
TEST_F(RecordFileTest, BacksUpAnExistingFileAndDeletesItOnlyWhenAsked) {
    WriteHostFile(machine.HostPath("App/keep.txt"), "kept");
    WriteHostFile(machine.HostPath("App/gone.txt"), "old");
    TInstallFile& missing = actions.RecordFile("C:\\App\\new.txt", {project::dont_log}, "core", true);
    EXPECT_FALSE(missing.Existed);
    EXPECT_FALSE(missing.Log);
    EXPECT_EQ(missing.BackupFileName, "");

    TInstallFile& kept = actions.RecordFile("C:\\App\\keep.txt", {}, "core", false);
    EXPECT_TRUE(kept.Existed && kept.Log);
    EXPECT_TRUE(kept.BackupFileName.starts_with("C:\\Temp\\backup\\"));
    EXPECT_EQ(system::ReadWholeFile(kept.BackupFileName), "kept");
    EXPECT_TRUE(platform::FileExists("C:\\App\\keep.txt"));

    // With true the file is backed up and then deleted, and since that delete succeeds InUse stays
    // false.
    TInstallFile& gone = actions.RecordFile("C:\\App\\gone.txt", {}, "core", true);
    EXPECT_EQ(system::ReadWholeFile(gone.BackupFileName), "old");
    EXPECT_FALSE(platform::FileExists("C:\\App\\gone.txt"));
    EXPECT_FALSE(gone.InUse);
    // FindFile matches the path regardless of case and returns nullptr for a path that was never
    // recorded.
    EXPECT_EQ(actions.FindFile("c:\\app\\GONE.txt"), &gone);
    EXPECT_EQ(actions.FindFile("C:\\App\\other.txt"), nullptr);
}

// The file is held open for reading with read sharing only, so RecordFile cannot delete it.
// Instead it marks the file InUse, creates a temporary file named tw*.tmp in the same folder, and
// sets the Reboot variable.
TEST_F(RecordFileTest, AFileInUseGetsATemporaryNameAndAsksForARestart) {
    WriteHostFile(machine.HostPath("App/held.dll"), "old");
    auto hold = platform::CreateFile("C:\\App\\held.dll", platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                     platform::OPEN_EXISTING);
    TInstallFile& held = actions.RecordFile("C:\\App\\held.dll", {}, "core", true);
    EXPECT_TRUE(held.InUse);
    EXPECT_TRUE(held.TmpFileName.starts_with("C:\\App\\tw")) << held.TmpFileName;
    EXPECT_TRUE(held.TmpFileName.ends_with(".tmp"));
    EXPECT_TRUE(platform::FileExists(held.TmpFileName));
    EXPECT_TRUE(project::GetVariableBool(&database, "Reboot", false));

    // Rolled back, the temporary copy goes and the file in use stays as it was.
    const std::string temporary = held.TmpFileName;
    // The handle is released before the rollback so the temporary file can be deleted. The held
    // file keeps its old content because it was never replaced.
    hold.reset();
    actions.Rollback();
    EXPECT_FALSE(platform::FileExists(temporary));
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\held.dll"), "old");
}

// Both families: NT through PendingFileRenameOperations, Windows 9x through wininit.ini.
void CheckScheduledReplacements(const test::TempMachine& machine, TInstallActions& actions) {
    WriteHostFile(machine.HostPath("App/held.dll"), "old");
    WriteHostFile(machine.HostPath("App/held2.dll"), "old");
    auto hold = platform::CreateFile("C:\\App\\held.dll", platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                     platform::OPEN_EXISTING);
    auto hold2 = platform::CreateFile("C:\\App\\held2.dll", platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                      platform::OPEN_EXISTING);
    TInstallFile& replaced = actions.RecordFile("C:\\App\\held.dll", {}, "core", true);
    ASSERT_TRUE(replaced.InUse);
    system::WriteWholeFile(replaced.TmpFileName, "new");
    TInstallFile& removed = actions.RecordFile("C:\\App\\held2.dll", {}, "core", true);
    system::DeleteFileForced(removed.TmpFileName);
    removed.TmpFileName.clear();
    // The handles are closed only after scheduling, so the files cannot be replaced before the
    // restart.
    actions.ScheduleReplacements();
    hold.reset();
    hold2.reset();
    platform::RestartMachine();
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\held.dll"), "new");
    EXPECT_FALSE(platform::FileExists("C:\\App\\held2.dll"));
}

TEST_F(RecordFileTest, ScheduledReplacementsWaitForTheRestart) {
    CheckScheduledReplacements(machine, actions);
}

class RecordFile9xTest : public InstallTest {
protected:
    // The same check runs against a machine of the Win98 kind, the other family the helper
    // describes.
    RecordFile9xTest() : InstallTest(platform::posix::OsKind::Win98) {}
};

TEST_F(RecordFile9xTest, ScheduledReplacementsWaitForTheRestart) {
    CheckScheduledReplacements(machine, actions);
}

class ForceTest : public InstallTest {};

// Only three folders are recorded, so C:\Program Files already exists on the fixture machine. The
// trailing backslash adds no level, and the outermost new folder is recorded first.
TEST_F(ForceTest, FoldersRecordOnlyTheLevelsTheyCreateParentsFirst) {
    EXPECT_TRUE(actions.ForceFolders("C:\\Program Files\\App\\bin\\x86\\", true, "core"));
    ASSERT_EQ(actions.Count(), 3);
    EXPECT_EQ(dynamic_cast<TInstallFolder&>(actions[0]).Folder, "C:\\Program Files\\App");
    EXPECT_EQ(dynamic_cast<TInstallFolder&>(actions[2]).Folder, "C:\\Program Files\\App\\bin\\x86");
    EXPECT_TRUE(platform::DirectoryExists("C:\\Program Files\\App\\bin\\x86"));
    // When the whole path already exists the call succeeds and records nothing.
    EXPECT_TRUE(actions.ForceFolders("C:\\Program Files\\App\\bin\\x86", true, "core")); // already there
    // With false as the log argument, the one new folder (x64) is still recorded but has Log
    // false.
    EXPECT_TRUE(actions.ForceFolders("C:\\Program Files\\App\\bin\\x64", false, "core"));
    ASSERT_EQ(actions.Count(), 4);
    EXPECT_FALSE(actions[3].Log); // recorded for rollback, not listed in the log
    EXPECT_FALSE(actions.ForceFolders("Q:\\NoDrive\\x", true, "core"));
    EXPECT_EQ(actions.Count(), 4); // nothing made, nothing recorded
    // A plain file is created where the next call needs a folder, so that call must fail.
    ASSERT_TRUE(platform::CreateFile("C:\\Program Files\\App\\file", platform::GENERIC_WRITE, 0,
                                     platform::CREATE_NEW));
    EXPECT_FALSE(actions.ForceFolders("C:\\Program Files\\App\\file", true, "core")); // a file in the way
    EXPECT_EQ(actions.Count(), 4);
}

// HKLM\Software already exists, so only App and Sub are recorded, parent first. A bare root, an
// empty path and an existing key all create and record nothing.
TEST_F(ForceTest, RegistryKeysRecordOnlyTheLevelsTheyCreate) {
    actions.ForceRegistryKeys("HKLM\\Software\\App\\Sub\\", true, "core");
    ASSERT_EQ(actions.Count(), 2);
    EXPECT_EQ(dynamic_cast<TInstallRegKey&>(actions[0]).Key, "HKLM\\Software\\App");
    EXPECT_EQ(dynamic_cast<TInstallRegKey&>(actions[1]).Key, "HKLM\\Software\\App\\Sub");
    EXPECT_TRUE(system::RegKeyExists("HKLM\\Software\\App\\Sub"));
    for (const char* nothing : {"HKLM", "", "HKLM\\Software"})
        actions.ForceRegistryKeys(nothing, true, "core");
    EXPECT_EQ(actions.Count(), 2);
    // The rollback removes both created levels but leaves the existing HKLM\Software in place.
    actions.Rollback();
    EXPECT_FALSE(system::RegKeyExists("HKLM\\Software\\App"));
    EXPECT_TRUE(system::RegKeyExists("HKLM\\Software"));
}

TEST_F(ForceTest, AQuotedBackslashIsNoLevelOfItsOwn) {
    // Backslashes inside single or double quotes do not split levels, so 'a\b' and "c\d" are one
    // level each and two keys are recorded below HKCU\Software.
    actions.ForceRegistryKeys("HKCU\\Software\\'a\\b'\\\"c\\d\"", true, "");
    ASSERT_EQ(actions.Count(), 2);
    EXPECT_EQ(dynamic_cast<TInstallRegKey&>(actions[0]).Key, "HKCU\\Software\\'a\\b'");
    EXPECT_EQ(dynamic_cast<TInstallRegKey&>(actions[1]).Key, "HKCU\\Software\\'a\\b'\\\"c\\d\"");
}

class UndoTest : public InstallTest {};

// The host file is named Old.txt, but the paths use old.txt. The file is read-only, the folder new
// is created and recorded first, and then a file not recorded by the actions is put into that
// folder.
TEST_F(UndoTest, FilesComeBackAsTheyWereAndBackupsGo) {
    WriteHostFile(machine.HostPath("App/Old.txt"), "old"); // its name's case differs from the one recorded
    platform::SetFileAttributes("C:\\App\\old.txt", platform::FILE_ATTRIBUTE_READONLY);
    actions.ForceFolders("C:\\App\\new", true, "");
    TInstallFile& replaced = actions.RecordFile("C:\\App\\old.txt", {}, "", true);
    system::WriteWholeFile("C:\\App\\old.txt", "new");
    actions.RecordFile("C:\\App\\new\\made.txt", {}, "", true);
    system::WriteWholeFile("C:\\App\\new\\made.txt", "made");
    WriteHostFile(machine.HostPath("App/new/stranger.txt"), "not ours");
    const std::string backup = replaced.BackupFileName;

    // The rollback empties the list. It puts the old content back under the file's original name
    // and attributes, deletes the backup and the made file, and keeps the folder because the
    // unrecorded file is still in it.
    actions.Rollback();
    EXPECT_EQ(actions.Count(), 0);
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\old.txt"), "old");
    EXPECT_TRUE(std::filesystem::exists(machine.HostPath("App/Old.txt"))) << "under the name it had";
    EXPECT_TRUE(platform::GetFileAttributes("C:\\App\\old.txt") & platform::FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(platform::FileExists(backup));
    EXPECT_FALSE(platform::FileExists("C:\\App\\new\\made.txt"));
    EXPECT_TRUE(platform::DirectoryExists("C:\\App\\new")); // not empty: kept
}

// Each case stores a value with raw bytes of its type, including the closing NUL of the string
// types. A registry item then overwrites it, and the rollback must restore both the type and the
// exact bytes.
TEST_F(UndoTest, RegistryValuesGetTheirTypeAndDataBack) {
    struct Case {
        uint32_t type;
        std::string data;
    };
    const Case cases[] = {
        {platform::REG_SZ, std::string("text\0", 5)},
        {platform::REG_EXPAND_SZ, std::string("%SystemRoot%\\x\0", 15)},
        {platform::REG_BINARY, std::string("\x00\xff\x10", 3)},
        {platform::REG_DWORD, std::string("\xff\xff\xff\xff", 4)},
        {platform::REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
        {11, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)}, // a type without a text form
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_TRUE(system::WriteRegValue("HKLM\\Software\\T", "v", c.type, c.data));
        project::TtwComponent component;
        component.ID = "core";
        auto& item = component.Registry->AddNew();
        item.Key = "HKLM\\Software\\T";
        item.Param = "v";
        item.Value = "changed";
        // InstallRegistryItems runs with the fixture's run, which records the old type and data in
        // actions before the value changes.
        ASSERT_TRUE(InstallRegistryItems(&database, component, run));
        EXPECT_NE(system::ReadRegBinary("HKLM\\Software\\T", "v"), c.data);
        actions.Rollback();
        platform::RegValue restored;
        // RegQueryValue returns 0 when the value was read.
        ASSERT_EQ(platform::RegQueryValue(platform::RegRoot::LocalMachine, "Software\\T", "v", restored), 0u);
        EXPECT_EQ(restored.type, c.type);
        EXPECT_EQ(restored.data, c.data);
    }
}

// DontRollback makes the rollback drop the first key's action without undoing it, so Kept
// survives. The unmarked Gone is deleted, and the list ends empty either way.
TEST_F(UndoTest, MarkedActionsAreRemovedWithoutBeingUndone) {
    actions.ForceRegistryKeys("HKLM\\Software\\Kept", true, "");
    actions[0].DontRollback = true;
    actions.ForceRegistryKeys("HKLM\\Software\\Gone", true, "");
    actions.Rollback();
    EXPECT_EQ(actions.Count(), 0);
    EXPECT_TRUE(system::RegKeyExists("HKLM\\Software\\Kept"));
    EXPECT_FALSE(system::RegKeyExists("HKLM\\Software\\Gone"));
}

// The reg action is added with no old value or type. The rollback runs only on the copy loaded
// from the saved text, so everything it undoes comes from the stored form.
TEST_F(UndoTest, ALoadedLogRollsBackAsTheOriginalWould) {
    WriteHostFile(machine.HostPath("App/old.txt"), "old");
    actions.ForceFolders("C:\\App\\sub", true, "");
    actions.RecordFile("C:\\App\\old.txt", {}, "", true);
    system::WriteWholeFile("C:\\App\\old.txt", "new");
    actions.ForceRegistryKeys("HKCU\\Software\\App", true, "");
    system::WriteRegString("HKCU\\Software\\App", "x", "1");
    auto& value = actions.AddAction<TInstallReg>("");
    value.Key = "HKCU\\Software\\App";
    value.Param = "x";

    TInstallActions loaded;
    loaded.LoadFromText(actions.SaveToText(TInstallActions::RootElement), TInstallActions::RootElement);
    loaded.Rollback();
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\old.txt"), "old");
    EXPECT_FALSE(platform::DirectoryExists("C:\\App\\sub"));
    EXPECT_FALSE(system::RegKeyExists("HKCU\\Software\\App"));
}

// The backup is deleted before the rollback, so restoring the file fails. That failure shows
// exactly one error box, and the rollback still goes on to remove the key recorded before the
// file.
TEST_F(UndoTest, AFileThatCannotBeRestoredIsShownAndTheRollbackGoesOn) {
    actions.ForceRegistryKeys("HKLM\\Software\\Before", true, "");
    WriteHostFile(machine.HostPath("App/a.txt"), "a");
    TInstallFile& file = actions.RecordFile("C:\\App\\a.txt", {}, "", true);
    const std::string backup = file.BackupFileName;
    system::DeleteFileForced(backup);
    actions.Rollback();
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{"Error: Cannot copy \"" + backup + "\" to \"C:\\App\\a.txt\""});
    EXPECT_FALSE(system::RegKeyExists("HKLM\\Software\\Before"));
}

class InstallLogTest : public InstallTest {
protected:
    // The file name is set before EnableLogging. The test below shows that enabling with an empty
    // name leaves logging impossible.
    void EnableLog() {
        InstallLog().LogFileName = "C:\\App\\install.log";
        EnableLogging();
    }
};

// The expected file lists the Strings value written directly first and the feature second, then
// one section per kind, named by component id and kind. An empty id gives CopyFiles with no dot
// but .AddReg with one.
TEST_F(InstallLogTest, TheActionsWriteTheirSectionsByteForByte) {
    EnableLog();
    WriteLogValue(LogSection::Strings, "AppID", "Demo");
    auto& file = actions.AddAction<TInstallFile>("core");
    file.FileName = "C:\\App\\a.dll";
    file.Flags = {project::reg_server};
    auto& font = actions.AddAction<TInstallFile>("");
    font.FileName = "C:\\Windows\\Fonts\\s.ttf";
    font.FontName = "Sans (TrueType)";
    font.Flags = {project::reg_font};
    // A second action for the same path adds no second line, and an action with Log false adds
    // none at all. The two identical folders below likewise give one CreateDirs line.
    actions.AddAction<TInstallFile>("core").FileName = "C:\\App\\a.dll"; // installed twice: listed once
    actions.AddAction<TInstallFile>("core").Log = false;
    auto& reg = actions.AddAction<TInstallReg>("");
    reg.Key = "HKLM\\Software\\App";
    reg.Param = "Name";
    auto& ini = actions.AddAction<TInstallIni>("core");
    ini.IniFile = "C:\\App\\a.ini";
    ini.Section = "S";
    ini.Param = "K";
    actions.AddAction<TInstallShortcut>("core").LinkFile = "C:\\Menu\\App.lnk";
    actions.AddAction<TInstallFolder>("core").Folder = "C:\\App";
    actions.AddAction<TInstallFolder>("core").Folder = "C:\\App";
    actions.AddAction<TInstallRegKey>("core").Key = "HKLM\\Software\\App";
    auto& path = actions.AddAction<TInstallEnvVar>("");
    path.Name = "PATH";
    path.Value = "C:\\App";
    path.AddPath = true;
    path.SysVar = true;
    path.OldValue = "C:\\Windows";
    auto& home = actions.AddAction<TInstallEnvVar>("");
    home.Name = "HOME";
    home.Value = "C:\\Home";
    actions.LogInstalledFeature("Main");
    // The ini writes are flushed before reading so that the file on disk holds every section. In
    // EnvVars the first field follows AddPath (1 for PATH, 0 for HOME), the second is filled only
    // for PATH, and the quoted fields are the value and the old value.
    actions.WriteLog();
    system::FlushIniFiles();
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\install.log"),
              "[Strings]\r\nAppID=Demo\r\n\r\n"
              "[InstalledFeature]\r\nMain=\r\n\r\n"
              "[core.CopyFiles]\r\nC:\\App\\a.dll=\r\n\r\n"
              "[core.RegServers]\r\nC:\\App\\a.dll=\r\n\r\n"
              "[CopyFiles]\r\nC:\\Windows\\Fonts\\s.ttf=\r\n\r\n"
              "[RegFonts]\r\nSans (TrueType)=C:\\Windows\\Fonts\\s.ttf\r\n\r\n"
              "[.AddReg]\r\nHKLM\\Software\\App\\'Name'=\r\n\r\n"
              "[core.AddIni]\r\n'C:\\App\\a.ini','S','K'=\r\n\r\n"
              "[core.Shortcuts]\r\nC:\\Menu\\App.lnk=\r\n\r\n"
              "[core.CreateDirs]\r\nC:\\App=\r\n\r\n"
              "[core.CreateKeys]\r\nHKLM\\Software\\App=\r\n\r\n"
              "[EnvVars]\r\nPATH=1,C:\\App,'C:\\App','C:\\Windows'\r\nHOME=0,,'C:\\Home',''\r\n\r\n");
}

// A repair writes the entries of the same items once more: the log it leaves is the one it found. In an
// append-mode section a key with another value is a line of its own, and keys compare ignoring case.
TEST_F(InstallLogTest, AppendModeSectionsTakeEachLineOnce) {
    // A second WriteLog of the same actions must leave the file byte for byte as the first one
    // wrote it.
    EnableLog();
    actions.AddAction<TInstallFile>("core").FileName = "C:\\App\\a.dll";
    actions.AddAction<TInstallFolder>("core").Folder = "C:\\App";
    actions.WriteLog();
    system::FlushIniFiles();
    const std::string installed = system::ReadWholeFile("C:\\App\\install.log");
    actions.WriteLog();
    system::FlushIniFiles();
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\install.log"), installed);

    // The cases build on one another. A key that differs only in case adds nothing. The value x
    // adds a second line, and x again adds nothing. An empty value adds nothing, because
    // C:\App\a.dll= is already there. AppendLogValue returns true in every case, even when it adds
    // nothing.
    const struct {
        const char* key;
        const char* value;
        const char* lines;
    } cases[] = {
        {"C:\\APP\\A.DLL", "", "C:\\App\\a.dll=\r\n"},
        {"C:\\App\\a.dll", "x", "C:\\App\\a.dll=\r\nC:\\App\\a.dll=x\r\n"},
        {"C:\\App\\a.dll", "x", "C:\\App\\a.dll=\r\nC:\\App\\a.dll=x\r\n"},
        {"C:\\App\\a.dll", "", "C:\\App\\a.dll=\r\nC:\\App\\a.dll=x\r\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.key) + "=" + each.value);
        EXPECT_TRUE(AppendLogValue("core.CopyFiles", each.key, each.value));
        system::FlushIniFiles();
        const std::string log = system::ReadWholeFile("C:\\App\\install.log");
        EXPECT_NE(log.find(std::string("[core.CopyFiles]\r\n") + each.lines + "\r\n"), std::string::npos)
            << log;
    }
}

// A file name without EnableLogging is not enough: WriteLog writes nothing, WriteLogValue returns
// false, and no file appears.
TEST_F(InstallLogTest, NothingIsWrittenWhileLoggingIsNotPossible) {
    InstallLog().LogFileName = "C:\\App\\install.log";
    actions.AddAction<TInstallFolder>("core").Folder = "C:\\App";
    actions.WriteLog();
    EXPECT_FALSE(WriteLogValue("S", "K", "V"));
    EXPECT_FALSE(LogKeyExists("S", "K"));
    system::FlushIniFiles();
    EXPECT_FALSE(platform::FileExists("C:\\App\\install.log"));
    // Enabling with an empty file name still leaves logging impossible.
    InstallLog().LogFileName.clear();
    EnableLogging();
    EXPECT_FALSE(LoggingPossible());
}

TEST_F(InstallLogTest, RecordsOfPluginsAreExpandedAndSplitAtTheFirstEquals) {
    EnableLog();
    project::SetVariable(&database, "Part", "Extra");
    // The section name goes through variable expansion, so %Part% becomes Extra. The record splits
    // at its first equals sign, giving key key and value a=b, while a record without one becomes a
    // key with an empty value.
    WriteLogRecord(&database, "%Part%", "key=a=b");
    WriteLogRecord(&database, "%Part%", "alone");
    // LogKeyExists matches the key regardless of case.
    EXPECT_TRUE(LogKeyExists("Extra", "KEY"));
    EXPECT_TRUE(LogKeyExists("Extra", "alone"));
    EXPECT_FALSE(LogKeyExists("Extra", "other"));
    system::FlushIniFiles();
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\install.log"), "[Extra]\r\nkey=a=b\r\nalone=\r\n\r\n");
}

TEST_F(InstallLogTest, TheDefaultLogFileLiesInTheInstallationFolder) {
    project::SetVariable(&database, "InstallPath", "C:\\Program Files\\App");
    // Without a LogFile variable the name is install.log in InstallPath. With one, its expanded
    // value is used as it is.
    SetDefaultLogFileName(&database);
    EXPECT_EQ(InstallLog().LogFileName, "C:\\Program Files\\App\\install.log");
    project::SetVariable(&database, "LogFile", "%InstallPath%\\setup.log");
    SetDefaultLogFileName(&database);
    EXPECT_EQ(InstallLog().LogFileName, "C:\\Program Files\\App\\setup.log");
}

// A log is whole only with its end record at the start of a line; a section name that ends in the same text
// neither makes a log whole nor hides a real record after it.
TEST(InstallLogEnd, TheEndRecordCountsOnlyAtTheStartOfALine) {
    // Cutting three characters from the record leaves it unfinished, so it does not count.
    // Prefixing "[Strings" puts [EndOfLog] in mid-line, which does not count either, but a real
    // record on a later line still does.
    const std::string record = "[EndOfLog]\r\nComplete=1\r\n";
    const struct {
        std::string text;
        bool whole;
    } cases[] = {
        {"[Strings]\r\nAppID=Demo\r\n\r\n" + record, true},
        {record, true},
        {"[Strings]\r\nAppID=Demo\r\n", false},
        {record.substr(0, record.size() - 3), false},
        {"[Strings" + record, false},
        {"[Strings" + record + "\r\n" + record, true},
    };
    for (const auto& c : cases) EXPECT_EQ(HasEndRecord(c.text), c.whole) << c.text;
}

} // namespace
} // namespace tw::install
