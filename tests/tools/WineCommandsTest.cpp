// `tarnwick wine snapshot` on a small hand-made prefix (tests/tools/wine-prefix): Wine's registry text and
// file attributes listed in the form of `machine snapshot`.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <filesystem>
#include <initializer_list>

#include "TestPaths.h"
#include "ToolRunner.h"
#include "support/TempMachine.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// Registry lines as the snapshot prints them, each ended by CR LF.
std::string RegistryLines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

class WineSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = MakeTempFolder();
        prefix_ = folder_ + "/prefix";
        fs::copy(TW_SOURCE_DIR "/tests/tools/wine-prefix", prefix_, fs::copy_options::recursive);
    }
    void TearDown() override { RemoveTree(folder_); }

    ToolResult Snapshot() { return RunTarnwick({"wine", "snapshot", prefix_}); }

    std::string folder_, prefix_;
};

// What git cannot hold is made here: a read-only file, flags in Wine's extended attribute, an empty folder
// and a link. Keys come out sorted ignoring case, below their implied parents, one key for names that differ
// in case only; strings as text (also those Wine writes as UTF-16 bytes), other data as bytes; timestamps,
// Wine's notes and NetworkCards left out.
TEST_F(WineSnapshotTest, FilesAndRegistryInTheFormOfMachineSnapshots) {
    const std::string driveC = prefix_ + "/drive_c";
    fs::permissions(driveC + "/App/readme.txt", fs::perms::all, fs::perm_options::remove);
    fs::permissions(driveC + "/App/readme.txt", fs::perms::owner_read, fs::perm_options::add);
    if (setxattr((driveC + "/App/sys.dll").c_str(), "user.DOSATTRIB", "0x6", 3, 0) != 0)
        GTEST_SKIP() << "no extended attributes in " << folder_;
    fs::create_directory(driveC + "/Empty");
    fs::create_directory_symlink("../outside", driveC + "/Link");

    const ToolResult result = Snapshot();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(
        result.out,
        "[files]\n"
        "C:\\.hidden 4 -H-A 5ddbce254c08372e429a250112c6f4593868687ab01e9a126193e5a83560362b\n"
        "C:\\App\\ dir ----\n"
        "C:\\App\\readme.txt 9 R--A fe2b4225b546a658d90132c3f4744da6b742ca383dc542c4a827517077231e42\n"
        "C:\\App\\sys.dll 3 -HSA 0def7c7eb38d4010bcb671e24a566daec14890690bf06af36620487ed74d284c\n"
        "C:\\Empty\\ dir ----\n"
        "C:\\Link -> ../outside\n"
        "C:\\windows\\ dir ----\n"
        "C:\\windows\\win.ini 16 ---A bf8034255cc4de6e8b27ca62d6a55de44db50908f8fff8055ad0de7dd52a51a3\n"
        "\n[registry]\n" +
            RegistryLines({
                "[HKEY_LOCAL_MACHINE]",
                "",
                "[HKEY_LOCAL_MACHINE\\Software]",
                "",
                "[HKEY_LOCAL_MACHINE\\Software\\Microsoft]",
                "",
                "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT]",
                "",
                "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion]",
                "",
                "[HKEY_LOCAL_MACHINE\\Software\\Tarnwick]",
                "",
                "[HKEY_LOCAL_MACHINE\\Software\\Tarnwick\\Ba]",
                "\"Path\"=\"C:\\\\Program Files\\\\App\"",
                "\"Quoted\"=\"say \\\"hi\\\"\ttab\"",
                "\"Caf\xc3\xa9\"=\"caf\xc3\xa9 \xe2\x98\xba \xe2\x98\xba\"",
                "\"Expand\"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,5c,78,00",
                "\"Multi\"=hex(7):61,00,62,00,00",
                "\"Bare\"=hex(1):61,62",
                "\"Count\"=dword:0000002a",
                "\"Bytes\"=hex:01,02,ff",
                "\"Big\"=hex(11):00,01,02,03,04,05,06,07",
                "",
                "[HKEY_LOCAL_MACHINE\\Software\\Tarnwick\\B_x]",
                "@=\"default\"",
                "",
                "[HKEY_LOCAL_MACHINE\\Software\\Tarnwick\\Case]",
                "\"First\"=\"1\"",
                "",
                "[HKEY_LOCAL_MACHINE\\Software\\Tarnwick\\Case\\Sub]",
                "\"SymbolicLinkValue\"=hex(6):5c,00,41,00",
                "",
                "[HKEY_USERS]",
                "",
                "[HKEY_USERS\\S-1-5-21-0-0-0-1000]",
                "",
                "[HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software]",
                "",
                "[HKEY_USERS\\S-1-5-21-0-0-0-1000\\Software\\Tarnwick]",
                "\"User\"=\"yes\"",
                "",
            }) +
            "\n[fonts]\n");
}

// A registry file of another form is named with the line where the form breaks; a line continued after a
// backslash counts where it starts.
TEST_F(WineSnapshotTest, DamagedRegistryFilesAreNamedWithTheLine) {
    const std::string header = "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n";
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"REGEDIT4\n", "system.reg line 1: not a Wine registry file"},
        {"WINE REGISTRY Version 2\n[Software] 1\n",
         "system.reg line 2: a key before the line that says where the keys belong"},
        {"WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Other\n",
         "line 2: keys relative to an "
         "unknown root 'Other'"},
        {header + "\"v\"=\"x\"\n", "system.reg line 3: a value before any key"},
        {header + "[Software] 1\n\"v\"=hex:01,\\\n  02\n\"w\"=\"open\n",
         "system.reg line 6: missing closing '\"'"},
        {header + "[Software\\\\Open 1\n", "system.reg line 3: missing closing ']'"},
        {header + "[Software] 1\n\"v\"=hex:1,2\n", "line 4: expected two hexadecimal digits per byte"},
        {header + "[Software] 1\n\"v\"=qword:1\n", "line 4: unknown kind of value"},
        {header + "[Software] 1\n\"v\"=dword:1 2\n", "line 4: unexpected text after the value"},
        {header + "[Software] 1\n\"v\"=\"\xff\"\n", "line 4: text that is not UTF-8"},
        {header + "junk\n", "system.reg line 3: unexpected text"},
    };
    for (const auto& c : cases) {
        WriteHostFile(prefix_ + "/system.reg", c.text);
        const ToolResult result = Snapshot();
        EXPECT_EQ(result.exitCode, 1) << c.text;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.text << "\n" << result.err;
    }
}

TEST_F(WineSnapshotTest, OnlyAPrefixIsListed) {
    fs::remove(prefix_ + "/system.reg");
    ToolResult result = Snapshot();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(prefix_ + " is not a Wine prefix: it has no system.reg"), std::string::npos)
        << result.err;
    result = RunTarnwick({"wine", "snapshot"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("expected one prefix folder"), std::string::npos) << result.err;
}

} // namespace
} // namespace tw::test
