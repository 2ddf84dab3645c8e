// System information and the engine's message boxes: the Windows version, environment variables of the
// user and the system, restarting Windows, the screen, and finding windows by title.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TopLevelWindows.h"

namespace tw::system {

enum TOSKind : uint8_t { osWin32s, osWin95, osWin98, osWinNT, osWin2000, osWinMe, osWinXP, osWin2003 };

struct TOSVersion {
    uint8_t Kind = osWin32s;
    int32_t Major = 0, Minor = 0;
    std::string VersionText; // "5.01", "5.0"
    int32_t Build = 0;       // on Windows 9x the low 16 bits only
    std::string ServicePack;
    std::string Name; // "Windows XP 5.01.2600 Service Pack 2"
};

// Read from the system at each call; the engine fills its record once at start.
TOSVersion GetOSVersion();
bool IsWindowsNT();

// ---- Message boxes
// The title of the engine's boxes (the application's name once the language is chosen); "" for none.
void SetMessageBoxTitle(std::string title);
// A task-modal box in the foreground; returns the button code.
int ShowMessageBox(std::string_view caption, std::string_view text, uint32_t flags);
// The question for the window that owns the boxes about a run, which a wizard answers ("CM_GETACTIVEWINDOW"):
// set by the engine while a run has plug-ins to ask, empty otherwise.
void SetActiveWindowQuery(std::function<platform::WindowHandle()> query);
// A box owned by the active wizard window: the wizard is asked for its window first, which also lets a
// wizard on the terminal give the terminal up while the box asks; returns the button code.
int ShowWizardBox(std::string_view caption, std::string_view text, uint32_t flags);
// Boxes with an OK button, titled with the custom title or "Error", "Warning", "Information", owned like
// ShowWizardBox: the wizard's pages are the only pop-ups that the main window has.
void ShowError(std::string_view text);
void ShowWarning(std::string_view text);
void ShowInfo(std::string_view text);

// ---- Environment
// The user's or the system's variable: on NT the registry value as stored (REG_EXPAND_SZ unexpanded); on
// Windows 9x the engine's own environment.
std::string GetEnvVar(std::string_view name, bool system);
// On NT the registry value (deleted for an empty value); on Windows 9x the SET line of C:\autoexec.bat, which
// takes effect after a restart. False on failure.
bool SetEnvVar(std::string_view name, std::string_view value, bool system);
// "NAME=value" for each variable of the engine's environment.
void GetProcessEnvironment(std::vector<std::string>& list);

// ---- Restart, screen and windows
// Asks Windows to restart; false when it refuses.
bool RestartWindows(bool force);

struct TRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};
TRect GetScreenSize(); // Left and Top are 0
TRect GetWorkArea();
int32_t GetColorDepth();
// Where CenterWindow puts a window: centred over the target (the parent's rectangle, or the work area when
// there is no parent), then moved back onto the screen. The size is kept.
TRect CenterRect(const TRect& window, const TRect& target);

// Whether a window title matches a mask of "*" and "?" (ignoring case); an empty title never matches.
bool WindowTitleMatches(std::string_view title, std::string_view mask);
// The first top-level window whose title matches; 0 when there is none.
platform::WindowHandle FindWindowByTitle(std::string_view mask);

} // namespace tw::system
