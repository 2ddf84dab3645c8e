// The machine's registry: roots and views, case rules, exact values, order, deletion and sharing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/Registry.h"
#include "platform/WinError.h"
#include "platform/posix/Machine.h"
#include "support/TempMachine.h"

namespace tw::platform {
namespace {

// Builds a RegValue from a type and raw bytes. The bytes may hold embedded NULs when the caller
// passes an explicit length.
RegValue Value(uint32_t type, std::string data) {
    return RegValue{type, std::move(data)};
}

TEST(RegistryTest, KeysIgnoreCaseAndKeepTheCaseTheyWereCreatedWith) {
    test::TempMachine machine;
    ASSERT_EQ(RegCreateKey(RegRoot::LocalMachine, "SOFTWARE\\Acme\\MyApp"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKey(RegRoot::LocalMachine, "software\\ACME\\myapp"), ERROR_SUCCESS);
    RegCreateKey(RegRoot::LocalMachine, "software\\acme\\MYAPP\\Sub");
    std::vector<std::string> names;
    // Enumeration lists only direct children, so Sub does not appear, and the name keeps the case
    // from its first creation.
    RegEnumKeys(RegRoot::LocalMachine, "Software\\Acme", names);
    EXPECT_EQ(names, std::vector<std::string>{"MyApp"});
}

TEST(RegistryTest, ValuesKeepTypeAndBytesExactly) {
    test::TempMachine machine;
    // The explicit lengths keep trailing and embedded NULs in the data. "no terminator" is built
    // from a plain literal, so it has none. The empty binary value and the unlisted type 11 must
    // also come back unchanged.
    const RegValue values[] = {Value(REG_SZ, std::string("text\0", 5)),
                               Value(REG_BINARY, std::string("\0\xff\x80", 3)),
                               Value(REG_DWORD, "\x01\x02\x03\x04"),
                               Value(REG_MULTI_SZ, std::string("a\0b\0\0", 5)),
                               Value(REG_SZ, "no terminator"),
                               Value(REG_BINARY, ""),
                               Value(11, "\xfe")};
    for (std::size_t i = 0; i < std::size(values); ++i)
        ASSERT_EQ(RegSetValue(RegRoot::CurrentUser, "Software\\T", "v" + std::to_string(i), values[i]),
                  ERROR_SUCCESS);
    for (std::size_t i = 0; i < std::size(values); ++i) {
        RegValue read;
        // Both the key path and the value name differ in case from the writes ("SOFTWARE\\t", "V0"
        // against "Software\\T", "v0"), so value names must ignore case too.
        ASSERT_EQ(RegQueryValue(RegRoot::CurrentUser, "SOFTWARE\\t", "V" + std::to_string(i), read),
                  ERROR_SUCCESS);
        EXPECT_EQ(read, values[i]) << i;
    }
}

TEST(RegistryTest, ValuesEnumerateInTheOrderTheyWereFirstSet) {
    test::TempMachine machine;
    // The empty name is a value name like any other; it is set last, so it enumerates last.
    for (const char* name : {"zeta", "Alpha", "mid", ""})
        RegSetValue(RegRoot::LocalMachine, "K", name, Value(REG_SZ, name));
    // "ALPHA" matches "Alpha" ignoring case. It replaces that value's type and data but keeps its
    // slot and first spelling, so the count stays 4 and values[1] is still named "Alpha".
    RegSetValue(RegRoot::LocalMachine, "K", "ALPHA", Value(REG_DWORD, "1234"));
    std::vector<std::pair<std::string, RegValue>> values;
    RegEnumValues(RegRoot::LocalMachine, "K", values);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].first, "zeta");
    EXPECT_EQ(values[1].first, "Alpha");
    EXPECT_EQ(values[1].second, Value(REG_DWORD, "1234"));
    EXPECT_EQ(values[3].first, "");
}

TEST(RegistryTest, CurrentUserAndClassesRootAreViews) {
    test::TempMachine machine;
    RegSetValue(RegRoot::CurrentUser, "Software\\X", "v", Value(REG_SZ, "user"));
    RegSetValue(RegRoot::ClassesRoot, ".acme", "", Value(REG_SZ, "AcmeFile"));
    RegValue read;
    // CurrentUser must be the Users subtree named by the machine's configured SID.
    const std::string sid = posix::CurrentMachine().Config().userSid;
    EXPECT_EQ(RegQueryValue(RegRoot::Users, sid + "\\Software\\X", "v", read), ERROR_SUCCESS);
    // ClassesRoot writes land under LocalMachine\Software\Classes, and the lookup there ignores
    // case (".ACME" against ".acme").
    EXPECT_EQ(RegQueryValue(RegRoot::LocalMachine, "Software\\Classes\\.ACME", "", read), ERROR_SUCCESS);
    EXPECT_EQ(read.data, "AcmeFile");
}

TEST(RegistryTest, DeletionFollowsWindowsRules) {
    test::TempMachine machine;
    // Setting a value creates the missing keys A and A\B along the way.
    RegSetValue(RegRoot::LocalMachine, "A\\B", "v", Value(REG_SZ, "x"));
    // A key that still has a subkey is refused, so the leaf A\B must go first.
    EXPECT_EQ(RegDeleteKey(RegRoot::LocalMachine, "A"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(RegRoot::LocalMachine, "A\\B", "missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(RegRoot::LocalMachine, "A\\b"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(RegRoot::LocalMachine, "a"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKey(RegRoot::LocalMachine, "A"), ERROR_FILE_NOT_FOUND);
    // An empty path names the root itself: it cannot be deleted, yet it opens.
    EXPECT_EQ(RegDeleteKey(RegRoot::LocalMachine, ""), ERROR_BADKEY);
    EXPECT_EQ(RegOpenKey(RegRoot::LocalMachine, ""), ERROR_SUCCESS);
}

TEST(RegistryTest, SeveralProcessesWriteWithoutLosingValues) {
    test::TempMachine machine;
    const std::string folder = machine.Folder();
    constexpr int kProcesses = 4, kValues = 200;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        // Each child writes 200 values under its own key P0 to P3. A lost write under concurrent
        // access would leave a count below 200.
        pid_t child = fork();
        if (child == 0) {
            posix::AttachMachine(folder);
            for (int i = 0; i < kValues; ++i)
                RegSetValue(RegRoot::LocalMachine, "Shared\\P" + std::to_string(p), "v" + std::to_string(i),
                            Value(REG_DWORD, "abcd"));
            posix::DetachMachine();
            // _exit skips the exit handlers and the test framework state the child inherited from
            // the parent.
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // The parent attaches to the same folder before reading back what the children stored.
    posix::AttachMachine(folder);
    for (int p = 0; p < kProcesses; ++p) {
        std::vector<std::pair<std::string, RegValue>> values;
        RegEnumValues(RegRoot::LocalMachine, "Shared\\P" + std::to_string(p), values);
        EXPECT_EQ(values.size(), std::size_t(kValues));
    }
}

} // namespace
} // namespace tw::platform
