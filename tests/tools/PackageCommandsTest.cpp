// tarnwick hash, db, cab and package: the package commands as an author uses them, on host files.
#include <gtest/gtest.h>

#include <filesystem>

#include "ToolRunner.h"
#include "support/Programs.h"
#include "support/TempMachine.h"

namespace tw::test {
namespace {

const std::string kFixtures = TW_SOURCE_DIR "/../shared/fixtures/cabinets/";

class PackageCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = MakeTempFolder(); }
    void TearDown() override { RemoveTree(folder_); }
    std::string folder_;
};

TEST_F(PackageCommandsTest, HashAndTheDatabaseCipher) {
    EXPECT_EQ(RunTarnwick({"hash", "abc"}).out,
              "4ABAEF95A29102E6CA3C47F0EBACD3FB7AFC6CA2D14305D7A08A470CCDE62185\n");
    WriteHostFile(folder_ + "/plain", "<tw2project version=\"2\"/>");
    const ToolResult encrypted = RunTarnwick({"db", "encrypt", folder_ + "/plain"});
    ASSERT_EQ(encrypted.exitCode, 0);
    EXPECT_NE(encrypted.out, "<tw2project version=\"2\"/>");
    WriteHostFile(folder_ + "/maindb", encrypted.out);
    EXPECT_EQ(RunTarnwick({"db", "decrypt", folder_ + "/maindb"}).out, "<tw2project version=\"2\"/>");
    const ToolResult missing = RunTarnwick({"db", "decrypt", folder_ + "/none"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot open " + folder_ + "/none: no such file"), std::string::npos)
        << missing.err;
}

TEST_F(PackageCommandsTest, CabListAndExtract) {
    const ToolResult list = RunTarnwick({"cab", "list", kFixtures + "mszip_lzx_qtm.cab"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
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
    for (const char* line : {"engine size: 4096\n", "flags: 1 (scrambled)\n", "data size: 7\n",
                             "  Mode=quiet\n", "  maindb\n", "---A  data\\C\\a.txt\n"})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;

    const ToolResult wrong =
        RunTarnwick({"package", "extract", folder_ + "/setup.exe", "1", folder_ + "/w", "--password", "no"});
    EXPECT_EQ(wrong.exitCode, 1);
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

} // namespace
} // namespace tw::test
