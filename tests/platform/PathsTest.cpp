// Full path names and their host paths on the emulated machine.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/WinError.h"
#include "platform/posix/Machine.h"
#include "support/TempMachine.h"

namespace tw::platform {
namespace {

// Each row sets a current directory, resolves a path against it, and gives the full path expected.
struct FullPathCase {
    const char* current;
    const char* path;
    const char* full;
};

TEST(PathsTest, FullPathNames) {
    test::TempMachine machine;
    ASSERT_TRUE(CreateDirectory("C:\\Work"));
    // The rows cover a lower-case drive, forward slashes with . and .., and drive-relative paths:
    // 'C:rel' uses C:'s current folder while 'D:rel' uses D:'s root. They also cover doubled
    // separators and a component whose trailing dot and space are dropped.
    const FullPathCase cases[] = {
        {"C:\\", "c:\\a\\b", "C:\\a\\b"},
        {"C:\\", "C:/a/./b/../c", "C:\\a\\c"},
        {"C:\\Work", "file.txt", "C:\\Work\\file.txt"},
        {"C:\\Work", "..\\x", "C:\\x"},
        {"C:\\Work", "\\top", "C:\\top"},
        {"C:\\Work", "C:rel", "C:\\Work\\rel"},
        {"C:\\Work", "D:rel", "D:\\rel"},
        {"C:\\", "C:\\a\\\\b\\", "C:\\a\\b\\"},
        {"C:\\", "C:\\name. \\x", "C:\\name\\x"},
        {"C:\\", "C:", "C:\\"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetCurrentDirectory(c.current)) << c.current;
        EXPECT_EQ(GetFullPathName(c.path), c.full) << c.current << " + " << c.path;
    }
}

TEST(PathsTest, PathsThatLeaveTheirDriveAreRefused) {
    test::TempMachine machine;
    // Climbing above the drive root, a UNC name and an empty string each give an empty result and
    // set a last error.
    for (const char* path : {"C:\\..", "C:\\a\\..\\..\\etc", "\\\\server\\share\\x", ""}) {
        EXPECT_EQ(GetFullPathName(path), "") << path;
        EXPECT_NE(GetLastError(), ERROR_SUCCESS) << path;
    }
}

TEST(PathsTest, ComponentsMatchExistingEntriesIgnoringCase) {
    test::TempMachine machine;
    auto& current = posix::CurrentMachine();
    ASSERT_TRUE(CreateDirectory("C:\\Program Files\\Acme"));
    // Existing components are matched ignoring case and take their stored case, while the new last
    // component keeps the case it was given.
    EXPECT_EQ(current.HostPath("C:\\PROGRAM FILES\\acme\\New.txt"),
              machine.Folder() + "/drive_c/Program Files/Acme/New.txt");
    EXPECT_TRUE(DirectoryExists("c:\\program files\\ACME"));
}

TEST(PathsTest, EntriesMadeBehindTheMachinesBackAreFoundIgnoringCase) {
    test::TempMachine machine;
    ASSERT_TRUE(CreateDirectory("C:\\Dir"));
    EXPECT_EQ(GetFileAttributes("C:\\Dir\\first.txt"), INVALID_FILE_ATTRIBUTES);
    test::WriteHostFile(machine.HostPath("Dir/Second.TXT"), "x");
    // The folder's time moves on, as it would when another program changed it a moment later.
    std::filesystem::last_write_time(machine.HostPath("Dir"),
                                     std::filesystem::last_write_time(machine.HostPath("Dir")) +
                                         std::chrono::seconds(5));
    // The folder's time has moved, so the lookup reads the folder again and finds the file made on
    // the host.
    EXPECT_TRUE(FileExists("C:\\DIR\\second.txt"));
    ASSERT_TRUE(DeleteFile("c:\\dir\\SECOND.txt"));
    EXPECT_FALSE(FileExists("C:\\Dir\\Second.TXT"));
    // The file is created through a differently cased folder name and must then be found under any
    // case.
    CreateFile("C:\\dir\\Third.txt", GENERIC_WRITE, 0, CREATE_NEW);
    EXPECT_TRUE(FileExists("C:\\DIR\\THIRD.TXT"));
}

TEST(PathsTest, LinksOutOfTheDriveAreRefused) {
    test::TempMachine machine;
    namespace fs = std::filesystem;
    fs::create_directory_symlink("/tmp", machine.HostPath("escape"));
    fs::create_symlink("/nonexistent/target", machine.HostPath("dangling"));
    fs::create_directory_symlink(machine.HostPath("WINDOWS"), machine.HostPath("inside"));
    // A link anywhere on the way, under any case, last or not.
    for (const char* path : {"C:\\escape\\x", "C:\\escape", "C:\\ESCAPE", "C:\\Escape\\x\\y"}) {
        EXPECT_EQ(posix::CurrentMachine().HostPath(path), "") << path;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << path;
    }
    // A link that stays inside the drive is followed like any folder.
    EXPECT_EQ(posix::CurrentMachine().HostPath("C:\\INSIDE\\x"), machine.HostPath("inside/x"));
    // Creating through a dangling link fails and must not create the target outside the drive.
    EXPECT_EQ(CreateFile("C:\\dangling", GENERIC_WRITE, 0, CREATE_ALWAYS), nullptr);
    EXPECT_FALSE(fs::exists("/nonexistent/target"));
}

TEST(PathsTest, UnknownDrivesAndBadNames) {
    test::TempMachine machine;
    // An unknown drive letter gives ERROR_PATH_NOT_FOUND, while a '<' in a name gives
    // ERROR_INVALID_NAME.
    EXPECT_EQ(posix::CurrentMachine().HostPath("Q:\\x"), "");
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(CreateFile("C:\\a<b", GENERIC_WRITE, 0, CREATE_ALWAYS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

} // namespace
} // namespace tw::platform
