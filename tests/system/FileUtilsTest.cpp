/*
 * Tests the system layer's file helpers against the drive C: of a TempMachine. Each test makes its
 * own machine, lays out files from the host side with WriteHostFile and HostPath, calls the
 * helpers with Windows paths, and checks the outcome through the helpers or by reading the host
 * files back. Handles opened with CreateFile keep files in use, so the failure paths of deletion,
 * copying and atomic writes can be tested. The tests do not depend on one another or on their
 * order.
 */
#include "system/nvFileUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "platform/WinError.h"
#include "system/MachineHelpers.h"
#include "system/nvFileFind.h"

namespace tw::system {
namespace {

using namespace platform;

TEST(FileUtilsTest, PathHelpers) {
    // AddBackslash strips a quoted path's quotes, reads doubled quotes as one and drops anything
    // after the closing quote, then adds the backslash; RemoveBackslash leaves a quoted path as it
    // is.
    const struct {
        const char* path;
        const char* added;
        const char* removed;
    } cases[] = {
        {"", "", ""},
        {"C:\\a", "C:\\a\\", "C:\\a"},
        {"C:\\a\\", "C:\\a\\", "C:\\a"},
        {"\"C:\\Program Files\"", "C:\\Program Files\\", "\"C:\\Program Files\""},
        {"\"say \"\"hi\"\"\" tail", "say \"hi\"\\", "\"say \"\"hi\"\"\" tail"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddBackslash(c.path), c.added) << c.path;
        EXPECT_EQ(RemoveBackslash(c.path), c.removed) << c.path;
    }
    // The doubled '' inside the quotes becomes one quote, and " here" after the closing quote is
    // dropped.
    EXPECT_EQ(Dequote("'it''s' here", '\''), "it's");
    EXPECT_EQ(Dequote("plain", '"'), "plain");
    EXPECT_TRUE(WildcardPresent("a*.txt"));
    EXPECT_TRUE(WildcardPresent("a?"));
    EXPECT_FALSE(WildcardPresent("C:\\a.txt"));
}

TEST(FileUtilsTest, SearchFiltersByAttributes) {
    test::TempMachine machine;
    test::WriteHostFile(machine.HostPath("d/file.txt"), "abc");
    test::WriteHostFile(machine.HostPath("d/hidden.txt"), "abcdef");
    test::WriteHostFile(machine.HostPath("d/sub/x"), "");
    // The attribute is set through the machine, so the searches below see the file as hidden.
    SetFileAttributes("C:\\d\\hidden.txt", FILE_ATTRIBUTE_HIDDEN);
    auto names = [](const char* mask, int32_t include, int32_t exclude) {
        std::set<std::string> found;
        TSearchRecEx rec;
        for (uint32_t r = FindFirstEx(mask, include, exclude, rec); r == 0; r = FindNextEx(rec)) {
            // Path keeps the folder's trailing backslash, so FullName is a plain join.
            EXPECT_EQ(rec.FullName, rec.Path + rec.Name);
            found.insert(rec.Name);
        }
        return found;
    };
    using Set = std::set<std::string>;
    // With nothing required and 24 excluded, the folders drop out; the hidden file stays because
    // hidden is not excluded.
    EXPECT_EQ(names("C:\\d\\*.*", 0, 24), (Set{"file.txt", "hidden.txt"}));
    // Requiring 16 keeps only the folders, "." and ".." among them.
    EXPECT_EQ(names("C:\\d\\*.*", 16, 0), (Set{".", "..", "sub"}));
    EXPECT_EQ(names("C:\\d\\*.*", 0, FILE_ATTRIBUTE_HIDDEN | 24), (Set{"file.txt"}));
    // A required attribute keeps only the entries that carry it.
    EXPECT_EQ(names("C:\\d\\*.*", FILE_ATTRIBUTE_HIDDEN, 0), (Set{"hidden.txt"}));
    TSearchRecEx rec;
    // A name without wildcards finds that one file, with its size and its folder.
    ASSERT_EQ(FindFirstEx("C:\\d\\file.txt", 0, 24, rec), 0u);
    EXPECT_EQ(rec.Size, 3);
    EXPECT_EQ(rec.Path, "C:\\d\\");
    EXPECT_NE(rec.Time, 0);
    EXPECT_EQ(FindNextEx(rec), ERROR_NO_MORE_FILES);
    // Reaching the end closes the search handle; no separate close is needed.
    EXPECT_FALSE(rec.Handle); // closed at the end
    EXPECT_EQ(FindFirstEx("C:\\d\\*.none", 0, 0, rec), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileSize("C:\\d\\hidden.txt"), 6);
    // A missing file gives -1, not 0, so it can be told apart from an empty file.
    EXPECT_EQ(GetFileSize("C:\\d\\none"), -1);
}

TEST(FileUtilsTest, ForceDirectoriesAndDeleteTree) {
    test::TempMachine machine;
    ForceDirectories("C:\\a\\b\\c\\");
    EXPECT_TRUE(DirectoryExists("C:\\a\\b\\c"));
    test::WriteHostFile(machine.HostPath("a/b/c/f.txt"), "x");
    test::WriteHostFile(machine.HostPath("a/b/ro.txt"), "x");
    SetFileAttributes("C:\\a\\b\\ro.txt", FILE_ATTRIBUTE_READONLY);
    // A read-only file does not stop the removal.
    EXPECT_TRUE(DeleteTree("C:\\a", true));
    EXPECT_FALSE(DirectoryExists("C:\\a"));

    // Names starting with "." stay, and so does their folder.
    test::WriteHostFile(machine.HostPath("k/.keep"), "x");
    test::WriteHostFile(machine.HostPath("k/gone.txt"), "x");
    // DeleteTree reports false when anything stays, here the dot file and its folder.
    EXPECT_FALSE(DeleteTree("C:\\k", true));
    EXPECT_TRUE(FileExists("C:\\k\\.keep"));
    EXPECT_FALSE(FileExists("C:\\k\\gone.txt"));

    // A file in use stops the folder's removal.
    test::WriteHostFile(machine.HostPath("h/held.txt"), "x");
    // The file is shared for reading only, which keeps it from being deleted until the handle is
    // reset.
    auto hold = CreateFile("C:\\h\\held.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_FALSE(DeleteTree("C:\\h", true));
    EXPECT_TRUE(FileExists("C:\\h\\held.txt"));
    hold.reset();
    EXPECT_TRUE(DeleteTree("C:\\h", true));
    // A missing folder counts as a failure, not as nothing to do.
    EXPECT_FALSE(DeleteTree("C:\\missing", true));
}

// Links met in a tree, or the tree's folder as a link, are removed as links; what they point to stays whole.
TEST(FileUtilsTest, DeleteTreeRemovesLinksWithoutFollowingThem) {
    test::TempMachine machine;
    test::WriteHostFile(machine.HostPath("kept/inner/data.txt"), "x");
    test::WriteHostFile(machine.HostPath("kept/file.txt"), "x");
    test::WriteHostFile(machine.HostPath("run/own.txt"), "x");
    std::filesystem::create_directory_symlink(machine.HostPath("kept"), machine.HostPath("run/folder"));
    std::filesystem::create_symlink(machine.HostPath("kept/file.txt"), machine.HostPath("run/file"));
    std::filesystem::create_directory_symlink(machine.HostPath("kept"), machine.HostPath("alias"));
    // The machine reports the host symlink as a reparse point.
    EXPECT_NE(GetFileAttributes("C:\\run\\folder") & FILE_ATTRIBUTE_REPARSE_POINT, 0u);

    EXPECT_TRUE(DeleteTree("C:\\run", true));
    // With a trailing backslash the link itself is removed, and the folder it points to is left
    // whole.
    EXPECT_TRUE(DeleteTree("C:\\alias\\", true));
    EXPECT_FALSE(std::filesystem::exists(machine.HostPath("run")));
    EXPECT_FALSE(std::filesystem::is_symlink(machine.HostPath("alias")));
    EXPECT_TRUE(FileExists("C:\\kept\\inner\\data.txt"));
    EXPECT_TRUE(FileExists("C:\\kept\\file.txt"));
}

TEST(FileUtilsTest, CopyFileBlocksReportsEachBlockAndTransformsIt) {
    test::TempMachine machine;
    // Two whole blocks and seven bytes. The progress below fixes kCopyBlockSize at 131072, and
    // after each block the callback gets the running total: 131072, 262144, then 262151.
    const std::string data(kCopyBlockSize * 2 + 7, 'a');
    test::WriteHostFile(machine.HostPath("src.bin"), data);
    SetFileAttributes("C:\\src.bin", FILE_ATTRIBUTE_HIDDEN);
    std::vector<int64_t> progress;
    auto record = [&](const std::string&, const std::string&, uint32_t length, int64_t total,
                      int64_t copied) {
        EXPECT_EQ(total, int64_t(data.size()));
        progress.push_back(copied);
        EXPECT_LE(length, kCopyBlockSize);
        return true;
    };
    // The transform runs on each block before it is written, so the copy holds 'A's while the
    // source keeps its 'a's.
    auto upper = [](char* block, uint32_t length) {
        for (uint32_t i = 0; i < length; ++i) block[i] = 'A';
    };
    ASSERT_TRUE(CopyFileBlocks("C:\\src.bin", "C:\\dst.bin", record, false, upper));
    EXPECT_EQ(progress, (std::vector<int64_t>{131072, 262144, 262151}));
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("dst.bin")), std::string(data.size(), 'A'));
    // The attributes (here hidden) and the file date carry over to the copy.
    EXPECT_EQ(GetFileAttributes("C:\\dst.bin"), GetFileAttributes("C:\\src.bin"));
    EXPECT_EQ(GetFileDate("C:\\dst.bin"), GetFileDate("C:\\src.bin"));

