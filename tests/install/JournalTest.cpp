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

// A line of the old form as a journal of today stores it, with its checksum.
std::string Checked(const std::string& line) {
    return ChecksummedLine(line.substr(0, line.size() - 1)) + "\n";
}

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
        // The damage stops a rollback: only the records after it remain to undo.
        {"cut short in the middle",
         kHeader + kFolder + kNewFile.substr(0, 25) + "\n" + kNewFile,
         1,
         {"record 3 is damaged"}},
        {"changed in the middle",
         kHeader + kFolder + MadeFolder("C:\\App").insert(7, "  ") + kNewFile,
         1,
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

// Each record of today's journals carries its checksum: a record that fails it is damage, which stops a
// rollback there; what is merely unknown is passed over.
TEST(JournalReaderTest, ChecksummedRecordsByTheirState) {
    const std::string header = Checked(kHeader), folder = Checked(kFolder), file = Checked(kNewFile);
    std::string flipped = folder;
    flipped[20] ^= 0x20;
    std::string wrongSum = folder;
    wrongSum[0] = wrongSum[0] == '0' ? '1' : '0';
    std::string coloured = kFolder;
    coloured.insert(coloured.rfind("/>"), " Colour=\"blue\"");
    struct Case {
        const char* name;
        std::string text;
        size_t actions;
        std::vector<std::string> skipped;
        size_t damagedLength = 0; // 0: no damage
    };
    const Case cases[] = {
        {"intact", header + folder + file, 2, {}},
        {"one byte changed",
         header + flipped + file,
         1,
         {"record 2 fails its checksum"},
         header.size() + folder.size()},
        {"checksum changed",
         header + wrongSum + file,
         1,
         {"record 2 fails its checksum"},
         header.size() + folder.size()},
        {"a record without checksum",
         header + kFolder + file,
         1,
         {"record 2 fails its checksum"},
         header.size() + kFolder.size()},
        {"an empty line", header + "\n" + file, 1, {"record 2 fails its checksum"}, header.size() + 1},
        {"damage in the last record",
         header + folder + file + flipped,
         0,
         {"record 4 fails its checksum"},
         header.size() + folder.size() + file.size() + flipped.size()},
        {"unknown attribute", header + Checked(coloured) + file, 2, {}},
        {"unknown element",
         header + Checked("<gadget/>\n") + file,
         1,
         {"record 2 is not an action (<gadget>)"}},
        {"torn last record", header + folder + file.substr(0, 30), 1, {}},
        {"damaged header",
         flipped + file,
         1,
         {"the journal has no header", "record 1 fails its checksum"},
         flipped.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TJournalContents contents = ReadJournal(c.text);
        EXPECT_EQ(contents.actions.size(), c.actions);
        EXPECT_EQ(contents.skipped, c.skipped);
        EXPECT_EQ(contents.damaged, c.damagedLength != 0);
        EXPECT_EQ(contents.damagedLength, c.damagedLength);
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
    EXPECT_EQ(JournalText(),
              header + ChecksummedLine("<first/>") + "\n" + ChecksummedLine("<second/>") + "\n");
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\new.txt"), "one");
    EXPECT_EQ(system::ReadWholeFile("C:\\App\\taken.txt"), "two");
    EXPECT_FALSE(platform::FileExists(first));
    EXPECT_FALSE(platform::FileExists(second));
}

// Each AppID has a folder of its own that leads nowhere else; an older engine's folder is still found.
TEST_F(JournalTest, AnAppIDLeadsNowhereElse) {
    const std::string root = platform::GetWindowsDirectory() + "\\Installer\\Tarnwick\\";
    const struct {
        const char* appID;
        const char* folder;
        const char* legacy;
    } cases[] = {
        {"Demo", "Demo", ""},
        {"Acme:Widget", "Acme%3AWidget", "Acme_Widget"},
        {"Acme_Widget", "Acme_Widget", ""},
        {"Acme%3AWidget", "Acme%253AWidget", "Acme%3AWidget"},
        {"..\\..\\x:y", "%2E%2E%5C%2E%2E%5Cx%3Ay", ".._.._x_y"},
        {"..", "%2E%2E", "_.."},
        {"", "%", "_"},
        {"\xE9t\xE9", "%E9t%E9", "\xE9t\xE9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appID);
        EXPECT_EQ(JournalFolder(c.appID), root + c.folder + "\\");
        EXPECT_EQ(LegacyJournalFolder(c.appID), *c.legacy ? root + c.legacy + "\\" : "");
    }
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

// An older engine's journal, without checksums, in the folder it gave the AppID, is still rolled back; the
// journal of another AppID that has that folder today is none of the AppID's business.
TEST_F(JournalTest, AnOlderEnginesJournalIsStillFound) {
    const struct {
        const char* owner;
        bool recovered;
    } cases[] = {{"Acme:Widget", true}, {"Acme_Widget", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner);
        const std::string folder = LegacyJournalFolder("Acme:Widget");
        WriteFile(folder + std::string(kJournalFileName),
                  "<journal appid=\"" + std::string(c.owner) + "\" tempfolder=\"\"/>\n" + kFolder);
        platform::CreateDirectory("C:\\App");
        const TRecoveryReport report = RecoverJournal("Acme:Widget", false);
        EXPECT_EQ(report.found, c.recovered);
        EXPECT_EQ(report.restored, c.recovered);
        EXPECT_EQ(platform::DirectoryExists("C:\\App"), !c.recovered);
        EXPECT_EQ(platform::DirectoryExists(folder), !c.recovered);
        system::DeleteTree(system::RemoveBackslash(folder), true);
        platform::RemoveDirectory("C:\\App");
    }
}

// A damaged record stops the recovery there: the newer records are undone and cut from the journal, the
// damaged one and those before it stay with every backup, and the box says so. A second recovery finds
// nothing more to undo and still keeps the backup.
TEST_F(JournalTest, ADamagedRecordStopsTheRecoveryAndKeepsTheJournalAndItsBackups) {
    WriteFile("C:\\App\\old.txt", "old");
    std::string backup;
    {
        TInstallActions dead;
        dead.Database = &database;
        dead.StartJournal("Demo", "");
        backup = dead.RecordFile("C:\\App\\old.txt", {}, "core", true).BackupFileName;
        system::WriteWholeFile("C:\\App\\old.txt", "new");
        dead.ForceFolders("C:\\App\\sub", true, "core");
    }
    const std::string text = JournalText();
    const size_t backupRecord = text.find('\n') + 1, damagedEnd = text.find('\n', backupRecord) + 1;
    std::string damaged = text;
    damaged[text.find("old.txt", backupRecord)] = 'x';
    test::WriteHostFile(machine.HostPath("WINDOWS/Installer/Tarnwick/Demo/journal"), damaged);

    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        const TRecoveryReport report = RecoverJournal("Demo", false);
        EXPECT_FALSE(report.restored);
        EXPECT_TRUE(report.partly);
        EXPECT_EQ(report.changes, round == 1 ? std::vector<std::string>{"folder removed: C:\\App\\sub"}
                                             : std::vector<std::string>{});
        EXPECT_EQ(report.skipped, std::vector<std::string>{"record 2 fails its checksum"});
        EXPECT_FALSE(platform::DirectoryExists("C:\\App\\sub"));
        EXPECT_EQ(system::ReadWholeFile("C:\\App\\old.txt"), "new");
        EXPECT_EQ(system::ReadWholeFile(backup), "old");
        EXPECT_EQ(JournalText(), damaged.substr(0, damagedEnd));
        const std::string told =
            "An installation of Demo was interrupted, and its journal is damaged. Setup has undone the "
            "changes "
            "recorded after the damage, and the machine is only partly as it was before. The journal and its "
            "backups are kept in \"" +
            system::RemoveBackslash(JournalFolder("Demo")) + "\".\n\n";
        EXPECT_EQ(RecoveryMessage(report, "Demo").substr(0, told.size()), told);
    }
}

// A journal that anyone but administrators could have written is not trusted with a rollback; the folder
// that a run makes for its journal is kept from them, whatever the folder allowed before.
TEST_F(JournalTest, AJournalThatOthersCanChangeIsLeftAlone) {
    namespace fs = std::filesystem;
    const std::string journal = JournalFolder("Demo") + std::string(kJournalFileName);
    const fs::path hostFolder = machine.HostPath("WINDOWS/Installer/Tarnwick/Demo");
    for (const fs::path& opened : {hostFolder, hostFolder / "journal"}) {
        SCOPED_TRACE(opened.filename().string());
        fs::create_directories(hostFolder);
        fs::permissions(hostFolder, fs::perms::all);
        {
            TInstallActions dead;
            dead.StartJournal("Demo", "");
            dead.ForceFolders("C:\\App", true, "core");
        }
        EXPECT_FALSE(platform::OthersCanWrite(system::RemoveBackslash(JournalFolder("Demo"))));
        EXPECT_FALSE(platform::OthersCanWrite(journal));
        fs::permissions(opened, fs::perms::group_write, fs::perm_options::add);

        const TRecoveryReport report = RecoverJournal("Demo", false);
        EXPECT_TRUE(report.found);
        EXPECT_FALSE(report.restored);
        EXPECT_EQ(report.skipped,
                  std::vector<std::string>{"the journal can be changed by users other than administrators"});
        EXPECT_TRUE(platform::DirectoryExists("C:\\App"));
        EXPECT_TRUE(platform::FileExists(journal));
        fs::remove_all(hostFolder);
        platform::RemoveDirectory("C:\\App");
    }
}

// A journal suspended for a restart waits for its run while the run's temporary folder (its state) is there,
// and is a dead run's once that is gone.
TEST_F(JournalTest, ASuspendedJournalWaitsOnlyWhileItsRunCanGoOn) {
    for (const bool stateKept : {true, false}) {
        SCOPED_TRACE(stateKept ? "state kept" : "state gone");
        platform::CreateDirectory("C:\\Temp");
        platform::CreateDirectory("C:\\Temp\\run1");
        {
            TInstallActions suspended;
            suspended.StartJournal("Demo", "C:\\Temp\\run1\\");
            suspended.ForceFolders("C:\\App", true, "core");
            suspended.SuspendJournal();
        }
        if (!stateKept) platform::RemoveDirectory("C:\\Temp\\run1");
        const TRecoveryReport report = RecoverJournal("Demo", false);
        EXPECT_EQ(report.restored, !stateKept);
        EXPECT_EQ(platform::DirectoryExists("C:\\App"), stateKept);
        system::DeleteTree(system::RemoveBackslash(JournalFolder("Demo")), true);
        platform::RemoveDirectory("C:\\App");
    }
}

// A run writes only on the journal it created, or on the one it suspended for a restart, and on that after
// the last record.
TEST_F(JournalTest, ARunNeverWritesOnAJournalItDidNotCreate) {
    const struct {
        const char* name;
        bool suspended;
        const char* tempFolder;
        bool takenUp;
    } cases[] = {
        {"a dead run's", false, "C:\\Temp\\run1\\", false},
        {"another run's, waiting for a restart", true, "C:\\Temp\\run2\\", false},
        {"its own, waiting for a restart", true, "C:\\Temp\\run1\\", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TInstallActions first;
            first.StartJournal("Demo", "C:\\Temp\\run1\\");
            first.ForceFolders("C:\\App", true, "core");
            if (c.suspended) first.SuspendJournal();
        }
        const std::string before = JournalText();
        TInstallActions next;
        if (!c.takenUp) {
            EXPECT_THROW(next.StartJournal("Demo", c.tempFolder), EJournalError);
            EXPECT_EQ(JournalText(), before);
        } else {
            next.StartJournal("Demo", c.tempFolder);
            next.ForceFolders("C:\\App\\sub", true, "core");
            const TJournalContents contents = ReadJournal(JournalText());
            EXPECT_TRUE(contents.skipped.empty());
            EXPECT_EQ(contents.actions.size(), 2u);
            EXPECT_EQ(JournalText().substr(0, before.size()), before);
            next.Rollback();
            next.EndJournal();
        }
        system::DeleteTree(system::RemoveBackslash(JournalFolder("Demo")), true);
        platform::RemoveDirectory("C:\\App");
    }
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
