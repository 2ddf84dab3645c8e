// tarnwick run and products: programs of the machine started as the machine starts them, and a product
// installed by its setup and removed again through the command it registered.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "MachineToolTest.h"
#include "support/Programs.h"
#include "support/Snapshot.h"
#include "support/TempMachine.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

class ProductCommandsTest : public MachineToolTest {
protected:
    // A file of drive C:, written as Windows writes it: without the host's execute bit.
    void WriteOnC(const std::string& relative, const std::string& bytes) {
        const std::string host = machine_ + "/drive_c/" + relative;
        fs::create_directories(fs::path(host).parent_path());
        WriteHostFile(host, bytes);
        fs::permissions(host, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                        fs::perm_options::remove);
    }
};

TEST_F(ProductCommandsTest, RunStartsAProgramOfTheMachineAndExitsWithItsCode) {
    WriteOnC("Program Files/X/tool.exe", "#!/bin/sh\nprintf '%s|' \"$@\" > args.txt\nexit 7\n");
    WriteOnC("Program Files/X/killed.exe", "#!/bin/sh\nkill -9 $$\n");
    WriteOnC("doc.exe", "MZ not for this machine");
    const std::string tool = "C:\\Program Files\\X\\tool.exe";
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        const char* written; // the arguments the tool saw, in C:\args.txt
        const char* message; // a part of stderr
    } cases[] = {
        {{"\"" + tool + "\" \"a b\" c"}, 7, "a b|c|", ""},
        {{"--", tool, "a b", "c"}, 7, "a b|c|", ""},
        {{"--", tool, "say \"hi\"", "x\\", ""}, 7, "say \"hi\"|x\\||", ""},
        {{"--", "C:\\Program Files\\X\\killed.exe"}, 255, nullptr, "exit code -1073741510 (0xC000013A)"},
        {{"C:\\nope.exe /s"}, 1, nullptr, "cannot run C:\\nope.exe /s: no such program"},
        {{"C:\\doc.exe"}, 1, nullptr, "cannot run C:\\doc.exe: not a program this machine runs"},
        {{}, 1, nullptr, "expected COMMANDLINE"},
        {{tool, "a"}, 1, nullptr, "expected COMMANDLINE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "" : c.arguments.back());
        fs::remove(machine_ + "/drive_c/args.txt");
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "run");
        const ToolResult result = Run(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        if (c.written) {
            EXPECT_EQ(ReadHostFile(machine_ + "/drive_c/args.txt"), c.written);
        }
    }
}

// The product's setup installs it silently; products remove runs the command it registered, after which the
// machine is as it was. Names that fit no product, or two, and a product that cannot go silently change
// nothing.
TEST_F(ProductCommandsTest, ProductsRemoveRunsTheRegisteredCommand) {
    const std::string project = folder_ + "/p";
    WriteProjectFolder(
        project,
        {{"project.xml", "<tw2project><variables><var name='AppID' value='Demo'/>"
                         "<var name='AppName' value='Demo App'/><var name='Uninstall' value='1'/>"
                         "<var name='InstallPath' value='C:\\Program Files\\Korvane\\Demo'/></variables>"
                         "<packages><package filename='setup' main='1'/></packages><components>"
                         "<component id='Core'><files><file src='readme.txt' dst='readme.txt'/></files>"
                         "</component></components></tw2project>"},
         {"files/Core/readme.txt", "hello"}});
    fs::create_directories(machine_ + "/drive_c/Setup");
    BuildSetup(project, machine_ + "/drive_c/Setup/setup.exe", {}, SetupEngine());
    const std::string other = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other";
    ASSERT_EQ(Run({"reg", "set", other, "DisplayName", "sz", "Demo App"}).exitCode, 0);
    ASSERT_EQ(Run({"reg", "set", other, "UninstallString", "sz", "C:\\nope.exe"}).exitCode, 0);
    const std::string before = MachineSnapshot(machine_);

    const ToolResult install = Run({"run", "C:\\Setup\\setup.exe /s"});
    ASSERT_EQ(install.exitCode, 0) << install.err;
    const std::string installed = MachineSnapshot(machine_);
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } refused[] = {
        {{"Nothing"}, "no installed product Nothing"},
        {{"demo app"},
         "demo app names 2 installed products; name one by its ID:\n  Demo\tDemo App\n"
         "  Other\tDemo App\n"},
        {{"Other", "--silent"}, "Other has no QuietUninstallString under " + other},
        {{"Other"}, "cannot run C:\\nope.exe: no such program"},
        {{}, "expected NAME or ID"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), {"products", "remove"});
        const ToolResult result = Run(arguments);
        EXPECT_EQ(result.exitCode, 1) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(SnapshotDifference(installed, MachineSnapshot(machine_)), "");

    const ToolResult removed = Run({"products", "remove", "DEMO", "--silent"});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    // The maintenance copy deletes itself, and the folder left for it, once it has ended.
    const std::string folder = machine_ + "/drive_c/Program Files/Korvane";
    for (int i = 0; i < 1000 && fs::exists(folder); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Run({"products"}).out, "Demo App\t\t\tC:\\nope.exe\n");
    EXPECT_EQ(SnapshotDifference(before, MachineSnapshot(machine_)), "");
}

} // namespace
} // namespace tw::test
