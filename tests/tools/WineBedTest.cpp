// The Wine test bed end to end: scripts/wine-run runs Windows programs (Wine's own cmd and reg) in copies of
// the template prefix of the Windows build, and `tarnwick wine snapshot` shows exactly what they changed.
// Skipped where wine64 or the Windows build's folder is missing.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestPaths.h"
#include "support/Programs.h"
#include "support/Snapshot.h"
#include "support/TempMachine.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

const std::string kWindowsBuild = TW_SOURCE_DIR "/build/windows";
const std::string kTemplate = kWindowsBuild + "/wine-template";

class WineBedTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/lib/wine/wine64")) GTEST_SKIP() << "no wine64 here";
        if (!fs::is_directory(kWindowsBuild)) GTEST_SKIP() << "no Windows build in " << kWindowsBuild;
        // Beside the template: a copy links the template's files, so it must be on the same file system.
        prefix_ =
            kWindowsBuild + "/wine-bed-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        RemoveTree(prefix_);
    }
    void TearDown() override {
        if (!prefix_.empty()) RemoveTree(prefix_);
    }

    // wine-run with the template of the Windows build and the options and program given.
    static ProgramResult WineRun(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--template", kTemplate});
        return RunProgram(TW_SOURCE_DIR "/scripts/wine-run", arguments);
    }
    // Runs a command of Wine's cmd in this test's prefix, made first when it is missing.
    ProgramResult InPrefix(const std::string& command) {
        return WineRun({"--prefix", prefix_, "cmd", "/c", command});
    }

    std::string prefix_;
};

TEST_F(WineBedTest, AProgramThatChangesNothingLeavesTheSnapshotAsItWas) {
    ASSERT_EQ(WineRun({"--prefix", prefix_}).exitCode, 0);
    const std::string before = WineSnapshot(prefix_);
    ASSERT_NE(before.find("C:\\windows\\system32\\kernel32.dll "), std::string::npos);
    const ProgramResult run = InPrefix("exit 3");
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(SnapshotDifference(before, WineSnapshot(prefix_)), "");
}

TEST_F(WineBedTest, TheSnapshotsShowExactlyTheFileAndValueAProgramWrote) {
    ASSERT_EQ(WineRun({"--prefix", prefix_}).exitCode, 0);
    const std::string before = WineSnapshot(prefix_);
    const ProgramResult run =
        InPrefix("echo hello>C:\\bed.txt&& reg add HKLM\\Software\\TarnwickBed /v Name /d value /f");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(SnapshotDifference(before, WineSnapshot(prefix_)),
              "+\"Name\"=\"value\"\r\n"
              "+C:\\bed.txt 7 ---A cd2eca3535741f27a8ae40c31b0c41d4057a7a7b912b33b9aed86485d1c84676\n"
              "+[HKEY_LOCAL_MACHINE\\Software\\TarnwickBed]\r\n");
}

// Without --prefix a run has a copy of its own, gone afterwards with all it wrote; the exit code is the
// program's.
TEST_F(WineBedTest, APrivateRunLeavesNothingBehind) {
    const auto leftovers = [] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(kWindowsBuild))
            count += entry.path().filename().string().starts_with("wine-template.run-");
        return count;
    };
    const int before = leftovers();
    const ProgramResult run = WineRun({"cmd", "/c", "echo x>C:\\private.txt & exit 5"});
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_EQ(leftovers(), before);
    EXPECT_FALSE(fs::exists(kTemplate + "/drive_c/private.txt"));
}

} // namespace
} // namespace tw::test
