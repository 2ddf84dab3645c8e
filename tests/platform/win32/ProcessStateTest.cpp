// The process's own state through the Windows API: its environment, its current folder and its clock.
#include "platform/win32/WindowsSupport.h"

#include <gtest/gtest.h>

#include "platform/AsciiCase.h"
#include "platform/Environment.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "platform/WinError.h"
#include "platform/win32/ScratchFolder.h"

namespace tw::platform {
namespace {

TEST(WindowsEnvironmentTest, VariablesAreSetReadAndRemoved) {
    const std::string name = "TW_TEST_" + std::to_string(::GetCurrentProcessId());
    const std::optional<std::string> values[] = {"plain", "", std::string(1000, 'v'), std::nullopt};
    for (const auto& value : values) {
        SCOPED_TRACE(value ? "\"" + value->substr(0, 10) + "\"" : "removed");
        ASSERT_TRUE(SetEnvironmentVariable(name, value)) << GetLastError();
        EXPECT_EQ(GetEnvironmentVariable(name), value);
        EXPECT_EQ(GetEnvironmentVariable(LowerCase(name)), value) << "names ignore case";
        const auto block = GetEnvironmentBlock();
        const auto found = block.find(name);
        EXPECT_EQ(found == block.end() ? std::nullopt : std::optional(found->second), value);
    }
    EXPECT_TRUE(SetEnvironmentVariable(name, std::nullopt))
        << "removing a missing variable leaves it missing";
}

TEST(WindowsEnvironmentTest, ExpansionAndTheBlockReadTheProcessEnvironment) {
    ASSERT_TRUE(SetEnvironmentVariable("TW_TEST_FOLDER", "C:\\Tools"));
    EXPECT_EQ(ExpandEnvironmentStrings("%TW_TEST_FOLDER%\\bin;%TW_TEST_NONE%"),
              "C:\\Tools\\bin;%TW_TEST_NONE%");
    // Windows keeps each drive's current folder in the block under a name that starts with "=".
    ASSERT_TRUE(::SetEnvironmentVariableA("=Q:", "Q:\\folder"));
    EXPECT_FALSE(GetEnvironmentBlock().contains("=Q:")) << "the drives' current folders are no variables";
    ::SetEnvironmentVariableA("=Q:", nullptr);
    SetEnvironmentVariable("TW_TEST_FOLDER", std::nullopt);
}

TEST(WindowsCurrentDirectoryTest, RelativePathsFollowTheCurrentFolder) {
    const std::string original = GetCurrentDirectory();
    ASSERT_FALSE(original.empty());
    {
        test::ScratchFolder scratch;
        ASSERT_TRUE(SetCurrentDirectory(scratch.Path() + "\\")) << GetLastError();
        EXPECT_TRUE(SameText(GetCurrentDirectory(), scratch.Path()));
        EXPECT_TRUE(SameText(GetFullPathName("sub\\..\\file.txt"), scratch / "file.txt"));
        // Network names keep their server and share; nothing is looked up.
        EXPECT_EQ(GetFullPathName("\\\\server\\share\\a\\..\\b.txt"), "\\\\server\\share\\b.txt");
        EXPECT_FALSE(SetCurrentDirectory(scratch / "none"));
        EXPECT_TRUE(SameText(GetCurrentDirectory(), scratch.Path())) << "a failed change keeps the folder";
        ASSERT_TRUE(SetCurrentDirectory(original));
    }
    EXPECT_EQ(GetCurrentDirectory(), original);
}

TEST(WindowsClockTest, LocalTimeIsTheClockInTheLocalZone) {
    const FileTime before = FileTimeToLocalFileTime(GetSystemTimeAsFileTime());
    const SystemTime now = GetLocalTime();
    const FileTime after = FileTimeToLocalFileTime(GetSystemTimeAsFileTime());
    // Its calendar fields make the same instant, to the millisecond that they keep, and the right weekday.
    const FileTime local = SystemTimeToFileTime(now);
    EXPECT_GE(local + 10000, before);
    EXPECT_LE(local, after);
    EXPECT_EQ(now.dayOfWeek, FileTimeToSystemTime(local).dayOfWeek);
}

} // namespace
} // namespace tw::platform
