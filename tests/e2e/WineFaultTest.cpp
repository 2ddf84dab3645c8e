// The sample product's journal under Wine: a setup whose K-th recorded change fails rolls back to the prefix
// it found; a setup killed after its K-th journal record leaves its journal, which the next setup rolls back
// before it installs; and a repair of the installed product puts back a file that was deleted. Each case ends
// with the product removed and the prefix equal to its snapshot from before the installation. Skipped where
// wine64 or the Windows build is missing.
#include <filesystem>

#include "WineFixture.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

constexpr int kFailedExitCode = 255; // the engine's -1
constexpr int kKilledExitCode = 9;   // what the Windows engine ends itself with
// The silent installation of the sample records this many changes.
constexpr int kRecordedChanges = 28;

class WineRuns : public WineFixture {
protected:
    // The prefix as it is before the product's setup arrives, and the setup packed into it.
    std::string PrepareBaseline() {
        PrepareMachine();
        const std::string baseline = Snapshot();
        PackSample();
        return baseline;
    }
    bool JournalLeft() const { return fs::exists(HostPath("drive_c/windows/Installer/Tarnwick/AcmeWidget")); }
    void ExpectBaselineAfterRemoval(const std::string& baseline) {
        const ProgramResult remove = Uninstall();
        ASSERT_EQ(remove.exitCode, 0) << remove.out << remove.err;
        RemoveSetupFolder();
        EXPECT_FALSE(JournalLeft());
        EXPECT_EQ(SnapshotDifference(baseline, Snapshot()), "");
    }
    static std::map<std::string, std::string> Fault(const std::string& kind, int k) {
        return {{"TARNWICK_FAULT", kind + "@" + std::to_string(k)}};
    }
};

class WineFault : public WineRuns, public ::testing::WithParamInterface<int> {};
using WineMaintenance = WineRuns;

// The first change, one in the middle and the last one.
INSTANTIATE_TEST_SUITE_P(Changes, WineFault, ::testing::Values(1, kRecordedChanges / 2, kRecordedChanges));

TEST_P(WineFault, AFailedChangeRollsTheSetupBack) {
    std::string baseline;
    ASSERT_NO_FATAL_FAILURE(baseline = PrepareBaseline());
    const ProgramResult failed = Setup({"/s"}, Fault("fail", GetParam()));
    EXPECT_EQ(failed.exitCode, kFailedExitCode) << failed.out << failed.err;
    EXPECT_FALSE(JournalLeft());
    RemoveSetupFolder();
    EXPECT_EQ(SnapshotDifference(baseline, Snapshot()), "");
}

TEST_P(WineFault, TheNextSetupRollsBackAKilledRunAndInstalls) {
    std::string baseline;
    ASSERT_NO_FATAL_FAILURE(baseline = PrepareBaseline());
    const ProgramResult killed = Setup({"/s"}, Fault("kill", GetParam()));
    ASSERT_EQ(killed.exitCode, kKilledExitCode) << killed.out << killed.err;
    ASSERT_TRUE(JournalLeft());

    const ProgramResult again = Setup({"/s"});
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_TRUE(fs::exists(HostPath(kProductFolder + "/widget.ini")));
    ExpectBaselineAfterRemoval(baseline);
}

// A second run of the setup with the product installed is maintenance; a silent repair installs again what
// the selection holds.
TEST_F(WineMaintenance, ARepairPutsBackADeletedFile) {
    std::string baseline;
    ASSERT_NO_FATAL_FAILURE(baseline = PrepareBaseline());
    ASSERT_EQ(Setup({"/s"}).exitCode, 0);
    const std::string installed = Snapshot();
    ASSERT_TRUE(fs::remove(HostPath(kProductFolder + "/widget.ini")));

    const ProgramResult repair = Setup({"/r", "/s"});
    ASSERT_EQ(repair.exitCode, 0) << repair.out << repair.err;
    EXPECT_EQ(ReadHostFile(HostPath(kProductFolder + "/widget.ini")),
              ReadHostFile(work_ + "/widget/files/App/widget.ini"));
    EXPECT_EQ(
        SnapshotDifference(LinesWithout(installed, kShortcutLine), LinesWithout(Snapshot(), kShortcutLine)),
        "");
    ExpectBaselineAfterRemoval(baseline);
}

} // namespace
} // namespace tw::test
