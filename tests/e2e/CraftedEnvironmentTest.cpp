// What the user's own settings and files can make an elevated setup do: environment variables named like
// the variables that steer the engine, a library planted beside the setup file, a password typed into a
// variable of the wizard, and a payload file whose name looks like a variable reference. None of them may
// change what the setup does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "ProductLifeFixture.h"
#include "support/Programs.h"
#include "support/Snapshot.h"
#include "support/TempMachine.h"
#include "system/nvRegIni.h"
#include "tools/ToolRunner.h"

namespace tw::e2e {
namespace {

const std::string kUserEnvironment = "HKCU\\Environment";
const std::string kSystemEnvironment =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
const std::string kRegistration =
    "\"C:\\Program Files\\Korvane\\Demo\\Uninstall.exe\" \"C:\\Program Files\\Korvane\\Demo\\install.log\"";

// A log that names a system file and another product's key, for a component and in the section that an
// installation clearing old references reads: whoever takes it for the product's log deletes them.
const std::string kCraftedLog = "[Core.CopyFiles]\r\nC:\\WINDOWS\\victim.txt=\r\n\r\n"
                                "[Core.CreateKeys]\r\n" +
                                kUninstallKey + "Other=\r\n\r\n[CreateKeys]\r\n" + kUninstallKey +
                                "Other=\r\n";

struct EnvironmentCase {
    const std::string* key; // where the variable is set: the user's or the system's environment
    const char* name;
    const char* value;
    bool failing; // the installation fails half-way, with a log of an older installation in its folder
};

class CraftedEnvironment : public ProductLife, public ::testing::WithParamInterface<EnvironmentCase> {
protected:
    // A system file, another product, and crafted logs where the environment could point the engine.
    void PlantBait(bool oldLog) {
        test::WriteHostFile(machine.HostPath("WINDOWS/victim.txt"), "system file");
        system::WriteRegString(kUninstallKey + "Other", "DisplayName", "Other App");
        test::WriteHostFile(machine.HostPath("Crafted/install.log"), kCraftedLog);
        if (oldLog)
            test::WriteHostFile(machine.HostPath("Program Files/Korvane/Demo/install.log"), kCraftedLog);
    }
};

// The product installs and uninstalls as it would without the variable; a failing installation is rolled
// back completely. Either way the machine ends as it was before.
TEST_P(CraftedEnvironment, DoesNotSteerTheSetup) {
    const EnvironmentCase& c = GetParam();
    Build(DemoProject());
    PlantBait(c.failing);
    ASSERT_TRUE(system::WriteRegString(*c.key, c.name, c.value));
    const std::string before = Snapshot();

    if (c.failing) {
        fault_ = "fail@4";
        EXPECT_EQ(Install().exitCode, 255);
    } else {
        auto result = Install();
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(system::ReadRegString(kUninstallKey + "Demo", "UninstallString", ""), kRegistration);
        result = RunRegistered("Demo", "QuietUninstallString");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        WaitUntilGone("Program Files/Korvane");
    }
    EXPECT_EQ(test::SnapshotDifference(before, Snapshot()), "");
}

INSTANTIATE_TEST_SUITE_P(
    EngineVariables, CraftedEnvironment,
    ::testing::Values(EnvironmentCase{&kUserEnvironment, "LogFile", "C:\\Crafted\\install.log", false},
                      EnvironmentCase{&kSystemEnvironment, "LOGFILE", "C:\\Crafted\\install.log", false},
                      EnvironmentCase{&kUserEnvironment, "UninstallPath", "C:\\Crafted", false},
                      EnvironmentCase{&kUserEnvironment, "MinOSVersion", "9.9", false},
                      EnvironmentCase{&kUserEnvironment, "RemoveOldReferences", "1", true},
                      EnvironmentCase{&kUserEnvironment, "DisableRollback", "1", true}),
    [](const ::testing::TestParamInfo<EnvironmentCase>& info) {
        return std::string(info.param.name) +
               (info.param.key == &kUserEnvironment ? "OfTheUser" : "OfTheSystem");
    });

// Protected files are asked about through the system's own library: one of that name beside the setup file
// (in the folder the setup makes its current folder) is never loaded.
TEST_F(ProductLife, ALibraryBesideTheSetupFileIsNotLoaded) {
    Build(DemoProject());
    fs::copy_file(TW_TEST_LOADMARK, machine.HostPath("Setup/sfc.dll"));
    const auto result = Install();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(fs::exists(machine.HostPath("Setup/sfc.dll.loaded")));
}

// A wizard that keeps the password inside a text of its own: a run suspended for a restart writes neither
// to the disk.
TEST_F(ProductLife, ASuspendedRunWritesNoTextThatHoldsThePassword) {
    const std::string project = Replaced(DemoProject(), "<package filename='setup' main='1'/>",
                                         "<package filename='setup' main='1'><plugins><plugin id='Recorder'/>"
                                         "</plugins></package>");
    Build(project, {}, "setup.exe", {"--password", "pw123"});
    Recorder("* EV_SHOWDIALOGS commands\n",
             "CM_SETPASSWORD s:pw123\nCM_SETVARIABLE s:Login s:user-pw123-host\n");
    const std::string held = machine.HostPath("Program Files/Korvane/Demo/readme.txt");
    test::WriteHostFile(held, "old text");
    fs::last_write_time(held, fs::last_write_time(held) - std::chrono::hours(24 * 365));

    const auto result = test::RunProgram(test::TarnwickProgram(),
                                         {"machine", "hold", "C:\\Program Files\\Korvane\\Demo\\readme.txt",
                                          "--", machine.HostPath("Setup/setup.exe"), "/s"},
                                         {{"TARNWICK_MACHINE", machine.Folder()},
                                          {"TW_RECORDER_LOG", machine.Folder() + "/recorder.log"},
                                          {"TW_RECORDER_SCRIPT", machine.Folder() + "/recorder.script"},
                                          {"TW_RECORDER_COMMANDS", machine.Folder() + "/recorder.commands"}});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_EQ(Recorded("EV_FINISH"), Lines{}) << "the run was suspended";
    ASSERT_EQ(Recorded("CM_SETPASSWORD = 0 ->").size(), 1u);
    ASSERT_EQ(Recorded("CM_SETVARIABLE = 0 ->").size(), 1u);
    for (const auto& entry : fs::recursive_directory_iterator(machine.HostPath(""))) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(test::ReadHostFile(entry.path()).find("pw123"), std::string::npos) << entry.path();
    }
}

// Payload file names are data: "%Windows%.txt" is installed under that name, not in the Windows folder,
// and removed again with the product.
TEST_F(ProductLife, APayloadNameThatLooksLikeAVariableIsTakenAsItIs) {
    const std::string project = Replaced(DemoProject(), "<file src='tool.txt' dst='bin\\tool.txt'/>",
                                         "<file src='tool.txt' dst='bin\\tool.txt'/>"
                                         "<file src='docs\\*.txt' dst='docs\\*.txt'/>");
    Build(project, {{"files/Core/docs/%Windows%.txt", "named like a variable"}});
    const std::string before = Snapshot();
    auto result = Install();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Program Files/Korvane/Demo/docs/%Windows%.txt")),
              "named like a variable");

    result = RunRegistered("Demo", "QuietUninstallString");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    WaitUntilGone("Program Files/Korvane");
    EXPECT_EQ(test::SnapshotDifference(before, Snapshot()), "");
}

} // namespace
} // namespace tw::e2e
