// The password options of the packager and the toolbox: --password P, --password-file FILE (its first
// line; a drive letter names a file of the machine) and --password - (asked for on the terminal, no echo).
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "MachineToolTest.h"
#include "support/Programs.h"

namespace tw::test {
namespace {

class PasswordOptionsTest : public MachineToolTest {
protected:
    // A setup whose payload "data\C\a.txt" is protected by the first line of a password file.
    void SetUp() override {
        MachineToolTest::SetUp();
        setup_ = folder_ + "/setup.exe";
        WriteProjectFolder(folder_ + "/p", {{"project.xml", "<tw2project><components><component id=\"C\">"
                                                            "<files><file src=\"a.txt\"/></files></component>"
                                                            "</components></tw2project>"},
                                            {"files/C/a.txt", "payload"}});
        WriteHostFile(folder_ + "/password.txt", "s3cret\r\nnot this line\n");
        BuildSetup(folder_ + "/p", setup_, {"--password-file", folder_ + "/password.txt"});
    }

    std::vector<std::string> Extract(const std::string& into) {
        return {"--machine", machine_, "package", "extract", setup_, "1", folder_ + "/" + into};
    }

    std::string setup_;
};

TEST_F(PasswordOptionsTest, ThePasswordComesFromTheCommandLineOrTheFirstLineOfAFile) {
    WriteHostFile(machine_ + "/drive_c/pw.txt", "s3cret\n");
    WriteHostFile(folder_ + "/wrong.txt", "not s3cret\ns3cret\n");
    const struct {
        const char* what;
        std::vector<std::string> options;
        int exitCode;
        const char* error; // a part of the message on failure
    } cases[] = {
        {"on the command line", {"--password", "s3cret"}, 0, ""},
        {"a host file", {"--password-file", folder_ + "/password.txt"}, 0, ""},
        {"a file of the machine", {"--password-file", "C:\\pw.txt"}, 0, ""},
        {"a file whose first line is another",
         {"--password-file", folder_ + "/wrong.txt"},
         1,
         "or the password is wrong"},
        {"a missing file", {"--password-file", folder_ + "/none.txt"}, 1, "cannot open"},
        {"both options",
         {"--password", "s3cret", "--password-file", folder_ + "/password.txt"},
         1,
         "give --password or --password-file, not both"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string into = "out" + std::to_string(i);
        std::vector<std::string> arguments = Extract(into);
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolResult result = RunTarnwick(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        if (c.exitCode == 0)
            EXPECT_EQ(ReadHostFile(folder_ + "/" + into + "/data/C/a.txt"), "payload");
        else
            EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    }
    // The packager refuses an empty first line as it refuses an empty --password.
    WriteHostFile(folder_ + "/empty.txt", "\nsecond\n");
    const ProgramResult empty = RunProgram(
        PackProgram(), {folder_ + "/p", folder_ + "/e.exe", "--password-file", folder_ + "/empty.txt"});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.err.find("--password needs a non-empty password"), std::string::npos) << empty.err;
}

// Runs the program on a pseudo-terminal of its own, types `input` once the terminal shows `prompt`, and
// returns what the terminal showed; `exitCode` receives the program's exit code.
std::string RunOnTerminal(const std::vector<std::string>& command, const std::string& prompt,
                          const std::string& input, int& exitCode) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string shown;
    bool typed = false;
    char buffer[512];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, std::size_t(got));
        if (!typed && shown.find(prompt) != std::string::npos)
            typed = write(terminal, input.data(), input.size()) == ssize_t(input.size());
    }
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return shown;
}

TEST_F(PasswordOptionsTest, ADashAsksForThePasswordWithoutEcho) {
    std::vector<std::string> command = Extract("asked");
    command.insert(command.begin(), TarnwickProgram());
    command.insert(command.end(), {"--password", "-"});
    int exitCode = -1;
    const std::string shown = RunOnTerminal(command, "Password: ", "s3cret\n", exitCode);
    EXPECT_EQ(exitCode, 0) << shown;
    EXPECT_NE(shown.find("Password: "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("s3cret"), std::string::npos) << "the password was echoed: " << shown;
    EXPECT_EQ(ReadHostFile(folder_ + "/asked/data/C/a.txt"), "payload");
}

} // namespace
} // namespace tw::test
