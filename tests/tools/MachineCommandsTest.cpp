// The machine, reg and ini commands as a user runs them, bad input included.
#include <gtest/gtest.h>

#include <filesystem>

#include "MachineToolTest.h"

namespace tw::test {
namespace {

// The fixture adds nothing of its own: each test inherits a freshly initialised machine from
// MachineToolTest, and Run puts --machine with that machine before the given arguments.
class MachineCommandsTest : public MachineToolTest {};

// One registry value per type. The type name is used as the value name as well, data is the text
// handed to reg set, and queried is the exact stdout that reg query must print back for it.
struct RoundTrip {
    const char* type;
    const char* data;
    const char* queried;
};

TEST_F(MachineCommandsTest, RegistryValuesRoundTripThroughTheirTextForms) {
    // The dword case uses 4294967295, the largest 32-bit unsigned value, so the value must come
    // back unsigned; the export below shows it as ffffffff. The multi_sz data is given with a bare
    // newline, and the query prints the strings joined by CRLF.
    const RoundTrip cases[] = {
        {"sz", "C:\\Program Files\\X", "C:\\Program Files\\X\n"},
        {"expand_sz", "%windir%\\x", "%windir%\\x\n"},
        {"binary", "0a 1B ff", "0A1BFF\n"},
        {"dword", "4294967295", "4294967295\n"},
        {"multi_sz", "a\nb", "a\r\nb\n"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Run({"reg", "set", "HKLM\\Software\\T", c.type, c.type, c.data}).exitCode, 0) << c.type;
        // The query spells the key in lower case with a trailing backslash, so it passes only if
        // key lookup ignores case and that final separator.
        ToolResult query = Run({"reg", "query", "hklm\\software\\t\\", c.type});
        EXPECT_EQ(query.exitCode, 0);
        EXPECT_EQ(query.out, c.queried) << c.type;
    }
    // The export has CRLF line ends and lists the values in the order they were set. A string is
    // quoted with its backslashes doubled, a dword is eight hex digits, and the other types are
    // lists of hex bytes.
    ToolResult exported = Run({"reg", "export", "HKLM\\Software\\T"});
    EXPECT_EQ(exported.out, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\T]\r\n"
                            "\"sz\"=\"C:\\\\Program Files\\\\X\"\r\n"
                            "\"expand_sz\"=hex(2):25,77,69,6e,64,69,72,25,5c,78,00\r\n"
                            "\"binary\"=hex:0a,1b,ff\r\n\"dword\"=dword:ffffffff\r\n"
                            "\"multi_sz\"=hex(7):61,00,62,00,00\r\n\r\n");
}

TEST_F(MachineCommandsTest, DeletingValuesKeysAndTrees) {
    // The exit code of this setup step is not checked; the two deletes that follow depend on it.
    Run({"reg", "set", "HKCU\\Software\\A\\B", "v", "sz", "x"});
    EXPECT_EQ(Run({"reg", "delete", "HKCU\\Software\\A\\B", "v"}).exitCode, 0);
    // Deleting the same value a second time exits 1, so deleting an absent value is reported as an
    // error rather than ignored.
    EXPECT_EQ(Run({"reg", "delete", "HKCU\\Software\\A\\B", "v"}).exitCode, 1);
    // A still holds the subkey B, and a plain delete of it is refused with a hint to use --tree.
    ToolResult refused = Run({"reg", "delete", "HKCU\\Software\\A"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("use --tree"), std::string::npos);
    EXPECT_EQ(Run({"reg", "delete", "--tree", "HKCU\\Software\\A"}).exitCode, 0);
    EXPECT_EQ(Run({"reg", "query", "HKCU\\Software\\A"}).exitCode, 1);
}

TEST_F(MachineCommandsTest, IniValuesAreWrittenAndReadThroughTheMachine) {
    EXPECT_EQ(Run({"ini", "set", "C:\\App\\app.ini", "Main", "Key", "a value"}).exitCode, 0);
    // The path, section and key are all given in a different case from the set, and the value is
    // still found.
    ToolResult get = Run({"ini", "get", "c:\\APP\\APP.INI", "main", "key"});
    EXPECT_EQ(get.exitCode, 0);
    EXPECT_EQ(get.out, "a value\n");
    // The host file keeps the case given to set. It holds a section header, CRLF lines and a
    // closing blank line.
    EXPECT_EQ(ReadHostFile(machine_ + "/drive_c/App/app.ini"), "[Main]\r\nKey=a value\r\n\r\n");
    // A key missing from an existing section exits 1.
    EXPECT_EQ(Run({"ini", "get", "C:\\App\\app.ini", "Main", "Other"}).exitCode, 1);
}

TEST_F(MachineCommandsTest, SnapshotsAreStableAndShowChanges) {
    ToolResult first = Run({"machine", "snapshot"});
    ASSERT_EQ(first.exitCode, 0);
    // Two snapshots with nothing done in between must match byte for byte.
    EXPECT_EQ(Run({"machine", "snapshot"}).out, first.out);
    EXPECT_NE(first.out.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]"),
              std::string::npos);
    Run({"ini", "set", "C:\\x.ini", "S", "k", "v"});
    ToolResult second = Run({"machine", "snapshot"});
    // The file line gives the path, the size and the attributes. The size is 12: "[S]" and "k=v"
    // plus CRLF are 5 bytes each, and the closing CRLF adds 2.
    EXPECT_NE(second.out.find("C:\\x.ini 12 ---A "), std::string::npos) << second.out.substr(0, 300);
}

// The font table is listed too, sorted whatever the order the fonts were loaded in.
TEST_F(MachineCommandsTest, SnapshotsListTheFontTableSorted) {
    // The lambda returns everything from the last "\n[fonts]\n" on, without its leading newline.
    // If the header is absent, rfind's npos plus 1 wraps to 0, so the whole snapshot comes back
    // and the comparison fails visibly.
    const auto fontTable = [&] {
        const std::string out = Run({"machine", "snapshot"}).out;
        return out.substr(out.rfind("\n[fonts]\n") + 1);
    };
    EXPECT_EQ(fontTable(), "[fonts]\n");
    // The fonts are written in load order with sans first. The listing is sorted, so
    // "C:\Fonts\Mono.ttf" comes first because 'F' sorts before 'W'.
    WriteHostFile(machine_ + "/state/fonts", "C:\\WINDOWS\\Fonts\\sans.ttf\nC:\\Fonts\\Mono.ttf\n");
    EXPECT_EQ(fontTable(), "[fonts]\nC:\\Fonts\\Mono.ttf\nC:\\WINDOWS\\Fonts\\sans.ttf\n");
}

// A command line that must fail, paired with a piece of text its stderr must contain.
struct BadCase {
    std::vector<std::string> arguments;
    const char* message;
};

TEST_F(MachineCommandsTest, BadInputGetsAClearMessageAndExitCodeOne) {
    // The path that climbs above C: with ".." and the Q: path are both refused with the same
    // "cannot write" message.
    const BadCase cases[] = {
        {{"reg", "query", "HKXX\\Software"}, "unknown registry root 'HKXX'"},
        {{"reg", "set", "HKLM\\X", "v", "qword", "1"}, "unknown type 'qword'"},
        {{"reg", "set", "HKLM\\X", "v"}, "expected KEY NAME TYPE DATA"},
        {{"reg", "query", "HKLM\\No\\Such"}, "no key HKLM\\No\\Such"},
        {{"ini", "set", "C:\\..\\x.ini", "S", "k", "v"}, "cannot write C:\\..\\x.ini"},
        {{"ini", "set", "Q:\\x.ini", "S", "k", "v"}, "cannot write Q:\\x.ini"},
        {{"bogus"}, "unknown command 'bogus'"},
    };
    for (const auto& c : cases) {
        ToolResult result = Run(c.arguments);
        // Only the command word is streamed, as a label for which case failed.
        EXPECT_EQ(result.exitCode, 1) << c.arguments[0];
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

// This test has no fixture. It makes its own folder and calls RunTarnwick directly, where the
// TARNWICK_MACHINE environment variable chooses the machine unless --machine is given.
TEST(MachineFolderTest, MissingOrDamagedMachinesAreReportedAndLeftAlone) {
    const std::string folder = MakeTempFolder();
    ToolResult missing =
        RunTarnwick({"reg", "query", "HKLM\\Software"}, {{"TARNWICK_MACHINE", folder + "/none"}});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("no machine at"), std::string::npos) << missing.err;
    // An empty TARNWICK_MACHINE is treated as unset, so the message names both ways to choose a
    // machine.
    ToolResult unset = RunTarnwick({"reg", "query", "HKLM\\Software"}, {{"TARNWICK_MACHINE", ""}});
    EXPECT_NE(unset.err.find("set TARNWICK_MACHINE or pass --machine"), std::string::npos) << unset.err;

    ASSERT_EQ(RunTarnwick({"machine", "init", folder + "/m", "--os", "98"}).exitCode, 0);
    WriteHostFile(folder + "/m/machine.ini", "[System]\nKind=98\n[Drives]\nC=drive_c\n");
    ToolResult badIni = RunTarnwick({"--machine", folder + "/m", "machine", "snapshot"});
    EXPECT_EQ(badIni.exitCode, 1);
    EXPECT_NE(badIni.err.find("machine.ini line 4"), std::string::npos) << badIni.err;

    WriteHostFile(folder + "/m/machine.ini", "[System]\nKind=98\n[Drives]\nC=drive_c,fixed\n");
    // Truncating registry.db to 100 bytes damages it. Its bytes are kept so the test can show that
    // the failed set leaves the file as it found it.
    std::filesystem::resize_file(folder + "/m/registry.db", 100);
    const std::string damaged = ReadHostFile(folder + "/m/registry.db");
    ToolResult badRegistry =
        RunTarnwick({"--machine", folder + "/m", "reg", "set", "HKLM\\X", "v", "sz", "x"});
    EXPECT_EQ(badRegistry.exitCode, 1);
    EXPECT_NE(badRegistry.err.find("registry"), std::string::npos) << badRegistry.err;
    EXPECT_EQ(ReadHostFile(folder + "/m/registry.db"), damaged);

    // A second init on an existing machine is refused.
    ToolResult again = RunTarnwick({"machine", "init", folder + "/m"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("a machine exists already"), std::string::npos);
    RemoveTree(folder);
}

} // namespace
} // namespace tw::test
