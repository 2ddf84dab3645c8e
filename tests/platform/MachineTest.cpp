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

// Each row gives a Windows kind, the version numbers GetVersionEx must report for it, and the
// Windows and system folders a new machine of that kind must have.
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
        // A machine of the row's kind is set up inside the loop, so each row is checked against
        // its own machine.
        test::TempMachine machine(c.kind);
        const OsVersionInfo version = GetVersionEx();
        EXPECT_EQ(version.majorVersion, c.major);
        EXPECT_EQ(version.minorVersion, c.minor);
        EXPECT_EQ(version.platformId, c.platformId);
        EXPECT_EQ(GetWindowsDirectory(), c.windows);
        EXPECT_TRUE(DirectoryExists(c.system)) << c.system;
        EXPECT_TRUE(DirectoryExists(GetTempPath())) << GetTempPath();
        // A zero result means the Uninstall key could be opened, so every kind of new machine must
        // already have it.
        EXPECT_EQ(
            RegOpenKey(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"), 0u);
    }
}

TEST(MachineTest, CreatingOverAnExistingMachineIsRefused) {
    test::TempMachine machine;
    // The folder already holds the machine set up above, so Create must throw MachineError instead
    // of writing over it.
    EXPECT_THROW(Machine::Create(machine.Folder(), OsKind::WinXP), MachineError);
}

struct IniCase {
    const char* text;
    // Only a substring of what() is matched, so the rest of the message may read however the
    // parser words it.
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
            // Reaching this line means the damaged text was accepted, which no case may allow.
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
    // Formatting, parsing and formatting again must give identical text, so the first drive's
    // free-space override and both locales survive the round trip.
    MachineConfig read = ParseMachineIni(FormatMachineIni(config));
    EXPECT_EQ(FormatMachineIni(read), FormatMachineIni(config));
    // The text names only the kind, so build 2195 and Service Pack 4 can only come from the
    // Windows 2000 defaults.
    MachineConfig sparse = ParseMachineIni("[System]\nKind=2000\n[Drives]\nC=drive_c,fixed\n");
    EXPECT_EQ(sparse.build, 2195u);
    EXPECT_EQ(sparse.servicePack, "Service Pack 4");
}

TEST(MachineTest, MissingOrDamagedPartsAreReportedAndNothingIsOverwritten) {
    const std::string folder = test::MakeTempFolder();
    EXPECT_THROW(Machine(folder + "/none"), MachineError);
    Machine::Create(folder + "/m", OsKind::WinXP);
    // The created machine is detached before its files are changed, so each open below works from
    // what is on disk.
    DetachMachine();
    const std::string registry = folder + "/m/registry.db";
    // The -wal and -shm side files go first, so only the 4096 junk bytes remain to be read as the
    // registry.
    std::filesystem::remove(folder + "/m/registry.db-wal");
    std::filesystem::remove(folder + "/m/registry.db-shm");
    test::WriteHostFile(registry, std::string(4096, 'x'));
    try {
        Machine opened(folder + "/m");
        ADD_FAILURE() << "a damaged registry was opened";
    } catch (const MachineError& error) {
        EXPECT_NE(std::string(error.what()).find("registry"), std::string::npos) << error.what();
    }
    // The failed open must leave the damaged file byte for byte as it was.
    EXPECT_EQ(test::ReadHostFile(registry), std::string(4096, 'x'));
    std::filesystem::remove(registry);
    // With the registry file gone, opening still fails, and the next check shows no new registry
    // was made in its place.
    EXPECT_THROW(Machine(folder + "/m"), MachineError);
    EXPECT_FALSE(std::filesystem::exists(registry));
    std::filesystem::remove_all(folder + "/m/drive_c");
    // A missing C: drive folder is likewise reported rather than recreated.
    EXPECT_THROW(Machine(folder + "/m"), MachineError);
    test::RemoveTree(folder);
}

} // namespace
} // namespace tw::platform::posix

