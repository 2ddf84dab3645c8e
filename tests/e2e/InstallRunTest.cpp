// Whole installations: products built with tarnwick-pack and installed by tarnwick-setup -s on fresh
// machines, checked on the machine afterwards; failed and cancelled runs leave the machine exactly as it
// was (its snapshot before the run equals the one after).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>

#include "TestPaths.h"
#include "platform/Fonts.h"
#include "platform/MessageBox.h"
#include "platform/posix/Machine.h"
#include "support/FontFile.h"
#include "support/Programs.h"
#include "support/Snapshot.h"
#include "support/TempMachine.h"
#include "system/nvIniFile.h"
#include "system/nvRegIni.h"

namespace tw::e2e {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Registry key holding one DWORD per shared library path: the number of products that use that
// library. The shared-library test seeds it with 1 and expects one run to raise it to 2.
const std::string kSharedDlls = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// The engine without its debug information, made once per test program: setup files a twentieth of
// the size, so building, copying and snapshotting them costs little. The built engine when strip fails.
class StrippedEngine {
public:
    // By the time this body runs, folder_ and path_ already hold a fresh temporary folder and the
    // output name inside it, so strip writes its result straight to path_.
    StrippedEngine() {
        const auto result =
            test::RunProgram("/usr/bin/strip", {"--strip-debug", "-o", path_, test::SetupEngine()});
        // On failure, path_ falls back to the engine as built. The empty temporary folder is still
        // removed by the destructor.
        if (result.exitCode != 0) path_ = test::SetupEngine();
    }
    // For the static instance in Path(), this runs once, at program exit, so every test in the
    // program can keep using the stripped file until then.
    ~StrippedEngine() { test::RemoveTree(folder_); }
    // The function-local static is built on the first call, so strip runs at most once per test
    // program, however many tests call Build.
    static const std::string& Path() {
        static const StrippedEngine engine;
        return engine.path_;
    }

private:
    // folder_ must stay declared before path_, because path_'s initializer reads it. Swapping the
    // two would build path_ from an empty folder_.
    std::string folder_ = test::MakeTempFolder();
    std::string path_ = folder_ + "/tarnwick-setup";
};

// What a product adds to the fixture's project: variables, components (with their items) and the files of
// the project folder ("files/Core/a.txt").
struct Product {
    // XML fragments placed inside the project's <variables> element, after the four variables
    // Build always defines.
    std::string variables;
    // XML fragments placed inside <components>; tests edit this text in place with find/replace
    // and insert.
    std::string components;
    // Project-relative path mapped to file content; project.xml and languages.xml are added by
    // Build.
    std::map<std::string, std::string> files;
    // Extra arguments handed to BuildSetup, such as a password or a compression mode.
    std::vector<std::string> packOptions;
};

// Each test gets its own temporary machine and its own host folder, which holds the project, the
// recorder log and script, and the notes file.
class InstallRun : public ::testing::Test {
public:
    // Build writes setup.exe into this folder, so it must exist first.
    InstallRun() { fs::create_directories(machine.HostPath("Setup")); }
    ~InstallRun() override { test::RemoveTree(host_); }

