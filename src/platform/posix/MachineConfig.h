// The description of an emulated machine kept in its "machine.ini": system, user, drives, screen, locales.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tw::platform::posix {

// The emulated machine itself cannot be used: its folder is missing, or machine.ini or registry.db is
// damaged.
class MachineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class OsKind { Win95, Win98, WinMe, NT4, Win2000, WinXP, Win2003 };

struct DriveConfig {
    char letter = 'C';
    std::string folder;                     // relative to the machine folder
    uint32_t type = 3;                      // DRIVE_FIXED, DRIVE_CDROM or DRIVE_REMOVABLE
    std::optional<uint64_t> freeKBOverride; // reported free space instead of the host's
};

struct MachineConfig {
    OsKind kind = OsKind::WinXP;
    uint32_t major = 5, minor = 1, build = 2600;
    std::string servicePack = "Service Pack 2";
    std::string computerName = "TARNWICK";
    std::string userName = "User";
    std::string userSid;   // none on 9x
    bool profiles = false; // 9x: each user has a hive of their own
    bool admin = true;
    uint32_t userLocale = 1033, systemLocale = 1033;
    std::vector<uint32_t> locales{1033};
    std::vector<DriveConfig> drives;
    int screenWidth = 1024, screenHeight = 768, colorDepth = 32;

    bool IsNT() const { return kind >= OsKind::NT4; }
    std::string WindowsDir() const;  // "C:\Windows" or "C:\WINNT"
    std::string SystemDir() const;   // System32 on NT, System on 9x
    std::string ProfilesDir() const; // where the user profiles live
    std::string UserProfileDir() const;
    // The key below HKEY_USERS that HKEY_CURRENT_USER shows: the user's SID on NT; on 9x the user's own hive
    // when profiles are on, else ".DEFAULT".
    std::string UserHive() const;
    const DriveConfig* FindDrive(char letter) const;
};

std::optional<OsKind> ParseOsKind(std::string_view text);
std::string OsKindName(OsKind kind);
MachineConfig DefaultMachineConfig(OsKind kind);

// machine.ini as text and back; parsing throws MachineError naming the line at fault.
std::string FormatMachineIni(const MachineConfig& config);
MachineConfig ParseMachineIni(const std::string& text);

} // namespace tw::platform::posix
