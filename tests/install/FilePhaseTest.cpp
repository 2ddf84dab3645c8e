// The file phase with external files: which files are written or kept, what the plug-ins are asked and
// told, the shared counts, the fonts, and a rollback that leaves the machine as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "TestPaths.h"
#include "install/FileInstall.h"
#include "install/InstallFixture.h"
#include "package/Gost.h"
#include "package/Password.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Time.h"
#include "platform/posix/Machine.h"
#include "project/ParseText.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvRegIni.h"
#include "system/nvUtils.h"

namespace tw::install {
namespace {

using test::WriteHostFile;

// The item events recorded, with the abort flag, the progress and the version question of a run.
class RecordingHost : public TFileHost {
public:
    // Block and item events are forwarded to the shared RecordingEvents. The host keeps the abort
    // flag, adds up the bytes reported, and answers version conflicts from its answers list.
    test::RecordingEvents& events;
    explicit RecordingHost(test::RecordingEvents& recorded) : events(recorded) {}

    int CreateBlock(const std::vector<plugins::TtwParamValue>& values) override {
        return events.CreateBlock(values);
    }
    void ReleaseBlock(int block) override { events.ReleaseBlock(block); }
    int BeforeProcessItem(int block) override { return events.BeforeProcessItem(block); }
    void AfterProcessItem(int block) override { events.AfterProcessItem(block); }
    void StepProgress() override { events.StepProgress(); }
    void ReportProgress(std::string_view, std::string_view) override {}
    bool Aborted() override { return aborted; }
    void SetAborted(bool value) override { aborted = value; }
    void AbortInstall() override {
        aborted = true;
        events.events.push_back("abort");
    }
    void AddProgress(int64_t bytes) override { progress += bytes; }
    int VersionConflict(const std::string& path) override {
        events.events.push_back("conflict " + path);
        // Each conflict takes the next answer, and the last answer repeats once the list runs out.
        // With {1, 2}, the first conflict gets 1 and every later one gets 2. An empty list always
        // answers 0.
        return answers.empty() ? 0 : answers[std::min(asked++, answers.size() - 1)];
    }
    bool IsProtectedFile(const std::string&) override { return false; }
    // Nobody supplies a missing volume.
    bool LocateVolume(const std::string& volume, std::string&) override {
        events.events.push_back("volume " + volume);
        AbortInstall();
        return false;
    }

    bool aborted = false;
    int64_t progress = 0;
    std::vector<int> answers;
    size_t asked = 0;
};

class FilePhaseTest : public test::InstallTest {
protected:
    // Both source files are dated 2020, so the tests can make an installed file newer (2024) or
    // older (2010) than the source.
    FilePhaseTest() {
        component.ID = "core";
        database.TempFontsPath = "C:\\Temp\\fonts\\";
        WriteHostFile(machine.HostPath("Setup/app.dll"), "new");
        WriteHostFile(machine.HostPath("Setup/readme.txt"), "read me");
        SetDate("C:\\Setup\\app.dll", 2020);
        SetDate("C:\\Setup\\readme.txt", 2020);
    }
    // The date is taken as local time and converted to file time before it is set. The ASSERT
    // inside this helper leaves only the helper, not the calling test.
    static void SetDate(const std::string& path, int year) {
        platform::SystemTime local;
        local.year = uint16_t(year), local.month = 1, local.day = 2, local.hour = 3, local.minute = 4;
        auto file = platform::CreateFile(path, platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING);
        ASSERT_NE(file, nullptr);
        file->SetLastWriteTime(platform::LocalFileTimeToFileTime(platform::SystemTimeToFileTime(local)));
    }
    // Every item added this way gets the external flag, on top of the flags passed in.
    project::TtwFile& AddFile(const std::string& src, const std::string& dst, project::TtwFlags flags = {}) {
        auto& item = component.Files->AddNew();
        item.Src = src, item.Dst = dst, item.Flags = flags;
        item.Flags.Include(project::external);
        return item;
    }
    bool Install() {
        // Each call builds a new phase, so only the actions and the host carry over from one
        // install to the next.
        TFilePhase phase(database, actions, host, "", false);
        return phase.InstallFiles();
    }
    std::string Installed(const std::string& relative) {
        return test::ReadHostFile(machine.HostPath(relative));
    }
    // A path with no shared count reads as 0.
    uint32_t SharedCount(const std::string& path) { return system::ReadRegDWord(kSharedDllsKey, path, 0); }

