// Files on the emulated machine: dispositions, read-only files, sharing modes and attributes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Files.h"
#include "platform/WinError.h"
#include "support/TempMachine.h"

namespace tw::platform {
namespace {

// Reads from the start whatever the handle's position, up to 4096 bytes, and trims the buffer to
// the count read, so longer files come back cut.
std::string ReadAll(FileHandle& file) {
    std::string text(4096, '\0');
    uint32_t read = 0;
    file.Seek(0, FILE_BEGIN);
    file.Read(text.data(), static_cast<uint32_t>(text.size()), read);
    text.resize(read);
    return text;
}

// As the asserts sit in a void helper, a failure returns from here only and the calling test goes
// on.
void Write(FileHandle& file, const std::string& text) {
    uint32_t written = 0;
    ASSERT_TRUE(file.Write(text.data(), static_cast<uint32_t>(text.size()), written));
    ASSERT_EQ(written, text.size());
}

TEST(FilesTest, CreationDispositions) {
    test::TempMachine machine;
    // A missing file and a missing folder are told apart by the last error.
    EXPECT_EQ(CreateFile("C:\\f.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CreateFile("C:\\missing\\f.txt", GENERIC_WRITE, 0, CREATE_ALWAYS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    {
        // The handle sits in its own block so it closes before the next opens, which ask for no
        // sharing.
        auto file = CreateFile("C:\\f.txt", GENERIC_WRITE, 0, CREATE_NEW);
        ASSERT_NE(file, nullptr);
        Write(*file, "hello");
    }
    // Names match without regard to case, so CREATE_NEW on F.TXT finds f.txt and refuses.
    EXPECT_EQ(CreateFile("C:\\F.TXT", GENERIC_WRITE, 0, CREATE_NEW), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    {
        // OPEN_ALWAYS opens the existing file yet still sets ERROR_ALREADY_EXISTS.
        auto file = CreateFile("C:\\f.txt", GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        EXPECT_EQ(ReadAll(*file), "hello");
    }
    // CREATE_ALWAYS over an existing file empties it, so the five bytes written above are gone.
    auto truncated = CreateFile("C:\\f.txt", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    ASSERT_NE(truncated, nullptr);
    EXPECT_EQ(truncated->Size(), 0);
}

TEST(FilesTest, ReadOnlyFilesRefuseWritesAndDeletion) {
    test::TempMachine machine;
    // The returned handle is never kept, so it closes at the end of this statement and holds
    // nothing open below.
    CreateFile("C:\\ro.txt", GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_TRUE(SetFileAttributes("C:\\ro.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    // The attributes read back exactly as set, with no archive bit added.
    EXPECT_EQ(GetFileAttributes("C:\\ro.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(CreateFile("C:\\ro.txt", GENERIC_WRITE, 0, OPEN_EXISTING), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFile("C:\\ro.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Reading stays allowed; this temporary handle closes before the attributes change.
    EXPECT_NE(CreateFile("C:\\ro.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), nullptr);
    // FILE_ATTRIBUTE_NORMAL clears both bits, after which deletion succeeds.
    ASSERT_TRUE(SetFileAttributes("C:\\ro.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributes("C:\\ro.txt"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_TRUE(DeleteFile("C:\\ro.txt"));
}

TEST(FilesTest, NewFilesAndFoldersHaveWindowsDefaultAttributes) {
    test::TempMachine machine;
    CreateFile("C:\\new.txt", GENERIC_WRITE, 0, CREATE_NEW);
    // A new file carries only the archive bit, a folder only the directory bit.
    EXPECT_EQ(GetFileAttributes("C:\\new.txt"), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(GetFileAttributes("C:\\WINDOWS"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributes("C:\\nothing"), INVALID_FILE_ATTRIBUTES);
}

// One row of the sharing table: the access and share flags of two opens of the same file, and
// whether the second should succeed.
struct ShareCase {
    uint32_t firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
};

TEST(FilesTest, SharingModesDecideWhetherASecondOpenSucceeds) {
    test::TempMachine machine;
    CreateFile("C:\\s.txt", GENERIC_WRITE, 0, CREATE_NEW);
    const uint32_t R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
    // Every row follows one rule: the second open succeeds only if the first's share flags cover
    // the second's access and the second's share flags cover the first's access. For example, R|W
    // sharing SR then R sharing SR fails, as the second does not share the write the first holds.
    const ShareCase cases[] = {
        {R, SR, R, SR, true},
        {R, SR, W, SR | SW, false},
        {R | W, SR, R, SR | SW, true},
        {R, SR | SW, R, SW, false},
        {R | W, SR, R, SR, false},
        {R | W, SR | SW, R, SR | SW, true},
        {R, 0, R, SR | SW, false},
        {W, SR, R, SR | SW, true},
        {R, SR | SW, R | W, SR | SW, true},
        // A handle opened for writing only marks its access and its sharing like any other.
        {W, SR, W, SR | SW, false},
        {W, 0, R, SR | SW, false},
        {W, SR | SW, W, SR | SW, true},
    };
    for (const auto& c : cases) {
        // Both handles live for one pass only, so each row starts with the file closed.
        auto first = CreateFile("C:\\s.txt", c.firstAccess, c.firstShare, OPEN_EXISTING);
        ASSERT_NE(first, nullptr);
        auto second = CreateFile("C:\\s.txt", c.secondAccess, c.secondShare, OPEN_EXISTING);
        EXPECT_EQ(second != nullptr, c.secondOpens)
            << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/" << c.secondShare;
        // A refused second open must be reported as a sharing conflict, not any other error.
        if (!second) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
    }
}

TEST(FilesTest, OpenFilesWithoutDeleteSharingCannotBeDeletedOrReplaced) {
    test::TempMachine machine;
    CreateFile("C:\\held.txt", GENERIC_WRITE, 0, CREATE_NEW);
    CreateFile("C:\\other.txt", GENERIC_WRITE, 0, CREATE_NEW);
    // A handle that shares only reading blocks deletion and replacement whether it reads or
    // writes; held closes at the end of each pass.
    for (uint32_t access : {GENERIC_READ, GENERIC_WRITE}) {
        auto held = CreateFile("C:\\held.txt", access, FILE_SHARE_READ, OPEN_EXISTING);
        EXPECT_FALSE(DeleteFile("C:\\held.txt")) << access;
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        EXPECT_FALSE(MoveFile("C:\\other.txt", "C:\\held.txt", true)) << access;
        EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    }
    // With every handle closed, the same replacing move goes through and the source is gone.
    EXPECT_TRUE(MoveFile("C:\\other.txt", "C:\\held.txt", true));
    EXPECT_FALSE(FileExists("C:\\other.txt"));
}

TEST(FilesTest, MovingRenamesAndKeepsExistingTargetsUnlessAsked) {
    test::TempMachine machine;
    CreateFile("C:\\a.txt", GENERIC_WRITE, 0, CREATE_NEW);
    CreateFile("C:\\b.txt", GENERIC_WRITE, 0, CREATE_NEW);
    // Without the replace argument, an existing target refuses the move.
    EXPECT_FALSE(MoveFile("C:\\a.txt", "C:\\b.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFile("C:\\a.txt", "C:\\A-Renamed.txt"));
    // A rename that changes only case is allowed, and the host name takes the new case.
    EXPECT_TRUE(MoveFile("C:\\a-renamed.TXT", "C:\\a-renamed.txt"));
    EXPECT_TRUE(std::filesystem::exists(machine.HostPath("a-renamed.txt")));
    EXPECT_FALSE(std::filesystem::exists(machine.HostPath("A-Renamed.txt")));
}

TEST(FilesTest, AClosedFileMovesOnlyToAFreeName) {
    test::TempMachine machine;
    CreateFile("C:\\staged", GENERIC_WRITE, 0, CREATE_NEW);
    CreateFile("C:\\Taken.txt", GENERIC_WRITE, 0, CREATE_NEW);
    // A target already taken under any case is refused, and the staged file stays put.
    for (const char* taken : {"C:\\Taken.txt", "C:\\TAKEN.TXT"}) {
        EXPECT_FALSE(MoveClosedFileToFreeName("C:\\staged", taken)) << taken;
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS) << taken;
    }
    EXPECT_TRUE(FileExists("C:\\staged"));
    // The source is found under any case, and the host file gets the target's case as written.
    EXPECT_TRUE(MoveClosedFileToFreeName("C:\\STAGED", "C:\\Free.txt"));
    EXPECT_FALSE(FileExists("C:\\staged"));
    EXPECT_TRUE(std::filesystem::exists(machine.HostPath("Free.txt")));
    EXPECT_TRUE(FileExists("C:\\free.TXT"));
}

// One opening sets both; it refuses what opening the file for writing would refuse.
TEST(FilesTest, TimeAndAttributesAreSetTogether) {
    test::TempMachine machine;
    const FileTime when = 127000000000000000ull; // a day in 2003
    CreateFile("C:\\f.txt", GENERIC_WRITE, 0, CREATE_NEW);
    // The time and both attribute bits are set in one call, with the path found whatever its case.
    ASSERT_TRUE(SetFileTimeAndAttributes("C:\\F.TXT", when, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributes("C:\\f.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    FileTime read = 0;
    // The file is read-only now, so it is reopened for reading to get its time back.
    ASSERT_TRUE(
        CreateFile("C:\\f.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)->GetLastWriteTime(read));
    EXPECT_EQ(read, when);

    CreateFile("C:\\held.txt", GENERIC_WRITE, 0, CREATE_NEW);
    // held stays open through the loop below; since it shares only reading, it blocks a second
    // open for writing.
    auto held = CreateFile("C:\\held.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    const struct {
        const char* path;
        uint32_t error;
    } refused[] = {{"C:\\f.txt", ERROR_ACCESS_DENIED},
                   {"C:\\held.txt", ERROR_SHARING_VIOLATION},
                   {"C:\\none.txt", ERROR_FILE_NOT_FOUND},
                   {"C:\\no\\none.txt", ERROR_PATH_NOT_FOUND},
                   {"C:\\WINDOWS", ERROR_ACCESS_DENIED}};
    // f.txt is read-only since the first call, and the folder WINDOWS is refused like it.
    for (const auto& c : refused) {
        EXPECT_FALSE(SetFileTimeAndAttributes(c.path, when, FILE_ATTRIBUTE_ARCHIVE)) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
}

TEST(FilesTest, FoldersAreCreatedAndRemovedOnlyWhenEmpty) {
    test::TempMachine machine;
    EXPECT_TRUE(CreateDirectory("C:\\Dir"));
    // A folder that exists under another case counts as existing.
    EXPECT_FALSE(CreateDirectory("C:\\DIR"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only one level is created, so a missing parent fails.
    EXPECT_FALSE(CreateDirectory("C:\\No\\Such"));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    CreateFile("C:\\Dir\\f", GENERIC_WRITE, 0, CREATE_NEW);
    // A folder holding a file cannot be removed; after the file is deleted through any case,
    // removal succeeds.
    EXPECT_FALSE(RemoveDirectory("C:\\Dir"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(DeleteFile("C:\\dir\\F"));
    EXPECT_TRUE(RemoveDirectory("C:\\dir"));
}

TEST(FilesTest, HandlesReadWriteSeekTruncateAndKeepTimes) {
    test::TempMachine machine;
    auto file = CreateFile("C:\\t.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, nullptr);
    Write(*file, "0123456789");
    // Seek returns the new position counted from the start.
    EXPECT_EQ(file->Seek(4, FILE_BEGIN), 4);
    // The file is cut at the current position, dropping bytes 4 to 9.
    ASSERT_TRUE(file->SetEndOfFile());
    EXPECT_EQ(file->Size(), 4);
    // From the end of a 4-byte file, -2 lands at 2; ReadAll seeks to 0 itself, so it still reads
    // all four.
    EXPECT_EQ(file->Seek(-2, FILE_END), 2);
    EXPECT_EQ(ReadAll(*file), "0123");
    const FileTime when = 127000000000000000ull; // a day in 2003
    ASSERT_TRUE(file->SetLastWriteTime(when));
    FileTime read = 0;
    ASSERT_TRUE(file->GetLastWriteTime(read));
    EXPECT_EQ(read, when);
}

// Sets the folder's modification time, as a change within one tick of the file system's clock leaves it.
void SetFolderTime(const std::string& folder, const timespec& modified) {
    // UTIME_OMIT leaves the access time unchanged, while the second entry sets the modification
    // time.
    const timespec times[2] = {{0, UTIME_OMIT}, modified};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

// A program the setup runs may create a file right after the machine's own change, within the same clock
// tick, so the folder's time stays as it was; the machine must find the file under any case at once.
TEST(FilesTest, AnEntryAddedRightAfterTheMachinesOwnChangeIsFoundUnderAnyCase) {
    test::TempMachine machine;
    ASSERT_TRUE(CreateDirectory("C:\\Dir"));
    const std::string folder = machine.HostPath("Dir");
    // Each round adds one file through the machine and one from outside, and looks both up under
    // other cases.
    for (int round = 0; round < 3; ++round) {
        const std::string own = "C:\\Dir\\own" + std::to_string(round) + ".txt";
        ASSERT_NE(CreateFile(own, GENERIC_WRITE, 0, CREATE_NEW), nullptr);
        // The folder's time is not safely older than the listing that the next lookup reads: a time ahead of
        // the clock makes that certain however slowly this test runs.
        struct stat info;
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        timespec ahead = info.st_mtim;
        // Five seconds past the folder's current time.
        ahead.tv_sec += 5;
        SetFolderTime(folder, ahead);
        EXPECT_TRUE(FileExists("c:\\dir\\OWN" + std::to_string(round) + ".TXT"));

        const std::string other = "Other" + std::to_string(round) + ".Txt";
        // touch creates the file on the host directly, outside the machine, with a mixed-case
        // name.
        ASSERT_EQ(std::system(("touch '" + folder + "/" + other + "'").c_str()), 0);
        // Putting back the same time means the folder's time shows no change since the lookup
        // above, so the new entry must be found without it.
        SetFolderTime(folder, ahead);
        EXPECT_TRUE(FileExists("C:\\Dir\\other" + std::to_string(round) + ".txt")) << other;
        // CREATE_NEW under yet another case must be refused rather than make a second file beside
        // the host one.
        auto file =
            CreateFile("C:\\DIR\\OTHER" + std::to_string(round) + ".TXT", GENERIC_WRITE, 0, CREATE_NEW);
        EXPECT_EQ(file, nullptr) << "the existing entry is the one meant";
        EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    }
    // Three own files and three outside ones: any duplicate made under another case would push the
    // count past six.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 6);
}

} // namespace
} // namespace tw::platform