    // With append set, the source goes after the copy's existing content, untransformed; empty
    // callbacks are allowed.
    ASSERT_TRUE(CopyFileBlocks("C:\\src.bin", "C:\\dst.bin", {}, true, {}));
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("dst.bin")), std::string(data.size(), 'A') + data);
}

TEST(FileUtilsTest, CopyFileFailures) {
    test::TempMachine machine;
    test::WriteHostFile(machine.HostPath("src.bin"), std::string(300000, 'x'));
    test::WriteHostFile(machine.HostPath("empty"), "");
    // An empty source makes an empty copy and counts as a success.
    EXPECT_TRUE(CopyFile("C:\\empty", "C:\\empty.copy"));
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("empty.copy")), "");
    EXPECT_FALSE(CopyFile("C:\\missing", "C:\\x"));
    int calls = 0;
    // 300000 bytes take three blocks. The callback returns true on its first call and false on its
    // second, so the copy stops there and fails.
    EXPECT_FALSE(CopyFile("C:\\src.bin", "C:\\stop", [&](auto&&...) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
    // A copy onto itself is refused before anything is truncated.
    EXPECT_FALSE(CopyFile("C:\\src.bin", "c:\\SRC.BIN"));
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("src.bin")), std::string(300000, 'x'));
    test::WriteHostFile(machine.HostPath("held"), "old");
    // Shared for reading only, so the copy cannot open it for writing.
    auto hold = CreateFile("C:\\held", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    EXPECT_FALSE(CopyFile("C:\\src.bin", "C:\\held"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("held")), "old");
}

