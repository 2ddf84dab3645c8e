// System information, message boxes and environment variables.
#include "system/nvUtils.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/AsciiCase.h"
#include "platform/Environment.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/Restart.h"
#include "platform/SystemInfo.h"
#include "platform/TrimText.h"
#include "platform/Wildcards.h"
#include "platform/WinError.h"
#include "system/nvFileUtils.h"
#include "system/nvRegIni.h"

namespace tw::system {

namespace {

using namespace platform;

// Indexed by TOSKind, so the entries must stay in the enum's order: osWin32s gives "32s" and
// osWin2003 gives "2003".
constexpr const char* kKindNames[] = {"32s", "95", "98", "NT", "2000", "Me", "XP", "2003"};
constexpr const char* kSystemEnvironment =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kUserEnvironment = "HKCU\\Environment";
constexpr const char* kAutoexecFolder = "c:\\";
constexpr const char* kAutoexec = "c:\\autoexec.bat";

// On the 9x platform, 4.0 is 95, 4.x with a non-zero minor below 90 is 98, and 4.90 or any major
// above 4 is Me. A platform that is neither 9x nor NT counts as Win32s.
uint8_t KindOf(const OsVersionInfo& info) {
    const uint32_t major = info.majorVersion, minor = info.minorVersion;
    if (info.platformId == VER_PLATFORM_WIN32_WINDOWS) {
        uint8_t kind = osWin95;
        if (major == 4 && minor > 0) kind = osWin98;
        if (major > 4 || (major == 4 && minor >= 90)) kind = osWinMe;
        return kind;
    }
    if (info.platformId != VER_PLATFORM_WIN32_NT) return osWin32s;
    uint8_t kind = osWinNT;
    // On NT, a major above 4 starts at 2000 and a higher minor moves it on: 5.0 gives 2000, 5.1
    // gives XP, and 5.2 or more gives 2003. Majors up to 4 stay NT.
    if (major > 4) {
        kind = osWin2000;
        if (minor > 0) kind = osWinXP;
        if (minor > 1) kind = osWin2003;
    }
    return kind;
}

// Formats into a fixed 512-byte buffer; snprintf cuts longer results to 511 characters and always
// ends them with a NUL.
std::string Format(const char* format, auto... values) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

struct BoxSettings {
    // Guards both settings, which any thread may set or read.
    std::mutex mutex;
    std::string title;
    std::function<platform::WindowHandle()> activeWindow;
};

// A function-local static, so the settings are built on first use and shared by every box.
BoxSettings& Boxes() {
    static BoxSettings settings;
    return settings;
}

void ShowEngineBox(std::string_view text, const char* defaultCaption, uint32_t icon) {
    std::string caption;
    {
        // Only the caption is copied under the lock. The box is shown after the lock is released,
        // so a modal box never holds the mutex while another thread changes the title.
        std::lock_guard lock(Boxes().mutex);
        caption = Boxes().title.empty() ? defaultCaption : Boxes().title;
    }
    // Goes through ShowWizardBox, so engine boxes also run the active-window query first.
    ShowWizardBox(caption, text, MB_OK | icon);
}

// Whether an autoexec.bat line sets the variable: "SET name=...", the name compared ignoring case.
bool SetsVariable(const std::string& line, std::string_view name) {
    const std::string trimmed(TrimText(line));
    // Only a line that begins with "SET " after trimming is considered; "  SET TEMP = c:\\t"
    // yields the name "TEMP".
    if (!StartsWithText(trimmed, "SET ")) return false;
    const std::string rest = trimmed.substr(4);
    // Without an '=', find gives npos and the whole rest is compared as the name.
    return SameText(TrimText(std::string_view(rest).substr(0, rest.find('='))), name);
}

// Copies autoexec.bat into `out` with the variable's SET lines replaced (or dropped for an empty value).
void CopyAutoexec(FileHandle& out, std::string_view name, std::string_view value) {
    const std::string setLine = "SET " + std::string(name) + "=" + std::string(value);
    bool found = false;
    if (auto in = CreateFile(kAutoexec, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING)) {
        for (const std::string& line : ReadTextLines(*in)) {
            // Every SET line for the variable is replaced, so duplicates each become the new line.
            // With an empty value they are all left out, which removes the variable.
            if (!SetsVariable(line, name)) {
                WriteTextLine(out, line);
            } else if (!value.empty()) {
                WriteTextLine(out, setLine);
                found = true;
            }
        }
    }
    // When no line matched, or autoexec.bat could not be opened, the new SET line is appended at
    // the end.
    if (!found && !value.empty()) WriteTextLine(out, setLine);
}

bool SetAutoexecVariable(std::string_view name, std::string_view value) {
    // The temporary file sits in the same folder as autoexec.bat, under a unique .bat name.
    const std::string temporary = kAutoexecFolder + MakeUniqueName(kAutoexecFolder, "", ".bat", true);
    {
        // CREATE_NEW fails instead of overwriting an existing file. The block ends the writer's
        // lifetime before the rename.
        auto out = CreateFile(temporary, GENERIC_WRITE, 0, CREATE_NEW);
        if (!out) return false;
        CopyAutoexec(*out, name, value);
    }
    // One rename replaces the old file, so a failure never leaves the machine without it.
    if (MoveFile(temporary, kAutoexec, true)) return true;
    // After a failed rename, autoexec.bat is left as it was and only the copy is removed.
    DeleteFile(temporary);
    return false;
}

} // namespace

TOSVersion GetOSVersion() {
    const OsVersionInfo info = GetVersionEx();
    TOSVersion version;
    version.Kind = KindOf(info);
    version.Major = static_cast<int32_t>(info.majorVersion);
    version.Minor = static_cast<int32_t>(info.minorVersion);
    // A non-zero minor is padded to two digits: 5.1 gives "5.01" and 4.10 gives "4.10", while 5.0
    // gives "5.0".
    version.VersionText = Format(version.Minor != 0 ? "%d.%.2d" : "%d.%d", version.Major, version.Minor);
    version.Build = static_cast<int32_t>(
        info.platformId == VER_PLATFORM_WIN32_WINDOWS ? info.buildNumber & 0xFFFF : info.buildNumber);
    version.ServicePack = info.csdVersion;
    // The build is padded to four digits. Without a service pack, the trailing space is removed by
    // the trim below.
    const std::string name = Format("Windows %s %s.%.4d %s", kKindNames[version.Kind],
                                    version.VersionText.c_str(), version.Build, version.ServicePack.c_str());
    version.Name = std::string(TrimText(name));
    return version;
}

bool IsWindowsNT() {
    return GetVersionEx().platformId == VER_PLATFORM_WIN32_NT;
}

void SetMessageBoxTitle(std::string title) {
    std::lock_guard lock(Boxes().mutex);
    Boxes().title = std::move(title);
}

int ShowMessageBox(std::string_view caption, std::string_view text, uint32_t flags) {
    return MessageBox(caption, text, flags | MB_TASKMODAL | MB_SETFOREGROUND);
}

void SetActiveWindowQuery(std::function<platform::WindowHandle()> query) {
    std::lock_guard lock(Boxes().mutex);
    Boxes().activeWindow = std::move(query);
}

int ShowWizardBox(std::string_view caption, std::string_view text, uint32_t flags) {
    std::function<platform::WindowHandle()> query;
    {
        std::lock_guard lock(Boxes().mutex);
        query = Boxes().activeWindow;
    }
    // The machine's boxes have no windows to be owned by: what counts here is that the wizard was asked.
    if (query) query();
    return ShowMessageBox(caption, text, flags);
}

void ShowError(std::string_view text) {
    ShowEngineBox(text, "Error", MB_ICONHAND);
}
void ShowWarning(std::string_view text) {
    ShowEngineBox(text, "Warning", MB_ICONEXCLAMATION);
}
void ShowInfo(std::string_view text) {
    ShowEngineBox(text, "Information", MB_ICONASTERISK);
}

// An empty name, a missing value or a failed registry query all give an empty string.
std::string GetEnvVar(std::string_view name, bool system) {
    if (name.empty()) return {};
    // Before NT, the process environment is read and `system` has no effect.
    if (!IsWindowsNT()) return GetEnvironmentVariable(name).value_or("");
    const RegPath key = ParseRegPath(system ? kSystemEnvironment : kUserEnvironment);
    RegValue value;
    if (RegQueryValue(key.root, key.subKey, name, value) != ERROR_SUCCESS) return {};
    return RegDataToText(value, false);
}

bool SetEnvVar(std::string_view name, std::string_view value, bool system) {
    if (name.empty()) return false;
    if (!IsWindowsNT()) return SetAutoexecVariable(name, value);
    const char* key = system ? kSystemEnvironment : kUserEnvironment;
    // An empty value deletes the registry value instead of storing an empty string.
    if (value.empty()) return RegDeleteValue(key, name);
    // A value already stored as REG_EXPAND_SZ keeps that type; any other is written as a plain
    // string.
    if (RegValueType(key, name) == REG_EXPAND_SZ) return WriteRegExpandString(key, name, value);
    return WriteRegString(key, name, value);
}

void GetProcessEnvironment(std::vector<std::string>& list) {
    // Appends to the list without clearing it first.
    for (const auto& [name, value] : GetEnvironmentBlock()) list.push_back(name + "=" + value);
}

bool RestartWindows(bool force) {
    // On NT the shutdown privilege is enabled first; the machine's user always holds it.
    return ExitWindowsEx(EWX_REBOOT | (force ? EWX_FORCE : 0));
}

TRect GetScreenSize() {
    const ScreenInfo screen = GetScreenInfo();
    return {0, 0, screen.width, screen.height};
}

TRect GetWorkArea() {
    return GetScreenSize();
}

int32_t GetColorDepth() {
    return GetScreenInfo().colorDepth;
}

// Centres the window on the target, shifts it so its right and bottom edges stay on the screen,
// then clamps left and top at 0. For example, a 300-wide window over a target from 900 to 1100 on
// a 1024-wide screen gets left = 900 + (200 - 300) / 2 = 850; then 850 + 300 - 1024 = 126 is taken
// off, giving 724.
TRect CenterRect(const TRect& window, const TRect& target) {
    const TRect screen = GetScreenSize();
    const int32_t width = window.Right - window.Left, height = window.Bottom - window.Top;
    int32_t left = target.Left + (target.Right - target.Left - width) / 2;
    int32_t top = target.Top + (target.Bottom - target.Top - height) / 2;
    if (left + width > screen.Right) left -= left + width - screen.Right;
    if (top + height > screen.Bottom) top -= top + height - screen.Bottom;
    // The clamp comes last, so a window larger than the screen is pinned at 0 and runs past the
    // right or bottom edge.
    left = std::max(left, 0), top = std::max(top, 0);
    return {left, top, left + width, top + height};
}

bool WindowTitleMatches(std::string_view title, std::string_view mask) {
    return !title.empty() && MatchesMask(title, mask);
}

// Windows are tried in the order the enumeration returns them, and the first match wins.
WindowHandle FindWindowByTitle(std::string_view mask) {
    for (const auto& window : EnumTopLevelWindows())
        if (WindowTitleMatches(window.title, mask)) return window.handle;
    return 0;
}

} // namespace tw::system