    // The product as setup.exe in C:\Setup, with the recorder as its plug-in and the install log on.
    void Build(const Product& product) {
        // The project folder is cleared before each build, so a test that builds several times in
        // a loop never carries files from one case into the next.
        const std::string folder = host_ + "/project";
        fs::remove_all(folder);
        // Works on a copy, so the caller's Product stays unchanged.
        std::map<std::string, std::string> files = product.files;
        // Every product shares these variables. InstallPath is C:\Program Files\Demo, which
        // Installed() reads from, and the Recorder plug-in is declared so its DLL, copied below,
        // is loaded.
        files["project.xml"] =
            "<tw2project><variables><var name='AppID' value='Demo'/><var name='AppName' value='Demo App'/>"
            "<var name='InstallPath' value='C:\\Program Files\\Demo'/><var name='Uninstall' value='1'/>" +
            product.variables +
            "</variables><packages><package filename='setup' main='1'><plugins><plugin id='Recorder'/>"
            "</plugins></package></packages><components>" +
            product.components + "</components></tw2project>";
        // The message texts the failed-run cases compare against: Strings.4 is the full-disk box
        // and Strings.11 the "Cannot install %s." box.
        files["languages.xml"] = "<languages><language lngid='ENU'>"
                                 "<param name='Strings.4' value='There is not enough free disk space.'/>"
                                 "<param name='Strings.11' value='Cannot install %s.'/>"
                                 "<param name='Strings.20' value='Cannot count the users of %s.'/>"
                                 "</language></languages>";
        test::WriteProjectFolder(folder, files);
        // The plug-in file goes under plugins/0 with the name matching the id declared in
        // project.xml.
        fs::create_directories(folder + "/plugins/0");
        fs::copy_file(test::RecorderPlugin(), folder + "/plugins/0/Recorder.dll");
        test::BuildSetup(folder, SetupFile(), product.packOptions, StrippedEngine::Path());
        // RunProgram starts the built file directly, so it needs the execute bit.
        fs::permissions(SetupFile(), fs::perms::owner_exec, fs::perm_options::add);
    }
    std::string SetupFile() const { return machine.HostPath("Setup/setup.exe"); }

