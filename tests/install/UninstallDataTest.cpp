// The uninstall document read from an installation log, and the removals it drives: which feature owns a
// component, the order of the actions, shared components and shared files, and the rollback of removals.
#include <algorithm>
#include <optional>

#include "InstallFixture.h"
#include "install/Uninstall.h"
#include "install/UninstallData.h"
#include "platform/Files.h"
#include "system/nvFileUtils.h"
#include "system/nvRegIni.h"

namespace tw::install {
namespace {

using Lines = std::vector<std::string>;

// Test host for removal runs: block and item hooks go straight to the shared RecordingEvents, and
// each component uninstall is logged as "component <id>". Progress calls do nothing. It reports
// neither an abort nor a session end, so nothing from the host asks a removal to stop.
class RecordingHost : public TUninstallHost {
public:
    // Held by reference and not owned: the recorder passed in must outlive this host.
    test::RecordingEvents& events;
    explicit RecordingHost(test::RecordingEvents& recorder) : events(recorder) {}

    // Returns whatever block number the recorder hands out, so ReleaseBlock and the item hooks get
    // the same numbers back.
    int CreateBlock(const std::vector<plugins::TtwParamValue>& values) override {
        return events.CreateBlock(values);
    }
    void ReleaseBlock(int block) override { events.ReleaseBlock(block); }
    int BeforeProcessItem(int block) override { return events.BeforeProcessItem(block); }
    void AfterProcessItem(int block) override { events.AfterProcessItem(block); }
    void StepProgress() override {}
    void ReportProgress(std::string_view, std::string_view) override {}
    bool Aborted() override { return false; }
    void ClearAborted() override {}
    bool SessionEnding() override { return false; }
    // Tests read these entries back with events.Only("component") to check the order in which
    // components are removed.
    int BeforeComponentUninstall(const std::string& cmpID) override {
        events.events.push_back("component " + cmpID);
        return 0;
    }
    void AfterComponentUninstall(const std::string&) override {}
};

// Fixture for reading uninstall documents. It gives the base fixture's database a project with
// features F1 (A, B) and F2 (B, C) and components A, B and C. It then creates C:\App to hold kLog,
// which the tests fill through WriteLog and read back through BuildUninstallData.
class UninstallDataTest : public test::InstallTest {
protected:
    UninstallDataTest() {
        // F1 lists A and B, F2 lists B and C: B belongs to F1, the first in tree order.
        xml::TXMLTag root;
        // Component Z is missing from the components list, so a log section for Z belongs to no
        // component.
        root.LoadFromText(
            "<tw2project><features>"
            "<feature id='F1'><components><component id='A'/><component id='B'/></components></feature>"
            "<feature id='F2'><components><component id='B'/><component id='C'/></components></feature>"
            "</features><components><component id='A'/><component id='B'/><component id='C'/>"
            "</components></tw2project>");
        database.LoadMerged(root);
        system::ForceDirectories("C:\\App");
        // Points the installation log at kLog, the same file that WriteLog overwrites and later
        // checks read whole.
        InstallLog().LogFileName = kLog;
        EnableLogging();
    }

    // Flushes buffered INI output before writing the file whole, so that the file holds exactly
    // text afterwards.
    void WriteLog(const std::string& text) {
        system::FlushIniFiles();
        system::WriteWholeFile(kLog, text);
    }

    // Each feature's components with their actions, as "feature/component: kind order key".
    Lines Describe() const {
        // Walks features, then their components, then each component's actions in list order,
        // giving lines such as "F1/A: TUninstallFile 5000 C:\App\b.txt".
        Lines lines;
        for (int f = 0; f < data.Features->Count(); ++f) {
            const TUninstallFeature& feature = (*data.Features)[f];
            for (int c = 0; c < feature.Components->Count(); ++c) {
                const TUninstallComponent& component = (*feature.Components)[c];
                for (int a = 0; a < component.Count(); ++a)
                    lines.push_back(feature.ID + "/" + component.ID + ": " +
                                    std::string(component[a].Class().Name()) + " " +
                                    std::to_string(component[a].RemoveOrder) + " " + component[a].LogKey());
            }
        }
        return lines;
    }

