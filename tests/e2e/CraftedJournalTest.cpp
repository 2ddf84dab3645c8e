// Journals that a setup finds at start and did not write as it writes them: a journal that users could have
// written is never rolled back, a damaged record stops the rollback and keeps every backup, an unknown
// attribute is no damage, two AppIDs never share a journal, and a leftover staged file never lends its tail.
#include <gtest/gtest.h>

#include <cstdio>

#include "ProductLifeFixture.h"
#include "platform/MessageBox.h"
#include "system/Crc32.h"

namespace tw::e2e {
namespace {

constexpr int kRefused = 255;
const std::string kJournals = "WINDOWS/Installer/Tarnwick/";
const std::string kHeader = "<journal appid=\"Demo\" tempfolder=\"\"/>";

// A record as the engine stores it: its CRC-32, a space, the record, the line end.
std::string Checked(const std::string& record) {
    char checksum[9];
    std::snprintf(checksum, sizeof checksum, "%08x", static_cast<unsigned>(system::Crc32(record)));
    return std::string(checksum) + " " + record + "\n";
}

std::string AllBoxes() {
    std::string text;
    for (const auto& box : platform::ReadMessageBoxTranscript()) text += box.text + "\n";
    return text;
}

class CraftedJournal : public ProductLife {
protected:
    // Writes the journal of the product whose folder is `folderName` from its lines.
    fs::path PlantJournal(const std::string& folderName, const std::string& text) {
        const fs::path folder = machine.HostPath(kJournals + folderName);
        fs::create_directories(folder);
        test::WriteHostFile((folder / "journal").string(), text);
        return folder;
    }
};

// Whatever a journal that others could write asks for, the setup leaves the machine alone and refuses to
// run beside it.
TEST_F(CraftedJournal, AJournalThatUsersCouldWriteIsNeverRolledBack) {
    Build(DemoProject());
    const struct {
        const char* name;
        std::string record;
        bool journalWritable; // else its folder
    } cases[] = {
        {"deletes a file it never made", "<file CmpID=\"Core\" FileName=\"C:\\victim.txt\"/>", false},
        {"copies a backup into System32",
         "<file CmpID=\"Core\" Existed=\"1\" FileName=\"C:\\WINDOWS\\system32\\evil.dll\" "
         "BackupFileName=\"C:\\WINDOWS\\Installer\\Tarnwick\\Demo\\planted.dll\"/>",
         false},
        {"writes a Run value",
         "<reg Key=\"HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\" Param=\"Evil\" Existed=\"1\" "
         "OldType=\"1\" OldValue=\"C:\\evil.exe\"/>",
         true},
        {"replaces the system Path", "<envvar Name=\"Path\" OldValue=\"C:\\evil\" SysVar=\"1\"/>", true},
        {"loads a DLL", "<server FileName=\"C:\\WINDOWS\\Installer\\Tarnwick\\Demo\\planted.dll\"/>", false},
    };
    test::WriteHostFile(machine.HostPath("victim.txt"), "keep me");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = PlantJournal("Demo", Checked(kHeader) + Checked(c.record));
        test::WriteHostFile((folder / "planted.dll").string(), "MZ planted");
        fs::permissions(c.journalWritable ? folder / "journal" : folder, fs::perms::others_write,
                        fs::perm_options::add);
        const std::string before = Snapshot();

        const test::ProgramResult run = Install();
        EXPECT_EQ(run.exitCode, kRefused);
        const std::string boxes = AllBoxes();
        EXPECT_NE(boxes.find("left a journal that was not rolled back"), std::string::npos) << boxes;
        EXPECT_NE(boxes.find("the journal can be changed by users other than administrators"),
                  std::string::npos)
            << boxes;
        EXPECT_EQ(test::SnapshotDifference(before, Snapshot()), "");
        fs::remove_all(folder);
    }
}

// One damaged byte in the record that names a replaced file's backup: the newer change is undone, the
// damaged record and its backup stay, and the box says the machine is only partly restored.
TEST_F(CraftedJournal, ADamagedRecordStopsTheRollbackAndKeepsItsBackup) {
    Build(DemoProject());
    const std::string named = "<file CmpID=\"Core\" Existed=\"1\" FileName=\"C:\\kept.txt\" "
                              "BackupFileName=\"C:\\WINDOWS\\Installer\\Tarnwick\\Demo\\TW1\"/>";
    std::string damaged = Checked(named);
    damaged[damaged.find("kept")] = 'K';
    const std::string kept = Checked(kHeader) + damaged;
    const fs::path folder =
        PlantJournal("Demo", kept + Checked("<folder CmpID=\"Core\" Folder=\"C:\\Made\"/>"));
    test::WriteHostFile((folder / "TW1").string(), "the old content");
    test::WriteHostFile(machine.HostPath("kept.txt"), "the new content");
    fs::create_directories(machine.HostPath("Made"));

    const test::ProgramResult run = Install();
    EXPECT_EQ(run.exitCode, kRefused);
    const std::string boxes = AllBoxes();
    EXPECT_NE(boxes.find("Setup has undone the changes recorded after the damage, and the machine is only "
                         "partly as it was before. The journal and its backups are kept in "
                         "\"C:\\WINDOWS\\Installer\\Tarnwick\\Demo\"."),
              std::string::npos)
        << boxes;
    EXPECT_NE(boxes.find("record 2 fails its checksum"), std::string::npos) << boxes;
    EXPECT_FALSE(fs::exists(machine.HostPath("Made")));
    EXPECT_EQ(test::ReadHostFile((folder / "TW1").string()), "the old content");
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("kept.txt")), "the new content");
    EXPECT_EQ(test::ReadHostFile((folder / "journal").string()), kept);
    EXPECT_FALSE(fs::exists(machine.HostPath("Program Files/Korvane/Demo/readme.txt")));
}