namespace tw::platform::posix {
namespace {

// Returns "(none)" when the query fails, so absent values compare as text in the tables below.
// Otherwise it returns the data up to its first NUL, since stored strings may end in one, as the
// value written below does.
std::string StringValue(RegRoot root, const std::string& key, const std::string& name,
                        uint32_t* type = nullptr) {
    RegValue value;
    if (RegQueryValue(root, key, name, value) != 0) return "(none)";
    if (type) *type = value.type;
    return value.data.substr(0, value.data.find('\0'));
}

struct DefaultsCase {
    OsKind kind;
    const char* versionNumber; // 9x only
    const char* netHood;
    const char* userDesktop; // as the User Shell Folders hold it, "(none)" on 9x
    const char* path;        // NT only
    // The key under RegRoot::Users that holds the current user's values: .DEFAULT on the 9x kinds
    // and a SID on the NT kinds.
    const char* currentUserHive;
};

TEST(MachineTest, WindowsSetupDefaultsOfEachKind) {
    const char* kVersion = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    const char* kUserShellFolders =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    const char* kEnvironment = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    const DefaultsCase cases[] = {
        {OsKind::Win95, "4.00.950", "C:\\WINDOWS\\NetHood", "(none)", "(none)", ".DEFAULT"},
        {OsKind::Win98, "4.10.1998", "C:\\WINDOWS\\NetHood", "(none)", "(none)", ".DEFAULT"},
        {OsKind::NT4, "(none)", "C:\\WINNT\\Profiles\\User\\NetHood", "C:\\WINNT\\Profiles\\User\\Desktop",
         "%SystemRoot%\\system32;%SystemRoot%", "S-1-5-21-1004336348-1177238915-682003330-1003"},
        {OsKind::WinXP, "(none)", "C:\\Documents and Settings\\User\\NetHood", "%USERPROFILE%\\Desktop",
         "%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem",
         "S-1-5-21-1004336348-1177238915-682003330-1003"},
    };
    for (const auto& c : cases) {
        test::TempMachine machine(c.kind);
        EXPECT_EQ(StringValue(RegRoot::LocalMachine, std::string(kVersion) + "\\Setup", "BootDir"), "C:\\");
        EXPECT_EQ(StringValue(RegRoot::LocalMachine, kVersion, "VersionNumber"), c.versionNumber);
        EXPECT_EQ(StringValue(RegRoot::CurrentUser,
                              "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                              "NetHood"),
                  c.netHood);
        uint32_t type = 0;
        EXPECT_EQ(StringValue(RegRoot::CurrentUser, kUserShellFolders, "Desktop", &type), c.userDesktop);
        // The type is checked only where the value exists; on 9x the query fails and type stays 0.
        if (std::string(c.userDesktop) != "(none)") {
            EXPECT_EQ(type, REG_EXPAND_SZ);
        }
        if (c.kind == OsKind::WinXP) {
            // On XP, User Shell Folders must have no Fonts entry.
            EXPECT_EQ(StringValue(RegRoot::CurrentUser, kUserShellFolders, "Fonts"), "(none)");
        }
        EXPECT_EQ(StringValue(RegRoot::LocalMachine, kEnvironment, "Path"), c.path);
        // The kinds ordered before NT4, the 9x ones here, report an empty SID.
        EXPECT_EQ(GetUserSid(), c.kind < OsKind::NT4 ? "" : c.currentUserHive);
        // A value written under CurrentUser must be read back under Users at the current user's
        // key, so both roots reach the same store.
        RegSetValue(RegRoot::CurrentUser, "Software\\T", "v", RegValue{REG_SZ, std::string("x\0", 2)});
        EXPECT_EQ(StringValue(RegRoot::Users, std::string(c.currentUserHive) + "\\Software\\T", "v"), "x");
    }
}

} // namespace
} // namespace tw::platform::posix
