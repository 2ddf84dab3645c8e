// Programs run from tests on Windows: programs of this build, and host programs, which Wine starts as Unix
// processes.
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestPaths.h"
#include "support/TempMachine.h"

namespace tw::test {
namespace {

// Each case runs with TW_PROBE set to "given", so the fourth case shows the environment reaching
// the child. The third shows that arguments with spaces and quotes arrive whole, as the shell's $0
// and $1. A program that cannot be started is expected to give exit code -1 and empty output.
TEST(RunProgramTest, ExitCodesOutputArgumentsAndEnvironment) {
    const std::string shell = TW_HOST_ROOT "/bin/sh";
    const struct {
        std::string program;
        std::vector<std::string> arguments;
        int exitCode;
        std::string out, err;
    } cases[] = {
        {TW_EXIT_WITH, {"7"}, 7, "", ""},
        {shell, {"-c", "echo out; echo err >&2; exit 3"}, 3, "out\n", "err\n"},
        {shell, {"-c", "echo \"$0|$1\"", "two words", "a\"quote"}, 0, "two words|a\"quote\n", ""},
        {shell, {"-c", "echo \"$TW_PROBE\""}, 0, "given\n", ""},
        {TW_HOST_ROOT "/no/such/program", {}, -1, "", ""},
    };
    for (const auto& c : cases) {
        // The trace names the program and its last argument, so a failing case in the loop can be
        // told apart.
        SCOPED_TRACE(c.program + " " + (c.arguments.empty() ? "" : c.arguments.back()));
        const ProgramResult result = RunProgram(c.program, c.arguments, {{"TW_PROBE", "given"}});
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

// cat gets a relative name, so it reads the file only if the host program starts in the current
// folder. The old folder is restored before any check, so a failing expectation does not leave
// later tests running in the machine's folder.
TEST(RunProgramTest, AHostProgramRunsInTheCurrentFolder) {
    TempMachine machine;
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(machine.Folder());
    WriteHostFile(machine.Folder() + "\\here.txt", "here");
    const ProgramResult result = RunProgram(TW_HOST_ROOT "/bin/cat", {"here.txt"});
    std::filesystem::current_path(before);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "here");
}

} // namespace
} // namespace tw::test
