// The INI file class: parsing rules, writing, the per-file cache and append mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "support/TempMachine.h"
#include "system/nvIniFile.h"

namespace tw::system {
namespace {

// Each test gets its own TempMachine and works on C:\test.ini, whose host copy Put and Contents
// write and read directly.
class IniFileTest : public ::testing::Test {
protected:
    // Flushes the instances held by the cache while machine_ still exists, since fixture members
    // are destroyed only after TearDown.
    void TearDown() override { FlushIniFiles(); }

    void Put(const std::string& text) { test::WriteHostFile(machine_.HostPath("test.ini"), text); }
    std::string Contents() { return test::ReadHostFile(machine_.HostPath("test.ini")); }
    // Tests vary only readOnly; the other four flags always stay true.
    TnvIniFile Open(bool readOnly = false) {
        return TnvIniFile("C:\\test.ini", true, true, true, true, readOnly);
    }

    test::TempMachine machine_;
};

// One line placed in section [S], and the value ReadString should return for key.
struct ReadCase {
    const char* line;
    const char* key;
    const char* value; // nullptr: the key is not there
};

TEST_F(IniFileTest, LineRules) {
    // Quotes are stripped only when the same quote character opens and closes the value; a lone or
    // mismatched quote stays. Lines starting with ';', lines without '=' and a line holding only
    // \x1a define no key.
    const ReadCase cases[] = {
        {"key = \"some value\"", "key", "some value"},
        {"key=\"", "key", "\""},
        {"key='x'", "key", "x"},
        {"key=\"x'", "key", "\"x'"},
        {"  spaced\t=\tvalue  ", "spaced", "value"},
        {";comment=1", ";comment", nullptr},
        {"no equals", "no equals", nullptr},
        {"KEY=first", "key", "first"},
        {"\x1a", "\x1a", nullptr},
    };
    for (const auto& c : cases) {
        // Every line is followed by KEY=second. In the cases keyed "key" this checks that the
        // first of two same-named keys wins regardless of case, and that [S] is found as "s".
        Put(std::string("[S]\r\n") + c.line + "\r\nKEY=second\r\n");
        TnvIniFile file = Open(true);
        const std::string fallback = "<none>";
        const std::string read = file.ReadString("s", c.key, fallback);
        EXPECT_EQ(read, c.value ? c.value : fallback) << c.line;
    }
}

TEST_F(IniFileTest, CommentsAndLinesWithoutEqualsVanishWhenRewritten) {
    Put("; header\r\n[A]\r\nx=1\r\n;c\r\nloose\r\n\r\n[B]\r\ny=2\r\n");
    {
        // The instance is destroyed at the end of the block, and only then is the changed file
        // expected on disk.
        TnvIniFile file = Open();
        file.WriteString("A", "z", "3");
    }
    // The comments, the loose line and the extra blank line are gone. The new key follows the last
    // key of [A], and each section ends with one empty line.
    EXPECT_EQ(Contents(), "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n\r\n");
}

TEST_F(IniFileTest, DuplicateSectionsKeepTheFirstAndAreDroppedOnlyWhenTheFileChanges) {
    const std::string text = "[Setup]\r\na=1\r\n[setup]\r\na=2\r\nb=3\r\n";
    Put(text);
    {
        TnvIniFile file = Open();
        // "[setup]" repeats "[Setup]" apart from case, so only the first is seen: a is 1, and b,
        // held only by the second section, is missing.
        EXPECT_EQ(file.ReadString("SETUP", "a", ""), "1");
        EXPECT_EQ(file.ReadString("Setup", "b", "none"), "none");
        EXPECT_FALSE(file.Modified());
    }
    // Without a change, closing leaves the file byte for byte as it was, duplicate included.
    EXPECT_EQ(Contents(), text);
    {
        TnvIniFile file = Open();
        file.WriteString("Setup", "c", "4");
    }
    // Once the file is rewritten, the second section and its keys are dropped.
    EXPECT_EQ(Contents(), "[Setup]\r\na=1\r\nc=4\r\n\r\n");
}

TEST_F(IniFileTest, LineEndsOfEveryKindAndAMissingFinalLineEnd) {
    // Bare CR, bare LF and CRLF split lines alike, whether or not the last line has an end.
    for (const char* text : {"[S]\rk=v\rj=w", "[S]\nk=v\nj=w\n", "[S]\r\nk=v\r\nj=w"}) {
        Put(text);
        TnvIniFile file = Open(true);
        EXPECT_EQ(file.ReadString("S", "k", ""), "v") << text;
        EXPECT_EQ(file.ReadString("S", "j", ""), "w") << text;
    }
}

TEST_F(IniFileTest, WritingTheSameValueLeavesTheFileUnmodified) {
    Put("[S]\r\nk=v\r\n");
    TnvIniFile file = Open();
    file.WriteString("S", "K", "v");
    EXPECT_TRUE(file.Modified()); // the key's case differs, so the line changes
    // Writes the file and clears Modified, so the next check sees only the second write.
    file.UpdateFile();
    file.WriteString("S", "K", "v");
    EXPECT_FALSE(file.Modified());
}

TEST_F(IniFileTest, AFileWhoseSectionsAreAllEmptyIsWrittenEmpty) {
    Put("[S]\r\nk=v\r\n");
    {
        TnvIniFile file = Open();
        // Returns 0 when the key was removed and a negative value when it was not there.
        EXPECT_EQ(file.DeleteKey("S", "k"), 0);
        EXPECT_LT(file.DeleteKey("S", "k"), 0);
    }
    // A section left without keys is not written, so the file becomes empty.
    EXPECT_EQ(Contents(), "");
}

TEST_F(IniFileTest, Integers) {
    // "0x" and "$" mark hex. A bare hex text and a value too big for 32 bits give the default.
    Put("[N]\r\nhex=0x1F\r\ndollar=$1F\r\nbad=1F\r\nneg=-12\r\nbig=99999999999\r\nall=0xFFFFFFFF\r\n");
    TnvIniFile file = Open(true);
    EXPECT_EQ(file.ReadInteger("N", "hex", -1), 31);
    EXPECT_EQ(file.ReadInteger("N", "dollar", -1), 31);
    EXPECT_EQ(file.ReadInteger("N", "bad", -1), -1);
    EXPECT_EQ(file.ReadInteger("N", "neg", 0), -12);
    EXPECT_EQ(file.ReadInteger("N", "big", 5), 5);
    // 0xFFFFFFFF fits in 32 bits and reads as the signed value -1.
    EXPECT_EQ(file.ReadInteger("N", "all", 0), -1);
    // A nonzero integer reads as true, and a missing key gives the default.
    EXPECT_TRUE(file.ReadBool("N", "hex", false));
    EXPECT_TRUE(file.ReadBool("N", "missing", true));
}

TEST_F(IniFileTest, SectionListsAndValues) {
    Put("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
    TnvIniFile file = Open();
    std::vector<std::string> names{"old"};
    // ReadSections replaces the list, dropping "old".
    file.ReadSections(names);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    std::vector<std::string> keys{"kept"};
    // ReadSection appends key names and finds "a" as [A].
    file.ReadSection("a", keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"kept", "x", "y"}));
    std::vector<std::string> values{"y=9", "w=8"};
    // The section's pairs come first in file order, then earlier entries whose names the section
    // lacks. So y=9 gives way to y=2, and w=8 stays at the end.
    file.ReadSectionValues("A", values);
    EXPECT_EQ(values, (std::vector<std::string>{"x=1", "y=2", "w=8"}));
    std::vector<std::string> untouched{"q=1"};
    // An absent section leaves the list as it was.
    file.ReadSectionValues("None", untouched);
    EXPECT_EQ(untouched, std::vector<std::string>{"q=1"});
    file.WriteSectionValues("C", {"p=1", "q=2"});
    // An empty key erases the whole of [A], which is why it is missing below.
    file.WriteString("A", "", "");
    EXPECT_TRUE(file.Modified());
    // An empty section and key change no section. The disk check below expects the new text while
    // the instance is still open.
    file.WriteString("", "", "");
    std::vector<std::string> lines;
    file.SaveToStrings(lines);
    // Each section is followed by an empty string, which becomes the trailing empty line on disk.
    EXPECT_EQ(lines, (std::vector<std::string>{"[B]", "z=3", "", "[C]", "p=1", "q=2", ""}));
    EXPECT_EQ(Contents(), "[B]\r\nz=3\r\n\r\n[C]\r\np=1\r\nq=2\r\n\r\n");
}

TEST_F(IniFileTest, AppendModeAddsKeysThatExist) {
    // A cached instance, returned by reference and written only by the flush below.
    TnvIniFile& log = CachedIniFile("C:\\test.ini", true);
    log.WriteString("CopyFiles", "C:\\a", "1");
    // In append mode a write adds a new line even when the key already exists.
    log.AppendKeys = true;
    log.WriteString("CopyFiles", "C:\\a", "2");
    log.AppendKeys = false;
    // With append mode off, only the first line of the key is rewritten, so C:\a=2 survives after
    // it.
    log.WriteString("CopyFiles", "C:\\a", "3");
    // The path differs in case from the cached one, yet it flushes the same instance.
    FlushIniFile("c:\\TEST.INI");
    EXPECT_EQ(Contents(), "[CopyFiles]\r\nC:\\a=3\r\nC:\\a=2\r\n\r\n");
}

TEST_F(IniFileTest, TheCacheServesOneInstancePerFileAndFlushes) {
    WriteIniString("C:\\test.ini", "S", "k", "v");
    EXPECT_EQ(ReadIniString("c:\\test.INI", "s", "K", ""), "v");
    // The write has only reached the cached instance; nothing is on disk before a flush.
    EXPECT_FALSE(platform::FileExists("C:\\test.ini"));
    FlushIniFiles();
    EXPECT_EQ(Contents(), "[S]\r\nk=v\r\n\r\n");
    // Removing the last key empties [S], and erasing the absent [T] changes nothing, so the
    // flushed file is empty.
    DeleteIniKey("C:\\test.ini", "S", "k");
    EraseIniSection("C:\\test.ini", "T");
    FlushIniFile("C:\\test.ini");
    EXPECT_EQ(Contents(), "");
}

TEST_F(IniFileTest, BareNamesLiveInTheWindowsFolder) {
    // A name without a folder goes into C:\WINDOWS. The checks use other letter cases than the
    // write.
    WriteIniString("app.ini", "S", "k", "v");
    FlushIniFiles();
    EXPECT_TRUE(platform::FileExists("C:\\WINDOWS\\APP.INI"));
    EXPECT_EQ(ReadIniString("C:\\Windows\\app.ini", "S", "k", ""), "v");
}

TEST_F(IniFileTest, AWritableInstanceKeepsOthersFromWritingAndALockedFileCannotBeOpened) {
    Put("[S]\r\nk=v\r\n");
    TnvIniFile writer = Open();
    // While the writable instance is open, opening the file for writing with read sharing fails.
    EXPECT_EQ(platform::CreateFile("C:\\test.ini", platform::GENERIC_WRITE, platform::FILE_SHARE_READ,
                                   platform::OPEN_EXISTING),
              nullptr);
    // A read-only instance can still open the file.
    EXPECT_EQ(Open(true).ReadString("S", "k", ""), "v");
    try {
        // A second writable instance throws EInOutError naming the path.
        Open();
        ADD_FAILURE() << "a second writer opened the file";
    } catch (const EInOutError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file C:\\test.ini");
    }
}

// A file replaced whole is a new file: a second name of the old one (a hard link) keeps the old text, no
// temporary file stays behind, and the instance still keeps other writers out.
TEST_F(IniFileTest, AtomicWritesReplaceTheFileAndKeepOthersFromWriting) {
    Put("[S]\r\nk=old\r\n");
    // The link shares the file's data, so it shows whether the text was rewritten in place or the
    // file was replaced.
    std::filesystem::create_hard_link(machine_.HostPath("test.ini"), machine_.HostPath("link.ini"));
    TnvIniFile writer = Open();
    // Set before the first update, so UpdateFile replaces the file.
    writer.AtomicWrites = true;
    writer.WriteString("S", "k", "new");
    writer.UpdateFile();
    EXPECT_EQ(Contents(), "[S]\r\nk=new\r\n\r\n");
    EXPECT_EQ(test::ReadHostFile(machine_.HostPath("link.ini")), "[S]\r\nk=old\r\n");
    // After the replacement the instance holds the new file, so other writers still fail.
    EXPECT_EQ(platform::CreateFile("C:\\test.ini", platform::GENERIC_WRITE, platform::FILE_SHARE_READ,
                                   platform::OPEN_EXISTING),
              nullptr);
    // A second update repeats the replacement on the file the first one created.
    writer.WriteString("S", "k", "newer");
    writer.UpdateFile();
    EXPECT_EQ(Contents(), "[S]\r\nk=newer\r\n\r\n");
    std::vector<std::string> names;
    // Any leftover temporary file would show up as a .tmp name in the machine folder.
    for (const auto& entry : std::filesystem::directory_iterator(machine_.HostPath("")))
        if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{});
}

TEST_F(IniFileTest, NewFilesGetTheirFolder) {
    // Neither C:\New nor C:\New\Deeper exists yet; the flush creates both.
    WriteIniString("C:\\New\\Deeper\\x.ini", "S", "k", "v");
    FlushIniFiles();
    EXPECT_EQ(test::ReadHostFile(machine_.HostPath("New/Deeper/x.ini")), "[S]\r\nk=v\r\n\r\n");
}

} // namespace
} // namespace tw::system
