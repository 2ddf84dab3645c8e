// Facts of the Windows machine as the system reports them: its folders, version, user, drives, locales and
// the version information of its files.
#include "platform/win32/WindowsSupport.h"

#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/Locale.h"
#include "platform/VersionInfo.h"
#include "platform/WinError.h"
#include "platform/win32/ScratchFolder.h"

namespace tw::platform {
namespace {

// All three folders must exist as directories, and their ends differ: the Windows and system
// folders come without a trailing backslash and the temporary path with one, so callers join names
// to each in a different way.
TEST(SystemInfoTest, TheWindowsAndSystemFoldersExist) {
    const std::string windows = GetWindowsDirectory(), system = GetSystemDirectory(), temp = GetTempPath();
    for (const std::string& folder : {windows, system, temp}) {
        ASSERT_FALSE(folder.empty());
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    }
    EXPECT_NE(windows.back(), '\\');
    EXPECT_NE(system.back(), '\\');
    EXPECT_EQ(temp.back(), '\\');
    // rfind from position 0 can only match at the start, so this passes only when the system
    // folder lies inside the Windows folder, separator included.
    EXPECT_EQ(system.rfind(windows + "\\", 0), 0u) << system;
}

TEST(SystemInfoTest, TheVersionAndTheUserAreTheSystems) {
    const OsVersionInfo version = GetVersionEx();
    EXPECT_EQ(version.platformId, VER_PLATFORM_WIN32_NT);
    EXPECT_GE(version.majorVersion, 5u);
    EXPECT_GT(version.buildNumber, 0u);
    // The user name must equal the USERNAME environment variable; the null check comes first
    // because comparing a string with a null pointer is undefined.
    const char* userName = std::getenv("USERNAME");
    ASSERT_NE(userName, nullptr);
    EXPECT_EQ(GetUserName(), userName);
    EXPECT_FALSE(GetComputerName().empty());
    EXPECT_EQ(GetUserSid().rfind("S-1-5-21-", 0), 0u) << GetUserSid();
    EXPECT_TRUE(IsUserAdmin()); // Wine's user is an administrator
}

TEST(SystemInfoTest, DrivesAndTheirTypes) {
    // Bit n of the mask stands for drive letter 'A' + n, so C is bit 2, the value 4.
    const uint32_t drives = GetLogicalDrives();
    EXPECT_TRUE(drives & (1u << ('C' - 'A')));
    EXPECT_EQ(GetDriveType("C:\\"), DRIVE_FIXED);
    // The 22 letters D to Y; if every one is in use, find_if returns letters + 22, which points at
    // the terminating null that the assertion below rejects.
    const char* letters = "DEFGHIJKLMNOPQRSTUVWXY";
    const char* unused =
        std::find_if(letters, letters + 22, [&](char c) { return !(drives & (1u << (c - 'A'))); });
    ASSERT_NE(*unused, '\0');
    EXPECT_EQ(GetDriveType(std::string(1, *unused) + ":\\"), DRIVE_NO_ROOT_DIR) << *unused;
}

TEST(SystemInfoTest, TheDefaultLocalesAreInstalled) {
    const std::vector<uint32_t> locales = EnumSystemLocales();
    // Both default locales must appear among the enumerated ones and have an abbreviated language
    // name.
    for (uint32_t lcid : {GetUserDefaultLCID(), GetSystemDefaultLCID()}) {
        EXPECT_NE(std::find(locales.begin(), locales.end(), lcid), locales.end()) << lcid;
        EXPECT_FALSE(GetLocaleInfo(lcid, LOCALE_SABBREVLANGNAME).empty()) << lcid;
    }
}

TEST(SystemInfoTest, VersionInformationIsThatOfTheFilesResource) {
    // The system folder has no trailing backslash, as checked above, so one is added.
    const std::string kernel32 = GetSystemDirectory() + "\\kernel32.dll";
    FixedFileInfo info;
    ASSERT_TRUE(GetFileVersionInfo(kernel32, info));
    EXPECT_NE(info.fileVersionMS, 0u);
    // The shared reader of version resources finds the same in the file's bytes.
    const std::string image = test::ReadHostFile(kernel32);
    MemorySource source(image);
    // An empty optional means no version resource was found; otherwise all four version halves
    // must match what the system reported.
    const auto read = ReadVersionResource(source);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->fileVersionMS, info.fileVersionMS);
    EXPECT_EQ(read->fileVersionLS, info.fileVersionLS);
    EXPECT_EQ(read->productVersionMS, info.productVersionMS);
    EXPECT_EQ(read->productVersionLS, info.productVersionLS);
}

// Each case must fail: a missing file, a text file with a .dll name, and the test program itself.
TEST(SystemInfoTest, FilesWithoutVersionInformation) {
    test::ScratchFolder folder;
    test::WriteHostFile(folder / "text.dll", "not a program");
    // With a null module handle, program receives the path of the running test program.
    char program[MAX_PATH];
    ::GetModuleFileNameA(nullptr, program, MAX_PATH);
    // 0: any error, where Windows and Wine report different ones.
    const struct {
        std::string path;
        uint32_t error;
    } cases[] = {
        {folder / "missing.dll", ERROR_FILE_NOT_FOUND},
        {folder / "text.dll", 0},
        {program, 0}, // resources, but no version resource
    };
    for (const auto& c : cases) {
        FixedFileInfo info;
        // Cleared first so that an error left by an earlier call cannot pass the nonzero check.
        SetLastError(0);
        EXPECT_FALSE(GetFileVersionInfo(c.path, info)) << c.path;
        if (c.error)
            EXPECT_EQ(GetLastError(), c.error) << c.path;
        else
            EXPECT_NE(GetLastError(), 0u) << c.path;
    }
}

} // namespace
} // namespace tw::platform