    // Lies inside C:\App, which the constructor creates.
    static constexpr const char* kLog = "C:\\App\\install.log";
    // The uninstall document under test, filled by BuildUninstallData or LoadFromText.
    TUninstallData data;
};

TEST_F(UninstallDataTest, TheDocumentFromTheLog) {
    const std::string log = "[InstalledFeature]\r\nF1=\r\nF2=\r\n\r\n"
                            "[A.CopyFiles]\r\nC:\\App\\b.txt=\r\nC:\\App\\a.txt=\r\n\r\n"
                            "[A.AddReg]\r\nHKLM\\Software\\App\\'Name'=\r\n\r\n"
                            "[A.CreateDirs]\r\nC:\\App=\r\n\r\n"
                            "[B.RegServers]\r\nC:\\App\\s1.dll=\r\nC:\\App\\s2.dll=\r\n\r\n"
                            "[B.RegFonts]\r\nDemo Font=C:\\Windows\\Fonts\\demo.ttf\r\n\r\n"
                            "[C.AddIni]\r\n'C:\\App\\app.ini','Main','Path'=\r\n\r\n"
                            "[C.Shortcuts]\r\nC:\\Menu\\App.lnk=\r\n\r\n"
                            "[C.PreRunApp]\r\n'C:\\App\\stop.exe','','',1,'',1,0=\r\n\r\n"
                            "[C.RunApp]\r\n'C:\\App\\clean.exe','','',1,'',1,0=\r\n\r\n"
                            "[C.SharedFiles]\r\nC:\\App\\a.txt=\r\n\r\n"
                            "[D.CopyFiles]\r\nC:\\App\\orphan.txt=\r\n\r\n"
                            "[EnvVars]\r\nAPPHOME=0,\r\nPATH=1,C:\\App,'C:\\App','C:\\Bin'\r\n\r\n";
    // Within B, the font section comes before the server section because sections are taken from
    // the last. The two servers appear in reverse order, with s2 given 4601 and s1 given 4600.
    WriteLog(log);
    BuildUninstallData(data, kLog, database);
    EXPECT_EQ(Describe(),
              (Lines{"F1/B: TUninstallFont 4500 Demo Font", "F1/B: TUninstallServer 4601 C:\\App\\s2.dll",
                     "F1/B: TUninstallServer 4600 C:\\App\\s1.dll", "F1/A: TUninstallFolder 6000 C:\\App",
                     "F1/A: TUninstallReg 2000 HKLM\\Software\\App\\'Name'",
                     "F1/A: TUninstallFile 5000 C:\\App\\b.txt", "F1/A: TUninstallFile 5000 C:\\App\\a.txt",
                     "F2/C: TUninstallRunApp 60000 'C:\\App\\clean.exe','','',1,'',1,0",
                     "F2/C: TUninstallRunApp 10 'C:\\App\\stop.exe','','',1,'',1,0",
                     "F2/C: TUninstallShortcut 1000 C:\\Menu\\App.lnk",
                     "F2/C: TUninstallIni 1500 'C:\\App\\app.ini','Main','Path'"}))
        << "the sections are read from the last, and D belongs to no feature";
    // The PATH record "1,C:\App,'C:\App','C:\Bin'" gives a system variable with added path C:\App
    // and value before C:\Bin. "APPHOME=0," carries no recorded values.
    ASSERT_EQ(data.EnvVars->Count(), 2);
    EXPECT_EQ((*data.EnvVars)[1].Name, "PATH");
    EXPECT_TRUE((*data.EnvVars)[1].SysVar);
    EXPECT_EQ((*data.EnvVars)[1].AddPath, "C:\\App");
    EXPECT_TRUE((*data.EnvVars)[1].Recorded);
    EXPECT_EQ((*data.EnvVars)[1].ValueBefore, "C:\\Bin");
    EXPECT_FALSE((*data.EnvVars)[0].Recorded) << "an older log records only the added elements";
    // 11 described actions plus 2 variables. F2 owns only C's four entries, because C's
    // SharedFiles line is not one of the listed actions.
    EXPECT_EQ(CountUninstallActions(data), 13);
    EXPECT_EQ(CountFeatureActions(data, "F2"), 4);
    // Components are listed as they come from the log read back to front: B before A.
    EXPECT_EQ(RecordedFeatures(data).at("F1"), (Lines{"B", "A"}));

    // The state document keeps what it can name; programs and variables come again from the log, as far as
    // it still lists them (a program that ran and a variable that was removed left it).
    const std::string state = data.SaveToText(TUninstallData::RootElement);
    // Removes the whole PreRunApp section, from its header up to the RunApp header.
    std::string later = log;
    later.erase(later.find("[C.PreRunApp]"), later.find("[C.RunApp]") - later.find("[C.PreRunApp]"));
    // 12 is the length of "APPHOME=0,\r\n", so exactly that line goes.
    later.erase(later.find("APPHOME=0,\r\n"), 12);
    WriteLog(later);
    // 9 = 13 less the 2 programs and the 2 variables, which the state document does not keep.
    data.LoadFromText(state, TUninstallData::RootElement);
    EXPECT_EQ(CountUninstallActions(data), 9);
    // Only clean.exe and PATH are still in the log, so they alone come back: 9 + 1 described
    // actions and one variable.
    AddUnsavedRecords(data, kLog, database);
    const Lines described = Describe();
    ASSERT_EQ(described.size(), 10u) << "nothing else is added twice";
    // The program read again from the log ends up last in the list.
    EXPECT_EQ(described.back(), "F2/C: TUninstallRunApp 60000 'C:\\App\\clean.exe','','',1,'',1,0");
    ASSERT_EQ(data.EnvVars->Count(), 1);
    EXPECT_EQ((*data.EnvVars)[0].Name, "PATH");
    EXPECT_EQ((*data.EnvVars)[0].AddPath, "C:\\App");
    EXPECT_EQ((*data.EnvVars)[0].ValueBefore, "C:\\Bin");
}

// A path from a log is taken only in its plain form on a drive: nothing that Windows would resolve to
// another place, and wildcards only in the name, so that a mask matches in the folder it names.
TEST(LogPaths, OnlyPlainPathsOnADriveAreTaken) {
    const struct {
        const char* path;
        bool taken;
    } cases[] = {
        {"C:\\Program Files\\App\\a.txt", true},
        {"C:\\Program Files\\App\\*.t?t", true},
        {"C:\\Program Files\\App\\\\a.txt", true}, // a doubled backslash leads nowhere else
        {"C:\\Program Files\\App\\..\\a.txt", false},
        {"C:\\..\\a.txt", false},
        {"C:\\App\\.\\a.txt", false},
        {"C:\\App\\... \\a.txt", false}, // Windows cuts trailing dots and blanks
        {"C:\\App\\a.txt.", false},
        {"C:\\App\\..\\*.*", false},
        {"C:\\*\\a.txt", false},
        {"C:\\App?\\*.*", false},
        {"C:\\App\\<.txt", false},
        {"C:\\App/../a.txt", false},
        {"C:\\App\\a.txt:stream", false},
        {"C:a.txt", false},
        {"\\\\server\\share\\a.txt", false},
        {"/tmp/a.txt", false},
        {"", false},
    };
    // Each path must be accepted exactly when its case says taken.
    for (const auto& c : cases) EXPECT_EQ(IsSafeLogPath(c.path), c.taken) << c.path;
}

// What an uninstallation sets an environment variable to, from the log's record and the present value;
// none leaves it alone.
TEST(EnvironmentRemoval, AVariableGoesBackOnlyToWhatTheLogShows) {
    // An empty optional means the variable is left as it is.
    const std::optional<std::string> none;
    const struct {
        const char* name;
        std::string present, addPath;
        bool recorded;
        std::string set, before;
        std::optional<std::string> result;
    } cases[] = {
        {"added elements go", "C:\\Bin;C:\\App;c:\\tools", "C:\\App", true, "C:\\App", "C:\\Bin",
         "C:\\Bin;c:\\tools"},
        {"an older log's added elements go", "C:\\Bin;C:\\App", "C:\\App", false, "", "", "C:\\Bin"},
        {"a variable made of added elements only goes when it was empty", "C:\\App", "C:\\App", true,
         "C:\\App", "", ""},
        {"but not when the log does not show that", "C:\\App", "C:\\App", false, "", "", none},
        {"nor when it held something else", "C:\\App", "C:\\App", true, "C:\\App", "C:\\Bin", none},
        {"a whole value goes back to the one before", "C:\\App", "", true, "C:\\App", "C:\\Old", "C:\\Old"},
        {"or goes when there was none", "C:\\App", "", true, "C:\\App", "", ""},
        {"a value changed since stays", "C:\\Mine", "", true, "C:\\App", "", none},
        {"a record of an empty value changes nothing", "C:\\Windows", "", true, "", "", none},
        {"an older log's whole value stays", "C:\\App", "", false, "", "", none},
    };
    // First case: removing C:\App from "C:\Bin;C:\App;c:\tools" leaves "C:\Bin;c:\tools". The
    // recorded value C:\Bin is what the variable held before, not the result.
    for (const auto& c : cases) {
        TUninstallEnvVar variable;
        variable.Value = c.present;
        variable.AddPath = c.addPath;
        variable.Recorded = c.recorded;
        variable.SetValue = c.set;
        variable.ValueBefore = c.before;
        EXPECT_EQ(RestoredValue(variable), c.result) << c.name;
    }
}

// With no [InstalledFeature] section, A goes under NoFeatures, and Z is dropped because the
// project has no component Z.
TEST_F(UninstallDataTest, WithoutInstalledFeaturesEveryComponentBelongsToNoFeatures) {
    WriteLog("[A.CopyFiles]\r\nC:\\App\\a.txt=\r\n\r\n[Z.CopyFiles]\r\nC:\\App\\z.txt=\r\n\r\n");
    BuildUninstallData(data, kLog, database);
    EXPECT_EQ(Describe(), (Lines{"NoFeatures/A: TUninstallFile 5000 C:\\App\\a.txt"})) << "Z is no component";
}

// A component of two features goes with the last of them; a shared file stays while its count is above one;
// a help file takes its companions; the rollback brings back files, counts and log entries.
TEST_F(UninstallDataTest, SharedComponentsAndFilesAndTheRollback) {
    // Shared-file counts are kept under this key, with each file's full path as the value name.
    const std::string counts = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs\\";
    // Each file holds its own path as content, so a restored file can be recognised by reading it
    // back.
    for (const char* file : {"C:\\App\\a.txt", "C:\\App\\b.hlp", "C:\\App\\b.gid", "C:\\App\\lib.dll",
                             "C:\\App\\solo.dll", "C:\\App\\c.txt"})
        system::WriteWholeFile(file, file);
    // lib.dll starts at 3, so one removal leaves it in use. solo.dll starts at 1, so its removal
    // deletes both the file and the count.
    system::WriteRegDWord(counts, "C:\\App\\lib.dll", 3);
    system::WriteRegDWord(counts, "C:\\App\\solo.dll", 1);
    const std::string log = "[InstalledFeature]\r\nF1=\r\nF2=\r\n\r\n"
                            "[A.CopyFiles]\r\nC:\\App\\a.txt=\r\nC:\\App\\b.hlp=\r\nC:\\App\\lib.dll=\r\n"
                            "C:\\App\\solo.dll=\r\n\r\n"
                            "[A.SharedFiles]\r\nC:\\App\\lib.dll=\r\nC:\\App\\solo.dll=\r\n\r\n"
                            "[B.CopyFiles]\r\nC:\\App\\c.txt=\r\n\r\n";
    WriteLog(log);
    BuildUninstallData(data, kLog, database);
    RecordingHost host(events);
    TUninstallRun removal(data, database, actions, host);
    // Records the log file itself in the action list, so the rollback below has it to restore. The
    // log's text is expected back in full.
    actions.RecordFile(kLog, {project::dont_log}, "", false);

    // Removing F2 leaves B alone, because F1 still lists it.
    EXPECT_TRUE(removal.RemoveFeatureNow("F2"));
    EXPECT_TRUE(platform::FileExists("C:\\App\\c.txt")) << "B stays with F1";
    EXPECT_TRUE(removal.RemoveFeatureNow("F1"));
    // C has no log entries and B goes only with F1, so just these two events appear, B first.
    EXPECT_EQ(events.Only("component"), (Lines{"component B", "component A"}));
    // b.gid is not in the log but goes together with b.hlp.
    for (const char* gone :
         {"C:\\App\\a.txt", "C:\\App\\b.hlp", "C:\\App\\b.gid", "C:\\App\\solo.dll", "C:\\App\\c.txt"})
        EXPECT_FALSE(platform::FileExists(gone)) << gone;
    EXPECT_TRUE(platform::FileExists("C:\\App\\lib.dll"));
    // A count above one goes down by one, and the file stays.
    EXPECT_EQ(system::ReadRegDWord(counts, "C:\\App\\lib.dll", 0), 2u);
    EXPECT_FALSE(system::RegValueExists(counts, "C:\\App\\solo.dll"));
    system::FlushIniFiles();
    EXPECT_EQ(system::ReadWholeFile(kLog), "") << "every entry went with its feature";

    // The uninstall data is restored before the file-system rollback.
    removal.RestoreUninstallData();
    actions.Rollback();
    system::FlushIniFiles();
    for (const char* back :
         {"C:\\App\\a.txt", "C:\\App\\b.hlp", "C:\\App\\b.gid", "C:\\App\\solo.dll", "C:\\App\\c.txt"})
        EXPECT_EQ(system::ReadWholeFile(back), back);
    // Both counts are back at their starting values, and the removed value for solo.dll exists
    // again.
    EXPECT_EQ(system::ReadRegDWord(counts, "C:\\App\\lib.dll", 0), 3u);
    EXPECT_EQ(system::ReadRegDWord(counts, "C:\\App\\solo.dll", 0), 1u);
    EXPECT_EQ(system::ReadWholeFile(kLog), log);
}

// Repairs made before they stopped appending their entries again left logs that list a line more than once.
// Every item of such a log is one action, counted once, and a shared file's count goes down once: the file
// that another product still uses stays.
TEST_F(UninstallDataTest, ALogThatListsALineTwiceRemovesEachItemOnce) {
    const std::string counts = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs\\";
    for (const char* file : {"C:\\App\\a.txt", "C:\\App\\lib.dll"}) system::WriteWholeFile(file, file);
    system::WriteRegDWord(counts, "C:\\App\\lib.dll", 2);
    WriteLog(
        "[InstalledFeature]\r\nF1=\r\n\r\n"
        "[A.CopyFiles]\r\nC:\\App\\a.txt=\r\nC:\\App\\lib.dll=\r\nC:\\App\\a.txt=\r\n"
        "C:\\App\\lib.dll=\r\n\r\n"
        "[A.SharedFiles]\r\nC:\\App\\lib.dll=\r\n\r\n"
        "[A.CreateDirs]\r\nC:\\App=\r\nC:\\App=\r\n\r\n"
        "[A.RunApp]\r\n'C:\\App\\clean.exe','','',1,'',1,0=\r\n'C:\\App\\clean.exe','','',1,'',1,0=\r\n\r\n");
    BuildUninstallData(data, kLog, database);
    // Each doubled line yields one action, and lib.dll comes before a.txt as the section is read
    // back to front.
    EXPECT_EQ(Describe(),
              (Lines{"F1/A: TUninstallRunApp 60000 'C:\\App\\clean.exe','','',1,'',1,0",
                     "F1/A: TUninstallFolder 6001 C:\\App", "F1/A: TUninstallFile 5000 C:\\App\\lib.dll",
                     "F1/A: TUninstallFile 5000 C:\\App\\a.txt"}));
    EXPECT_EQ(CountUninstallActions(data), 4);

    RecordingHost host(events);
    TUninstallRun removal(data, database, actions, host);
    EXPECT_TRUE(removal.RemoveFeatureNow("F1"));
    EXPECT_FALSE(platform::FileExists("C:\\App\\a.txt"));
    EXPECT_TRUE(platform::FileExists("C:\\App\\lib.dll"));
    // The count drops from 2 to 1 only once, despite the two CopyFiles lines, so lib.dll stays.
    EXPECT_EQ(system::ReadRegDWord(counts, "C:\\App\\lib.dll", 0), 1u);
}

} // namespace
} // namespace tw::install
