// An installed product whose key below Uninstall was changed by hand, or shadowed by a key in the user's own
// hive: the maintenance runs delete only the files the engine named for the product and start only the
// product's own setup file.
#include <gtest/gtest.h>

#include "ProductLifeFixture.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "system/nvRegIni.h"

namespace tw::e2e {
namespace {

const std::string kUserUninstallKey = "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string kProductFolder = "Program Files/Korvane/Demo/";

class CraftedKey : public ProductLife {
protected:
    // The demo product built and installed, and files outside it that a crafted key can name.
    void InstallWithOutsideFiles() {
        Build(DemoProject());
        ASSERT_EQ(Install().exitCode, 0);
        test::WriteHostFile(machine.HostPath("Data/settings.sss"), "settings");
        test::WriteHostFile(machine.HostPath("Data/tool.exe"), "tool");
        // A program that leaves a mark beside itself when it runs.
        test::WriteHostFile(machine.HostPath("Tools/mark.sh"), "#!/bin/sh\necho ran > \"$0.ran\"\n");
        fs::permissions(machine.HostPath("Tools/mark.sh"), fs::perms::owner_exec, fs::perm_options::add);
    }
};

// Whatever the key names for the silent settings and the maintenance copy, the removal deletes the product's
// own files and leaves the named ones alone; with a key in the user's hive beside the machine's, it works on
// the machine's key and leaves the user's.
TEST_F(CraftedKey, TheRemovalDeletesOnlyTheFilesTheEngineNamedForTheProduct) {
    const struct {
        const char* name;
        std::string key, value, data;
    } cases[] = {
        {"silent settings elsewhere", kUninstallKey + "Demo", "SilentSettings", "C:\\Data\\settings.sss"},
        {"a maintenance copy elsewhere", kUninstallKey + "Demo", "UninstallString",
         "\"C:\\Data\\tool.exe\" \"C:\\Program Files\\Korvane\\Demo\\install.log\""},
        {"a user's key beside the machine's", kUserUninstallKey + "Demo", "SilentSettings",
         "C:\\Data\\settings.sss"},
    };
    ASSERT_NO_FATAL_FAILURE(InstallWithOutsideFiles());
    // Each removal leaves the machine as before the installation; the user's key comes last, as it stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!system::RegKeyExists(kUninstallKey + "Demo")) {
            ASSERT_EQ(Install().exitCode, 0);
        }
        system::WriteRegString(c.key, c.value, c.data);
        if (c.key.starts_with("HKCU")) {
            system::WriteRegString(c.key, "InstallLocation", "C:\\Data");
            system::WriteRegString(c.key, "UninstallString", "\"C:\\Data\\tool.exe\"");
            // The machine's key lost its silent settings value, so the user's would have come first.
            system::RegDeleteValue(kUninstallKey + "Demo", "SilentSettings");
        }
        const auto result = RunRegistered("Demo", "QuietUninstallString");
        EXPECT_EQ(result.exitCode, 0) << result.err;
        WaitUntilGone("Program Files/Korvane");
        EXPECT_EQ(test::ReadHostFile(machine.HostPath("Data/settings.sss")), "settings");
        EXPECT_EQ(test::ReadHostFile(machine.HostPath("Data/tool.exe")), "tool");
        EXPECT_FALSE(system::RegKeyExists(kUninstallKey + "Demo"));
        EXPECT_EQ(system::RegKeyExists(kUserUninstallKey + "Demo"), c.key.starts_with("HKCU"));
    }
}

// A repair started from the maintenance copy is handed only to a setup file of the same product: another
// program, or another product's setup file, named as the installation source is not started.
TEST_F(CraftedKey, ARepairStartsNoProgramButTheProductsOwnSetup) {
    ASSERT_NO_FATAL_FAILURE(InstallWithOutsideFiles());
    Build(Replaced(DemoProject(), "value='Demo'/>", "value='Other'/>"), {}, "other.exe");
    const struct {
        const char* name;
        std::string source;
    } cases[] = {
        {"another program", "C:\\Tools\\mark.sh"},
        {"a file that is no setup", "C:\\Data\\tool.exe"},
        {"another product's setup", "C:\\Setup\\other.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        system::WriteRegString(kUninstallKey + "Demo", "InstallSourceFile", c.source);
        const std::string before = Snapshot();
        const auto result = RunRegistered("Demo", "UninstallString", {"/r", "/s"});
        EXPECT_EQ(result.exitCode, 255) << result.err;
        const auto boxes = platform::ReadMessageBoxTranscript();
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, "\"" + c.source + "\" is not a setup file of this product.");
        EXPECT_FALSE(fs::exists(machine.HostPath("Tools/mark.sh.ran")));
        EXPECT_FALSE(system::RegKeyExists(kUninstallKey + "Other"));
        EXPECT_EQ(test::SnapshotDifference(before, Snapshot()), "");
    }
}

} // namespace
} // namespace tw::e2e
