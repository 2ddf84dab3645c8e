// tarnwick hash, db, cab and package: the package commands as an author uses them, on host files.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestPaths.h"
#include "ToolRunner.h"
#include "support/Programs.h"
#include "support/TempMachine.h"

namespace tw::test {
namespace {

// TW_SOURCE_DIR is joined to the literal at compile time, so the fixtures are found relative to
// the source tree.
const std::string kFixtures = TW_SOURCE_DIR "/../shared/fixtures/cabinets/";

// Each test gets an empty temporary folder and no machine; every command here works on host paths
// only.
class PackageCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = MakeTempFolder(); }
    void TearDown() override { RemoveTree(folder_); }
    std::string folder_;
};

TEST_F(PackageCommandsTest, HashAndTheDatabaseCipher) {
    // The digest of "abc" is printed as 64 upper-case hex digits, followed by a newline.
    EXPECT_EQ(RunTarnwick({"hash", "abc"}).out,
              "4ABAEF95A29102E6CA3C47F0EBACD3FB7AFC6CA2D14305D7A08A470CCDE62185\n");
    WriteHostFile(folder_ + "/plain", "<tw2project version=\"2\"/>");
    // The encrypted text is only checked to differ from the plain text. What proves the cipher is
    // that decrypting the encrypted text gives the plain text back.
    const ToolResult encrypted = RunTarnwick({"db", "encrypt", folder_ + "/plain"});
    ASSERT_EQ(encrypted.exitCode, 0);
    EXPECT_NE(encrypted.out, "<tw2project version=\"2\"/>");
    WriteHostFile(folder_ + "/maindb", encrypted.out);
    EXPECT_EQ(RunTarnwick({"db", "decrypt", folder_ + "/maindb"}).out, "<tw2project version=\"2\"/>");
    const ToolResult missing = RunTarnwick({"db", "decrypt", folder_ + "/none"});
    EXPECT_EQ(missing.exitCode, 1);
    // The error names the full path together with the reason.
    EXPECT_NE(missing.err.find("cannot open " + folder_ + "/none: no such file"), std::string::npos)
        << missing.err;
}

