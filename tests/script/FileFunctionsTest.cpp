// The file and folder functions on the machine.
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "platform/Files.h"
#include "platform/Time.h"
#include "support/TempMachine.h"
#include "system/MachineHelpers.h"

namespace tw::script {
namespace {

struct Case {
    const char* expression;
    const char* result;
};

class FileFunctions : public test::ScriptFixture {
protected:
    // The cases run in order on one machine, so later cases see the files written by earlier ones.
    void Check(const std::vector<Case>& cases) {
        for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    }
    // A new temporary machine for each test, so files from one test do not appear in another.
    test::TempMachine machine;
};

TEST_F(FileFunctions, PathParts) {
    // A trailing backslash gives the folder without it and an empty name. NormalPath strips quotes
    // and adds one trailing backslash, and leaves empty input empty.
    Check({
        {"FilePath('C:\\a\\b.txt')", "C:\\a"},
        {"FilePath('C:\\b.txt')", "C:"},
        {"FilePath('C:b.txt')", "C:"},
        {"FilePath('b.txt')", ""},
        {"FilePath('\\\\srv\\share\\f')", "\\\\srv\\share"},
        {"FilePath('C:\\a\\')", "C:\\a"},
        {"FileName('C:\\a\\b.txt')", "b.txt"},
        {"FileName('C:b.txt')", "b.txt"},
        {"FileName('b.txt')", "b.txt"},
        {"FileName('C:\\a\\')", ""},
        {"NormalPath('\"C:\\Program Files\"')", "C:\\Program Files\\"},
        {"NormalPath('C:\\x\\')", "C:\\x\\"},
        {"NormalPath('C:\\x')", "C:\\x\\"},
        {"NormalPath('')", ""},
    });
}

TEST_F(FileFunctions, ExistenceSizeVersionAndDate) {
    test::WriteHostFile(machine.HostPath("data/a.txt"), "hello");
    // The two version values given to the builder come back through FileVersion as 1.2.3.4.
    test::WriteHostFile(machine.HostPath("data/v.dll"), test::BuildPeImage(0x00010002, 0x00030004));
    // A local time with even seconds, as file listings keep them.
    platform::SystemTime local;
    // Comma expressions set all six fields in one statement.
    local.year = 2024, local.month = 3, local.day = 5, local.hour = 14, local.minute = 7, local.second = 8;
    {
        // The inner block closes the file before the checks read its date.
        auto file =
            platform::CreateFile("C:\\data\\a.txt", platform::GENERIC_WRITE, 0, platform::OPEN_EXISTING);
        ASSERT_NE(file, nullptr);
        // The local time is converted to file time and then from local to UTC, so FileDate reads
        // it back as the same local time.
        file->SetLastWriteTime(platform::LocalFileTimeToFileTime(platform::SystemTimeToFileTime(local)));
    }
    // A missing file gives size -1, version 0 and the zero date. ShortFileName returns the stored
    // case of an existing path and leaves a missing path as given.
    Check({
        {"FileExists('C:\\data\\a.txt')", "1"},
        {"FileExists('c:\\DATA\\A.TXT')", "1"},
        {"FileExists('C:\\data')", "0"},
        {"FileExists('C:\\data\\none.txt')", "0"},
        {"FolderExists('C:\\data')", "1"},
        {"FolderExists('C:\\data\\')", "1"},
        {"FolderExists('C:\\data\\a.txt')", "0"},
        {"FileSize('C:\\data\\a.txt')", "5"},
        {"FileSize('C:\\data\\none.txt')", "-1"},
        {"FileVersion('C:\\data\\v.dll')", "1.2.3.4"},
        {"FileVersion('C:\\data\\a.txt')", "0"},
        {"FileVersion('C:\\data\\none.dll')", "0"},
        {"FileDate('C:\\data\\a.txt')", "03/05/2024 14:07:08"},
        {"FileDate('C:\\data\\none.txt')", "12/30/1899 00:00:00"},
        {"ShortFileName('c:\\data\\A.TXT')", "C:\\data\\a.txt"},
        {"ShortFileName('C:\\data\\none.txt')", "C:\\data\\none.txt"},
    });
}

TEST_F(FileFunctions, CreatingCopyingRenamingAndDeleting) {
    // A shorter save truncates the file. CopyFile overwrites its target, but RenameFile refuses an
    // existing target.
    Check({
        {"CreateFolder('C:\\x\\y\\z\\')", ""},
        {"FolderExists('C:\\x\\y\\z')", "1"},
        {"SaveFile('C:\\x\\f.txt', 'longer text')", ""},
        {"SaveFile('C:\\x\\f.txt', 'abc')", ""},
        {"LoadFile('C:\\x\\f.txt')", "abc"},
        {"LoadFile('C:\\x\\none.txt')", ""},
        {"CopyFile('C:\\x\\f.txt', 'C:\\x\\g.txt')", "1"},
        {"SaveFile('C:\\x\\f.txt', 'new')", ""},
        {"CopyFile('C:\\x\\f.txt', 'C:\\x\\g.txt')", "1"},
        {"LoadFile('C:\\x\\g.txt')", "new"},
        {"CopyFile('C:\\x\\none.txt', 'C:\\x\\h.txt')", "0"},
        {"RenameFile('C:\\x\\g.txt', 'C:\\x\\h.txt')", "1"},
        {"FileExists('C:\\x\\g.txt') & FileExists('C:\\x\\h.txt')", "01"},
        {"RenameFile('C:\\x\\f.txt', 'C:\\x\\h.txt')", "0"},
        {"RenameFile('C:\\x\\none.txt', 'C:\\x\\i.txt')", "0"},
    });
    // DeleteFile still succeeds on a read-only file. A second attempt returns 0.
    ASSERT_TRUE(platform::SetFileAttributes("C:\\x\\h.txt", platform::FILE_ATTRIBUTE_READONLY));
    Check({
        {"DeleteFile('C:\\x\\h.txt')", "1"},
        {"FileExists('C:\\x\\h.txt')", "0"},
        {"DeleteFile('C:\\x\\h.txt')", "0"},
    });
    // Bytes of any value travel unchanged.
    SetVar("Bytes", "a\xff\r\n\x01");
    // The variable is expanded as an operand, so the raw bytes, including CR LF, reach the file
    // with no line-break translation.
    Eval("SaveFile('C:\\x\\b.bin', %Bytes%)");
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("x/b.bin")), "a\xff\r\n\x01");
    EXPECT_EQ(Eval("LoadFile('C:\\x\\b.bin')"), "a\xff\r\n\x01");
}

} // namespace
} // namespace tw::script
