// The system font table and the broadcasts, over gdi32 and user32. Windows cannot list the files of its
// font table, so the registered fonts and those this process added stand for it.
#include "platform/win32/WindowsSupport.h"

#include <algorithm>
#include <mutex>

#include "platform/AsciiCase.h"
#include "platform/Fonts.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "platform/win32/WideText.h"

namespace tw::platform {

namespace {

constexpr UINT kAbortIfHung = 2;                                 // SMTO_ABORTIFHUNG
const HWND kAllTopLevelWindows = reinterpret_cast<HWND>(0xFFFF); // HWND_BROADCAST

std::mutex addedMutex;
std::vector<std::string> addedHere;

bool Contains(const std::vector<std::string>& files, std::string_view file) {
    return std::any_of(files.begin(), files.end(), [&](const std::string& f) { return SameText(f, file); });
}

// The registered font files, with their folder: a bare name lies in the fonts folder.
std::vector<std::string> RegisteredFonts() {
    std::vector<std::pair<std::string, RegValue>> values;
    RegEnumValues(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", values);
    const std::string fontsFolder = GetWindowsDirectory() + "\\Fonts\\";
    std::vector<std::string> files;
    for (const auto& [name, value] : values) {
        if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) continue;
        const std::string file = value.data.substr(0, value.data.find('\0'));
        if (!file.empty()) files.push_back(file.find('\\') == std::string::npos ? fontsFolder + file : file);
    }
    return files;
}

} // namespace

int AddFontResource(std::string_view path) {
    const int added = ::AddFontResourceA(win32::CString(path).c_str());
    std::lock_guard lock(addedMutex);
    if (added > 0 && !Contains(addedHere, path)) addedHere.emplace_back(path);
    return added;
}

bool RemoveFontResource(std::string_view path) {
    if (!::RemoveFontResourceA(win32::CString(path).c_str())) return false;
    std::lock_guard lock(addedMutex);
    std::erase_if(addedHere, [&](const std::string& file) { return SameText(file, path); });
    return true;
}

std::vector<std::string> FontResources() {
    std::vector<std::string> fonts = RegisteredFonts();
    std::lock_guard lock(addedMutex);
    for (const std::string& file : addedHere)
        if (!Contains(fonts, file)) fonts.push_back(file);
    return fonts;
}

// The text goes out in UTF-16, which the system converts for the windows that take ANSI text (Wine
// garbles the text of an ANSI broadcast).
void BroadcastMessage(uint32_t message, uintptr_t wParam, std::string_view text, uint32_t timeoutMs) {
    const std::wstring lParamText = win32::WideText(text);
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(kAllTopLevelWindows, message, wParam,
                          text.empty() ? 0 : reinterpret_cast<LPARAM>(lParamText.c_str()), kAbortIfHung,
                          timeoutMs, &ignored);
}

std::vector<std::string> BroadcastTranscript() {
    return {};
}

} // namespace tw::platform
