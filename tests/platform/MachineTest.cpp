// Creating and opening machines: defaults per Windows kind, machine.ini errors, damaged registries.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "platform/posix/Machine.h"
#include "support/TempMachine.h"

namespace tw::platform::posix {
namespace {

struct KindCase {
    OsKind kind;
    uint32_t major, minor, platformId;
    const char* windows;
    const char* system;
};

TEST(MachineTest, EachKindGetsItsWindowsVersionAndFolders) {
    const KindCase cases[] = {
        {OsKind::Win95, 4, 0, VER_PLATFORM_WIN32_WINDOWS, "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM"},
        {OsKind::Win98, 4, 10, VER_PLATFORM_WIN32_WINDOWS, "C:\\WINDOWS", "C:\\WINDOWS\\SYSTEM"},
        {OsKind::NT4, 4, 0, VER_PLATFORM_WIN32_NT, "C:\\WINNT", "C:\\WINNT\\system32"},
        {OsKind::Win2000, 5, 0, VER_PLATFORM_WIN32_NT, "C:\\WINNT", "C:\\WINNT\\system32"},
        {OsKind::WinXP, 5, 1, VER_PLATFORM_WIN32_NT, "C:\\WINDOWS", "C:\\WINDOWS\\system32"},
    };
    for (const auto& c : cases) {
        test::TempMachine machine(c.kind);
        const OsVersionInfo version = GetVersionEx();
        EXPECT_EQ(version.majorVersion, c.major);
        EXPECT_EQ(version.minorVersion, c.minor);
        EXPECT_EQ(version.platformId, c.platformId);
        EXPECT_EQ(GetWindowsDirectory(), c.windows);
        EXPECT_TRUE(DirectoryExists(c.system)) << c.system;
        EXPECT_TRUE(DirectoryExists(GetTempPath())) << GetTempPath();
        EXPECT_EQ(
            RegOpenKey(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"), 0u);
    }
}

TEST(MachineTest, CreatingOverAnExistingMachineIsRefused) {
    test::TempMachine machine;
    EXPECT_THROW(Machine::Create(machine.Folder(), OsKind::WinXP), MachineError);
}

struct IniCase {
    const char* text;
    const char* message; // part of the error
};

TEST(MachineTest, DamagedMachineIniGivesAClearError) {
    const IniCase cases[] = {
        {"[System]\nKind=vista\n[Drives]\nC=drive_c,fixed\n", "line 2: unknown Windows kind 'vista'"},
        {"[Drives]\nC=drive_c\n", "line 2: a drive is 'folder,type'"},
        {"[Drives]\nC=../outside,fixed\n", "inside the machine folder"},
        {"[Drives]\nC=drive_c,fixed\nC=drive_c,fixed\n", "appears twice"},
        {"[User]\nAdmin=yes\n[Drives]\nC=drive_c,fixed\n", "line 2: 'yes' is not a number"},
        {"[System\n", "line 1: a section header lacks"},
        {"just text\n", "line 1: expected 'name=value'"},
        {"[Drives]\nD=drive_d,cdrom\n", "no drive C:"},
        {"[Bogus]\nx=1\n", "unknown section [Bogus]"},
    };
    for (const auto& c : cases) {
        try {
            ParseMachineIni(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const MachineError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(MachineTest, MachineIniRoundTripsAndKeepsKindDefaults) {
    MachineConfig config = DefaultMachineConfig(OsKind::Win98);
    config.drives[0].freeKBOverride = 2048;
    config.locales = {1033, 1031};
    MachineConfig read = ParseMachineIni(FormatMachineIni(config));
    EXPECT_EQ(FormatMachineIni(read), FormatMachineIni(config));
    MachineConfig sparse = ParseMachineIni("[System]\nKind=2000\n[Drives]\nC=drive_c,fixed\n");
    EXPECT_EQ(sparse.build, 2195u);
    EXPECT_EQ(sparse.servicePack, "Service Pack 4");
}

TEST(MachineTest, MissingOrDamagedPartsAreReportedAndNothingIsOverwritten) {
    const std::string folder = test::MakeTempFolder();
    EXPECT_THROW(Machine(folder + "/none"), MachineError);
    Machine::Create(folder + "/m", OsKind::WinXP);
    DetachMachine();
    const std::string registry = folder + "/m/registry.db";
    std::filesystem::remove(folder + "/m/registry.db-wal");
    std::filesystem::remove(folder + "/m/registry.db-shm");
    test::WriteHostFile(registry, std::string(4096, 'x'));
    try {
        Machine opened(folder + "/m");
        ADD_FAILURE() << "a damaged registry was opened";
    } catch (const MachineError& error) {
        EXPECT_NE(std::string(error.what()).find("registry"), std::string::npos) << error.what();
    }
    EXPECT_EQ(test::ReadHostFile(registry), std::string(4096, 'x'));
    std::filesystem::remove(registry);
    EXPECT_THROW(Machine(folder + "/m"), MachineError);
    EXPECT_FALSE(std::filesystem::exists(registry));
    std::filesystem::remove_all(folder + "/m/drive_c");
    EXPECT_THROW(Machine(folder + "/m"), MachineError);
    test::RemoveTree(folder);
}

} // namespace
} // namespace tw::platform::posix
