/*
 * Checks RegisterServer and UnregisterServer on a temporary machine against files of each kind,
 * then the registry keys a type library leaves behind. The first test copies a built COM server
 * and a plain library into the machine. It adds a program image, a damaged type library and a
 * shell script named app.exe, and expects a result for each call on each file. The second test
 * registers a built type library, reads its keys back under its GUID and version, and unregisters
 * it. It then gives RegisterServer cuts of a library taken every seven bytes.
 */
#include "system/nvServerReg.h"

#include <gtest/gtest.h>

#include "TestPaths.h"
#include "system/MachineHelpers.h"
#include "system/nvRegIni.h"

namespace tw::system {
namespace {

TEST(ServerRegTest, ServersRegisterByTheirKind) {
    test::TempMachine machine;
    test::WriteHostFile(machine.HostPath("srv/good.dll"), test::ReadHostFile(TW_TEST_COMSERVER));
    test::WriteHostFile(machine.HostPath("srv/plain.dll"), test::ReadHostFile(TW_TEST_PLAINLIB));
    test::WriteHostFile(machine.HostPath("srv/pe.dll"), test::BuildPeImage(0x10000, 0));
    test::WriteHostFile(machine.HostPath("srv/damaged.tlb"), "MSFT not a program image");
    // The script exits 0 only when its first argument is /REGSERVER and its working folder is srv.
    // A true result therefore shows the program was run with that switch in its own folder.
    test::WriteHostFile(machine.HostPath("srv/app.exe"),
                        "#!/bin/sh\n[ \"$1\" = /REGSERVER ] && [ \"$(pwd)\" = \"" + machine.HostPath("srv") +
                            "\" ]\n");
    const struct {
        const char* path;
        bool registers, unregisters;
    } cases[] = {
        {"C:\\srv\\good.dll", true, false},   // DllUnregisterServer answers E_FAIL
        {"C:\\srv\\plain.dll", false, false}, // loads, but is no server and no type library
        {"C:\\srv\\pe.dll", false, false},    // an image this machine cannot load
        {"C:\\srv\\damaged.tlb", false, false}, {"C:\\srv\\app.exe", true, false}, // exits 1 for /UNREGSERVER
        {"C:\\srv\\missing.dll", false, false},
    };
    // Both calls run for every case, so unregistering is also tried where registering failed.
    for (const auto& c : cases) {
        EXPECT_EQ(RegisterServer(c.path), c.registers) << c.path;
        EXPECT_EQ(UnregisterServer(c.path), c.unregisters) << c.path;
    }
}

TEST(ServerRegTest, TypeLibrariesRegisterUnderTheirGuidAndVersion) {
    test::TempMachine machine;
    test::WriteHostFile(machine.HostPath("srv/types.tlb"), test::BuildTypeLibrary("C:\\Help\\sample.hlp"));
    const std::string key = "HKCR\\TypeLib\\{33221100-5544-7766-8899-AABBCCDDEEFF}";
    // The path is given with a lower-case drive letter, yet the win32 value reads back with an
    // upper-case one.
    ASSERT_TRUE(RegisterServer("c:\\srv\\types.tlb"));
    EXPECT_EQ(ReadRegString(key + "\\1.2", "", ""), "Sample library");
    EXPECT_EQ(ReadRegString(key + "\\1.2\\409\\win32", "", ""), "C:\\srv\\types.tlb");
    // HELPDIR holds the folder of the help file that was passed to BuildTypeLibrary.
    EXPECT_EQ(ReadRegString(key + "\\1.2\\HELPDIR", "", ""), "C:\\Help");
    EXPECT_EQ(ReadRegString(key + "\\1.2\\FLAGS", "", ""), "0");
    ASSERT_TRUE(UnregisterServer("C:\\srv\\types.tlb"));
    EXPECT_FALSE(RegKeyExists(key));
    EXPECT_FALSE(UnregisterServer("C:\\srv\\types.tlb")); // nothing left to remove

    // Every truncation of the library is refused.
    const std::string library = test::BuildTypeLibrary("");
    // Sizes start at 0 and step by 7 while staying below the full length, so each size tried is a
    // real truncation.
    for (std::size_t size = 0; size < library.size(); size += 7) {
        test::WriteHostFile(machine.HostPath("srv/cut.tlb"), library.substr(0, size));
        EXPECT_FALSE(RegisterServer("C:\\srv\\cut.tlb")) << size;
    }
}

} // namespace
} // namespace tw::system
