// Files and folders through the Windows API, in a scratch folder of the Wine prefix: dispositions, reading
// and writing, sharing, attributes and times, renames, and the free space of the folder's drive.
#include <gtest/gtest.h>

#include "platform/AsciiCase.h"
#include "platform/DiskSpace.h"
#include "platform/FileFind.h"
#include "platform/Files.h"
#include "platform/Time.h"
#include "platform/WinError.h"
#include "platform/win32/ScratchFolder.h"

namespace tw::platform {
namespace {

using test::ReadHostFile;
using test::ScratchFolder;
using test::WriteHostFile;

// CreationDispositions compares the last error only for entries whose error differs from this
// value, so an open whose last error is left unspecified still passes.
constexpr uint32_t kAnyError = 0xFFFFFFFF; // the case does not care what the last error says

// Seeks to the position and reads up to size bytes into a buffer of the full requested size, then
// shrinks it to the count actually read. For example, from 7 with size 100 in the 12-byte "hello,
// world", read is 5 and "world" is returned. Failures are recorded with EXPECT, so the caller
// still gets what was read.
std::string ReadFrom(FileHandle& file, int64_t position, uint32_t size) {
    std::string text(size, '\0');
    uint32_t read = 0;
    EXPECT_EQ(file.Seek(position, FILE_BEGIN), position);
    EXPECT_TRUE(file.Read(text.data(), size, read)) << GetLastError();
    text.resize(read);
    return text;
}

// The last error of a call that failed; ERROR_SUCCESS for one that did not.
uint32_t ErrorOf(bool done) {
    // The caller passes the call's result straight in, so GetLastError runs before any other API
    // call can overwrite the error.
    return done ? ERROR_SUCCESS : GetLastError();
}

// ASSERT in a void helper returns only from the helper, so the test goes on after a failed or
// short write and reports any later mismatches too.
void Write(FileHandle& file, std::string_view text) {
    uint32_t written = 0;
    ASSERT_TRUE(file.Write(text.data(), static_cast<uint32_t>(text.size()), written)) << GetLastError();
    ASSERT_EQ(written, text.size());
}

// Each case starts from old.txt holding the 4 bytes "old!": dispositions that keep the contents
// expect size 4, and those that create or truncate expect 0.
TEST(WindowsFilesTest, CreationDispositions) {
    const struct {
        const char* name;
        uint32_t disposition;
        bool opens;
        uint32_t error;
        int64_t size; // of the file opened, which held "old!" before
    } cases[] = {
        {"new.txt", CREATE_NEW, true, kAnyError, 0},
        {"old.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, 0},
        {"new.txt", CREATE_ALWAYS, true, ERROR_SUCCESS, 0},
        {"old.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, 0},
        {"new.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, 0},
        {"old.txt", OPEN_EXISTING, true, kAnyError, 4},
        {"new.txt", OPEN_ALWAYS, true, ERROR_SUCCESS, 0},
        {"old.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, 4},
        {"new.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, 0},
        {"old.txt", TRUNCATE_EXISTING, true, kAnyError, 0},
        {"missing\\new.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, 0},
    };
    // A fresh scratch folder per case, so a new.txt made by one case never exists for the next.
    for (const auto& c : cases) {
        ScratchFolder scratch;
        WriteHostFile(scratch / "old.txt", "old!");
        auto file = CreateFile(scratch / c.name, GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
        // The last error is taken at once, before the trace string and the expectations run.
        const uint32_t error = GetLastError();
        SCOPED_TRACE(std::string(c.name) + " disposition " + std::to_string(c.disposition));
        EXPECT_EQ(file != nullptr, c.opens);
        if (c.error != kAnyError) {
            EXPECT_EQ(error, c.error);
        }
        // The size is checked only on an opened handle. For example, OPEN_ALWAYS on old.txt keeps
        // 4 bytes, while TRUNCATE_EXISTING leaves 0.
        if (file) {
            EXPECT_EQ(file->Size(), c.size);
        }
    }
}

TEST(WindowsFilesTest, ReadWriteSeekAndTruncate) {
    ScratchFolder scratch;
    auto file = CreateFile(scratch / "data.bin", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, nullptr) << GetLastError();
    Write(*file, "hello, world");
    EXPECT_EQ(file->Size(), 12);
    // Each move starts where the one before left the file pointer.
    const struct {
        int64_t distance;
        uint32_t method;
        int64_t position;
    } moves[] = {{7, FILE_BEGIN, 7}, {-2, FILE_CURRENT, 5}, {-5, FILE_END, 7}, {30, FILE_BEGIN, 30}};
    for (const auto& move : moves)
        EXPECT_EQ(file->Seek(move.distance, move.method), move.position)
            << move.distance << " " << move.method;
    // A target before the start of the file is refused, and Seek reports it as -1.
    EXPECT_EQ(file->Seek(-1, FILE_BEGIN), -1);
    // ReadFrom seeks itself, so the pointer left at 30 by the moves does not matter.
    EXPECT_EQ(ReadFrom(*file, 7, 100), "world");
    EXPECT_EQ(ReadFrom(*file, 12, 100), "") << "at the end a read gives nothing and succeeds";

    // SetEndOfFile cuts the file at the pointer, so moving to 5 leaves "hello".
    EXPECT_EQ(file->Seek(5, FILE_BEGIN), 5);
    ASSERT_TRUE(file->SetEndOfFile());
    EXPECT_EQ(file->Size(), 5);
    // The handle is flushed and closed before the host reads the file, so the host sees the final
    // contents.
    EXPECT_TRUE(file->FlushFileBuffers());
    file.reset();
    EXPECT_EQ(ReadHostFile(scratch / "data.bin"), "hello");

    auto writer = CreateFile(scratch / "data.bin", GENERIC_WRITE, 0, OPEN_EXISTING);
    ASSERT_NE(writer, nullptr);
    char byte;
    uint32_t read = 0;
    // Read fails with access denied on a handle opened only for writing.
    EXPECT_EQ(ErrorOf(writer->Read(&byte, 1, read)), ERROR_ACCESS_DENIED) << "a handle for writing only";
}

TEST(WindowsFilesTest, OpenHandlesDenyWhatTheyDoNotShare) {
    ScratchFolder scratch;
    const std::string path = scratch / "shared.txt";
    auto writer = CreateFile(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    ASSERT_NE(writer, nullptr);
    // A second open must share what the writer already holds (write access) and may ask only for
    // the access the writer shares (reading). The first entry fails the former rule and the third
    // fails the latter.
    const struct {
        uint32_t access, share;
        bool opens;
    } seconds[] = {
        {GENERIC_READ, FILE_SHARE_READ, false}, // would keep the open writer from writing
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false}, // the writer shares reading only
    };
    // other is destroyed at the end of each pass, so no second handle affects the next entry.
    for (const auto& second : seconds) {
        auto other = CreateFile(path, second.access, second.share, OPEN_EXISTING);
        EXPECT_EQ(other != nullptr, second.opens) << second.access << " " << second.share;
        if (!other) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        }
    }
    // The writer did not share deletion, so both delete and move are refused while it stays open.
    EXPECT_EQ(ErrorOf(DeleteFile(path)), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ErrorOf(MoveFile(path, scratch / "moved.txt")), ERROR_SHARING_VIOLATION);
    writer.reset();
    EXPECT_TRUE(DeleteFile(path));
}

TEST(WindowsFilesTest, AttributesAndTimesRoundTrip) {
    ScratchFolder scratch;
    const std::string path = scratch / "kept.txt";
    WriteHostFile(path, "data");
    // The fields are in SYSTEMTIME order: year, month, day of week, day, hour, minute, second,
    // milliseconds.
    const FileTime written = SystemTimeToFileTime({2004, 7, 0, 15, 12, 30, 10, 0});
    const uint32_t attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    // One call sets both the write time and the attributes, and both are read back through two
    // separate routes.
    ASSERT_TRUE(SetFileTimeAndAttributes(path, written, attributes)) << GetLastError();
    EXPECT_EQ(GetFileAttributes(path), attributes);
    FindData found;
    EXPECT_NE(FindFirstFile(path, found), nullptr);
    EXPECT_EQ(found.lastWriteTime, written);

    auto file = CreateFile(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(file, nullptr) << GetLastError();
    FileTime read = 0;
    ASSERT_TRUE(file->GetLastWriteTime(read));
    EXPECT_EQ(read, written);
    // The time and the attributes are changed through the open handle and checked by path only
    // after it is closed.
    ASSERT_TRUE(file->SetLastWriteTime(written + 20000000));
    ASSERT_TRUE(file->SetAttributes(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE)) << "through the path";
    file.reset();
    EXPECT_EQ(GetFileAttributes(path), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_NE(FindFirstFile(path, found), nullptr);
    EXPECT_EQ(found.lastWriteTime, written + 20000000);
}

// Wine running as root opens and replaces read-only files for writing as the host lets root do, so only
// their deletion shows Windows' refusal here.
TEST(WindowsFilesTest, ReadOnlyFilesRefuseDeletionUntilTheAttributeGoes) {
    ScratchFolder scratch;
    const std::string path = scratch / "locked.txt";
    WriteHostFile(path, "kept");
    // With only the read-only flag set, deletion is refused and the contents stay. Reading still
    // opens, and that temporary handle closes at the end of its statement.
    ASSERT_TRUE(SetFileAttributes(path, FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ErrorOf(DeleteFile(path)), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadHostFile(path), "kept");
    EXPECT_NE(CreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), nullptr);

    // Clearing the attribute with FILE_ATTRIBUTE_NORMAL is what lets the delete below succeed.
    ASSERT_TRUE(SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFile(path)) << GetLastError();
}

TEST(WindowsFilesTest, FoldersAreMadeAndRemoved) {
    ScratchFolder scratch;
    const std::string folder = scratch / "folder";
    ASSERT_TRUE(CreateDirectory(folder));
    WriteHostFile(folder + "\\file.txt", "x");
    // FileExists holds only for files and DirectoryExists only for folders. Both are false for a
    // path that does not exist.
    const struct {
        std::string path;
        bool file, directory;
    } entries[] = {
        {folder, false, true}, {folder + "\\file.txt", true, false}, {scratch / "none", false, false}};
    for (const auto& entry : entries) {
        EXPECT_EQ(FileExists(entry.path), entry.file) << entry.path;
        EXPECT_EQ(DirectoryExists(entry.path), entry.directory) << entry.path;
    }
    EXPECT_EQ(ErrorOf(CreateDirectory(folder)), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ErrorOf(CreateDirectory(scratch / "missing\\folder")), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(ErrorOf(RemoveDirectory(folder)), ERROR_DIR_NOT_EMPTY);
    EXPECT_EQ(ErrorOf(RemoveDirectory(scratch / "none")), ERROR_FILE_NOT_FOUND);
    // FlushFolder succeeds on an existing folder and fails on a missing one.
    EXPECT_TRUE(FlushFolder(folder)) << GetLastError();
    EXPECT_FALSE(FlushFolder(scratch / "none"));
    // The file goes first because RemoveDirectory refuses a folder that is not empty.
    ASSERT_TRUE(DeleteFile(folder + "\\file.txt"));
    EXPECT_TRUE(RemoveDirectory(folder));
    EXPECT_FALSE(DirectoryExists(folder));
}

TEST(WindowsFilesTest, MoveFileReplacesOnlyWhenAsked) {
    const struct {
        const char* to; // in a folder that holds "from.txt", "taken.txt" and the folder "sub"
        bool replace;
        uint32_t error;
        const char* kept; // what "to" holds afterwards
    } cases[] = {
        {"free.txt", false, ERROR_SUCCESS, "from"},
        {"taken.txt", false, ERROR_ALREADY_EXISTS, "taken"},
        {"taken.txt", true, ERROR_SUCCESS, "from"},
        {"sub", true, ERROR_ACCESS_DENIED, ""},
        // The same file under another case (Windows takes the new case, Wine keeps the stored one).
        {"FROM.TXT", false, ERROR_SUCCESS, "from"},
    };
    // Each case rebuilds from.txt, taken.txt and sub in a fresh folder.
    for (const auto& c : cases) {
        ScratchFolder scratch;
        WriteHostFile(scratch / "from.txt", "from");
        WriteHostFile(scratch / "taken.txt", "taken");
        ASSERT_TRUE(CreateDirectory(scratch / "sub"));
        SCOPED_TRACE(std::string(c.to) + (c.replace ? " replacing" : ""));
        EXPECT_EQ(ErrorOf(MoveFile(scratch / "from.txt", scratch / c.to, c.replace)), c.error);
        if (*c.kept) {
            EXPECT_EQ(ReadHostFile(scratch / c.to), c.kept);
        }
        // from.txt must remain when the move failed or when the target names the same file.
        // Traced: "taken.txt" without replace fails, so it remains; "FROM.TXT" succeeds but is the
        // same file, so it remains; "free.txt" succeeds, so it is gone.
        const bool moved = c.error == ERROR_SUCCESS, renamedInPlace = SameText(c.to, "from.txt");
        EXPECT_EQ(FileExists(scratch / "from.txt"), !moved || renamedInPlace);
    }
    // A separate folder for a missing source and for renaming a folder, which MoveFile also
    // handles.
    ScratchFolder scratch;
    EXPECT_EQ(ErrorOf(MoveFile(scratch / "none.txt", scratch / "free.txt")), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(CreateDirectory(scratch / "folder"));
    EXPECT_TRUE(MoveFile(scratch / "folder", scratch / "renamed"));
    EXPECT_TRUE(DirectoryExists(scratch / "renamed"));
}

TEST(WindowsFilesTest, ClosedFilesMoveOnlyToFreeNames) {
    ScratchFolder scratch;
    WriteHostFile(scratch / "staged.tmp", "new");
    WriteHostFile(scratch / "taken.txt", "old");
    // A taken target is refused with ERROR_ALREADY_EXISTS and left as it was. A free target
    // receives the contents, and the source is gone.
    EXPECT_EQ(ErrorOf(MoveClosedFileToFreeName(scratch / "staged.tmp", scratch / "taken.txt")),
              ERROR_ALREADY_EXISTS);
    EXPECT_EQ(ReadHostFile(scratch / "taken.txt"), "old");
    EXPECT_TRUE(MoveClosedFileToFreeName(scratch / "staged.tmp", scratch / "free.txt"));
    EXPECT_EQ(ReadHostFile(scratch / "free.txt"), "new");
    EXPECT_FALSE(FileExists(scratch / "staged.tmp"));
}

TEST(WindowsFilesTest, FreeSpaceIsMeasuredForFoldersOnly) {
    ScratchFolder scratch;
    uint64_t freeToCaller = 0, total = 0, totalFree = 0;
    ASSERT_TRUE(GetDiskFreeSpaceEx(scratch.Path(), freeToCaller, total, totalFree)) << GetLastError();
    // The three figures must satisfy 0 < free to the caller <= total free <= total.
    EXPECT_GT(freeToCaller, 0u);
    EXPECT_LE(freeToCaller, totalFree);
    EXPECT_LE(totalFree, total);
    WriteHostFile(scratch / "file.txt", "x");
    // Only a folder is measured: a file path and a missing path both fail with
    // ERROR_PATH_NOT_FOUND.
    for (const std::string& path : {scratch / "file.txt", scratch / "none"}) {
        EXPECT_EQ(ErrorOf(GetDiskFreeSpaceEx(path, freeToCaller, total, totalFree)), ERROR_PATH_NOT_FOUND)
            << path;
    }
}

} // namespace
} // namespace tw::platform
