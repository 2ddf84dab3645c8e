// The life of a product on a fresh machine: installed by its setup file, registered for maintenance, and
// removed again through the command it registered; each test ends with a snapshot of the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "ProductLifeFixture.h"
#include "TestPaths.h"
#include "platform/MessageBox.h"
#include "support/Programs.h"
#include "support/Snapshot.h"
#include "support/TempMachine.h"
#include "system/nvIniFile.h"
#include "system/nvRegIni.h"
#include "tools/ToolRunner.h"

namespace tw::e2e {
namespace {

TEST_F(ProductLife, InstallThenUninstallThroughTheRegisteredCommand) {
    Build(DemoProject());
    const std::string before = Snapshot();
    auto result = Install();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(machine.HostPath("Program Files/Korvane/Demo/bin/tool.txt")));
    const test::ToolResult products = test::RunTarnwick({"--machine", machine.Folder(), "products"});
    EXPECT_EQ(products.out, "Demo App\t1.0\tKorvane\t\"C:\\Program Files\\Korvane\\Demo\\Uninstall.exe\" "
                            "\"C:\\Program Files\\Korvane\\Demo\\install.log\"\n");

    result = RunRegistered("Demo", "QuietUninstallString");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    WaitUntilGone("Program Files/Korvane");
    EXPECT_EQ(test::RunTarnwick({"--machine", machine.Folder(), "products"}).out, "");
    EXPECT_EQ(test::SnapshotDifference(before, Snapshot()), "");
}

TEST_F(ProductLife, TheScrambledSampleProductInstallsAndIsRemoved) {
    ASSERT_NO_FATAL_FAILURE(PackScrambledSample(machine.HostPath("Setup/setup.exe")));
    const std::string before = Snapshot();
    auto result = Install();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::pair<const char*, const char*> files[] = {{"App/widget.sh", "widget.sh"},
                                                         {"App/widget.ini", "widget.ini"},
                                                         {"Docs/readme.txt", "Docs/readme.txt"},
                                                         {"Docs/guide/usage.txt", "Docs/guide/usage.txt"}};
    for (const auto& [source, installed] : files)
        EXPECT_EQ(test::ReadHostFile(machine.HostPath("Program Files/Acme Widget/" + std::string(installed))),
                  test::ReadHostFile(TW_SOURCE_DIR "/examples/widget/files/" + std::string(source)))
            << installed;
    EXPECT_EQ(system::ReadRegString("HKLM\\Software\\Acme\\Widget", "InstallPath", ""),
              "C:\\Program Files\\Acme Widget");

    result = RunRegistered("AcmeWidget", "QuietUninstallString");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    WaitUntilGone("Program Files/Acme Widget");
    EXPECT_EQ(test::SnapshotDifference(before, Snapshot()), "");
}

// A scrambled setup damaged in each part of its body: four bytes changed (the cabinet checksum is an XOR of
// 32-bit words, so they differ from each other). The run ends with the engine's message and exit code -1,
// and the machine is as it was.
TEST_F(ProductLife, ADamagedScrambledSetupEndsWithAMessageAndChangesNothing) {
    const std::string folder = test::MakeTempFolder();
    folders_.push_back(folder);
    ASSERT_NO_FATAL_FAILURE(PackScrambledSample(folder + "/setup.exe"));
    const std::string original = test::ReadHostFile(folder + "/setup.exe");
    const auto [presetup, payload, bodyEnd] = test::ScrambledSetupBody(original);
    const std::string damagedDatabase = "The project database of \"C:\\Setup\\setup.exe\" is damaged.";
    const std::string cannotPrepare =
        "Cannot prepare main package.\rProbably corrupted package, incorrect "
        "TMP/TEMP variables or there is no execute permission for temporary folder.";
    const struct {
        const char* part;
        std::size_t at;
        std::string box;
    } cases[] = {
        {"the presetup cabinet's signature", presetup, damagedDatabase},
        {"a presetup data block", (presetup + payload) / 2, cannotPrepare},
        {"the payload cabinet's file table", payload + 50,
         "The file C:\\Setup\\setup.exe cannot be written."},
        {"the payload's data block", bodyEnd - 30,
         "The file C:\\Program Files\\Acme Widget\\widget.sh cannot be written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        std::string damaged = original;
        for (std::size_t i = 0; i < 4; ++i) damaged[c.at + i] = char(damaged[c.at + i] ^ (0x11 * (i + 1)));
        test::WriteHostFile(machine.HostPath("Setup/setup.exe"), damaged);
        fs::permissions(machine.HostPath("Setup/setup.exe"), fs::perms::owner_exec, fs::perm_options::add);
        const std::string before = Snapshot();
        const auto result = Install();
        EXPECT_EQ(result.exitCode, 255);
        const auto boxes = platform::ReadMessageBoxTranscript();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().caption, "Error");
        EXPECT_EQ(boxes.back().text, c.box);
        EXPECT_EQ(test::SnapshotDifference(before, Snapshot()), "");
    }
}

// Three features installed, one removed in an add/remove run, added back in another, then a repair: after
// each run the machine holds what a fresh install of the same selection leaves on a second machine, and its
// log lists the same entries, each as often. What legitimately differs: the order of the log's entries, and
// the bytes of the shell link, which records its target's file times (its fields are compared instead).
TEST_F(ProductLife, AddRemoveAndRepairLeaveWhatAFreshInstallOfTheSelectionLeaves) {
    Build(FeaturesProject(), kFeatureFiles);
    const std::string log = "Program Files/Korvane/Demo/install.log";
    const std::string link = "C:\\Documents and Settings\\User\\Start Menu\\Programs\\Korvane\\Guide.lnk";
    const auto linkFields = [&](const std::string& machineFolder) {
        return test::RunTarnwick({"--machine", machineFolder, "lnk", "show", link}).out;
    };
    const auto expectAsFresh = [&](const char* step) {
        SCOPED_TRACE(step);
        const std::string other = FreshInstall();
        EXPECT_EQ(test::InstallLogEntries(test::ReadHostFile(machine.HostPath(log))),
                  test::InstallLogEntries(test::ReadHostFile(other + "/drive_c/" + log)));
        EXPECT_EQ(linkFields(machine.Folder()), linkFields(other));
        const std::string difference = test::SnapshotDifference(test::MachineSnapshot(other), Snapshot());
        EXPECT_EQ(test::LinesWithout(
                      test::LinesWithout(test::LinesWithout(difference, "\\install.log "), "\\Guide.lnk "),
                      "\"InstallLogDigest\""),
                  "");
    };
    Recorder("");
    ASSERT_EQ(Install().exitCode, 0);
    Recorder("* EV_SHOWDIALOGS commands\n", "CM_SETFEATURESTATE s:F2 i:0\n");
    ASSERT_EQ(Install({"/c", "/s"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(machine.HostPath("Program Files/Korvane/Demo/extra/extra.txt")));
    expectAsFresh("the second feature removed");
    Recorder("* EV_SHOWDIALOGS commands\n", "CM_SETFEATURESTATE s:F2 i:1\n");
    ASSERT_EQ(Install({"/c", "/s"}).exitCode, 0);
    expectAsFresh("the second feature added back");
    Recorder("");
    ASSERT_EQ(Install({"/r", "/s"}).exitCode, 0);
    expectAsFresh("repaired");
}

// A setup killed after its last change had registered the product: the next setup rolls the dead run back
// and then finds no product, so it installs afresh the default selection, not the maintenance of a product
// that is gone (which would select no feature, as the dead run's stored choices are gone with it).
TEST_F(ProductLife, AfterADeadRunThatRegisteredTheProductTheNextSetupInstallsAfresh) {
    Build(FeaturesProject(), kFeatureFiles);
    Recorder("");
    fault_ = "kill@30"; // the last change of the installation
    ASSERT_EQ(Install().exitCode, 128 + 9);
    ASSERT_EQ(system::ReadRegString(kUninstallKey + "Demo", "DisplayVersion", ""), "1.0");
    fault_.clear();
    ASSERT_EQ(Install().exitCode, 0);
    for (const char* file : {"readme.txt", "extra/extra.txt", "docs/guide.txt"})
        EXPECT_TRUE(fs::exists(machine.HostPath("Program Files/Korvane/Demo/" + std::string(file)))) << file;
    EXPECT_EQ(system::ReadRegString("HKLM\\Software\\Korvane\\Demo", "Color", ""), "blue");
}

// Silent maintenance through the registered commands follows the choices stored at the installation: a
// stored variable changed by hand reaches the repair, a feature dropped from the stored list is removed by
// the add/remove run, and the removal takes the stored settings with it. None of them shows a box.
TEST_F(ProductLife, SilentMaintenanceRunsFollowTheStoredSettings) {
    Build(FeaturesProject(), kFeatureFiles);
    Recorder("");
    ASSERT_EQ(Install().exitCode, 0);
    const std::string folder = "Program Files/Korvane/Demo/";
    const std::string settings = machine.HostPath(folder + "install.sss");
    const std::string values = "HKLM\\Software\\Korvane\\Demo";
    ASSERT_EQ(system::ReadRegString(values, "Color", ""), "blue");
    const std::size_t boxes = platform::ReadMessageBoxTranscript().size();
    const std::string silent = "Recorder sent CM_GETVARIABLE = 0 -> s:\"1\"";
    Recorder("* EV_START commands\n", "CM_GETVARIABLE s:SilentMode\n");

    test::WriteHostFile(settings, Replaced(test::ReadHostFile(settings), "\"blue\"", "\"red\""));
    fs::remove(machine.HostPath(folder + "readme.txt"));
    fs::remove(machine.Folder() + "/recorder.log");
    EXPECT_EQ(RunRegistered("Demo", "UninstallString", {"/r", "/s"}).exitCode, 0);
    WaitForTheHandedOverRun();
    EXPECT_EQ(Recorded("CM_GETVARIABLE"), Lines{silent});
    EXPECT_TRUE(fs::exists(machine.HostPath(folder + "readme.txt"))) << "repaired";
    EXPECT_EQ(system::ReadRegString(values, "Color", ""), "red");

    const std::string stored = test::ReadHostFile(settings);
    const std::size_t docs = stored.find("<feature id=\"F3\"");
    ASSERT_NE(docs, std::string::npos) << stored;
    test::WriteHostFile(settings, std::string(stored).erase(docs, stored.find('>', docs) + 1 - docs));
    fs::remove(machine.Folder() + "/recorder.log");
    EXPECT_EQ(RunRegistered("Demo", "UninstallString", {"/c", "/s"}).exitCode, 0);
    WaitForTheHandedOverRun();
    EXPECT_EQ(Recorded("CM_GETVARIABLE"), Lines{silent});
    EXPECT_FALSE(fs::exists(machine.HostPath(folder + "docs/guide.txt"))) << "the dropped feature is removed";
    EXPECT_TRUE(fs::exists(machine.HostPath(folder + "extra/extra.txt")));
    Lines features;
    system::ReadIniSection("C:\\Program Files\\Korvane\\Demo\\install.log", "InstalledFeature", features);
    EXPECT_EQ(features, (Lines{"F1", "F2"}));

    EXPECT_EQ(RunRegistered("Demo", "QuietUninstallString").exitCode, 0);
    WaitUntilGone("Program Files/Korvane");
    const auto shown = platform::ReadMessageBoxTranscript();
    EXPECT_EQ(shown.size(), boxes) << "silent runs show no box: " << shown.back().text;
}

TEST_F(ProductLife, TheRegistrationHoldsTheProductsValuesAndItsChoicesWithoutThePassword) {
    Build(FeaturesProject(), kFeatureFiles, "setup.exe", {"--password", "pw123"});
    Recorder("* EV_SHOWDIALOGS commands\n",
             "CM_SETVARIABLE s:Secret s:pw123\nCM_SETPASSWORD s:pw123\nCM_SETFEATURESTATE s:F3 i:0\n");
    const auto result = Install();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string key = kUninstallKey + "Demo";
    const std::string folder = "C:\\Program Files\\Korvane\\Demo\\";
    const std::string command = "\"" + folder + "Uninstall.exe\" \"" + folder + "install.log\"";
    const struct {
        const char* name;
        std::string value;
    } values[] = {{"DisplayName", "Demo App"},
                  {"UninstallString", command},
                  {"QuietUninstallString", command + " /u /s"},
                  {"InstallLocation", "C:\\Program Files\\Korvane\\Demo"},
                  {"InstallSourceFile", "C:\\Setup\\setup.exe"},
                  {"Publisher", "Korvane"},
                  {"DisplayVersion", "1.0"},
                  {"SilentSettings", folder + "install.sss"}};
    for (const auto& value : values)
        EXPECT_EQ(system::ReadRegString(key, value.name, "-"), value.value) << value.name;
    EXPECT_FALSE(system::RegValueExists(key, "Comments")) << "an empty value is not written";
    EXPECT_FALSE(system::ReadRegString(key, "InstallSource", "").empty());

    std::vector<std::string> features;
    system::ReadIniSection(folder + "install.log", "InstalledFeature", features);
    EXPECT_EQ(features, (Lines{"F1", "F2"}));
    const std::string settings =
        test::ReadHostFile(machine.HostPath("Program Files/Korvane/Demo/install.sss"));
    EXPECT_NE(settings.find("<silentsettings"), std::string::npos);
    EXPECT_NE(settings.find("Color"), std::string::npos);
    for (const char* absent : {"pw123", "Secret", "PswCheckHash", "AppName", "F3"})
        EXPECT_EQ(settings.find(absent), std::string::npos) << absent;
    // The maintenance copy carries the project but not the payload.
    EXPECT_LT(fs::file_size(machine.HostPath("Program Files/Korvane/Demo/Uninstall.exe")),
              fs::file_size(machine.HostPath("Setup/setup.exe")));
}

TEST_F(ProductLife, AFailedRunTakesTheRegistrationBack) {
    Build(FeaturesProject(), kFeatureFiles);
    const std::string before = Snapshot();
    Recorder("* EV_AFTERINSTALL commands\n", "CM_ABORTINSTALL\n");
    const auto result = Install();
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(test::SnapshotDifference(before, Snapshot()), "");
}

TEST_F(ProductLife, WithoutTheMaintenanceCopyTheSetupFileRemovesTheProduct) {
    Build(DemoProject());
    const std::string before = Snapshot();
    ASSERT_EQ(Install().exitCode, 0);
    fs::remove(machine.HostPath("Program Files/Korvane/Demo/Uninstall.exe"));
    const auto result = Install({"/u", "/s"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(test::SnapshotDifference(before, Snapshot()), "");
}

// The removal prepares no package but the setup's own: the plug-in it names is loaded from there alone,
// and nothing asks the person about a plug-in that cannot be found.
TEST_F(ProductLife, TheRemovalLoadsTheSetupsPlugInWithoutAnError) {
    Build(FeaturesProject(), kFeatureFiles);
    Recorder("");
    ASSERT_EQ(Install().exitCode, 0);
    const auto result = RunRegistered("Demo", "QuietUninstallString");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    WaitUntilGone("Program Files/Korvane");
    for (const platform::MessageBoxRecord& box : platform::ReadMessageBoxTranscript())
        ADD_FAILURE() << box.caption << ": " << box.text;
}

// A product of its own with the shared library that every product of the maker installs.
std::string SharingProject(const std::string& appID) {
    return "<tw2project><variables><var name='AppID' value='" + appID + "'/><var name='AppName' value='" +
           appID + "'/><var name='InstallPath' value='C:\\Program Files\\" + appID +
           "'/><var name='Uninstall' value='1'/></variables>"
           "<packages><package filename='" +
           appID +
           "' main='1'/></packages><components><component id='Core'><files>"
           "<file src='readme.txt' dst='readme.txt'/></files></component>"
           "<component id='Lib' dst='%CommonFiles%\\Korvane'><files>"
           "<file src='lib.dll' dst='lib.dll' flags='shared'/></files></component></components></tw2project>";
}

TEST_F(ProductLife, ALibrarySharedByTwoProductsStaysUntilTheLastOneIsRemoved) {
    const std::string library = "C:\\Program Files\\Common Files\\Korvane\\lib.dll";
    const std::string counts = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
    Build(SharingProject("First"), {{"files/Lib/lib.dll", "library"}}, "First.exe");
    Build(SharingProject("Second"), {{"files/Lib/lib.dll", "library"}}, "Second.exe");
    const std::string before = Snapshot();
    ASSERT_EQ(Install({"/s"}, "First.exe").exitCode, 0);
    ASSERT_EQ(Install({"/s"}, "Second.exe").exitCode, 0);
    EXPECT_EQ(system::ReadRegDWord(counts, library, 0), 2u);

    EXPECT_EQ(RunRegistered("First", "QuietUninstallString").exitCode, 0);
    WaitUntilGone("Program Files/First");
    EXPECT_TRUE(fs::exists(machine.HostPath("Program Files/Common Files/Korvane/lib.dll")));
    EXPECT_EQ(system::ReadRegDWord(counts, library, 0), 1u);

    EXPECT_EQ(RunRegistered("Second", "QuietUninstallString").exitCode, 0);
    WaitUntilGone("Program Files/Second");
    EXPECT_FALSE(system::RegValueExists(counts, library));
    // The library's folder stays: the first product created it and could not remove it while the second
    // one still used the library, and the second one did not create it.
    EXPECT_EQ(test::SnapshotDifference(before, Snapshot()),
              "+C:\\Program Files\\Common Files\\Korvane\\ dir ----\n");
}

TEST_F(ProductLife, AForeignOrDamagedLogRemovesNothingItDoesNotName) {
    Build(DemoProject());
    ASSERT_EQ(Install().exitCode, 0);
    const std::string log = machine.HostPath("Program Files/Korvane/Demo/install.log");
    const std::string original = AsAnOlderEngineLeftIt("Demo", log);
    const std::string installed = Snapshot();

    test::WriteHostFile(log, Replaced(original, "AppID=Demo", "AppID=Other"));
    EXPECT_EQ(RunRegistered("Demo", "QuietUninstallString").exitCode, 255);
    EXPECT_EQ(platform::ReadMessageBoxTranscript().back().text,
              "The installation log \"C:\\Program Files\\Korvane\\Demo\\install.log\" belongs to another "
              "product.");
    test::WriteHostFile(log, original);
    EXPECT_EQ(test::SnapshotDifference(installed, Snapshot()), "") << "another product's log removes nothing";

    // A line without "=", a host file, a path that climbs out of the drive, and a section gone.
    const std::string outside = test::MakeTempFolder();
    folders_.push_back(outside);
    test::WriteHostFile(outside + "/victim.txt", "keep");
    test::WriteHostFile(machine.Folder() + "/victim.txt", "keep");
    std::string damaged = Replaced(original, "[Core.CopyFiles]\r\n",
                                   "[Core.CopyFiles]\r\nno equals sign\r\n" + outside +
                                       "/victim.txt=\r\nC:\\..\\victim.txt=\r\n");
    const std::size_t reg = damaged.find("[Core.AddReg]");
    ASSERT_NE(reg, std::string::npos);
    damaged.erase(reg, damaged.find("\r\n\r\n", reg) + 4 - reg);
    test::WriteHostFile(log, damaged);
    EXPECT_EQ(RunRegistered("Demo", "QuietUninstallString").exitCode, 0);
    WaitUntilGone("Program Files/Korvane/Demo/Uninstall.exe");
    EXPECT_TRUE(fs::exists(outside + "/victim.txt"));
    EXPECT_TRUE(fs::exists(machine.Folder() + "/victim.txt"));
    EXPECT_EQ(system::ReadRegString("HKLM\\Software\\Korvane\\Demo", "Path", ""),
              "C:\\Program Files\\Korvane\\Demo")
        << "the value whose section was gone stays";
    EXPECT_FALSE(fs::exists(machine.HostPath("Program Files/Korvane/Demo/readme.txt")));
}

// Hand-edited and damaged logs of an older engine (no digest recorded), each on a machine of its own: the
// removal ends cleanly, removes nothing that was there before the installation and nothing outside the
// machine, and what the log no longer names stays (the lines of the snapshot difference that mention one of
// the texts listed).
TEST_F(ProductLife, DamagedLogsRemoveNothingTheyDoNotName) {
    Build(DemoProject());
    const std::string outside = test::MakeTempFolder();
    folders_.push_back(outside);
    const auto offTheMachine = [&](std::string log) {
        const std::pair<const char*, std::string> entries[] = {
            {"[Core.CopyFiles]\r\n",
             "no equals sign\r\n" + outside + "/victim.txt=\r\nC:\\..\\victim.txt=\r\n"},
            {"[Core.CreateDirs]\r\n", outside + "/folder=\r\nC:\\..\\folder=\r\n"},
            {"[CreateDirs]\r\n", outside + "/folder=\r\n"},
            {"[Core.Shortcuts]\r\n", outside + "/link=\r\n"},
            {"[Core.AddIni]\r\n", "'" + outside + "/victim.ini','Main','Key'=\r\n"},
        };
        for (const auto& [section, lines] : entries) log = Replaced(log, section, section + lines);
        return log + "[CopyFiles]\r\n" + outside + "/victim.txt=\r\n\r\n";
    };
    const auto withoutSections = [](std::string log) {
        for (const char* section : {"[Strings]", "[Core.AddReg]", "[Core.CreateKeys]"}) {
            const std::size_t at = log.find(section);
            EXPECT_NE(at, std::string::npos) << section;
            if (at != std::string::npos) log.erase(at, log.find("\r\n\r\n", at) + 4 - at);
        }
        return log;
    };
    using Damage = std::function<std::optional<std::string>(const std::string&)>;
    const Lines everything = {"Korvane", "DemoHome"};
    const struct {
        const char* name;
        Damage damage;
        Lines stays;
    } cases[] = {
        {"lines without \"=\" and paths off the machine in every section", offTheMachine, {}},
        {"sections missing", withoutSections, {"SOFTWARE\\Korvane", "\"Path\"="}},
        {"an empty log", [](const std::string&) { return std::string(); }, everything},
        {"no log", [](const std::string&) { return std::nullopt; }, everything},
        {"bytes that are no text",
         [](const std::string&) {
             const char garbage[] = "\0\xff[\x01=\n]]=[";
             return std::string(garbage, sizeof garbage - 1);
         },
         everything},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string other = OtherMachine();
        test::WriteHostFile(outside + "/victim.txt", "keep");
        test::WriteHostFile(outside + "/link.lnk", "keep");
        test::WriteHostFile(outside + "/victim.ini", "[Main]\r\nKey=keep\r\n");
        fs::create_directories(outside + "/folder");
        test::WriteHostFile(other + "/victim.txt", "keep");
        fs::create_directories(other + "/folder");
        const std::string before = test::MachineSnapshot(other);
        const test::ProgramResult installed = RunOnMachine("C:\\Setup\\setup.exe", {"/s"}, other);
        ASSERT_EQ(installed.exitCode, 0) << installed.err;
        const std::string log = other + "/drive_c/Program Files/Korvane/Demo/install.log";
        if (const auto damaged = c.damage(AsAnOlderEngineLeftIt("Demo", log, other)))
            test::WriteHostFile(log, *damaged);
        else
            fs::remove(log);
        const test::ProgramResult result = RunRegistered("Demo", "QuietUninstallString", {}, other);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        WaitUntilGone("Program Files/Korvane/Demo/Uninstall.exe", other);
        const std::string difference = test::SnapshotDifference(before, test::MachineSnapshot(other));
        std::istringstream lines(difference);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line[0] == '+' && std::any_of(c.stays.begin(), c.stays.end(),
                                                      [&](const std::string& text) {
                                                          return line.find(text) != std::string::npos;
                                                      }))
                << line;
        for (const std::string& text : c.stays) EXPECT_NE(difference.find(text), std::string::npos) << text;
        for (const char* file : {"/victim.txt", "/link.lnk", "/folder"})
            EXPECT_TRUE(fs::exists(outside + file)) << file;
        EXPECT_EQ(test::ReadHostFile(outside + "/victim.ini"), "[Main]\r\nKey=keep\r\n");
        EXPECT_TRUE(fs::exists(other + "/victim.txt") && fs::exists(other + "/folder"));
    }
}

} // namespace
} // namespace tw::e2e
