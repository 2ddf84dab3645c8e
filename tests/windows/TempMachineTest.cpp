// The test machine on Windows: drive C: of the test's own prefix, with a scratch folder that goes with it.
#include "support/TempMachine.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace tw::test {
namespace {

namespace fs = std::filesystem;

TEST(TempMachineTest, HostPathsAreWindowsPathsOnDriveC) {
    TempMachine machine;
    EXPECT_EQ(machine.HostPath("App/sub/a.txt"), "C:\\App\\sub\\a.txt");
    WriteHostFile(machine.HostPath("TempMachineTest/sub/a.txt"), std::string("a\0b\r\n", 5));
    EXPECT_EQ(ReadHostFile("c:/tempmachinetest/SUB/A.TXT"), std::string("a\0b\r\n", 5));
    RemoveTree("C:\\TempMachineTest");
    EXPECT_FALSE(fs::exists("C:\\TempMachineTest"));
}

// The scratch folder is the machine's own and goes with it, read-only files and all.
TEST(TempMachineTest, FoldersAreFreshAndRemovedWithTheMachine) {
    std::string kept;
    {
        TempMachine machine, other;
        kept = machine.Folder();
        EXPECT_NE(kept, other.Folder());
        EXPECT_TRUE(fs::is_empty(kept));
        WriteHostFile(kept + "\\sub\\locked.txt", "x");
        fs::permissions(kept + "\\sub\\locked.txt", fs::perms::owner_write, fs::perm_options::remove);
    }
    EXPECT_FALSE(fs::exists(kept));
}

// The kind of Windows is the one the test runs on; a test that needs another belongs to the emulator's
// suites.
TEST(TempMachineTest, AnotherKindOfWindowsFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(TempMachine(platform::posix::OsKind::Win98), "chosen on the emulator only");
}

} // namespace
} // namespace tw::test
