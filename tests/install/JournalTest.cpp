// The installation journal: records written ahead of their changes, read back whatever happened to the
// file, and rolled back by a recovery that touches nothing outside the machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "install/FileInstall.h"
#include "install/InstallFixture.h"
#include "install/Journal.h"
#include "install/JournalReader.h"
#include "install/JournalRecovery.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "project/Variables.h"
#include "system/MachineHelpers.h"
#include "system/nvFileUtils.h"
#include "system/nvRegIni.h"
#include "system/nvServerReg.h"
#include "system/nvStrUtils.h"

namespace tw::install {
namespace {

using test::InstallTest;

// Sets TARNWICK_FAULT for one scope.
class FaultPlanScope {
public:
    explicit FaultPlanScope(const char* plan) { setenv("TARNWICK_FAULT", plan, 1); }
    ~FaultPlanScope() { unsetenv("TARNWICK_FAULT"); }
};

// Records as the journal writes them: the action's own text on one line.
std::string Line(const TInstallAction& action) {
    std::string text = TInstallActions().RecordText(action);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text + "\n";
}

std::string NewFile(const std::string& path) {
    TInstallFile file;
    file.CmpID = "core";
    file.FileName = path;
    return Line(file);
}

std::string MadeFolder(const std::string& path) {
    TInstallFolder folder;
    folder.Folder = path;
    return Line(folder);
}

const std::string kHeader = "<journal appid=\"Demo\" tempfolder=\"\"/>\n";
const std::string kNewFile = NewFile("C:\\App\\new.txt");
const std::string kFolder = MadeFolder("C:\\App");

TEST(JournalReaderTest, RecordsByTheirState) {
    struct Case {
        const char* name;
        std::string text;
        size_t actions;
        std::vector<std::string> skipped;
        bool suspended = false;
    };
    const Case cases[] = {
        {"intact", kHeader + kFolder + kNewFile, 2, {}},
        {"torn last record", kHeader + kFolder + kNewFile.substr(0, 20), 1, {}},
        {"last record without its line end",
         kHeader + kFolder + kNewFile.substr(0, kNewFile.size() - 1),
         1,
         {}},
        {"cut short in the middle",
         kHeader + kFolder + kNewFile.substr(0, 25) + "\n" + kNewFile,
         2,
         {"record 3 is damaged"}},
        {"changed in the middle",
         kHeader + kFolder + MadeFolder("C:\\App").insert(7, "  ") + kNewFile,
         2,
         {"record 3 is damaged"}},
        {"unknown element", kHeader + "<gadget/>\n" + kNewFile, 1, {"record 2 is not an action (<gadget>)"}},
        {"no header", kFolder, 1, {"the journal has no header"}},
        {"empty", "", 0, {"the journal has no header"}},
        {"suspended", kHeader + kFolder + "<suspended/>\n", 1, {}, true},
        {"resumed after suspension", kHeader + kFolder + "<suspended/>\n" + kNewFile, 2, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TJournalContents contents = ReadJournal(c.text);
        EXPECT_EQ(contents.actions.size(), c.actions);
        EXPECT_EQ(contents.skipped, c.skipped);
        EXPECT_EQ(contents.suspended, c.suspended);
    }
}

TEST(JournalReaderTest, TruncatedAtAnyByteKeepsTheWholeRecordsBeforeIt) {
    const std::string text = kHeader + kFolder + kNewFile + NewFile("C:\\App\\other.txt");
    for (size_t length = 0; length <= text.size(); ++length) {
        const TJournalContents contents = ReadJournal(text.substr(0, length));
        size_t whole = 0;
        for (size_t end = text.find('\n'); end != std::string::npos && end < length;
             end = text.find('\n', end + 1))
            ++whole;
        ASSERT_EQ(contents.actions.size() + (contents.hasHeader ? 1 : 0), whole) << "length " << length;
    }
}

class JournalTest : public InstallTest {
protected:
    // Read from the host: the run still holds the journal open for writing.
    std::string JournalText() const {
        return test::ReadHostFile(machine.HostPath("WINDOWS/Installer/Tarnwick/Demo/journal"));
    }
    static void WriteFile(const std::string& path, const std::string& text) {
        system::ForceDirectories(system::ExtractFileDir(path));
        ASSERT_TRUE(system::WriteWholeFile(path, text));
    }
};

TEST_F(JournalTest, EveryChangeIsInTheJournalBeforeItIsMadeAndTheJournalGoesWithTheRollback) {
    WriteFile("C:\\App\\old.txt", "old");
    actions.StartJournal("Demo", "");
    actions.ForceFolders("C:\\App\\sub", true, "core");
    TInstallFile& replaced = actions.RecordFile("C:\\App\\old.txt", {}, "core", true);
    EXPECT_FALSE(platform::FileExists("C:\\App\\old.txt"));
    // The backup lies beside the journal, and the record that names it was flushed before the file went.
    EXPECT_TRUE(StartsWithText(replaced.BackupFileName, JournalFolder("Demo")));
    const TJournalContents contents = ReadJournal(JournalText());
    EXPECT_EQ(contents.appID, "Demo");
    ASSERT_EQ(contents.actions.size(), 2u);
    EXPECT_EQ(dynamic_cast<TInstallFile&>(*contents.actions[1]).BackupFileName, replaced.BackupFileName);

    actions.Rollback();
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\old.txt"), "old");
    EXPECT_FALSE(platform::DirectoryExists(JournalFolder("Demo")));
}

// The records of a batch reach the file together at the flush, and only then do their staged files go into
// place: to a free name, or over a file that appeared at the destination meanwhile.
TEST_F(JournalTest, StagedFilesGoIntoPlaceAfterTheirRecordsAtTheFlush) {
    actions.StartJournal("Demo", "");
    TInstallJournal& journal = *actions.Journal();
    const std::string header = JournalText();
    const std::string first = journal.StagingName(), second = journal.StagingName();
    WriteFile(first, "one");
    WriteFile(second, "two");
    journal.Append("<first/>", false);
    journal.PlaceAtFlush(first, "C:\\App\\new.txt");
    journal.Append("<second/>", false);
    journal.PlaceAtFlush(second, "C:\\App\\taken.txt");
    WriteFile("C:\\App\\TAKEN.txt", "made meanwhile");
    EXPECT_EQ(JournalText(), header);
    EXPECT_FALSE(platform::FileExists("C:\\App\\new.txt"));

    journal.Flush();
    EXPECT_EQ(JournalText(), header + "<first/>\n<second/>\n");
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\new.txt"), "one");
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\taken.txt"), "two");
    EXPECT_FALSE(platform::FileExists(first));
    EXPECT_FALSE(platform::FileExists(second));
}

TEST_F(JournalTest, AnAppIDLeadsNowhereElse) {
    const std::string root = platform::GetWindowsDirectory() + "\\Installer\\Tarnwick\\";
    EXPECT_EQ(JournalFolder("Demo"), root + "Demo\\");
    EXPECT_EQ(JournalFolder("..\\..\\x:y"), root + ".._.._x_y\\");
    EXPECT_EQ(JournalFolder(".."), root + "_..\\");
    EXPECT_EQ(JournalFolder(""), root + "_\\");
}

TEST_F(JournalTest, TheFaultPlanFailsTheKthChangeBeforeItIsMade) {
    FaultPlanScope fault("fail@2");
    actions.StartJournal("Demo", "");
    actions.ForceFolders("C:\\App", true, "");
    EXPECT_THROW(actions.ForceFolders("C:\\App\\sub", true, ""), EJournalError);
    EXPECT_FALSE(platform::DirectoryExists("C:\\App\\sub"));
    actions.Rollback();
    EXPECT_FALSE(platform::DirectoryExists("C:\\App"));
}

TEST(FaultPlanTest, Texts) {
    EXPECT_EQ(platform::ParseFaultPlan("kill@17")->record, 17);
    EXPECT_EQ(platform::ParseFaultPlan("kill@17")->kind, platform::FaultKind::Kill);
    EXPECT_EQ(platform::ParseFaultPlan("fail@1")->kind, platform::FaultKind::Fail);
    for (const char* bad : {"", "fail", "fail@", "fail@0", "fail@-1", "fail@2x", "crash@3"})
        EXPECT_FALSE(platform::ParseFaultPlan(bad)) << bad;
}

// A run that died: its journal stays with the records written so far.
TEST_F(JournalTest, RecoveryRollsBackADeadRunsJournal) {
    WriteFile("C:\\App\\old.txt", "old");
    system::WriteRegString("HKLM\\Software\\Demo", "Name", "old name");
    {
        TInstallActions dead;
        dead.Database = &database;
        dead.StartJournal("Demo", "");
        dead.ForceFolders("C:\\App\\sub", true, "core");
        dead.RecordFile("C:\\App\\old.txt", {}, "core", true);
        system::WriteWholeFile("C:\\App\\old.txt", "new");
        TInstallReg& value = dead.AddAction<TInstallReg>("core");
        value.Key = "HKLM\\Software\\Demo", value.Param = "Name", value.Existed = true;
        value.OldType = 1, value.OldValue = "old name";
        dead.WriteAhead(value);
        system::WriteRegString("HKLM\\Software\\Demo", "Name", "new name");
    }
    const TRecoveryReport dry = RecoverJournal("Demo", true);
    EXPECT_EQ(dry.changes,
              (std::vector<std::string>{"registry value restored: HKLM\\Software\\Demo\\Name",
                                        "file restored: C:\\App\\old.txt", "folder removed: C:\\App\\sub"}));
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\old.txt"), "new");

    const TRecoveryReport report = RecoverJournal("Demo", false);
    EXPECT_TRUE(report.restored);
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\old.txt"), "old");
    EXPECT_EQ(system::ReadRegString("HKLM\\Software\\Demo", "Name", ""), "old name");
    EXPECT_FALSE(platform::DirectoryExists("C:\\App\\sub"));
    EXPECT_FALSE(platform::DirectoryExists(JournalFolder("Demo")));
    EXPECT_FALSE(RecoverJournal("Demo", false).found);
}

// A file in use is never changed: its record names the temporary file that is to take the new content, before
// that file is made. A recovery that finds the temporary file deletes it and leaves the file in use alone;
// one whose run died before the temporary file was made finds the file unchanged and puts its backup back.
TEST_F(JournalTest, AFileInUseStaysAsItWasThroughARecovery) {
    for (const bool temporaryMade : {true, false}) {
        SCOPED_TRACE(temporaryMade ? "temporary file made" : "died before the temporary file");
        WriteFile("C:\\App\\held.dll", "old");
        std::string temporary;
        {
            auto hold = platform::CreateFile("C:\\App\\held.dll", platform::GENERIC_READ,
                                             platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
            TInstallActions dead;
            dead.Database = &database;
            dead.StartJournal("Demo", "");
            TInstallFile& held = dead.RecordFile("C:\\App\\held.dll", {}, "core", true);
            ASSERT_TRUE(held.InUse);
            temporary = held.TmpFileName;
            const TJournalContents contents = ReadJournal(JournalText());
            ASSERT_EQ(contents.actions.size(), 1u);
            EXPECT_EQ(dynamic_cast<TInstallFile&>(*contents.actions[0]).TmpFileName, temporary);
            if (temporaryMade)
                system::WriteWholeFile(temporary, "new");
            else
                system::DeleteFileForced(temporary);
        }
        const TRecoveryReport report = RecoverJournal("Demo", false);
        EXPECT_TRUE(report.restored);
        EXPECT_EQ(system::ReadWholeFile("C:\\App\\held.dll"), "old");
        EXPECT_FALSE(platform::FileExists(temporary));
        EXPECT_FALSE(platform::DirectoryExists(JournalFolder("Demo")));
    }
}

// A removed file moves into the journal folder as its own backup, after its record is on the disk. Through a
// rollback or a recovery it comes back when it was moved, and stays as it was when the run ended (or died)
// before the move or the file was in use.
TEST_F(JournalTest, ARemovedFileMovesToItsBackupOnlyAfterItsRecord) {
    enum class End { RolledBack, DiedAfterTheMove, DiedBeforeTheMove };
    const struct {
        const char* name;
        bool moved, held;
        End end;
    } cases[] = {
        {"moved, rolled back", true, false, End::RolledBack},
        {"moved, died", true, false, End::DiedAfterTheMove},
        {"recorded, died before the move", false, false, End::DiedBeforeTheMove},
        {"recorded, rolled back before the move", false, false, End::RolledBack},
        {"in use, rolled back", true, true, End::RolledBack},
        {"in use, died", true, true, End::DiedAfterTheMove},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("C:\\App\\gone.txt", "old");
        project::SetVariableBool(&database, "Reboot", false);
        {
            auto hold = c.held ? platform::CreateFile("C:\\App\\gone.txt", platform::GENERIC_READ,
                                                      platform::FILE_SHARE_READ, platform::OPEN_EXISTING)
                               : nullptr;
            TInstallActions uninstall;
            uninstall.Database = &database;
            uninstall.StartJournal("Demo", "");
            TInstallFile& removed = uninstall.RecordRemoval("C:\\App\\gone.txt", "core");
            EXPECT_TRUE(platform::FileExists("C:\\App\\gone.txt")); // until its record is durable
            if (c.moved) {
                uninstall.FlushRemovals();
                EXPECT_EQ(platform::FileExists("C:\\App\\gone.txt"), c.held);
                EXPECT_EQ(project::GetVariableBool(&database, "Reboot", false), c.held);
                if (!c.held) {
                    EXPECT_EQ(system::ReadWholeFile(removed.BackupFileName), "old");
                }
            } else if (c.end == End::DiedBeforeTheMove) {
                uninstall.Journal()->Flush();
            }
            if (c.end == End::RolledBack) uninstall.Rollback();
        }
        if (c.end != End::RolledBack) {
            // The dry run lists what the recovery changes, and a file never moved is left as it is.
            const std::vector<std::string> changes =
                c.moved ? std::vector<std::string>{"file restored: C:\\App\\gone.txt"}
                        : std::vector<std::string>{};
            EXPECT_EQ(RecoverJournal("Demo", true).changes, changes);
            const TRecoveryReport report = RecoverJournal("Demo", false);
            EXPECT_TRUE(report.restored);
            EXPECT_EQ(report.changes, changes);
        }
        EXPECT_EQ(system::ReadWholeFile("C:\\App\\gone.txt"), "old");
        EXPECT_FALSE(platform::DirectoryExists(JournalFolder("Demo")));
    }
}

// An uninstallation's removals are written ahead like an installation's changes: the recovery of a dead
// run makes the folder and the key again, loads the font and registers the type library.
TEST_F(JournalTest, RecoveryBringsBackWhatAnUninstallationRemoved) {
    platform::CreateDirectory("C:\\App");
    platform::CreateDirectory("C:\\App\\empty");
    platform::RegCreateKey(platform::RegRoot::LocalMachine, "Software\\Gone");
    WriteFile("C:\\App\\f.ttf", std::string("\0\1\0\0glyphs", 10));
    ASSERT_NE(platform::AddFontResource("C:\\App\\f.ttf"), 0);
    WriteFile("C:\\App\\types.tlb", test::BuildTypeLibrary(""));
    ASSERT_TRUE(system::RegisterServer("C:\\App\\types.tlb"));
    const std::string typeLibrary = "HKCR\\TypeLib\\{33221100-5544-7766-8899-AABBCCDDEEFF}";
    ASSERT_TRUE(system::RegKeyExists(typeLibrary));
    {
        TInstallActions dead;
        dead.StartJournal("Demo", "");
        EXPECT_TRUE(dead.RemoveFolder("C:\\App\\empty", "core"));
        EXPECT_TRUE(dead.RemoveRegistryKey("HKLM\\Software\\Gone", false, "core"));
        EXPECT_TRUE(dead.UnloadFont("C:\\App\\f.ttf", "F (TrueType)", "core"));
        EXPECT_TRUE(dead.UnregisterServer("C:\\App\\types.tlb", "core"));
        // What is not there is neither removed nor recorded: a recovery would make it.
        EXPECT_FALSE(dead.RemoveFolder("C:\\App\\empty", "core"));
        EXPECT_FALSE(dead.RemoveRegistryKey("HKLM\\Software\\Gone", false, "core"));
        EXPECT_FALSE(dead.UnloadFont("C:\\App\\f.ttf", "F (TrueType)", "core"));
        EXPECT_EQ(dead.Count(), 4);
    }
    EXPECT_FALSE(platform::DirectoryExists("C:\\App\\empty"));
    EXPECT_FALSE(system::RegKeyExists("HKLM\\Software\\Gone"));
    EXPECT_TRUE(platform::FontResources().empty());
    EXPECT_FALSE(system::RegKeyExists(typeLibrary));

    const TRecoveryReport report = RecoverJournal("Demo", false);
    EXPECT_EQ(report.changes, (std::vector<std::string>{"server registered again: C:\\App\\types.tlb",
                                                        "font restored: F (TrueType)",
                                                        "registry key restored: HKLM\\Software\\Gone",
                                                        "folder restored: C:\\App\\empty"}));
    EXPECT_TRUE(platform::DirectoryExists("C:\\App\\empty"));
    EXPECT_TRUE(system::RegKeyExists("HKLM\\Software\\Gone"));
    EXPECT_EQ(platform::FontResources(), std::vector<std::string>{"C:\\App\\f.ttf"});
    EXPECT_TRUE(system::RegKeyExists(typeLibrary));
}

TEST_F(JournalTest, RecoveryPassesOverWhatItMustNotTouch) {
    WriteFile("C:\\Keep\\victim.txt", "keep me");
    system::ForceDirectories(JournalFolder("Demo"));
    const std::string journal = JournalFolder("Demo") + std::string(kJournalFileName);
    TInstallFile restored;
    restored.FileName = "C:\\App\\a.txt", restored.Existed = true,
    restored.BackupFileName = "C:\\Keep\\victim.txt";
    TInstallFile inUse;
    inUse.FileName = "C:\\App\\b.txt", inUse.TmpFileName = "C:\\Keep\\victim.txt";
    TInstallRegKey key;
    key.Key = "NOWHERE\\Key";
    const std::string outside = NewFile("/etc/hostname") + NewFile("C:\\..\\..\\escape.txt") +
                                NewFile("Q:\\no-drive.txt") + Line(restored) + Line(inUse) + Line(key);
    system::WriteWholeFile(journal, kHeader + outside + MadeFolder("C:\\Made"));
    platform::CreateDirectory("C:\\Made");
    const TRecoveryReport report = RecoverJournal("Demo", false);
    EXPECT_TRUE(report.restored);
    EXPECT_EQ(report.changes, std::vector<std::string>{"folder removed: C:\\Made"});
    EXPECT_EQ(report.skipped.size(), 6u);
    EXPECT_FALSE(platform::DirectoryExists("C:\\Made"));
    EXPECT_EQ(system::ReadWholeFile("C:\\Keep\\victim.txt"), "keep me");

    // A journal of another product in this product's folder is left as it is.
    system::ForceDirectories(JournalFolder("Demo"));
    system::WriteWholeFile(journal, "<journal appid=\"Other\"/>\n" + MadeFolder("C:\\Keep"));
    const TRecoveryReport other = RecoverJournal("Demo", false);
    EXPECT_FALSE(other.restored);
    EXPECT_EQ(other.skipped,
              std::vector<std::string>{"the journal belongs to another product (AppID \"Other\")"});
    EXPECT_TRUE(platform::FileExists(journal));
    EXPECT_TRUE(platform::DirectoryExists("C:\\Keep"));
}

class Journal9xTest : public InstallTest {
protected:
    Journal9xTest() : InstallTest(platform::posix::OsKind::Win98) {}
};

// A dead run's environment variable and font on Windows 9x: the recovery gives AUTOEXEC.BAT back under its
// own name with its old bytes, and the font value that named a missing file back with its old data.
TEST_F(Journal9xTest, RecoveryGivesBackAutoexecUnderItsNameAndAFontValueWhoseFileWasMissing) {
    const std::string autoexec = "@ECHO OFF\r\nset path=C:\\WINDOWS\r\n";
    test::WriteHostFile(machine.HostPath("AUTOEXEC.BAT"), autoexec);
    system::WriteRegString(FontsKey(), "Sans (TrueType)", "oldsans.ttf");
    project::SetVariable(&database, "Fonts", "C:\\WINDOWS\\Fonts");
    system::ForceDirectories("C:\\WINDOWS\\Fonts");
    test::WriteHostFile(machine.HostPath("Temp/fonts/sans.ttf"), std::string("\0\1\0\0glyphs", 10));
    auto& variable = database.Variables->AddNew();
    variable.Name = "APPHOME", variable.Value = "C:\\App", variable.VarType = project::vtEnvVar;
    {
        TInstallActions dead;
        dead.Database = &database;
        dead.StartJournal("Demo", "");
        test::RecordingEvents events;
        TItemRun run{dead, events};
        ASSERT_TRUE(SetEnvironmentVariables(database, run));
        ASSERT_TRUE(InstallFont(dead, &database, "Sans", "C:\\Temp\\fonts\\sans.ttf",
                                "C:\\WINDOWS\\Fonts\\sans.ttf", {}, false));
        EXPECT_EQ(system::ReadRegString(FontsKey(), "Sans (TrueType)", ""), "oldsans.ttf");
        EXPECT_TRUE(platform::FileExists("C:\\WINDOWS\\Fonts\\oldsans.ttf"));
    }
    EXPECT_TRUE(RecoverJournal("Demo", false).restored);
    std::vector<std::string> batchFiles;
    for (const auto& entry : std::filesystem::directory_iterator(machine.HostPath("")))
        if (SameText(entry.path().filename().string(), "autoexec.bat"))
            batchFiles.push_back(entry.path().filename().string());
    EXPECT_EQ(batchFiles, std::vector<std::string>{"AUTOEXEC.BAT"});
    EXPECT_EQ(system::ReadWholeFile("C:\\AUTOEXEC.BAT"), autoexec);
    EXPECT_EQ(system::ReadRegString(FontsKey(), "Sans (TrueType)", "(none)"), "oldsans.ttf");
    EXPECT_FALSE(platform::FileExists("C:\\WINDOWS\\Fonts\\oldsans.ttf"));
    EXPECT_TRUE(platform::FontResources().empty());
}

} // namespace
} // namespace tw::install
