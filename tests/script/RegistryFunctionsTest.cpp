// The registry functions on the machine.
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "support/TempMachine.h"

namespace tw::script {
namespace {

class RegistryFunctions : public test::ScriptFixture {
protected:
    test::TempMachine machine;
};

// Each case writes its own value through SetRegParam, checks the stored type and raw bytes with
// the platform call, then reads the value back as text through GetRegParam.
TEST_F(RegistryFunctions, ValuesAreWrittenByTypeAndReadAsText) {
    // The CR LF makes %Lines% expand to two lines, which type 3 stores as the multi-string a, b
    // followed by a closing zero.
    SetVar("Lines", "a\r\nb");
    // Types outside the table fall back: -5 and the non-numeric 'z' store a string, 9 stores a
    // multi-string. Binary text '0a 1B ff' becomes three bytes and reads back in upper case
    // without blanks, and 4294967295 fills all four DWORD bytes.
    const struct {
        const char* value;
        const char* type;
        uint32_t stored;
        std::string data;
        const char* read;
    } cases[] = {
        {"'text'", "0", platform::REG_SZ, std::string("text\0", 5), "text"},
        {"'4294967295'", "1", platform::REG_DWORD, "\xff\xff\xff\xff", "4294967295"},
        {"'0a 1B ff'", "2", platform::REG_BINARY, "\x0a\x1b\xff", "0A1BFF"},
        {"%Lines%", "3", platform::REG_MULTI_SZ, std::string("a\0b\0\0", 5), "a\r\nb"},
        {"'low'", "-5", platform::REG_SZ, std::string("low\0", 4), "low"},
        {"'x'", "9", platform::REG_MULTI_SZ, std::string("x\0\0", 3), "x"},
        {"'y'", "'z'", platform::REG_SZ, std::string("y\0", 2), "y"},
    };
    int next = 0;
    for (const auto& c : cases) {
        // Names V0, V1 and so on keep each case from reading a value that another case wrote.
        const std::string name = "V" + std::to_string(next++);
        EXPECT_EQ(
            Eval("SetRegParam('HKLM\\Software\\Test', '" + name + "', " + c.value + ", " + c.type + ")"), "1")
            << c.value;
        platform::RegValue value;
        ASSERT_EQ(platform::RegQueryValue(platform::RegRoot::LocalMachine, "Software\\Test", name, value),
                  platform::ERROR_SUCCESS);
        EXPECT_EQ(value.type, c.stored) << c.value;
        EXPECT_EQ(value.data, c.data) << c.value;
        // The read spells the key in lower case with a trailing backslash, so key lookup ignores
        // case and a final separator.
        EXPECT_EQ(Eval("GetRegParam('hklm\\software\\test\\', '" + name + "', 'none')"), c.read) << c.value;
    }
}

TEST_F(RegistryFunctions, KeysAndValuesAreTested) {
    ASSERT_EQ(Eval("SetRegParam('Software\\User', 'Name', 'u', 0)"), "1"); // HKEY_CURRENT_USER
    // Both the short and the long root names work, and value names match without regard to case. A
    // missing value or key yields the default, even an empty one. The CurrentVersion key exists on
    // a fresh machine.
    const struct {
        const char* expression;
        const char* result;
    } cases[] = {
        {"RegKeyExists('HKCU\\Software\\User')", "1"},
        {"RegKeyExists('HKEY_CURRENT_USER\\Software\\User\\')", "1"},
        {"RegKeyExists('HKLM\\Software\\User')", "0"},
        {"RegKeyExists('HKLM\\Software\\Microsoft\\Windows\\CurrentVersion')", "1"},
        {"RegParamExists('HKCU\\Software\\User', 'name')", "1"},
        {"RegParamExists('HKCU\\Software\\User', 'Other')", "0"},
        {"RegParamExists('HKCU\\Software\\None', 'Name')", "0"},
        {"GetRegParam('HKCU\\Software\\User', 'Other', 'fallback')", "fallback"},
        {"GetRegParam('HKCU\\Software\\None', 'Name', '')", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
}

} // namespace
} // namespace tw::script
