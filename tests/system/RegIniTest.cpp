// Registry paths and the text forms of values.
#include <gtest/gtest.h>

#include <set>

#include "platform/Environment.h"
#include "platform/Registry.h"
#include "support/TempMachine.h"
#include "system/nvRegIni.h"

namespace tw::system {
namespace {

using platform::RegRoot;

// The root and subkey that ParseRegPath should return for path.
struct PathCase {
    const char* path;
    RegRoot root;
    const char* subKey;
};

TEST(RegIniTest, PathNotation) {
    // Root names match as abbreviations or full names in any case, and a trailing backslash is
    // dropped. A path without a known root, HKXX included, stays whole under CurrentUser. A root
    // alone gives an empty subkey.
    const PathCase cases[] = {
        {"HKLM\\Software\\X\\", RegRoot::LocalMachine, "Software\\X"},
        {"hklm\\Software\\X", RegRoot::LocalMachine, "Software\\X"},
        {"HKEY_LOCAL_MACHINE\\A", RegRoot::LocalMachine, "A"},
        {"HKCR\\.txt", RegRoot::ClassesRoot, ".txt"},
        {"hkey_classes_root\\.txt", RegRoot::ClassesRoot, ".txt"},
        {"HKCU\\Env", RegRoot::CurrentUser, "Env"},
        {"HKEY_CURRENT_USER\\Env", RegRoot::CurrentUser, "Env"},
        {"HKU\\.DEFAULT", RegRoot::Users, ".DEFAULT"},
        {"HKEY_USERS", RegRoot::Users, ""},
        {"Software\\X", RegRoot::CurrentUser, "Software\\X"},
        {"HKXX\\Y", RegRoot::CurrentUser, "HKXX\\Y"},
    };
    for (const auto& c : cases) {
        RegPath path = ParseRegPath(c.path);
        EXPECT_EQ(path.root, c.root) << c.path;
        EXPECT_EQ(path.subKey, c.subKey) << c.path;
    }
}

struct TextCase {
    uint32_t type;
    const char* text;
    std::string data;
    const char* readBack;
};

TEST(RegIniTest, TextFormsOfEveryType) {
    test::TempMachine machine;
    // REG_EXPAND_SZ is stored unexpanded but reads back with %windir% replaced by C:\WINDOWS.
    // Binary text is hex pairs with spaces ignored, read back in uppercase. A DWORD text that is
    // not a number or exceeds 4294967295 stores 0. Multi-string items split at CR, LF or CRLF, a
    // final line end adds no item, and reading joins them with CRLF.
    const TextCase cases[] = {
        {platform::REG_SZ, "hello", std::string("hello\0", 6), "hello"},
        {platform::REG_EXPAND_SZ, "%windir%\\x", std::string("%windir%\\x\0", 11), "C:\\WINDOWS\\x"},
        {platform::REG_BINARY, "0a 1B ff", "\x0a\x1b\xff", "0A1BFF"},
        {platform::REG_BINARY, "0g1", std::string("\0", 1), "00"},
        {platform::REG_DWORD, "4294967295", "\xff\xff\xff\xff", "4294967295"},
        {platform::REG_DWORD, "junk", std::string("\0\0\0\0", 4), "0"},
        {platform::REG_DWORD, "4294967296", std::string("\0\0\0\0", 4), "0"},
        {platform::REG_MULTI_SZ, "a\r\nb", std::string("a\0b\0\0", 5), "a\r\nb"},
        {platform::REG_MULTI_SZ, "a\rb\nc\n", std::string("a\0b\0c\0\0", 7), "a\r\nb\r\nc"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same value v, so every check sees only that case's type and
        // data.
        ASSERT_TRUE(WriteRegText("HKCU\\Software\\T", "v", c.type, c.text)) << c.text;
        EXPECT_EQ(ReadRegBinary("HKCU\\Software\\T", "v"), c.data) << c.text;
        EXPECT_EQ(RegValueType("HKCU\\Software\\T", "v"), c.type);
        EXPECT_EQ(ReadRegString("HKCU\\Software\\T", "v", "default"), c.readBack) << c.text;
    }
    // Type 11 has no text form here, so the write fails.
    EXPECT_FALSE(WriteRegText("HKCU\\Software\\T", "v", 11, "x"));
}

TEST(RegIniTest, DefaultsForMissingValuesAndOtherTypes) {
    test::TempMachine machine;
    EXPECT_EQ(ReadRegString("HKLM\\No\\Such", "v", "fallback"), "fallback");
    EXPECT_EQ(ReadRegDWord("HKLM\\No\\Such", "v", 7u), 7u);
    // A missing value reports type 0 and size 0.
    EXPECT_EQ(RegValueType("HKLM\\No\\Such", "v"), 0u);
    EXPECT_EQ(RegValueSize("HKLM\\No\\Such", "v"), 0u);
    // Stored with type 11, which ReadRegString does not turn into text, so the default comes back.
    WriteRegValue("HKLM\\T", "odd", 11, "\x01");
    EXPECT_EQ(ReadRegString("HKLM\\T", "odd", "fallback"), "fallback");
    // A one-byte REG_DWORD is too short for both readers, and each gives its default.
    WriteRegValue("HKLM\\T", "short", platform::REG_DWORD, "\x01");
    EXPECT_EQ(ReadRegString("HKLM\\T", "short", "42"), "42");
    EXPECT_EQ(ReadRegDWord("HKLM\\T", "short", 9u), 9u);
}

TEST(RegIniTest, KeysAndValuesAreTestedEnumeratedAndDeleted) {
    test::TempMachine machine;
    // Writing creates every missing key on the way, A and Deep included.
    WriteRegDWord("HKLM\\Software\\P\\A\\Deep", "d", 1);
    WriteRegString("HKLM\\Software\\P\\B", "s", "x");
    // With false, B is removed even though it holds a value; it has no subkeys.
    RegDeleteKeyPath("HKLM\\Software\\P\\B", false);
    EXPECT_TRUE(RegKeyExists("hklm\\software\\p\\a\\"));
    // A exists only as a parent and holds no values of its own.
    EXPECT_FALSE(RegKeyHasValues("HKLM\\Software\\P\\A"));
    EXPECT_TRUE(RegKeyHasValues("HKLM\\Software\\P\\A\\Deep"));
    // Value names match regardless of case.
    EXPECT_TRUE(RegValueExists("HKLM\\Software\\P\\A\\Deep", "D"));
    WriteRegString("HKLM\\Software\\P\\C", "s", "x");
    std::vector<std::string> names{"stale"};
    // The list is replaced: "stale" goes, and the deleted B does not appear.
    RegEnumSubKeys("HKLM\\Software\\P", names);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "C"}));
    // P still has subkeys, so only the recursive delete removes it, and its parent survives.
    EXPECT_FALSE(RegDeleteKeyPath("HKLM\\Software\\P", false));
    EXPECT_TRUE(RegDeleteKeyPath("HKLM\\Software\\P", true));
    EXPECT_FALSE(RegKeyExists("HKLM\\Software\\P"));
    EXPECT_TRUE(RegKeyExists("HKLM\\Software"));
    // This value exists on a fresh machine. Deleting it gives true the first time and false the
    // second.
    EXPECT_TRUE(RegDeleteValue("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"));
    EXPECT_FALSE(RegDeleteValue("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"));
}