TEST(FileUtilsTest, WholeFilesReadAndWrite) {
    test::TempMachine machine;
    ASSERT_TRUE(WriteWholeFile("C:\\w.txt", "long contents"));
    // The shorter second write leaves no tail of the first.
    ASSERT_TRUE(WriteWholeFile("C:\\w.txt", "short"));
    EXPECT_EQ(ReadWholeFile("C:\\w.txt"), "short");
    // A missing file reads as empty.
    EXPECT_EQ(ReadWholeFile("C:\\none.txt"), "");
}

// The folder is left with the target alone, whether the write went through or not.
TEST(FileUtilsTest, AtomicWritesReplaceTheWholeFileOrNothing) {
    test::TempMachine machine;
    // Lists every entry of the folder, so a temporary file left behind by an atomic write would
    // show.
    const auto entries = [&machine] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(machine.HostPath("app")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    ForceDirectories("C:\\app");
    test::WriteHostFile(machine.HostPath("app/install.log"), "the old content, longer than the new");
    ASSERT_TRUE(WriteFileAtomically("C:\\app\\install.log", "new"));
    EXPECT_EQ(ReadWholeFile("C:\\app\\install.log"), "new");
    ASSERT_TRUE(WriteFileAtomically("C:\\app\\fresh.sss", "first"));
    EXPECT_EQ(ReadWholeFile("C:\\app\\fresh.sss"), "first");
    {
        auto hold = CreateFile("C:\\app\\install.log", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
        // The held target cannot be replaced; the old content is checked after the handle is
        // released at the end of the block.
        EXPECT_FALSE(WriteFileAtomically("C:\\app\\install.log", "newer"));
    }
    EXPECT_EQ(ReadWholeFile("C:\\app\\install.log"), "new");
    EXPECT_EQ(entries(), (std::vector<std::string>{"fresh.sss", "install.log"}));
    // A missing folder makes the write fail; the folder is not created.
    EXPECT_FALSE(WriteFileAtomically("C:\\missing\\install.log", "x"));
}

TEST(FileUtilsTest, UniqueNamesHaveTheirLengthAndNeverExist) {
    test::TempMachine machine;
    std::set<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        const std::string name = MakeUniqueName("C:\\WINDOWS", "twsetup", ".exe", true);
        // Four characters of the prefix ("twse"), four base-32 digits and the extension: 12 in
        // all.
        ASSERT_EQ(name.size(), 12u) << name;
        EXPECT_EQ(name.substr(0, 4), "twse");
        EXPECT_EQ(name.substr(8), ".exe");
        // The digits are base 32: 0 to 9, then A to V.
        for (char c : name.substr(4, 4))
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'V')) << name;
        EXPECT_TRUE(seen.insert(name).second) << name;
        // Each name is written, so the next call finds it taken and all five names must differ.
        test::WriteHostFile(machine.HostPath("WINDOWS/" + name), "");
    }
    const std::string resumeCopy = MakeUniqueName("C:\\", "tw", ".exe", true);
    // A shorter prefix leaves room for more digits: "tw", six digits and ".exe" still make 12.
    EXPECT_EQ(resumeCopy.size(), 12u);
    EXPECT_EQ(resumeCopy.substr(0, 2), "tw");
    const std::string longName = MakeUniqueName("C:\\", "", "", false);
    // With neither prefix nor extension, the name is eight digits alone.
    EXPECT_EQ(longName.size(), 8u);
}

