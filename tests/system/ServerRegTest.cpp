#include "system/nvServerReg.h"

#include <gtest/gtest.h>

#include "system/MachineHelpers.h"

namespace tw::system {
namespace {

TEST(ServerRegTest, ServersRegisterByTheirKind) {
    test::TempMachine machine;
    test::WriteHostFile(machine.HostPath("srv/good.dll"), test::ReadHostFile(TW_TEST_COMSERVER));
    test::WriteHostFile(machine.HostPath("srv/pe.dll"), test::BuildPeImage(0x10000, 0));
    test::WriteHostFile(machine.HostPath("srv/types.tlb"), "MSFT not a program image");
    test::WriteHostFile(machine.HostPath("srv/app.exe"),
                        "#!/bin/sh\n[ \"$1\" = /REGSERVER ] && [ \"$(pwd)\" = \"" + machine.HostPath("srv") +
                            "\" ]\n");
    const struct {
        const char* path;
        bool registers, unregisters;
    } cases[] = {
        {"C:\\srv\\good.dll", true, false}, // DllUnregisterServer answers E_FAIL
        {"C:\\srv\\pe.dll", false, false},  // an image this machine cannot load
        {"C:\\srv\\types.tlb", false, false},   {"C:\\srv\\app.exe", true, false}, // exits 1 for /UNREGSERVER
        {"C:\\srv\\missing.dll", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RegisterServer(c.path), c.registers) << c.path;
        EXPECT_EQ(UnregisterServer(c.path), c.unregisters) << c.path;
    }
}

} // namespace
} // namespace tw::system
