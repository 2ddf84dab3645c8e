// The path rule of every toolbox command that reads a file: a drive letter names a file on the machine,
// anything else a host file; a file that cannot be used is "cannot open FILE: REASON" with exit code 1.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "ToolRunner.h"
#include "support/TempMachine.h"
#include "system/MachineHelpers.h"

namespace tw::test {
namespace {

// Each test gets its own host folder with a machine set up in its m subfolder. The test runs with
// that folder as the current directory, so relative host paths resolve inside it.
class FileArgumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = MakeTempFolder();
        machine_ = folder_ + "/m";
        // The machine is set up by the tool itself, so its layout is the one the commands expect.
        // A failure stops SetUp before the current directory is changed.
        ASSERT_EQ(RunTarnwick({"machine", "init", machine_}).exitCode, 0);
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        // The old directory is restored before the tree is removed, because the removal deletes
        // the folder that is current.
        std::filesystem::current_path(saved_);
        RemoveTree(folder_);
    }
    // Writes the same file on the host (beside the machine) and on the machine (C:\Files\NAME).
    void WriteBoth(const std::string& name, const std::string& bytes) {
        WriteHostFile(folder_ + "/" + name, bytes);
        std::filesystem::create_directories(machine_ + "/drive_c/Files");
        WriteHostFile(machine_ + "/drive_c/Files/" + name, bytes);
    }
    // Points the tool at this test's machine.
    ToolResult Run(std::vector<std::string> arguments) {
        return RunTarnwick(arguments, {{"TARNWICK_MACHINE", machine_}});
    }

    std::string folder_, machine_;
    std::filesystem::path saved_;
};

// Describes one command that takes a file, together with the text that proves it read the file.
struct Command {
    std::vector<std::string> words; // the file argument follows them
    const char* file;
    const char* expected; // a part of what the command prints
};

// Every entry names its file as the last argument, and the same table drives both the success test
// and the failure test.
const Command commands[] = {
    {{"version"}, "v.dll", "1.2.3.4"},
    {{"lnk", "show"}, "a.lnk", "Target: C:\\App\\a.exe"},
    {{"xml", "format"}, "doc.xml", "<doc"},
    {{"project", "format", "--root", "variables"}, "vars.xml", "<variables"},
    {{"actions"}, "script.xml", "done"},
    {{"eval", "GetVar('X')", "--project"}, "project.xml", "from project"},
};

TEST_F(FileArgumentTest, EveryCommandReadsHostAndMachinePathsAlike) {
    WriteBoth("v.dll", BuildPeImage(0x00010002, 0x00030004));
    // The tool makes the link on the machine, and its bytes are then copied to both places, so lnk
    // show reads a link the tool itself wrote.
    ASSERT_EQ(Run({"lnk", "create", "C:\\a.lnk", "--target", "C:\\App\\a.exe"}).exitCode, 0);
    WriteBoth("a.lnk", ReadHostFile(machine_ + "/drive_c/a.lnk"));
    WriteBoth("doc.xml", "<doc a=\"1\"/>");
    WriteBoth("vars.xml", "<variables/>");
    WriteBoth("script.xml", "<actions><return expression=\"'done'\"/></actions>");
    WriteBoth("project.xml", "<tw2project><variables><var name=\"X\" value=\"from project\"/>"
                             "</variables></tw2project>");
    for (const Command& command : commands) {
        const std::string file = command.file;
        // These are six spellings of the same file: bare relative, ./ relative, absolute host
        // path, machine path, lower-case machine path with forward slashes, and a machine path
        // whose .. stays inside the drive.
        for (const std::string& path : {file, "./" + file, folder_ + "/" + file, "C:\\Files\\" + file,
                                        "c:/files/" + file, "C:\\FILES\\..\\Files\\" + file}) {
            std::vector<std::string> arguments = command.words;
            arguments.push_back(path);
            const ToolResult result = Run(arguments);
            EXPECT_EQ(result.exitCode, 0) << command.words[0] << " " << path << ": " << result.err;
            EXPECT_NE(result.out.find(command.expected), std::string::npos)
                << command.words[0] << " " << path;
        }
    }
}