TEST_F(PackageCommandsTest, CabListAndExtract) {
    const ToolResult list = RunTarnwick({"cab", "list", kFixtures + "mszip_lzx_qtm.cab"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // Each line holds the size, right-aligned in ten columns, then the date and time, an attribute
    // column, and the file name.
    EXPECT_EQ(list.out, "        57  1997-03-12 11:13:52  ---A  mszip.txt\n"
                        "       187  1997-03-12 11:13:52  ---A  lzx.txt\n"
                        "        59  1997-03-12 11:13:52  ---A  qtm.txt\n");
    const ToolResult extract =
        RunTarnwick({"cab", "extract", kFixtures + "cabd_multi_basic_pt1.cab", folder_ + "/x"});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;
    EXPECT_EQ(ReadHostFile(folder_ + "/x/test2.txt").size(), 38u);
    const ToolResult damaged =
        RunTarnwick({"cab", "extract", kFixtures + "bad_signature.cab", folder_ + "/y"});
    EXPECT_EQ(damaged.exitCode, 1);
    // A cabinet whose signature is bad yields a message that names cabinet 0 and its file.
    EXPECT_NE(damaged.err.find("bad_signature.cab: no cabinet 0 in the file, or the cabinet is damaged"),
              std::string::npos);
}

TEST_F(PackageCommandsTest, PackageInfoAndExtract) {
    WriteProjectFolder(folder_ + "/p",
                       {{"project.xml", "<tw2project><components><component id=\"C\"><files>"
                                        "<file src=\"a.txt\"/></files></component></components>"
                                        "</tw2project>"},
                        {"files/C/a.txt", "payload"}});
    BuildSetup(folder_ + "/p", folder_ + "/setup.exe",
               {"--scramble", "--password", "pw", "--var", "Mode=quiet"});
    const ToolResult info = RunTarnwick({"package", "info", folder_ + "/setup.exe"});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // "data size: 7" is the length of "payload". The flags value 1 is printed with the label
    // scrambled, and the variable, maindb and the payload path each appear on a line of their own.
    for (const char* line : {"engine size: 4096\n", "flags: 1 (scrambled)\n", "data size: 7\n",
                             "  Mode=quiet\n", "  maindb\n", "---A  data\\C\\a.txt\n"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;

    const ToolResult wrong =
        RunTarnwick({"package", "extract", folder_ + "/setup.exe", "1", folder_ + "/w", "--password", "no"});
    EXPECT_EQ(wrong.exitCode, 1);
    // One message covers both causes, damage or a wrong password, and the test checks only its
    // end.
    EXPECT_NE(wrong.err.find("or the password is wrong"), std::string::npos);
    const ToolResult right =
        RunTarnwick({"package", "extract", folder_ + "/setup.exe", "1", folder_ + "/r", "--password", "pw"});
    ASSERT_EQ(right.exitCode, 0) << right.err;
    EXPECT_EQ(ReadHostFile(folder_ + "/r/data/C/a.txt"), "payload");

    WriteHostFile(folder_ + "/plain.exe", "not a package");
    const ToolResult notPackage = RunTarnwick({"package", "info", folder_ + "/plain.exe"});
    EXPECT_EQ(notPackage.exitCode, 1);
    EXPECT_NE(notPackage.err.find("not a setup or package file"), std::string::npos);
}

// A payload split into volumes beside the setup, as media written by Windows tools may name them: in another
// case than the cabinets name each other, twice in different cases, or not at all. Every command that reads
// the set finds a volume whatever its case, and names the one that is missing instead of blaming the cabinet.
TEST_F(PackageCommandsTest, CabinetVolumesAreFoundInAnyCaseAndAMissingOneIsNamed) {
    WriteProjectFolder(folder_ + "/p",
                       {{"project.xml", "<tw2project><components><component id=\"C\"><files>"
                                        "<file src=\"big.bin\"/></files></component></components>"
                                        "</tw2project>"},
                        {"files/C/big.bin", std::string(200000, 'x')}});
    // With no compression, 200000 bytes exceed three 65536-byte volumes (196608 bytes), so the
    // payload spills into a fourth.
    BuildSetup(folder_ + "/p", folder_ + "/setup.exe", {"--compression", "none", "--volume-size", "65536"});
    const std::string setup = folder_ + "/setup.exe";
    // This listing, taken while every volume has its exact name, is the reference that the
    // successful cases must reproduce.
    const ToolResult exact = RunTarnwick({"cab", "list", setup, "--section", "1"});
    ASSERT_EQ(exact.exitCode, 0) << exact.err;
    ASSERT_TRUE(std::filesystem::exists(folder_ + "/setup_4.cab")); // the entry spans four volumes
    // The message names the volume as the cabinets spell it, setup_2.cab, not as it sits on the
    // disk.
    const std::string missing = "cannot open the next volume setup_2.cab of " + setup + ": no such file";
    // A single upper-case or mixed-case copy is read. Two copies whose names differ only in case,
    // or no copy at all, are reported as a missing volume.
    const struct {
        const char* disk;                   // how the second volume is named on the disk, if at all
        std::vector<std::string> alsoThere; // further names of it
        const char* error;                  // "" when the set is read
    } cases[] = {
        {"SETUP_2.CAB", {}, ""},
        {"Setup_2.Cab", {}, ""},
        {"SETUP_2.CAB", {"Setup_2.cab"}, missing.c_str()},
        {nullptr, {}, missing.c_str()},
    };
    const std::string original = ReadHostFile(folder_ + "/setup_2.cab");
    // The bytes of volume 2 are kept and its file removed, so each case writes it back only under
    // its own names.
    std::filesystem::remove(folder_ + "/setup_2.cab");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disk ? c.disk : "missing");
        std::vector<std::string> names = c.alsoThere;
        if (c.disk) names.push_back(c.disk);
        // Every name of the case gets an identical copy of the volume.
        for (const std::string& name : names) WriteHostFile(folder_ + "/" + name, original);
        const std::string out = folder_ + "/out";
        // Three commands read the same set: cab list, cab extract and package extract.
        const ToolResult results[] = {
            RunTarnwick({"cab", "list", setup, "--section", "1"}),
            RunTarnwick({"cab", "extract", setup, out + "/cab", "--section", "1"}),
            RunTarnwick({"package", "extract", setup, "1", out + "/package"}),
        };
        for (const ToolResult& result : results) {
            // A non-empty error means failure with exit code 1; an empty one means success.
            EXPECT_EQ(result.exitCode, *c.error ? 1 : 0) << result.err;
            // No command may blame a damaged cabinet, not even when a volume is missing.
            EXPECT_EQ(result.err.find("damaged"), std::string::npos) << result.err;
            if (*c.error) {
                EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
            }
        }
        EXPECT_EQ(std::filesystem::exists(out + "/cab/data/C/big.bin"), !*c.error);
        if (!*c.error) {
            EXPECT_EQ(results[0].out, exact.out);
            EXPECT_EQ(ReadHostFile(out + "/cab/data/C/big.bin"), std::string(200000, 'x'));
            EXPECT_EQ(ReadHostFile(out + "/package/data/C/big.bin"), std::string(200000, 'x'));
        }
        // The volume copies and the output folder are removed, so the next case starts without a
        // second volume.
        for (const std::string& name : names) std::filesystem::remove(folder_ + "/" + name);
        std::filesystem::remove_all(out);
    }
}

} // namespace
} // namespace tw::test
