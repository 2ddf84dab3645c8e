// The toolbox commands of the system services, run as a user runs them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>

#include "TestPaths.h"
#include "platform/Restart.h"
#include "system/MachineHelpers.h"
#include "system/nvRestartOps.h"

namespace tw::system {
namespace {

// Holds the exit code and the merged stdout and stderr of one run of the tool.
struct Result {
    int code;
    std::string output;
};

class SystemCommandsTest : public ::testing::Test {
protected:
    // The spawned tool finds this test's machine through TARNWICK_MACHINE. The variable is set for
    // each test and removed afterwards.
    void SetUp() override { setenv("TARNWICK_MACHINE", machine.Folder().c_str(), 1); }
    void TearDown() override { unsetenv("TARNWICK_MACHINE"); }

    static std::string Tarnwick() { return TW_TARNWICK; }

    // Runs the tarnwick binary through the shell, so arguments need shell quoting. The code stays
    // -1 when popen fails.
    Result Run(const std::string& arguments) {
        Result result{-1, {}};
        FILE* pipe = popen((Tarnwick() + " " + arguments + " 2>&1").c_str(), "r");
        char buffer[4096];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe)) result.output += buffer;
        // WEXITSTATUS takes the exit code out of the status that pclose returns.
        if (pipe) result.code = WEXITSTATUS(pclose(pipe));
        return result;
    }
    test::TempMachine machine;
};

TEST_F(SystemCommandsTest, AHeldFileCannotBeOverwrittenWhileTheCommandRuns) {
    test::WriteHostFile(machine.HostPath("f.lnk"), "old");
    const std::string overwrite = Tarnwick() + " lnk create 'C:\\f.lnk' --target 'C:\\x.exe'";
    // machine hold keeps the file open while the inner command tries to overwrite it. The run ends
    // with code 1 and reports error 32, the Windows sharing violation, and the file keeps its old
    // content.
    const Result held = Run("machine hold 'C:\\f.lnk' -- sh -c \"" + overwrite + "\"");
    EXPECT_EQ(held.code, 1);
    EXPECT_NE(held.output.find("error 32"), std::string::npos) << held.output;
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("f.lnk")), "old");
    EXPECT_EQ(Run("machine hold 'C:\\f.lnk' -- true").code, 0);
    // Holding a missing file fails with code 1, and so does a hold with no command after it.
    EXPECT_EQ(Run("machine hold 'C:\\missing' -- true").code, 1);
    EXPECT_EQ(Run("machine hold 'C:\\f.lnk'").code, 1); // no command
}

TEST_F(SystemCommandsTest, LinksAreCreatedAndShown) {
    // Hotkey 1601 is 0x0641, the same value the link tests use. Show min is stored as 7, as the
    // show output states.
    const Result created =
        Run("lnk create 'C:\\a.lnk' --target 'C:\\App\\a.exe' --args '-x \"y\"' --workdir 'C:\\App' "
            "--icon 'C:\\App\\a.ico,3' --hotkey 1601 --show min --description 'Hello'");
    ASSERT_EQ(created.code, 0) << created.output;
    const Result shown = Run("lnk show 'C:\\a.lnk'");
    EXPECT_EQ(shown.code, 0);
    EXPECT_EQ(shown.output,
              "Target: C:\\App\\a.exe\nArguments: -x \"y\"\nWorkDir: C:\\App\nDescription: Hello\n"
              "Icon: C:\\App\\a.ico,3\nHotkey: 1601\nShow: min (7)\n");
    // An unknown show name, a hotkey above 65535 and a path that leaves the drive are each refused
    // with code 1.
    EXPECT_EQ(Run("lnk create 'C:\\b.lnk' --target 'C:\\x' --show huge").code, 1);
    EXPECT_EQ(Run("lnk create 'C:\\b.lnk' --target 'C:\\x' --hotkey 70000").code, 1);
    EXPECT_EQ(Run("lnk create 'C:\\..\\..\\b.lnk' --target 'C:\\x'").code, 1);
    // 200 bytes of text are no link, so show fails.
    test::WriteHostFile(machine.HostPath("junk.lnk"), std::string(200, 'L'));
    EXPECT_EQ(Run("lnk show 'C:\\junk.lnk'").code, 1);
}

TEST_F(SystemCommandsTest, VersionOfAProgramFile) {
    // Each 32-bit word holds two version parts, high half first, which gives 1.2.3.4.
    test::WriteHostFile(machine.HostPath("v.dll"), test::BuildPeImage(0x00010002, 0x00030004));
    test::WriteHostFile(machine.HostPath("plain.txt"), "text");
    EXPECT_EQ(Run("version 'C:\\v.dll'").output, "1.2.3.4\n");
    EXPECT_EQ(Run("version 'C:\\plain.txt'").code, 1);
}

TEST_F(SystemCommandsTest, RebootPerformsTheRestartAndSaysWhat) {
    test::WriteHostFile(machine.HostPath("old.txt"), "x");
    // A queued delete and a restart request are both pending before reboot runs. Reboot performs
    // the delete, clears the request and reports both, so a second reboot finds nothing to do.
    DeleteAtRestart("C:\\old.txt");
    platform::ExitWindowsEx(platform::EWX_REBOOT);
    const Result reboot = Run("machine reboot");
    EXPECT_EQ(reboot.code, 0);
    EXPECT_EQ(reboot.output, "delete C:\\old.txt: done\nrestart request cleared\n");
    EXPECT_EQ(Run("machine reboot").output, "nothing to do\n");
}

} // namespace
} // namespace tw::system