    // The recorder's rules for the next runs (see plugins/Recorder.cpp).
    void Script(const std::string& rules) { test::WriteHostFile(host_ + "/recorder.script", rules); }
    // TARNWICK_MACHINE points setup at the temporary machine; the other two tell the recorder
    // where to log and where to read its rules.
    std::map<std::string, std::string> Environment() const {
        return {{"TARNWICK_MACHINE", machine.Folder()},
                {"TW_RECORDER_LOG", host_ + "/recorder.log"},
                {"TW_RECORDER_SCRIPT", host_ + "/recorder.script"}};
    }
    test::ProgramResult Setup(const Lines& arguments = {"-s"}) {
        // The old log is deleted so Events() and Why() report only this run.
        fs::remove(host_ + "/recorder.log");
        return test::RunProgram(SetupFile(), arguments, Environment());
    }
    test::ProgramResult Tarnwick(const Lines& arguments) {
        return test::RunProgram(test::TarnwickProgram(), arguments, Environment());
    }
    std::string Snapshot() { return test::MachineSnapshot(machine.Folder()); }
    // The recorder log, split into one string per line, in the order written.
    Lines Events() const {
        Lines lines;
        std::istringstream in(test::ReadHostFile(host_ + "/recorder.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string LastBox() const {
        const auto boxes = platform::ReadMessageBoxTranscript();
        // "(none)" stands for an empty transcript, so comparing the value before and after a run
        // still works when no box was ever shown.
        return boxes.empty() ? "(none)" : boxes.back().text;
    }
    // A program on the machine that appends its first argument to a host file, for the applications.
    std::string NoteProgram(const std::string& relative) {
        // Each run appends its first argument as one line to host_/notes, so Notes() shows which
        // applications ran and in what order.
        const std::string program = "#!/bin/sh\necho \"$1\" >> " + host_ + "/notes\n";
        test::WriteHostFile(machine.HostPath(relative), program);
        // The script text is returned so a test can also ship it in the product as note.sh, making
        // the machine's copy and the installed copy the same program.
        return program;
    }
    std::string Notes() const { return test::ReadHostFile(host_ + "/notes"); }
    // The keys of a section of an INI file on the machine, read past the process's INI cache.
    static Lines Keys(const std::string& file, const std::string& section) {
        Lines keys;
        // ReadSection fills keys with the key names of the section.
        system::TnvIniFile(file, false, false, false, false, true).ReadSection(section, keys);
        return keys;
    }
    // What went wrong in a run, for failure messages: its last message box and its last events.
    std::string Why() const {
        const Lines events = Events();
        std::string text = "\nlast box: " + LastBox() + "\nlast events:";
        // Starts eight from the end, or at 0 when there are fewer: 20 events print indices 12 to
        // 19, and 5 events print all of them.
        for (size_t i = events.size() > 8 ? events.size() - 8 : 0; i < events.size(); ++i)
            text += "\n  " + events[i];
        return text;
    }
    std::string Installed(const std::string& relative) const {
        // The relative path is taken under the product's InstallPath on the machine.
        return test::ReadHostFile(machine.HostPath("Program Files/Demo/" + relative));
    }

    test::TempMachine machine;
    std::string host_ = test::MakeTempFolder();
};

TEST_F(InstallRun, FilesOfSeveralComponentsInTheirFolders) {
    // Core has no dst, so it goes to InstallPath, while Extras goes to C:\Extras. The wildcard
    // entry copies both docs files, and src='' with a trailing backslash makes an empty Logs
    // folder.
    Build({"",
           "<component id='Core'><files><file src='app.txt' dst='app.txt'/>"
           "<file src='docs\\*.txt' dst='Docs\\*.txt'/><file src='' dst='Logs\\'/></files></component>"
           "<component id='Extras' dst='C:\\Extras'><files><file src='tools\\tool.txt' dst='Bin\\tool.txt'/>"
           "</files></component>",
           {{"files/Core/app.txt", "app"},
            {"files/Core/docs/a.txt", "doc a"},
            {"files/Core/docs/b.txt", "doc b"},
            {"files/Extras/tools/tool.txt", "tool"}},
           {}});
    Script("");
    const auto result = Setup();
    ASSERT_EQ(result.exitCode, 0) << result.err << Why();
    EXPECT_EQ(Installed("app.txt"), "app");
    EXPECT_EQ(Installed("Docs/a.txt"), "doc a");
    EXPECT_EQ(Installed("Docs/b.txt"), "doc b");
    EXPECT_TRUE(fs::is_directory(machine.HostPath("Program Files/Demo/Logs")));
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Extras/Bin/tool.txt")), "tool");
    const std::string log = "C:\\Program Files\\Demo\\install.log";
    // Three keys, matching the three files copied: app.txt and the two docs matched by the
    // wildcard.
    EXPECT_EQ(Keys(log, "Core.CopyFiles").size(), 3u);
    // Extras' entry is logged under its own component section, with the full path built from that
    // component's dst.
    EXPECT_EQ(Keys(log, "Extras.CopyFiles"), Lines{"C:\\Extras\\Bin\\tool.txt"});
}

// A product with an item of every kind, and the applications: one on the machine run before the files,
// one of the product run after everything else.
Product EveryItemKind() {
    // size='1' is the text the full-disk case replaces, and the Core files lack note.sh, which
    // every caller adds through NoteProgram. The before_install application runs the machine's
    // C:\Tools\note.sh before any file is copied; the other runs the installed copy with its exit
    // code checked.
    return {
        "<var name='DEMO_HOME' value='%InstallPath%' type='envvar'/>",
        "<component id='Core' size='1'><files><file src='app.txt' dst='app.txt'/>"
        "<file src='docs\\*.txt' dst='Docs\\*.txt'/><file src='' dst='Logs\\'/>"
        "<file src='note.sh' dst='note.sh'/>"
        "<file src='server.dll' dst='server.dll' flags='reg_server'/></files>"
        "<registry><reg key='HKLM\\Software\\Demo\\Settings' param='Version' value='1.0'/></registry>"
        "<inifiles><ini file='%InstallPath%\\demo.ini' section='Main' param='Color' value='blue'/>"
        "</inifiles><shortcuts><shortcut name='C:\\Menu\\Demo' cmdline='%InstallPath%\\note.sh'/>"
        "</shortcuts><runapps><runapp cmdline='C:\\Tools\\note.sh' arg='before' whenstart='before_install'/>"
        "<runapp cmdline='%InstallPath%\\note.sh' arg='after' flags='check_exitcode'/></runapps>"
        "</component><component id='Fonts' dst='%Fonts%'><files>"
        "<file src='demo.ttf' dst='demo.ttf' flags='reg_font'/></files></component>",
        {{"files/Core/app.txt", "app"},
         {"files/Core/docs/a.txt", "doc a"},
         {"files/Core/docs/b.txt", "doc b"},
         {"files/Fonts/demo.ttf", test::FontFile("Demo Sans")},
         {"files/Core/server.dll", test::ReadHostFile(TW_TEST_COMSERVER)}},
        {}};
}

TEST_F(InstallRun, EveryItemKindIsInstalled) {
    Product product = EveryItemKind();
    // The same script goes both on the machine at C:\Tools\note.sh and into the product, so both
    // applications write to the one notes file.
    product.files["files/Core/note.sh"] = NoteProgram("Tools/note.sh");
    Build(product);
    Script("");
    const auto result = Setup();
    ASSERT_EQ(result.exitCode, 0) << result.err << Why();
    // "before" preceding "after" shows the first application ran ahead of the file phase and the
    // second ran last.
    EXPECT_EQ(Notes(), "before\nafter\n");
    EXPECT_EQ(Installed("app.txt"), "app");
    EXPECT_EQ(Installed("Docs/b.txt"), "doc b");
    EXPECT_TRUE(fs::is_directory(machine.HostPath("Program Files/Demo/Logs")));
    EXPECT_EQ(system::ReadRegString("HKLM\\Software\\Demo\\Settings", "Version", ""), "1.0");
    EXPECT_EQ(system::TnvIniFile("C:\\Program Files\\Demo\\demo.ini", false, false, false, false, true)
                  .ReadString("Main", "Color", ""),
              "blue");
    EXPECT_TRUE(fs::exists(machine.HostPath("Menu/Demo.lnk")));
    // %InstallPath% is expanded before the variable is written to the current user's environment.
    EXPECT_EQ(system::ReadRegString("HKCU\\Environment", "DEMO_HOME", ""), "C:\\Program Files\\Demo");
    // The font is in the fonts folder, registered under its name and loaded; the server is registered.
    EXPECT_TRUE(fs::exists(machine.HostPath("WINDOWS/Fonts/demo.ttf")));
    EXPECT_EQ(system::ReadRegString("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                                    "Demo Sans (TrueType)", ""),
              "demo.ttf");
    // Exactly one font is loaded, the one just installed.
    EXPECT_EQ(platform::FontResources(), Lines{"C:\\WINDOWS\\Fonts\\demo.ttf"});
    const std::string log = "C:\\Program Files\\Demo\\install.log";
    EXPECT_EQ(Keys(log, "Core.RegServers"), Lines{"C:\\Program Files\\Demo\\server.dll"});
    EXPECT_EQ(Keys(log, "RegFonts"), Lines{"Demo Sans (TrueType)"});
}

// How a run is made to fail: the product, the recorder's rules, and what is done to the machine or the
// built setup before the run; and the last message box it shows.
struct FailedRun {
    // Shown by SCOPED_TRACE, so a failing expectation names its case.
    const char* name;
    // Applied to the product before Build.
    std::function<void(Product&)> change;
    std::string script;
    // Applied after Build, so it can patch the built setup file itself.
    std::function<void(InstallRun&)> prepare;
    // Empty means the run must add no new box; otherwise the last box must start with this text.
    std::string box;
};

// Replaces the first `from` in the built setup file by `to` (of the same length).
void PatchSetup(const std::string& file, const std::string& from, const std::string& to) {
    std::string bytes = test::ReadHostFile(file);
    const size_t at = bytes.find(from);
    // When the text is missing, ASSERT_NE ends the current test with a failure.
    ASSERT_NE(at, std::string::npos) << from;
    // Replacing with text of the same length keeps every other byte at its offset in the file.
    bytes.replace(at, from.size(), to);
    test::WriteHostFile(file, bytes);
}

// Only the prefix of Strings.11 is checked, for a case where the failing file's name is not fixed.
const std::string kCabinetError = "Cannot install ";

TEST_F(InstallRun, FailedAndCancelledRunsLeaveTheMachineAsItWas) {
    const auto none = [](Product&) {};
    const auto nothing = [](InstallRun&) {};
    const FailedRun cases[] = {
        {"a cancel in the file phase", none, "* EV_BEFOREPROCESSITEM@b.txt send CM_ABORTINSTALL\n", nothing,
         ""},
        {"a cancel in the items", none, "* EV_BEFOREPROCESSITEM@Menu send CM_ABORTINSTALL\n", nothing, ""},
        {"a wrong password",
         [](Product& product) {
             product.packOptions = {"--password", "secret"};
         },
         "* EV_SHOWDIALOGS send CM_SETPASSWORD wrong\n", nothing, "Incorrect password has been specified!"},
        {"a full disk",
         [](Product& product) {
             // Replaces the 8 characters of "size='1'", so Core asks for 60000, more than the
             // 50000 the drive is given below.
             product.components.replace(product.components.find("size='1'"), 8, "size='60000'");
         },
         "",
         [](InstallRun& run) {
             const std::string ini = run.machine.Folder() + "/machine.ini";
             std::string text = test::ReadHostFile(ini);
             // Replaces the 15 characters of "C=drive_c,fixed", appending a capacity of 50000 to
             // drive C.
             text.replace(text.find("C=drive_c,fixed"), 15, "C=drive_c,fixed,50000");
             test::WriteHostFile(ini, text);
         },
         "There is not enough free disk space."},
        {"a payload entry missing from its cabinet", none, "",
         [](InstallRun& run) { PatchSetup(run.SetupFile(), "Core\\app.txt", "Core\\apx.txt"); },
         "Cannot install C:\\Program Files\\Demo\\app.txt."},
        {"a cabinet checksum failure in the middle of the file phase",
         [](Product& product) {
             // Without compression, b.txt's text lies in the setup file as is, so PatchSetup can
             // find it and corrupt it. The 40000 leading bytes put that text deep inside the file.
             product.packOptions = {"--compression", "none"};
             product.files["files/Core/docs/b.txt"] = std::string(40000, 'b') + "the end of b";
         },
         "", [](InstallRun& run) { PatchSetup(run.SetupFile(), "the end of b", "THE END OF B"); },
         kCabinetError},
        {"a destination that leaves its drive",
         [](Product& product) {
             // Inserted before the first </files>, which belongs to Core. Four ".." steps climb
             // out of C:\Program Files\Demo.
             product.components.insert(product.components.find("</files>"),
                                       "<file src='away.txt' dst='..\\..\\..\\..\\away.txt'/>");
             product.files["files/Core/away.txt"] = "away";
         },
         "", nothing, "Cannot install away.txt."},
        {"a destination that expands to nothing",
         [](Product& product) {
             product.components.insert(product.components.find("</files>"),
                                       "<file src='lost.txt' dst='%Nothing%'/>");
             product.variables += "<var name='Nothing' value=''/>";
             product.files["files/Core/lost.txt"] = "lost";
         },
         "", nothing, "Cannot install C:\\Program Files\\Demo\\"},
        {"a font file that is not a font",
         [](Product& product) { product.files["files/Fonts/demo.ttf"] = "no glyphs here"; }, "", nothing,
         "Cannot register font \"demo\"."},
        {"a COM server without DllRegisterServer",
         [](Product& product) {
             product.files["files/Core/server.dll"] = test::ReadHostFile(TW_TEST_PLAINLIB);
         },
         "", nothing, "Cannot register \"C:\\Program Files\\Demo\\server.dll\"."},
        {"an application that does not exist",
         [](Product& product) {
             const size_t at = product.components.find("%InstallPath%\\note.sh' arg='after'");
             // 21 is the length of "%InstallPath%\note.sh", so only the second application's
             // command line is swapped for a program that does not exist.
             product.components.replace(at, 21, "C:\\Tools\\missing.exe");
         },
         "", nothing, ""},
    };
    // The original machine.ini is read once and written back before each case, because the
    // full-disk case edits it.
    const std::string machineIni = test::ReadHostFile(machine.Folder() + "/machine.ini");
    for (const FailedRun& run : cases) {
        SCOPED_TRACE(run.name);
        test::WriteHostFile(machine.Folder() + "/machine.ini", machineIni);
        // Any font still loaded is unloaded first, so the check after the run applies to this case
        // alone.
        for (const std::string& font : platform::FontResources()) platform::RemoveFontResource(font);
        Product product = EveryItemKind();
        product.files["files/Core/note.sh"] = NoteProgram("Tools/note.sh");
        run.change(product);
        Build(product);
        run.prepare(*this);
        Script(run.script);
        // Taken after Build and prepare, so both are part of "before" and only the run itself is
        // compared.
        const std::string before = Snapshot();
        const std::string boxBefore = LastBox();
        const auto result = Setup();
        // Each failed or cancelled run exits with 255.
        EXPECT_EQ(result.exitCode, 255) << result.err << Why();
        EXPECT_EQ(test::SnapshotDifference(before, Snapshot()), "");
        if (run.box.empty())
            EXPECT_EQ(LastBox(), boxBefore);
        else
            EXPECT_EQ(LastBox().substr(0, run.box.size()), run.box);
        EXPECT_TRUE(platform::FontResources().empty());
        // Deleted so the next case starts without an earlier case's notes.
        fs::remove(host_ + "/notes");
    }
}

void SetDate(const std::string& hostPath, int daysFromNow) {
    // The modification time becomes now plus 24 hours per day: +2 is two days ahead, and -2000 is
    // about five and a half years back.
    fs::last_write_time(hostPath, fs::file_time_type::clock::now() + std::chrono::hours(24 * daysFromNow));
}

TEST_F(InstallRun, ASharedLibraryOfAnotherProductIsCountedAndNeverOverwrittenByAnOlderOne) {
    const std::string folder = "C:\\Program Files\\Common Files\\Demo", shared = folder + "\\shared.dll";
    const std::string host = machine.HostPath("Program Files/Common Files/Demo/shared.dll");
    Build({"",
           "<component id='Core' dst='" + folder +
               "'><files><file src='shared.dll' dst='shared.dll' flags='shared'/></files></component>",
           {{"files/Core/shared.dll", "ours"}},
           {}});
    // A library two days newer than ours is kept as "theirs", and one 2000 days older is replaced
    // by "ours". In both cases the use count still goes from 1 to 2.
    struct Case {
        int installedAge; // days from now
        const char* after;
    } cases[] = {{+2, "theirs"}, {-2000, "ours"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        fs::remove_all(machine.HostPath("Program Files/Demo")); // no earlier installation of ours
        test::WriteHostFile(host, "theirs");
        SetDate(host, c.installedAge);
        // The count is reset to 1 for each case, since the previous case's run left it at 2.
        system::WriteRegDWord(kSharedDlls, shared, 1);
        Script("");
        const auto result = Setup();
        ASSERT_EQ(result.exitCode, 0) << result.err << Why();
        EXPECT_EQ(test::ReadHostFile(host), c.after);
        EXPECT_EQ(system::ReadRegDWord(kSharedDlls, shared, 0), 2u);
        // The shared path is logged for our component even when their newer file was kept.
        EXPECT_EQ(Keys("C:\\Program Files\\Demo\\install.log", "Core.CopyFiles"), Lines{shared});
    }
}

TEST_F(InstallRun, AFileInUseIsReplacedAtTheRestart) {
    Build({"",
           "<component id='Core'><files><file src='app.txt' dst='app.txt'/><file src='b.txt' dst='b.txt'/>"
           "</files></component>",
           {{"files/Core/app.txt", "new"}, {"files/Core/b.txt", "b"}},
           {}});
    test::WriteHostFile(machine.HostPath("Program Files/Demo/app.txt"), "old");
    // Made old, so the newer packaged file would replace it if it were not in use.
    SetDate(machine.HostPath("Program Files/Demo/app.txt"), -2000);
    Script("");
    // The toolbox holds app.txt open while it runs setup -s on the machine.
    const auto held =
        Tarnwick({"machine", "hold", "C:\\Program Files\\Demo\\app.txt", "--", SetupFile(), "-s"});
    ASSERT_EQ(held.exitCode, 0) << held.err << Why();
    EXPECT_EQ(Installed("app.txt"), "old");
    // The file that was not in use is installed at once, while the held one keeps its old content.
    EXPECT_EQ(Installed("b.txt"), "b");
    // The simulated restart carries out the replacement that setup left pending.
    const auto reboot = Tarnwick({"machine", "reboot"});
    ASSERT_EQ(reboot.exitCode, 0) << reboot.err;
    EXPECT_EQ(Installed("app.txt"), "new");
    Lines left;
    for (const auto& entry : fs::directory_iterator(machine.HostPath("Program Files/Demo")))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    // Exactly these names, sorted with uppercase first, so no leftover temporary copy of the new
    // app.txt stays in the folder.
    EXPECT_EQ(left, (Lines{"Uninstall.exe", "app.txt", "b.txt", "install.log", "install.sss"}));
}

} // namespace
} // namespace tw::e2e
