// The sample product's life under Wine: packed by tarnwick-pack around the Windows engine, installed silently
// into a prefix of its own, then removed through the quiet uninstall command it registered, after which the
// prefix equals its snapshot from before the installation. Skipped where wine64 or the Windows build is
// missing.
#include "WineFixture.h"

namespace tw::test {
namespace {

using WineProduct = WineFixture;

TEST_F(WineProduct, TheSampleInstallsSilentlyAndItsQuietUninstallRestoresThePrefix) {
    ASSERT_NO_FATAL_FAILURE(PrepareMachine());
    const std::string baseline = Snapshot();
    PackSample();
    const std::string withSetup = Snapshot();

    const ProgramResult install = Setup({"/s"});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    const std::string installed = SnapshotDifference(withSetup, Snapshot());
    for (const char* expected :
         {"C:\\Program Files\\Acme Widget\\widget.ini ", "C:\\Program Files\\Acme Widget\\install.log ",
          "C:\\Program Files\\Acme Widget\\Uninstall.exe ", kUninstallKey.c_str(),
          "\"QuietUninstallString\"=\"\\\"C:\\\\Program Files\\\\Acme Widget\\\\Uninstall.exe\\\"",
          "\"DisplayName\"=\"Acme Widget\""})
        EXPECT_NE(installed.find(expected), std::string::npos) << expected << " missing in\n" << installed;
    const std::string log = ReadHostFile(HostPath(kProductFolder + "/install.log"));
    EXPECT_NE(log.find("widget.ini"), std::string::npos) << log;

    const ProgramResult remove = Uninstall();
    ASSERT_EQ(remove.exitCode, 0) << remove.out << remove.err;
    RemoveSetupFolder();
    EXPECT_EQ(SnapshotDifference(baseline, Snapshot()), "");
}

} // namespace
} // namespace tw::test