// An attribute that this engine does not know is passed over: the record is undone, and the setup runs.
TEST_F(CraftedJournal, AnUnknownAttributeIsNoDamage) {
    Build(DemoProject());
    PlantJournal("Demo",
                 Checked(kHeader) + Checked("<folder CmpID=\"Core\" Folder=\"C:\\Made\" Colour=\"blue\"/>"));
    fs::create_directories(machine.HostPath("Made"));

    const test::ProgramResult run = Install();
    EXPECT_EQ(run.exitCode, 0) << AllBoxes();
    EXPECT_NE(AllBoxes().find("the machine is as it was before"), std::string::npos) << AllBoxes();
    EXPECT_FALSE(fs::exists(machine.HostPath("Made")));
    EXPECT_FALSE(fs::exists(machine.HostPath(kJournals + "Demo")));
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Program Files/Korvane/Demo/readme.txt")), "hello");
}

// "Acme:Widget" and "Acme_Widget" once shared a journal folder: the run of one now neither rolls back nor
// removes the journal of the other.
TEST_F(CraftedJournal, TwoAppIDsNeverShareAJournal) {
    Build(Replaced(DemoProject(), "value='Demo'", "value='Acme_Widget'"));
    const std::string other = Checked("<journal appid=\"Acme:Widget\" tempfolder=\"\"/>") +
                              Checked("<folder CmpID=\"Core\" Folder=\"C:\\Made\"/>");
    const fs::path folder = PlantJournal("Acme%3AWidget", other);
    fs::create_directories(machine.HostPath("Made"));

    const test::ProgramResult run = Install();
    EXPECT_EQ(run.exitCode, 0) << AllBoxes();
    EXPECT_TRUE(fs::exists(machine.HostPath("Made")));
    EXPECT_EQ(test::ReadHostFile((folder / "journal").string()), other);
    EXPECT_FALSE(fs::exists(machine.HostPath(kJournals + "Acme_Widget")));
}

// Files staged in the journal folder start empty: a longer leftover under a staging name lends nothing.
TEST_F(CraftedJournal, ALeftoverStagedFileLendsNoTail) {
    Build(DemoProject());
    const fs::path folder = machine.HostPath(kJournals + "Demo");
    fs::create_directories(folder);
    for (const char* name : {"staged1", "staged2"})
        test::WriteHostFile((folder / name).string(), "a leftover far longer than any file of the product");

    const test::ProgramResult run = Install();
    EXPECT_EQ(run.exitCode, 0) << AllBoxes();
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Program Files/Korvane/Demo/readme.txt")), "hello");
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Program Files/Korvane/Demo/bin/tool.txt")), "tool");
}

} // namespace
} // namespace tw::e2e
