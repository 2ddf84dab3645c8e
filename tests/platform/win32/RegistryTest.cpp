// The registry over advapi32, under a scratch key of the current user: exact values, the error codes of
// the interface, deletion and enumeration, and the 32-bit view that the engine sees.
#include "platform/win32/WindowsSupport.h"

#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/WinError.h"
#include "platform/win32/UniqueName.h"

namespace tw::platform {
namespace {

// Builds a RegValue from a type number and its raw bytes, with no terminator added.
RegValue Value(uint32_t type, std::string data) {
    return RegValue{type, std::move(data)};
}

// A key of its own below HKCU\Software, deleted with everything below it at the end.
class RegistryTest : public ::testing::Test {
protected:
    // Deletion goes through DeleteTree because RegDeleteKey refuses a key that still has subkeys.
    // A destructor also runs when an ASSERT ends the test early.
    ~RegistryTest() override { DeleteTree(RegRoot::CurrentUser, key_); }

    // Depth first: every child is enumerated and removed before the key itself. Results are
    // ignored, so cleanup carries on past a key that cannot be removed.
    static void DeleteTree(RegRoot root, const std::string& key) {
        std::vector<std::string> subKeys;
        RegEnumKeys(root, key, subKeys);
        for (const std::string& subKey : subKeys) DeleteTree(root, key + "\\" + subKey);
        RegDeleteKey(root, key);
    }
    // Key() is the fixture's own key; Key("A\\B") is that key with "\A\B" appended.
    std::string Key(const std::string& below = "") const {
        return below.empty() ? key_ : key_ + "\\" + below;
    }

    // Each fixture instance gets its own name, so tests, and runs sharing a Wine prefix, never
    // write to the same key.
    const std::string key_ = "Software\\" + test::UniqueName("TarnwickTest");
};

TEST_F(RegistryTest, ValuesKeepTypeAndBytesExactly) {
    // The cases cover strings with and without a terminator, empty data, zero and high bytes, a
    // DWORD stored as four raw bytes, a multi-string, and a type number with no macro here. Each
    // must come back byte for byte, with no terminator added or removed.
    const RegValue values[] = {
        Value(REG_SZ, std::string("text\0", 5)),
        Value(REG_SZ, "no terminator"),
        Value(REG_SZ, ""),
        Value(REG_EXPAND_SZ, std::string("%windir%\\x\0", 11)),
        Value(REG_BINARY, std::string("\0\xff\x80\0", 4)),
        Value(REG_BINARY, ""),
        Value(REG_DWORD, "\x01\x02\x03\x04"),
        Value(REG_MULTI_SZ, std::string("a\0b\0\0", 5)),
        Value(11, std::string("\xfe\0\0\0\0\0\0\x01", 8)),
    };
    // The "Values" subkey does not exist beforehand; ERROR_SUCCESS here shows that setting a value
    // creates the key.
    for (std::size_t i = 0; i < std::size(values); ++i)
        ASSERT_EQ(RegSetValue(RegRoot::CurrentUser, Key("Values"), "v" + std::to_string(i), values[i]),
                  ERROR_SUCCESS);
    for (std::size_t i = 0; i < std::size(values); ++i) {
        RegValue read;
        // Reading with "VALUES" and "V0" instead of "Values" and "v0" shows that key names and
        // value names ignore case.
        ASSERT_EQ(RegQueryValue(RegRoot::CurrentUser, Key("VALUES"), "V" + std::to_string(i), read),
                  ERROR_SUCCESS);
        EXPECT_EQ(read, values[i]) << i;
    }
    // A value larger than a first guess at its size.
    const RegValue large = Value(REG_BINARY, std::string(100000, '\x5a'));
    ASSERT_EQ(RegSetValue(RegRoot::CurrentUser, Key(), "", large), ERROR_SUCCESS);
    RegValue read;
    ASSERT_EQ(RegQueryValue(RegRoot::CurrentUser, Key(), "", read), ERROR_SUCCESS);
    EXPECT_EQ(read, large);
}

TEST_F(RegistryTest, MissingKeysAndValuesAreNotFound) {
    RegValue value;
    std::vector<std::string> keys;
    std::vector<std::pair<std::string, RegValue>> values;
    // "Empty" exists so that the missing-value cases reach a key that is there. The cases below
    // are evaluated in order as the array is initialised.
    ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, Key("Empty")), ERROR_SUCCESS);
    const struct {
        const char* what;
        uint32_t result;
    } cases[] = {
        {"open a missing key", RegOpenKey(RegRoot::CurrentUser, Key("Missing"))},
        {"query in a missing key", RegQueryValue(RegRoot::CurrentUser, Key("Missing"), "v", value)},
        {"query a missing value", RegQueryValue(RegRoot::CurrentUser, Key("Empty"), "v", value)},
        {"delete a missing value", RegDeleteValue(RegRoot::CurrentUser, Key("Empty"), "v")},
        {"delete a missing key", RegDeleteKey(RegRoot::CurrentUser, Key("Missing"))},
        {"enumerate a missing key", RegEnumKeys(RegRoot::CurrentUser, Key("Missing"), keys)},
        {"values of a missing key", RegEnumValues(RegRoot::CurrentUser, Key("Missing"), values)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.result, ERROR_FILE_NOT_FOUND) << c.what;
    // An empty path means the fixture's root itself: deleting it is refused with ERROR_BADKEY,
    // while opening it succeeds.
    EXPECT_EQ(RegDeleteKey(RegRoot::CurrentUser, ""), ERROR_BADKEY);
    EXPECT_EQ(RegOpenKey(RegRoot::CurrentUser, ""), ERROR_SUCCESS);
}

TEST_F(RegistryTest, AKeyWithSubkeysIsNotDeleted) {
    ASSERT_EQ(RegSetValue(RegRoot::CurrentUser, Key("A\\B"), "v", Value(REG_SZ, "x")), ERROR_SUCCESS);
    // Setting a value under A\B made both keys, so A now has a subkey and is refused with
    // ERROR_ACCESS_DENIED, and B survives.
    EXPECT_EQ(RegDeleteKey(RegRoot::CurrentUser, Key("A")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKey(RegRoot::CurrentUser, Key("A\\B")), ERROR_SUCCESS);
    // The lowercase path reaches B because names ignore case, and B goes even though it holds a
    // value.
    EXPECT_EQ(RegDeleteKey(RegRoot::CurrentUser, Key("a\\b")), ERROR_SUCCESS); // with its values
    EXPECT_EQ(RegDeleteKey(RegRoot::CurrentUser, Key("A")), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKey(RegRoot::CurrentUser, Key("A")), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, EnumerationGivesNamesAsCreatedAndValuesAsStored) {
    for (const char* name : {"zeta", "Alpha", "mid"})
        ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, Key(name)), 0u);
    // "ALPHA" matches "Alpha" whatever the case, so no fourth key appears. Deeper is not a direct
    // child of Key(), so it is not listed.
    ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, Key("ALPHA\\Deeper")), ERROR_SUCCESS);
    // The list is pre-filled with "stale" to show that enumeration replaces its contents instead
    // of appending.
    std::vector<std::string> keys{"stale"};
    ASSERT_EQ(RegEnumKeys(RegRoot::CurrentUser, Key(), keys), ERROR_SUCCESS);
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "mid", "zeta"}));

    // The order of values is the system's: Windows keeps the order they were set in, Wine sorts them.
    using Values = std::vector<std::pair<std::string, RegValue>>;
    const Values set = {{"zeta", Value(REG_SZ, "no terminator")},
                        {"Alpha", Value(REG_SZ, std::string("a\0", 2))},
                        {"mid", Value(REG_MULTI_SZ, std::string("x\0y\0\0", 5))},
                        {"", Value(REG_BINARY, std::string("\0\1", 2))}};
    for (const auto& [name, value] : set) RegSetValue(RegRoot::CurrentUser, Key(), name, value);
    // This call writes to the existing "Alpha" value, since case is ignored: the name keeps its
    // first spelling and takes the new type and data.
    RegSetValue(RegRoot::CurrentUser, Key(), "ALPHA", Value(REG_DWORD, "1234"));
    Values values;
    ASSERT_EQ(RegEnumValues(RegRoot::CurrentUser, Key(), values), ERROR_SUCCESS);
    // Sorting by name with std::string's ordering makes the check independent of the system's
    // order: "" comes first, then "Alpha", "mid" and "zeta".
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const Values expected = {set[3], {"Alpha", Value(REG_DWORD, "1234")}, set[2], set[0]};
    EXPECT_EQ(values, expected);
}

