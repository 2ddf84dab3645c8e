// Facts about the Windows machine and its user: version, user name and rights, locales, screen and drives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw::platform {

constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

struct OsVersionInfo {
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    uint32_t platformId = 0;
    std::string csdVersion; // service pack text, "" when none
};

constexpr uint32_t DRIVE_UNKNOWN = 0;
constexpr uint32_t DRIVE_NO_ROOT_DIR = 1;
constexpr uint32_t DRIVE_REMOVABLE = 2;
constexpr uint32_t DRIVE_FIXED = 3;
constexpr uint32_t DRIVE_CDROM = 5;

struct ScreenInfo {
    int width = 0;
    int height = 0;
    int colorDepth = 0;
};

OsVersionInfo GetVersionEx();
std::string GetUserName();
std::string GetComputerName();
// The textual security identifier of the current user.
std::string GetUserSid();
// Whether the user's token holds the Administrators group.
bool IsUserAdmin();
uint32_t GetUserDefaultLCID();
uint32_t GetSystemDefaultLCID();
std::vector<uint32_t> EnumSystemLocales();
ScreenInfo GetScreenInfo();

// Bit 0 for A:, bit 2 for C: and so on.
uint32_t GetLogicalDrives();
// The type of the drive whose root (such as "C:\") is given.
uint32_t GetDriveType(const std::string& root);

// Without trailing backslash, as the system reports them.
std::string GetWindowsDirectory();
std::string GetSystemDirectory();
// With trailing backslash.
std::string GetTempPath();

} // namespace tw::platform