TEST(FileUtilsTest, UniqueNamesCodeTheDayAndTheHundredthsOfASecond) {
    test::TempMachine machine;
    auto base32 = [](std::string_view digits) {
        uint32_t value = 0;
        // The base-32 value of the digits: "24G" is 2·1024 + 4·32 + 16 = 2192.
        for (char c : digits) value = value * 32 + uint32_t(c <= '9' ? c - '0' : c - 'A' + 10);
        return value;
    };
    const SystemTime before = GetLocalTime();
    const std::string name = MakeUniqueName("C:\\", "", ".tmp", false);
    // A name made across midnight would carry the next day's code, so the test is skipped.
    if (GetLocalTime().day != before.day) GTEST_SKIP() << "made across midnight";
    const int decade = before.year % 10;
    // 2026-01-01 is day 1 of the year; the day number counts the years of the decade before it.
    const SystemTime newYear{before.year, 1, 0, 1, 0, 0, 0, 0};
    // File times count 100-nanosecond units, 864000000000 to a day; January 1 gives 1.
    const uint32_t dayOfYear =
        uint32_t((SystemTimeToFileTime({before.year, before.month, 0, before.day, 0, 0, 0, 0}) -
                  SystemTimeToFileTime(newYear)) /
                 864000000000ull) +
        1;
    // The first three digits give the day. In a year ending in 6, 6·365 + 6/4 = 2191, and January
    // 1 adds 1 for 2192, written "24G".
    EXPECT_EQ(base32(name.substr(0, 3)), uint32_t(decade * 365 + decade / 4) + dayOfYear) << name;
    // Hundredths of a second since midnight. The largest, 8640000, fits in five base-32 digits,
    // since 32^5 is 33554432.
    const uint32_t tick =
        before.hour * 360000u + before.minute * 6000u + before.second * 100u + before.milliseconds / 10u;
    const uint32_t coded = base32(name.substr(3, 5));
    EXPECT_GE(coded, tick) << name; // made at or just after `before`
    // Allows up to five seconds (500 hundredths) between `before` and the call.
    EXPECT_LT(coded, tick + 500) << name;
}