TEST(RegIniTest, ARootIsNeverDeleted) {
    test::TempMachine machine;
    // Not even a recursive delete removes a root, with or without a trailing backslash, and the
    // keys below remain.
    EXPECT_FALSE(RegDeleteKeyPath("HKCU", true));
    EXPECT_FALSE(RegDeleteKeyPath("HKLM\\", true));
    EXPECT_TRUE(RegKeyExists("HKLM\\SOFTWARE\\Microsoft"));
    EXPECT_TRUE(RegKeyExists("HKCU\\Environment"));
}

TEST(RegIniTest, UniqueValueNamesAvoidExistingValues) {
    test::TempMachine machine;
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        // Each name starts with the prefix and names no existing value. Writing it before the next
        // call makes later names differ.
        std::string name = UniqueValueName("HKLM\\U", "tw");
        ASSERT_EQ(name.rfind("tw", 0), 0u);
        ASSERT_FALSE(RegValueExists("HKLM\\U", name));
        WriteRegString("HKLM\\U", name, "x");
        names.insert(name);
    }
    // Fifty calls give fifty distinct names.
    EXPECT_EQ(names.size(), 50u);
}

TEST(RegIniTest, MultiStringListsAndDWordsWriteTheirBinaryForm) {
    test::TempMachine machine;
    // Each item is followed by a NUL and the list by one more, so the empty middle item adds only
    // its NUL.
    WriteRegMultiString("HKLM\\M", "m", {"one", "", "three"});
    EXPECT_EQ(ReadRegBinary("HKLM\\M", "m"), std::string("one\0\0three\0\0", 12));
    WriteRegDWord("HKLM\\M", "d", 0x01020304);
    // A DWORD is stored as four bytes, low byte first.
    EXPECT_EQ(ReadRegBinary("HKLM\\M", "d"), "\x04\x03\x02\x01");
    EXPECT_EQ(RegValueSize("HKLM\\M", "d"), 4u);
}

} // namespace
} // namespace tw::system
