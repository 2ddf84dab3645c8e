// The sample product's life under Wine: packed by tarnwick-pack around the Windows engine, installed silently
// into a prefix of its own, then removed through the quiet uninstall command it registered, after which the
// prefix equals its snapshot from before the installation. Skipped where wine64 or the Windows build is
// missing.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestPaths.h"
#include "support/Programs.h"
#include "support/Snapshot.h"
#include "support/TempMachine.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

const std::string kWindowsBuild = TW_SOURCE_DIR "/build/windows";
const std::string kWindowsEngine = kWindowsBuild + "/src/engine/tarnwick-setup.exe";
const std::string kUninstallRoot =
    "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const std::string kUninstallKey = "[" + kUninstallRoot + "\\AcmeWidget]";

class WineProduct : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/lib/wine/wine64")) GTEST_SKIP() << "no wine64 here";
        if (!fs::exists(kWindowsEngine)) GTEST_SKIP() << "no Windows engine in " << kWindowsBuild;
        prefix_ = kWindowsBuild + "/wine-product-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        RemoveTree(prefix_);
        work_ = MakeTempFolder();
    }
    void TearDown() override {
        if (!prefix_.empty()) RemoveTree(prefix_);
        if (!work_.empty()) RemoveTree(work_);
    }

    // The sample product without its console wizard, which the Windows build does not have: a silent setup
    // needs no wizard.
    std::string PackSample() {
        const std::string project = work_ + "/widget";
        fs::copy(TW_SOURCE_DIR "/examples/widget", project, fs::copy_options::recursive);
        std::string xml = ReadHostFile(project + "/project.xml");
        const auto from = xml.find("<plugins>"), to = xml.find("</plugins>");
        if (from != std::string::npos && to != std::string::npos) xml.erase(from, to + 10 - from);
        WriteHostFile(project + "/project.xml", xml);
        const std::string setup = prefix_ + "/drive_c/Setup/setup.exe";
        fs::create_directories(prefix_ + "/drive_c/Setup");
        BuildSetup(project, setup, {}, kWindowsEngine);
        return setup;
    }
    ProgramResult InPrefix(const std::vector<std::string>& commandLine) {
        std::vector<std::string> arguments{"--template", kWindowsBuild + "/wine-template", "--prefix",
                                           prefix_};
        arguments.insert(arguments.end(), commandLine.begin(), commandLine.end());
        return RunProgram(TW_SOURCE_DIR "/scripts/wine-run", arguments);
    }

    std::string prefix_, work_;
};

TEST_F(WineProduct, TheSampleInstallsSilentlyAndItsQuietUninstallRestoresThePrefix) {
    // What a Windows machine has before any setup ran, as the emulated machines have it: the engine's journal
    // folder, and the Add/Remove Programs key of 32-bit programs (a Wine without 32-bit support has none).
    ASSERT_EQ(
        InPrefix({"cmd", "/c", "mkdir C:\\windows\\Installer\\Tarnwick && reg add " + kUninstallRoot + " /f"})
            .exitCode,
        0);
    const std::string baseline = WineSnapshot(prefix_);
    PackSample();
    const std::string withSetup = WineSnapshot(prefix_);

    const ProgramResult install = InPrefix({"C:\\Setup\\setup.exe", "/s"});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    const std::string installed = SnapshotDifference(withSetup, WineSnapshot(prefix_));
    for (const char* expected :
         {"C:\\Program Files\\Acme Widget\\widget.ini ", "C:\\Program Files\\Acme Widget\\install.log ",
          "C:\\Program Files\\Acme Widget\\Uninstall.exe ", kUninstallKey.c_str(),
          "\"QuietUninstallString\"=\"\\\"C:\\\\Program Files\\\\Acme Widget\\\\Uninstall.exe\\\"",
          "\"DisplayName\"=\"Acme Widget\""})
        EXPECT_NE(installed.find(expected), std::string::npos) << expected << " missing in\n" << installed;
    const std::string log = ReadHostFile(prefix_ + "/drive_c/Program Files/Acme Widget/install.log");
    EXPECT_NE(log.find("widget.ini"), std::string::npos) << log;

    const ProgramResult remove = InPrefix({"C:\\Program Files\\Acme Widget\\Uninstall.exe",
                                           "C:\\Program Files\\Acme Widget\\install.log", "/u", "/s"});
    ASSERT_EQ(remove.exitCode, 0) << remove.out << remove.err;
    fs::remove_all(prefix_ + "/drive_c/Setup");
    EXPECT_EQ(SnapshotDifference(baseline, WineSnapshot(prefix_)), "");
}

} // namespace
} // namespace tw::test