TEST_F(FileArgumentTest, AFileThatCannotBeReadIsNamedWithTheReason) {
    std::filesystem::create_directories("folder");
    WriteHostFile(folder_ + "/plain", "x");
    struct Bad {
        std::string path;
        const char* reason;
    };
    std::vector<Bad> cases = {
        {"missing.xml", "No such file or directory"},
        {folder_ + "/none/missing.xml", "No such file or directory"},
        {"folder", "it is a folder"},
        {"plain/x.xml", "Not a directory"},
        {"C:\\missing.xml", "No such file or directory"},
        {"C:\\Windows", "it is a folder"},
        {"C:\\..\\m\\machine.ini", "the path leaves its drive"},
        {"c:/../../x", "the path leaves its drive"},
        {"Q:\\x.xml", "the machine has no such drive"},
    };
    // Root ignores file permissions, so the unreadable-file case is added only for other users.
    if (geteuid() != 0) {
        WriteHostFile(folder_ + "/secret", "<doc/>");
        // The relative name works because SetUp made folder_ the current directory.
        std::filesystem::permissions("secret", std::filesystem::perms::none);
        cases.push_back({"secret", "Permission denied"});
    }
    for (const Command& command : commands) {
        for (const Bad& bad : cases) {
            std::vector<std::string> arguments = command.words;
            arguments.push_back(bad.path);
            const ToolResult result = Run(arguments);
            EXPECT_EQ(result.exitCode, 1) << command.words[0] << " " << bad.path;
            EXPECT_NE(result.err.find("cannot open " + bad.path + ": " + bad.reason), std::string::npos)
                << command.words[0] << " " << bad.path << ": " << result.err;
            // The message must be about opening the file, never about a later version lookup.
            EXPECT_EQ(result.err.find("version information"), std::string::npos) << result.err;
        }
    }
}

TEST_F(FileArgumentTest, HostPathsNeedNoMachine) {
    WriteHostFile(folder_ + "/doc.xml", "<doc/>");
    // With TARNWICK_MACHINE empty, host paths still work, but a drive-letter path fails and its
    // message names the variable to set.
    EXPECT_EQ(RunTarnwick({"xml", "format", "doc.xml"}, {{"TARNWICK_MACHINE", ""}}).exitCode, 0);
    // A first word of 0x00050000 and a zero second word read as 5.0.0.0.
    WriteHostFile(folder_ + "/v.dll", BuildPeImage(0x00050000, 0));
    const ToolResult version = RunTarnwick({"version", "v.dll"}, {{"TARNWICK_MACHINE", ""}});
    EXPECT_EQ(version.out, "5.0.0.0\n") << version.err;
    const ToolResult machinePath = RunTarnwick({"version", "C:\\v.dll"}, {{"TARNWICK_MACHINE", ""}});
    EXPECT_EQ(machinePath.exitCode, 1);
    EXPECT_NE(machinePath.err.find("TARNWICK_MACHINE"), std::string::npos) << machinePath.err;
}

// The commands that change files on the machine take a host path inside a drive folder as that file.
TEST_F(FileArgumentTest, MachineCommandsTakeHostPathsInsideADrive) {
    // A host path under drive_c/Files is the machine file C:\Files\app.ini. It reads back through
    // a machine path that differs in case, including the section name, and through a relative host
    // path with .. in it.
    const std::string hostIni = machine_ + "/drive_c/Files/app.ini";
    EXPECT_EQ(Run({"ini", "set", hostIni, "S", "k", "v"}).exitCode, 0);
    EXPECT_EQ(Run({"ini", "get", "C:\\files\\APP.INI", "s", "k"}).out, "v\n");
    EXPECT_EQ(Run({"ini", "get", "m/drive_c/Files/../Files/app.ini", "S", "k"}).out, "v\n");
    EXPECT_EQ(Run({"lnk", "create", machine_ + "/drive_c/b.lnk", "--target", "C:\\b.exe"}).exitCode, 0);
    EXPECT_NE(Run({"lnk", "show", "C:\\B.lnk"}).out.find("Target: C:\\b.exe"), std::string::npos);
    // hold also accepts the host form of a machine file.
    EXPECT_EQ(Run({"machine", "hold", hostIni, "--", "true"}).exitCode, 0);
    // A host path that lies on no drive is refused, and the file is not created.
    const ToolResult outside = Run({"ini", "set", folder_ + "/x.ini", "S", "k", "v"});
    EXPECT_EQ(outside.exitCode, 1);
    EXPECT_NE(outside.err.find("cannot open " + folder_ + "/x.ini: it lies on no drive of the machine"),
              std::string::npos)
        << outside.err;
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/x.ini"));
}

// The general usage text states the drive-letter rule.
TEST(FileArgumentRule, IsStatedInTheUsage) {
    const ToolResult help = RunTarnwick({"--help"});
    EXPECT_NE(help.out.find("a path with a drive letter"), std::string::npos) << help.out;
}

} // namespace
} // namespace tw::test