// A name that the ANSI code page cannot spell comes back with '?' for its character, but its value is read:
// a key that has values is never taken for an empty one.
TEST_F(RegistryTest, AValueWhoseNameTheCodePageCannotSpellIsEnumerated) {
    ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, Key()), ERROR_SUCCESS);
    HKEY key = nullptr;
    // RegRoot's value is the predefined key's number. It goes through LONG and ULONG_PTR so that
    // on 64-bit it becomes the sign-extended handle.
    ASSERT_EQ(
        ::RegOpenKeyExA(HKEY(ULONG_PTR(LONG(RegRoot::CurrentUser))), Key().c_str(), 0, KEY_SET_VALUE, &key),
        0);
    const DWORD data = 42;
    ::RegSetValueExW(key, L"\u4e2d", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    ::RegCloseKey(key);
    std::vector<std::pair<std::string, RegValue>> values;
    ASSERT_EQ(RegEnumValues(RegRoot::CurrentUser, Key(), values), ERROR_SUCCESS);
    ASSERT_EQ(values.size(), 1u);
    // Only the data is compared, since the name comes back changed; 42 as a little-endian DWORD is
    // the bytes 2A 00 00 00.
    EXPECT_EQ(values[0].second, Value(REG_DWORD, std::string("\x2a\0\0\0", 4)));
}

TEST_F(RegistryTest, TheMachineKeysAreThoseOfThe32BitView) {
    // A 32-bit program would pass without showing that the view is forced, so the test is skipped
    // there. The test needs write access to HKEY_LOCAL_MACHINE.
    if (sizeof(void*) == 4) GTEST_SKIP() << "a 32-bit program sees the 32-bit view anyway";
    const std::string key = "Software\\" + test::UniqueName("TarnwickTest");
    ASSERT_EQ(RegSetValue(RegRoot::LocalMachine, key, "v", Value(REG_SZ, "x")), ERROR_SUCCESS);
    const HKEY localMachine = HKEY(ULONG_PTR(LONG(RegRoot::LocalMachine)));
    auto opensIn = [&](REGSAM view) {
        HKEY handle = nullptr;
        const bool opened = ::RegOpenKeyExA(localMachine, key.c_str(), 0, KEY_READ | view, &handle) == 0;
        if (opened) ::RegCloseKey(handle);
        return opened;
    };
    // The key written through RegSetValue must be visible only through the 32-bit view, and gone
    // there after DeleteTree.
    EXPECT_TRUE(opensIn(KEY_WOW64_32KEY));
    EXPECT_FALSE(opensIn(KEY_WOW64_64KEY));
    DeleteTree(RegRoot::LocalMachine, key);
    EXPECT_FALSE(opensIn(KEY_WOW64_32KEY));
}

} // namespace
} // namespace tw::platform
