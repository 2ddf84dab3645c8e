// The engine's answer to CM_GETFREESPACE on an emulated machine whose drive C: reports the free space given.
#include <gtest/gtest.h>

#include "EngineCommandsFixture.h"
#include "system/MachineHelpers.h"

namespace tw::engine {
namespace {

TEST_F(EngineCommands, TheFreeSpaceOfAFoldersDrive) {
    test::Reconfigure(machine, [](auto& config) { config.drives[0].freeKBOverride = 4321; });
    Lines output;
    for (const char* folder : {"C:\\", "C:\\WINDOWS"}) {
        EXPECT_EQ(Send(kWizard, "CM_GETFREESPACE", {folder}, &output), 0) << folder;
        EXPECT_EQ(output, Lines{"4321"}) << folder;
    }
    for (const char* folder : {"C:\\No such folder", "Q:\\", ""}) {
        EXPECT_EQ(Send(kWizard, "CM_GETFREESPACE", {folder}, &output), -1) << folder;
        EXPECT_TRUE(output.empty()) << folder;
    }
}

} // namespace
} // namespace tw::engine
