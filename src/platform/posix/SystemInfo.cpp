// System facts of the emulated machine, as machine.ini describes it.
#include "platform/SystemInfo.h"

#include "platform/AsciiCase.h"
#include "platform/Environment.h"
#include "platform/posix/Machine.h"

namespace tw::platform {

namespace {
// Every query reads the current machine's configuration anew, so a change of machine changes the
// answers.
const posix::MachineConfig& Config() {
    return posix::CurrentMachine().Config();
}
} // namespace

OsVersionInfo GetVersionEx() {
    const auto& config = Config();
    // The platform ID follows only IsNT; the version numbers and service pack are passed through
    // unchanged.
    return {config.major, config.minor, config.build,
            config.IsNT() ? VER_PLATFORM_WIN32_NT : VER_PLATFORM_WIN32_WINDOWS, config.servicePack};
}

std::string GetUserName() {
    return Config().userName;
}
std::string GetComputerName() {
    return Config().computerName;
}
std::string GetUserSid() {
    return Config().userSid;
}
bool IsUserAdmin() {
    return Config().admin;
}
uint32_t GetUserDefaultLCID() {
    return Config().userLocale;
}
uint32_t GetSystemDefaultLCID() {
    return Config().systemLocale;
}
std::vector<uint32_t> EnumSystemLocales() {
    return Config().locales;
}
ScreenInfo GetScreenInfo() {
    return {Config().screenWidth, Config().screenHeight, Config().colorDepth};
}

uint32_t GetLogicalDrives() {
    uint32_t mask = 0;
    // Drive letter 'A'+n sets bit n, so drives A and C give 0b101 = 5.
    for (const auto& drive : Config().drives) mask |= 1u << (drive.letter - 'A');
    return mask;
}

uint32_t GetDriveType(const std::string& root) {
    // Only the letter and the colon are looked at, so "C:\\" and "C:" both find drive C.
    if (root.size() < 2 || root[1] != ':') return DRIVE_NO_ROOT_DIR;
    const auto* drive = Config().FindDrive(root[0]);
    return drive ? drive->type : DRIVE_NO_ROOT_DIR;
}

std::string GetWindowsDirectory() {
    return Config().WindowsDir();
}
std::string GetSystemDirectory() {
    return Config().SystemDir();
}

std::string GetTempPath() {
    // TMP is tried first, then TEMP, then the Windows directory.
    auto temp = GetEnvironmentVariable("TMP");
    if (!temp) temp = GetEnvironmentVariable("TEMP");
    std::string path = temp ? *temp : GetWindowsDirectory();
    // The result always ends in a backslash: "C:\\TEMP" becomes "C:\\TEMP\\", and an empty value
    // becomes "\\".
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

} // namespace tw::platform