TEST(FileUtilsTest, MaskSizeCountsFilesAndMatchingSubfolders) {
    test::TempMachine machine;
    test::WriteHostFile(machine.HostPath("m/a.dat"), std::string(10, 'x'));
    test::WriteHostFile(machine.HostPath("m/b.txt"), std::string(20, 'x'));
    test::WriteHostFile(machine.HostPath("m/sub.dat/c.dat"), std::string(40, 'x'));
    test::WriteHostFile(machine.HostPath("m/other/d.dat"), std::string(80, 'x'));
    // Without recursion only a.dat (10) and b.txt (20) count.
    EXPECT_EQ(MaskSize("C:\\m\\*.*", false), 30);
    EXPECT_EQ(MaskSize("C:\\m\\*.dat", false), 10);
    // Recursion enters only sub.dat, whose name matches *.dat: 10 + 40.
    EXPECT_EQ(MaskSize("C:\\m\\*.dat", true), 50); // "other" does not match the mask
    // Every folder matches *.*: 10 + 20 + 40 + 80.
    EXPECT_EQ(MaskSize("C:\\m\\*.*", true), 150);
}

TEST(FileUtilsTest, FoldersOfTheSystem) {
    test::TempMachine machine;
    // The stock folders of a default machine.
    EXPECT_EQ(GetWindowsFolder(), "C:\\WINDOWS");
    EXPECT_EQ(GetSystemFolder(), "C:\\WINDOWS\\system32");
    EXPECT_EQ(GetTempFolder(), "C:\\Documents and Settings\\User\\Local Settings\\Temp\\");
    EXPECT_GT(GetFreeSpaceKB("C:"), 0u);
    // A path that does not exist gives 0 KB, not its drive's free space.
    EXPECT_EQ(GetFreeSpaceKB("C:\\no such folder"), 0u);
    // The override on drive C: is read back for a folder on that drive.
    test::Reconfigure(machine, [](auto& config) { config.drives[0].freeKBOverride = 4321; });
    EXPECT_EQ(GetFreeSpaceKB("C:\\WINDOWS"), 4321u);
}

TEST(FileUtilsTest, TempFolderFallsBackWhenTheSystemGivesTheCurrentDirectory) {
    for (auto kind : {posix::OsKind::Win98, posix::OsKind::WinXP}) {
        // Each pass makes a fresh machine of its kind, destroyed at the end of the pass.
        test::TempMachine machine(kind);
        SetEnvironmentVariable("TEMP", std::nullopt);
        // TMP names the root, the same folder as the current directory set below, which
        // GetTempFolder does not accept; the folder it falls back to depends on the kind.
        SetEnvironmentVariable("TMP", "c:\\");
        SetCurrentDirectory("C:\\");
        EXPECT_EQ(GetTempFolder(), kind == posix::OsKind::Win98 ? "C:\\WINDOWS\\Temp\\" : "C:\\Temp\\");
    }
}

} // namespace
} // namespace tw::system