    project::TtwComponent& component{database.Components->AddNew()};
    RecordingHost host{events};
};

TEST_F(FilePhaseTest, NewFilesAreWrittenRecordedAndAnnouncedBeforeAndAfter) {
    AddFile("C:\\Setup\\*.*", "C:\\App\\");
    ASSERT_TRUE(Install());
    EXPECT_EQ(Installed("App/app.dll"), "new");
    EXPECT_EQ(Installed("App/readme.txt"), "read me");
    EXPECT_EQ(events.Only("before").size(), 2u);
    EXPECT_EQ(events.Only("after").size(), 2u);
    // The progress adds up the sizes of the two files copied: 3 bytes for "new" and 7 for "read
    // me".
    EXPECT_EQ(host.progress, 3 + 7);
    ASSERT_NE(actions.FindFile("C:\\App\\app.dll"), nullptr);
    EXPECT_FALSE(actions.FindFile("C:\\App\\app.dll")->Existed);
}

// What happens to an installed file that is newer than the one to install, by flags and plug-in answers.
TEST_F(FilePhaseTest, ANewerInstalledFileIsKeptUnlessThePluginsSayReplace) {
    // Both installed files are dated 2024 and so are newer than the 2020 source. Answer 1 keeps
    // this file, 2 replaces it, 3 keeps all and 4 replaces all. After 3 or 4, the second file is
    // not asked about.
    struct Case {
        const char* name;
        project::TtwFlags flags;
        std::vector<int> answers;
        const char* expected; // content of both files afterwards
        size_t questions;
    } cases[] = {
        {"no answer keeps", {}, {0}, "old", 2},
        {"keep this one, then replace", {}, {1, 2}, "old|new", 2},
        {"replace all asks once", {}, {4}, "new", 1},
        {"keep all asks once", {}, {3}, "old", 1},
        {"dont_ask keeps without asking", {project::dont_ask}, {4}, "old", 0},
        {"no_version replaces without asking", {project::no_version}, {1}, "new", 0},
        {"dont_overwrite keeps without asking", {project::dont_overwrite}, {4}, "old", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        component.Files->Clear();
        actions.Clear();
        events.events.clear();
        host.answers = c.answers, host.asked = 0;
        for (const char* name : {"a.dll", "b.dll"}) {
            WriteHostFile(machine.HostPath(std::string("App/") + name), "old");
            SetDate(std::string("C:\\App\\") + name, 2024);
            AddFile("C:\\Setup\\app.dll", std::string("C:\\App\\") + name, c.flags);
        }
        ASSERT_TRUE(Install());
        const std::string both = Installed("App/a.dll") + "|" + Installed("App/b.dll");
        // An expected value without a bar stands for both files having that content.
        const std::string expected = std::string(c.expected).find('|') == std::string::npos
                                         ? std::string(c.expected) + "|" + c.expected
                                         : c.expected;
        EXPECT_EQ(both, expected);
        EXPECT_EQ(events.Only("conflict").size(), c.questions);
        EXPECT_EQ(events.Only("after").size(), 2u); // kept files are announced as done too
    }
}

TEST_F(FilePhaseTest, SharedCountsGoUpOncePerInstallationAndAreLogged) {
    InstallLog().LogFileName = "C:\\App\\install.log";
    EnableLogging();
    // old.dll is newer than the source and stays as it is. It had no shared count, yet it ends at
    // 2, one for the file already there and one for this install. fresh.dll does not exist, so its
    // stale count of 7 is replaced by 1.
    WriteHostFile(machine.HostPath("Common/old.dll"), "old");
    SetDate("C:\\Common\\old.dll", 2024);
    system::WriteRegDWord(kSharedDllsKey, "C:\\Common\\fresh.dll", 7); // left behind by a removed product
    AddFile("C:\\Setup\\app.dll", "C:\\Common\\old.dll", {project::shared});
    AddFile("C:\\Setup\\app.dll", "C:\\Common\\fresh.dll", {project::shared});
    ASSERT_TRUE(Install());
    EXPECT_EQ(SharedCount("C:\\Common\\old.dll"), 2u); // the file already there had one user
    EXPECT_EQ(SharedCount("C:\\Common\\fresh.dll"), 1u);
    EXPECT_EQ(Installed("Common/old.dll"), "old"); // never overwritten by an older version

    // Installed again into the same log: not counted twice.
    ASSERT_TRUE(Install());
    EXPECT_EQ(SharedCount("C:\\Common\\old.dll"), 2u);

    // The kept file is listed with the copied ones, so its removal lowers the count again.
    actions.WriteLog();
    system::FlushIniFiles();
    std::vector<std::string> copied;
    system::ReadIniSection("C:\\App\\install.log", "core.CopyFiles", copied);
    EXPECT_NE(std::find(copied.begin(), copied.end(), "C:\\Common\\old.dll"), copied.end());
}

TEST_F(FilePhaseTest, ARollbackLeavesFilesAndCountsAsTheyWere) {
    // The installed file is older (2010) than the source, so it is replaced, and its shared count
    // goes from 3 to 4.
    WriteHostFile(machine.HostPath("App/app.dll"), "older");
    SetDate("C:\\App\\app.dll", 2010);
    system::WriteRegDWord(kSharedDllsKey, "C:\\App\\app.dll", 3);
    AddFile("C:\\Setup\\app.dll", "C:\\App\\app.dll", {project::shared});
    AddFile("C:\\Setup\\readme.txt", "C:\\App\\docs\\deep\\readme.txt", {project::shared});
    ASSERT_TRUE(Install());
    EXPECT_EQ(Installed("App/app.dll"), "new");
    EXPECT_EQ(SharedCount("C:\\App\\app.dll"), 4u);
    // The rollback restores the old content and the count of 3. It removes the count value of the
    // newly created readme and the docs folders made for it.
    actions.Rollback();
    EXPECT_EQ(Installed("App/app.dll"), "older");
    EXPECT_EQ(SharedCount("C:\\App\\app.dll"), 3u);
    EXPECT_FALSE(system::RegValueExists(kSharedDllsKey, "C:\\App\\docs\\deep\\readme.txt"));
    EXPECT_FALSE(system::DirectoryExists("C:\\App\\docs"));
}

TEST_F(FilePhaseTest, AMissingSourceFailsThePhaseWithItsName) {
    // A missing source fails the install with one box, but it does not set the abort flag.
    AddFile("C:\\Setup\\missing.dll", "C:\\App\\missing.dll");
    EXPECT_FALSE(Install());
    EXPECT_FALSE(host.aborted); // reported as a failure, not as an abort
    EXPECT_EQ(BoxTexts().size(), 1u);
}

// The hook supplies a template only for the string Strings.11. Every other string keeps its
// fallback.
std::string InstallMessage(project::TtwContext, uint32_t, const std::string& name,
                           const std::string& fallback) {
    return name == "Strings.11" ? "Cannot install %s." : fallback;
}

// A destination whose folder cannot be created (a file stands in its place) stops the run with the engine's
// error box naming the file: titled "Error" until the chosen language titles the boxes with the product.
TEST_F(FilePhaseTest, AFolderThatCannotBeCreatedStopsTheRunWithTheEngineBox) {
    project::SetLanguageStringHook(InstallMessage);
    // The guard resets the box title and the hook when the test ends, even if an assertion returns
    // early.
    struct Restore {
        ~Restore() {
            system::SetMessageBoxTitle("");
            project::SetLanguageStringHook(nullptr);
        }
    } restore;
    // The destination folder would have to lie inside the file C:\Setup\readme.txt, so it cannot
    // be created. Each pass sets a title: the empty one gives the caption Error, and Demo App is
    // used as it is.
    AddFile("C:\\Setup\\app.dll", "C:\\Setup\\readme.txt\\bin\\app.dll");
    for (const char* title : {"", "Demo App"}) {
        SCOPED_TRACE(title);
        system::SetMessageBoxTitle(title);
        host.aborted = false;
        const size_t shown = BoxTexts().size();
        EXPECT_FALSE(Install());
        EXPECT_TRUE(host.aborted);
        const std::vector<std::string> boxes = BoxTexts();
        ASSERT_EQ(boxes.size(), shown + 1);
        EXPECT_EQ(boxes.back(), std::string(*title ? title : "Error") + ": Cannot install app.dll.");
    }
    // The rollback must leave the source file that stood in the way untouched.
    actions.Rollback();
    EXPECT_EQ(Installed("Setup/readme.txt"), "read me");
}

TEST_F(FilePhaseTest, AWildcardWithoutMatchesStillCreatesTheFolder) {
    // No source matches *.none, yet the install succeeds and the destination folder is still
    // created.
    AddFile("C:\\Setup\\*.none", "C:\\App\\empty\\");
    ASSERT_TRUE(Install());
    EXPECT_TRUE(system::DirectoryExists("C:\\App\\empty"));
}

TEST_F(FilePhaseTest, APluginVetoSkipsTheFileAndAnAbortStopsThePhase) {
    AddFile("C:\\Setup\\app.dll", "C:\\App\\app.dll");
    AddFile("C:\\Setup\\readme.txt", "C:\\App\\readme.txt");
    // Answering true for the block of app.dll skips only that file, and the install as a whole
    // still succeeds.
    events.answer = [](const std::string& block) { return block.find("app.dll") != std::string::npos; };
    ASSERT_TRUE(Install());
    EXPECT_FALSE(platform::FileExists("C:\\App\\app.dll"));
    EXPECT_TRUE(platform::FileExists("C:\\App\\readme.txt"));

    // The rollback removes the readme from the first run. Then the abort flag is set while the
    // first file is announced, so the install fails, AbortInstall runs once, and the readme is not
    // written.
    actions.Rollback();
    events.answer = [this](const std::string&) {
        host.aborted = true; // a plug-in's abort command while the first file is announced
        return 0;
    };
    EXPECT_FALSE(Install());
    EXPECT_EQ(events.Only("abort").size(), 1u);
    EXPECT_FALSE(platform::FileExists("C:\\App\\readme.txt"));
}

TEST_F(FilePhaseTest, ServersAreRegisteredAfterThePhaseAndALibraryWithoutTheEntryFails) {
    // good.dll and kept.dll hold a COM server test library, and plain.dll holds a library without
    // the registration entry. kept.dll is already installed and has dont_overwrite, so it is not
    // copied, yet it is still registered and announced.
    WriteHostFile(machine.HostPath("Setup/good.dll"), test::ReadHostFile(TW_TEST_COMSERVER));
    WriteHostFile(machine.HostPath("Setup/plain.dll"), test::ReadHostFile(TW_TEST_PLAINLIB));
    WriteHostFile(machine.HostPath("App/kept.dll"), test::ReadHostFile(TW_TEST_COMSERVER));
    AddFile("C:\\Setup\\good.dll", "C:\\App\\good.dll", {project::reg_server});
    AddFile("C:\\Setup\\good.dll", "C:\\App\\kept.dll", {project::reg_server, project::dont_overwrite});
    ASSERT_TRUE(Install());
    EXPECT_TRUE(RegisterServers(actions, events, &database));
    EXPECT_EQ(events.Only("before 4|"),
              (std::vector<std::string>{"before 4|C:\\App\\good.dll|0", "before 4|C:\\App\\kept.dll|0"}));
    EXPECT_EQ(events.Only("after 4|").size(), 2u);
    // The rollback deletes the copied server, but the kept file was only registered and stays.
    actions.Rollback();
    EXPECT_FALSE(platform::FileExists("C:\\App\\good.dll"));
    EXPECT_TRUE(platform::FileExists("C:\\App\\kept.dll")); // registered again, never undone

    component.Files->Clear();
    AddFile("C:\\Setup\\plain.dll", "C:\\App\\plain.dll", {project::reg_server});
    ASSERT_TRUE(Install());
    // Registering the plain library fails, and the box names the file.
    EXPECT_FALSE(RegisterServers(actions, events, &database));
    ASSERT_FALSE(BoxTexts().empty());
    EXPECT_EQ(BoxTexts().back(), "Error: Cannot register \"C:\\App\\plain.dll\".");
}

// Cabinet entries find their items in the component named by the entry, in item order; a wildcard item
// takes the entry's path below its folder along to its destination folder.
TEST_F(FilePhaseTest, CabinetEntriesFindTheirItemAndDestination) {
    // These items have no external flag, so their files come from cabinet entries of the form
    // data\component\path.
    auto packaged = [this](const std::string& src, const std::string& dst) {
        auto& item = component.Files->AddNew();
        item.Src = src, item.Dst = dst;
    };
    packaged("readme", "C:\\App\\readme.txt");
    packaged("bin\\*.dll", "C:\\App\\bin\\");
    packaged("docs\\", "C:\\App\\docs\\");
    struct Case {
        const char* entry;
        int answer;
        const char* dest;
    } cases[] = {
        {"data\\core\\readme", 1, "C:\\App\\readme.txt"},
        {"data\\core\\bin\\a.dll", 1, "C:\\App\\bin\\a.dll"},
        {"DATA\\CORE\\bin\\sub\\b.DLL", 1, "C:\\App\\bin\\sub\\b.DLL"},
        {"data\\core\\readme", 0, ""},                 // its item lies behind the search position
        {"data\\core\\docs\\.", 0, "C:\\App\\docs\\"}, // an empty folder: created, nothing written
        {"data\\other\\x.dll", 0, ""},                 // no such component
        {"presetup", 0, ""},
    };
    // One phase serves every entry, so its search position carries over from case to case.
    // FileStart returns 1 with a destination for an entry to extract, and FileEnd must follow each
    // of those. It returns 0 for an entry to skip.
    TFilePhase phase(database, actions, host, "", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        std::string dest;
        EXPECT_EQ(phase.FileStart(c.entry, 5, 0, 0, dest), c.answer);
        EXPECT_EQ(dest, c.dest);
        if (c.answer == 1) {
            EXPECT_EQ(phase.FileEnd(), 1);
        }
    }
    // The wildcard entry b.DLL under sub made its subfolder below bin, and the empty-folder entry
    // made docs, though nothing was written into either.
    EXPECT_TRUE(system::DirectoryExists("C:\\App\\bin\\sub"));
    EXPECT_TRUE(system::DirectoryExists("C:\\App\\docs"));
    EXPECT_EQ(host.progress, 5 * 3); // the skipped entries count as done
}

// InstallFont by the state of the fonts folder and key; the rollback puts everything back.
TEST_F(FilePhaseTest, AFontIsInstalledWhereItsNameIsRegisteredAndRolledBack) {
    // The glyphs string starts with four fixed bytes, and the source "no glyphs" lacks them, which
    // is the case where InstallFont fails. An existing file is dated 2001, so it is older than the
    // new glyphs.
    const std::string fonts = "C:\\WINDOWS\\Fonts\\";
    const std::string key = FontsKey();
    const std::string glyphs = std::string("\0\1\0\0", 4) + "new glyphs";
    project::SetVariable(&database, "Fonts", "C:\\WINDOWS\\Fonts");
    struct Case {
        const char* name;
        const char* registeredFile; // the value of "Sans (TrueType)" before, "" when missing
        const char* existingFile;   // a file in the fonts folder before (old glyphs of 2001)
        std::string source;
        bool result;
        const char* written; // where the new glyphs are, "" when nowhere
        const char* value;   // "Sans (TrueType)" afterwards
    } cases[] = {
        {"a new font", "", "", glyphs, true, "sans.ttf", "sans.ttf"},
        {"registered under another file", "oldsans.ttf", "oldsans.ttf", glyphs, true, "oldsans.ttf",
         "oldsans.ttf"},
        {"another file of the same name", "", "sans.ttf", glyphs, true, "sans0.ttf", "sans0.ttf"},
        {"registered, its file missing", "oldsans.ttf", "", glyphs, true, "oldsans.ttf", "oldsans.ttf"},
        {"registered with its full path", "C:\\WINDOWS\\Fonts\\oldsans.ttf", "oldsans.ttf", glyphs, true,
         "oldsans.ttf", "oldsans.ttf"},
        {"not a font", "", "", "no glyphs", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        actions.Clear();
        // Each case starts with no font files, no registry value and no loaded font resources.
        for (const char* file : {"sans.ttf", "sans0.ttf", "oldsans.ttf"}) platform::DeleteFile(fonts + file);
        system::RegDeleteValue(key, "Sans (TrueType)");
        for (const std::string& loaded : platform::FontResources()) platform::RemoveFontResource(loaded);
        if (*c.existingFile) {
            WriteHostFile(machine.HostPath(std::string("WINDOWS/Fonts/") + c.existingFile), "old glyphs");
            SetDate(fonts + c.existingFile, 2001);
        }
        if (*c.registeredFile) system::WriteRegString(key, "Sans (TrueType)", c.registeredFile);
        WriteHostFile(machine.HostPath("Temp/fonts/sans.ttf"), c.source);
        const auto state = [&] {
            std::string text = system::ReadRegString(key, "Sans (TrueType)", "(none)");
            for (const char* file : {"sans.ttf", "sans0.ttf", "oldsans.ttf"})
                text += "|" + test::ReadHostFile(machine.HostPath(std::string("WINDOWS/Fonts/") + file));
            return text;
        };
        const std::string before = state();
        EXPECT_EQ(InstallFont(actions, &database, "Sans", "C:\\Temp\\fonts\\sans.ttf", fonts + "sans.ttf", {},
                              false),
                  c.result);
        if (*c.written) {
            EXPECT_EQ(Installed(std::string("WINDOWS/Fonts/") + c.written), c.source);
            EXPECT_EQ(system::ReadRegString(key, "Sans (TrueType)", ""), c.value);
        }
        // After the rollback, the registry value and the three files must read exactly as they did
        // before the call.
        actions.Rollback();
        EXPECT_EQ(state(), before);
        if (!*c.existingFile) {
            EXPECT_TRUE(platform::FontResources().empty());
        }
    }
}

TEST_F(FilePhaseTest, FontsWaitForThePhaseEndAndANewerInstalledFontIsKept) {
    project::SetVariable(&database, "Fonts", "C:\\WINDOWS\\Fonts");
    const std::string glyphs = std::string("\0\1\0\0", 4) + "glyphs";
    // Each font is staged in C:\Temp\fonts with reg_font and DontRollback set, and is installed
    // only when InstallFonts runs at the end of the phase.
    const auto addFont = [&](const std::string& name, const std::string& fontName) {
        WriteHostFile(machine.HostPath("Temp/fonts/" + name), glyphs);
        auto& font = actions.AddAction<TInstallFile>("core");
        font.FileName = "C:\\WINDOWS\\Fonts\\" + name;
        font.TmpFileName = "C:\\Temp\\fonts\\" + name;
        font.FontName = fontName;
        font.Flags = {project::reg_font};
        font.DontRollback = true;
    };
    addFont("a.ttf", "Alpha");
    // A staged font without a font name is neither moved nor announced.
    addFont("nameless.ttf", ""); // stays where it is
    addFont("b.ttf", "Beta");
    // The staged b.ttf is dated 2001 while the installed one was just written, so the installed
    // file is newer and is kept. It is still announced, but only a.ttf is loaded as a font
    // resource.
    SetDate("C:\\Temp\\fonts\\b.ttf", 2001);
    WriteHostFile(machine.HostPath("WINDOWS/Fonts/b.ttf"), "newer glyphs");
    system::WriteRegString(FontsKey(), "Beta (TrueType)", "b.ttf");
    ASSERT_TRUE(InstallFonts(actions, events, &database, false));
    EXPECT_EQ(events.Only("before 5|"), (std::vector<std::string>{"before 5|C:\\WINDOWS\\Fonts\\a.ttf|0",
                                                                  "before 5|C:\\WINDOWS\\Fonts\\b.ttf|0"}));
    EXPECT_EQ(events.Only("after 5|").size(), 2u);
    EXPECT_EQ(Installed("WINDOWS/Fonts/a.ttf"), glyphs);
    EXPECT_EQ(Installed("WINDOWS/Fonts/b.ttf"), "newer glyphs");
    EXPECT_FALSE(platform::FileExists("C:\\WINDOWS\\Fonts\\nameless.ttf"));
    EXPECT_EQ(platform::FontResources(), std::vector<std::string>{"C:\\WINDOWS\\Fonts\\a.ttf"});

    addFont("c.ttf", "Gamma");
    // A staged file that is not a font makes InstallFonts return false and show a box naming the
    // font.
    WriteHostFile(machine.HostPath("Temp/fonts/c.ttf"), "not a font");
    EXPECT_FALSE(InstallFonts(actions, events, &database, false));
    EXPECT_EQ(BoxTexts().back(), "Error: Cannot register font \"Gamma\".");
}

// The files that a component marks for removal are backed up and deleted, each announced with action 1;
// a plug-in may keep one; the rollback brings them back.
// A new file waits under a name of the journal until a flush moves it into place. When that move fails in
// the middle of the phase (here: a folder took the file's name), the message names that file, not the one
// whose record caused the flush.
TEST_F(FilePhaseTest, AStagedFileThatCannotBeMovedIntoPlaceIsTheFileThatFailed) {
    // The hook supplies the message template for Strings.11. The answer creates a folder at
    // readme.txt's path while app.dll is announced, after the readme is already waiting under a
    // journal name.
    project::SetLanguageStringHook(
        [](project::TtwContext, uint32_t, const std::string& name, const std::string& fallback) {
            return name == "Strings.11" ? std::string("Cannot install %s") : fallback;
        });
    WriteHostFile(machine.HostPath("App/app.dll"), "old");
    AddFile("C:\\Setup\\readme.txt", "C:\\App\\readme.txt");
    AddFile("C:\\Setup\\app.dll", "C:\\App\\app.dll", {project::no_version});
    events.answer = [](const std::string& block) {
        if (block.find("app.dll") != std::string::npos) platform::CreateDirectory("C:\\App\\readme.txt");
        return 0;
    };
    // The journal is started before the install so new files wait under journal names until they
    // are flushed.
    actions.StartJournal("Demo", "");
    EXPECT_FALSE(Install());
    // The hook is reset before the checks so a failed check cannot leave it set.
    project::SetLanguageStringHook(nullptr);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error: Cannot install C:\\App\\readme.txt"});
    // The rollback brings back the old app.dll, which was replaced with no_version.
    actions.Rollback();
    EXPECT_EQ(Installed("App/app.dll"), "old");
}

TEST_F(FilePhaseTest, MarkedFilesAreRemovedWithABackup) {
    for (const char* name : {"old1.log", "old2.log", "keep.txt"})
        WriteHostFile(machine.HostPath(std::string("App/") + name), name);
    // The item has no source, only a wildcard destination and the remove action, so only the two
    // .log files are candidates.
    auto& item = component.Files->AddNew();
    item.Dst = "C:\\App\\*.log";
    item.Action = project::TtwInstallAction::remove;
    // Answering true for the block of old2 keeps that file. Both files are announced before, and
    // only old1 is announced after.
    events.answer = [](const std::string& block) { return block.find("old2") != std::string::npos; };
    EXPECT_TRUE(RemoveMarkedFiles(&database, component, actions, host));
    EXPECT_FALSE(platform::FileExists("C:\\App\\old1.log"));
    EXPECT_TRUE(platform::FileExists("C:\\App\\old2.log"));
    EXPECT_TRUE(platform::FileExists("C:\\App\\keep.txt"));
    const auto before = events.Only("before 0|");
    ASSERT_EQ(before.size(), 2u);
    EXPECT_TRUE(before[0].ends_with("|1"));
    EXPECT_EQ(events.Only("after 0|").size(), 1u);
    actions.Rollback();
    EXPECT_EQ(Installed("App/old1.log"), "old1.log");
}

TEST_F(FilePhaseTest, ASystemFileIsCopiedIntoPlaceAndRolledBack) {
    WriteHostFile(machine.HostPath("Temp/run/Resume.exe"), "engine");
    // A missing source returns true and copies nothing.
    EXPECT_TRUE(CopySystemFile(actions, "C:\\Temp\\run\\missing.exe", "C:\\App\\Uninstall.exe", false));
    EXPECT_FALSE(platform::FileExists("C:\\App\\Uninstall.exe"));
    // The Sub folder is created and recorded, and the copy is recorded with Log false. The
    // rollback therefore removes both the copy and the folder.
    ASSERT_TRUE(CopySystemFile(actions, "C:\\Temp\\run\\Resume.exe", "C:\\App\\Sub\\Uninstall.exe", false));
    EXPECT_EQ(Installed("App/Sub/Uninstall.exe"), "engine");
    EXPECT_FALSE(actions.FindFile("C:\\App\\Sub\\Uninstall.exe")->Log);
    actions.Rollback();
    EXPECT_FALSE(system::DirectoryExists("C:\\App\\Sub"));

    // The engine itself in use as its own maintenance copy: the copy waits under a temporary name.
    WriteHostFile(machine.HostPath("App/Uninstall.exe"), "running");
    // The file is held open with read sharing only, so the copy cannot replace it. CopySystemFile
    // leaves the running file as it is and puts the new content under the temporary name.
    auto held = platform::CreateFile("C:\\App\\Uninstall.exe", platform::GENERIC_READ,
                                     platform::FILE_SHARE_READ, platform::OPEN_EXISTING);
    ASSERT_TRUE(CopySystemFile(actions, "C:\\Temp\\run\\Resume.exe", "C:\\App\\Uninstall.exe", true));
    const TInstallFile* file = actions.FindFile("C:\\App\\Uninstall.exe");
    ASSERT_TRUE(file && file->InUse);
    // The temporary name is a machine path, so it is mapped to the host path before it is read.
    EXPECT_EQ(test::ReadHostFile(platform::posix::CurrentMachine().HostPath(file->TmpFileName)), "engine");
    EXPECT_EQ(Installed("App/Uninstall.exe"), "running");
}

// An external file with `encrypt` is deciphered with the setup password's key while it is copied, across
// copy blocks and with a last part shorter than a cipher block.
TEST_F(FilePhaseTest, AnEncryptedExternalFileIsDecipheredWhileCopied) {
    // The check hash stored in PswCheckHash matches the password set on the database. The
    // plaintext is 200003 bytes: more than one copy block, and 200003 mod 8 = 3, so the last part
    // is shorter than a cipher block.
    project::SetVariable(&database, "PswCheckHash", package::PasswordCheckHash("secret"));
    database.Password = "secret";
    std::string plain(200003, '\0');
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = char(i * 7 + i / 251);
    std::string enciphered = plain;
    package::TGost cipher;
    const auto key = package::PasswordKey("secret");
    // The whole buffer is enciphered in place with the key made from the password, the same key
    // the phase must use to decipher it.
    cipher.GostInit(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    cipher.GostEncrypt(reinterpret_cast<const uint8_t*>(enciphered.data()),
                       reinterpret_cast<uint8_t*>(enciphered.data()), enciphered.size());
    WriteHostFile(machine.HostPath("Setup/secret.bin"), enciphered);
    WriteHostFile(machine.HostPath("Setup/plain.bin"), "as it is");
    AddFile("C:\\Setup\\secret.bin", "C:\\App\\secret.bin", {project::encrypt});
    AddFile("C:\\Setup\\plain.bin", "C:\\App\\plain.bin");
    ASSERT_TRUE(Install());
    // EXPECT_TRUE is used for the comparison, so a mismatch does not print two 200003-byte
    // strings. The file without encrypt is copied unchanged.
    EXPECT_TRUE(Installed("App/secret.bin") == plain);
    EXPECT_EQ(Installed("App/plain.bin"), "as it is");
}

} // namespace
} // namespace tw::install
