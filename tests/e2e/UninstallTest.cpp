// The life of a product on a fresh machine: installed by its setup file, registered for maintenance, and
// removed again through the command it registered; each test ends with a snapshot of the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/MessageBox.h"
#include "support/Programs.h"
#include "support/Snapshot.h"
#include "support/TempMachine.h"
#include "system/nvIniFile.h"
#include "system/nvRegIni.h"
#include "tools/ToolRunner.h"

namespace tw::e2e {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kUninstallKey = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// A product with one component: a file in a subfolder, a registry value, an INI key, a shortcut and an
// environment variable, installed into a nested folder that the installation creates.
std::string DemoProject(const std::string& extraVariables = "") {
    return "<tw2project><variables><var name='AppID' value='Demo'/><var name='AppName' value='Demo App'/>"
           "<var name='AppVersion' value='1.0'/><var name='CompanyName' value='Korvane'/>"
           "<var name='InstallPath' value='C:\\Program Files\\Korvane\\Demo'/>"
           "<var name='Uninstall' value='1'/>"
           "<var name='DemoHome' value='%InstallPath%' type='envvar'/>" +
           extraVariables +
           "</variables><packages><package filename='setup' main='1'/></packages>"
           "<components><component id='Core'><files><file src='readme.txt' dst='readme.txt'/>"
           "<file src='tool.txt' dst='bin\\tool.txt'/></files>"
           "<registry><reg key='HKLM\\Software\\Korvane\\Demo' param='Path' "
           "value='%InstallPath%'/></registry>"
           "<inifiles><ini file='%InstallPath%\\demo.ini' section='Main' param='Path' value='%InstallPath%'/>"
           "</inifiles><shortcuts><shortcut name='%ProgramsMenu%\\Korvane\\Demo' "
           "cmdline='%InstallPath%\\readme.txt'/></shortcuts></component></components></tw2project>";
}

class ProductLife : public ::testing::Test {
protected:
    ~ProductLife() override {
        for (const auto& folder : folders_) test::RemoveTree(folder);
    }

    // Builds C:\Setup\<name> from the project and its files ("files/Core/readme.txt"); the recorder is
    // its plug-in when the project names it.
    void Build(const std::string& project, std::map<std::string, std::string> files = {},
               const std::string& name = "setup.exe", const Lines& options = {}) {
        const std::string folder = test::MakeTempFolder();
        folders_.push_back(folder);
        files["project.xml"] = project;
        files.try_emplace("files/Core/readme.txt", "hello");
        files.try_emplace("files/Core/tool.txt", "tool");
        test::WriteProjectFolder(folder, files);
        if (project.find("<plugin id='Recorder'/>") != std::string::npos) {
            fs::create_directories(folder + "/plugins/0");
            fs::copy_file(test::RecorderPlugin(), folder + "/plugins/0/Recorder.dll");
        }
        fs::create_directories(machine.HostPath("Setup"));
        test::BuildSetup(folder, machine.HostPath("Setup/" + name), options, test::SetupEngine());
        fs::permissions(machine.HostPath("Setup/" + name), fs::perms::owner_exec, fs::perm_options::add);
    }

    // What the recorder plug-in does: its rules and the commands it sends.
    void Recorder(const std::string& rules, const std::string& commands = "") {
        test::WriteHostFile(machine.Folder() + "/recorder.script", rules);
        test::WriteHostFile(machine.Folder() + "/recorder.commands", commands);
    }

    // Runs a program of the machine by its Windows path.
    test::ProgramResult RunOnMachine(const std::string& windowsPath, const Lines& arguments) {
        std::string relative = windowsPath.substr(3);
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const std::string host = machine.HostPath(relative);
        if (fs::exists(host)) fs::permissions(host, fs::perms::owner_exec, fs::perm_options::add);
        return test::RunProgram(host, arguments,
                                {{"TARNWICK_MACHINE", machine.Folder()},
                                 {"TW_RECORDER_LOG", machine.Folder() + "/recorder.log"},
                                 {"TW_RECORDER_SCRIPT", machine.Folder() + "/recorder.script"},
                                 {"TW_RECORDER_COMMANDS", machine.Folder() + "/recorder.commands"}});
    }
    test::ProgramResult Install(const Lines& arguments = {"/s"}, const std::string& name = "setup.exe") {
        return RunOnMachine("C:\\Setup\\" + name, arguments);
    }

    // The registered quiet command, split into the program and its arguments, as Windows would run it.
    test::ProgramResult RunRegistered(const std::string& appID, const std::string& value) {
        const std::string command = system::ReadRegString(kUninstallKey + appID, value, "");
        Lines words;
        for (std::size_t at = 0; at < command.size();) {
            if (command[at] == ' ') {
                ++at;
            } else if (command[at] == '"') {
                const std::size_t end = command.find('"', at + 1);
                words.push_back(command.substr(at + 1, end - at - 1));
                at = end + 1;
            } else {
                const std::size_t end = std::min(command.find(' ', at), command.size());
                words.push_back(command.substr(at, end - at));
                at = end;
            }
        }
        if (words.empty()) return {};
        return RunOnMachine(words[0], Lines(words.begin() + 1, words.end()));
    }

    // The maintenance copy deletes itself (and the folders left for it) after it has ended.
    void WaitUntilGone(const std::string& relative) {
        for (int i = 0; i < 1000 && fs::exists(machine.HostPath(relative)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_FALSE(fs::exists(machine.HostPath(relative))) << relative;
    }

    std::string Snapshot() { return test::MachineSnapshot(machine.Folder()); }

    test::TempMachine machine;
    std::vector<std::string> folders_;
};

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

// Three features, the third one deselected in the wizard, and a password that the wizard also kept in a
// variable of its own.
std::string FeaturesProject() {
    return "<tw2project><variables><var name='AppID' value='Demo'/><var name='AppName' value='Demo App'/>"
           "<var name='AppVersion' value='1.0'/><var name='CompanyName' value='Korvane'/>"
           "<var name='InstallPath' value='C:\\Program Files\\Korvane\\Demo'/><var name='Uninstall' "
           "value='1'/>"
           "<var name='Color' value='blue'/></variables>"
           "<packages><package filename='setup' main='1'><plugins><plugin id='Recorder'/></plugins></package>"
           "</packages><features><feature id='F1'><components><component id='Core'/></components></feature>"
           "<feature id='F2'><components><component id='Extra'/></components></feature>"
           "<feature id='F3'><components><component id='Docs'/></components></feature></features>"
           "<components><component id='Core'><files><file src='readme.txt' "
           "dst='readme.txt'/></files></component>"
           "<component id='Extra'><files><file src='extra.txt' dst='extra\\extra.txt'/></files></component>"
           "<component id='Docs'><files><file src='guide.txt' dst='docs\\guide.txt'/></files></component>"
           "</components></tw2project>";
}

const std::map<std::string, std::string> kFeatureFiles = {{"files/Extra/extra.txt", "extra"},
                                                          {"files/Docs/guide.txt", "guide"}};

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

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(ProductLife, AForeignOrDamagedLogRemovesNothingItDoesNotName) {
    Build(DemoProject());
    ASSERT_EQ(Install().exitCode, 0);
    const std::string log = machine.HostPath("Program Files/Korvane/Demo/install.log");
    const std::string original = test::ReadHostFile(log);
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

} // namespace
} // namespace tw::e2e
