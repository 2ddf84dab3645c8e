// The toolbox's path rule on Windows, where host and machine are one: every path goes through the Windows
// file services, in a scratch folder of the Wine prefix.
#include <gtest/gtest.h>

#include "platform/EitherPath.h"
#include "platform/Files.h"
#include "platform/WinError.h"
#include "platform/win32/ScratchFolder.h"

namespace tw::platform {
namespace {

using test::ScratchFolder;
using test::WriteHostFile;

// A drive letter followed by ":" makes a machine path, which uses '\\'. Anything else is a host
// path using '/', "1:" included.
TEST(WindowsEitherPathTest, SeparatorsFollowTheDriveLetter) {
    const struct {
        const char* path;
        bool machine;
    } cases[] = {{"C:\\folder", true},
                 {"z:/folder", true},
                 {"folder\\name", false},
                 {"/folder", false},
                 {"1:", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsMachinePath(c.path), c.machine) << c.path;
        EXPECT_EQ(EitherSeparator(c.path), c.machine ? '\\' : '/') << c.path;
    }
}

TEST(WindowsEitherPathTest, FoldersAreMadeAlongThePath) {
    ScratchFolder scratch;
    WriteHostFile(scratch / "file", "x");
    const struct {
        const char* below; // the scratch folder
        bool made;
    } cases[] = {{"a\\b\\c", true}, {"d/e/f", true}, {"g\\h\\", true}, {"a\\b", true}, {"file\\sub", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(CreateEitherFolders(scratch / c.below), c.made) << c.below;
        EXPECT_EQ(DirectoryExists(scratch / c.below), c.made) << c.below;
    }
}

TEST(WindowsEitherPathTest, FilesAreFoundAndStampedAsOnTheMachine) {
    ScratchFolder scratch;
    const std::string path = scratch / "Name.cab";
    WriteHostFile(path, "cab");
    // On a hit the path comes back as given; on a miss the result is empty.
    EXPECT_EQ(FindEitherFile(path), path);
    EXPECT_TRUE(EitherFileExists(scratch / "NAME.CAB")) << "Windows matches names ignoring case";
    EXPECT_EQ(FindEitherFile(scratch / "none.cab"), "");

    const uint32_t kHiddenSystem = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const FileTime written = 127000000000000000ull;
    ASSERT_TRUE(SetEitherFileTimeAndAttributes(path, written, kHiddenSystem)) << GetLastError();
    // The archive bit is masked out, so only the bits that were set are compared.
    EXPECT_EQ(GetFileAttributes(path) & ~FILE_ATTRIBUTE_ARCHIVE, kHiddenSystem);
    auto file = CreateEitherFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(file, nullptr);
    FileTime read = 0;
    EXPECT_TRUE(file->GetLastWriteTime(read));
    EXPECT_EQ(read, written);
    // This overload stamps through the open handle; attributes of 0 clear hidden and system.
    ASSERT_TRUE(SetEitherFileTimeAndAttributes(path, *file, written + 10000000, 0)) << "no attributes at all";
    EXPECT_TRUE(file->GetLastWriteTime(read));
    EXPECT_EQ(read, written + 10000000);
    EXPECT_FALSE(GetFileAttributes(path) & kHiddenSystem);
}

TEST(WindowsEitherPathTest, LibrariesLoadByTheirPaths) {
    // A full machine path to a system DLL must load, and one of its exports must resolve.
    auto library = LoadEitherLibrary("C:\\windows\\system32\\kernel32.dll");
    ASSERT_NE(library, nullptr) << GetLastError();
    EXPECT_NE(library->GetProcAddress("GetTickCount"), nullptr);
}

} // namespace
} // namespace tw::platform
