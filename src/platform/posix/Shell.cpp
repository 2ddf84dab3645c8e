// The shell on the emulated machine: special folders from the "Shell Folders" keys Windows setup wrote, and
// ShellExecuteEx that runs the machine's programs and opens documents and folders without running anything.
#include "platform/Shell.h"

#include "platform/AsciiCase.h"
#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/WinError.h"

namespace tw::platform {

namespace {

// Ties a CSIDL to the value that holds its path under the Shell Folders key.
struct SpecialFolder {
    int csidl;
    bool common; // kept for all users, under HKEY_LOCAL_MACHINE
    const char* valueName;
};

// Searched from the top, and the first entry with a matching CSIDL decides.
constexpr SpecialFolder kSpecialFolders[] = {
    {CSIDL_PROGRAMS, false, "Programs"},
    {CSIDL_PERSONAL, false, "Personal"},
    {CSIDL_STARTUP, false, "Startup"},
    {CSIDL_RECENT, false, "Recent"},
    {CSIDL_SENDTO, false, "SendTo"},
    {CSIDL_STARTMENU, false, "Start Menu"},
    {CSIDL_DESKTOPDIRECTORY, false, "Desktop"},
    {CSIDL_NETHOOD, false, "NetHood"},
    {CSIDL_FONTS, false, "Fonts"},
    {CSIDL_TEMPLATES, false, "Templates"},
    {CSIDL_COMMON_STARTMENU, true, "Common Start Menu"},
    {CSIDL_COMMON_PROGRAMS, true, "Common Programs"},
    {CSIDL_COMMON_STARTUP, true, "Common Startup"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, true, "Common Desktop"},
    {CSIDL_APPDATA, false, "AppData"},
    {CSIDL_LOCAL_APPDATA, false, "Local AppData"},
    {CSIDL_COMMON_APPDATA, true, "Common AppData"},
};

constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A path is run as a program when the library layer takes it for a host program image or when it
// has one of these four extensions; any other file is treated as a document.
bool IsRunnable(const std::string& path) {
    return IsHostProgramImage(path) || EndsWithText(path, ".bat") || EndsWithText(path, ".cmd") ||
           EndsWithText(path, ".exe") || EndsWithText(path, ".com");
}

} // namespace

// Gives an empty string for a CSIDL not in the table, a value that cannot be read, or a value that
// is not REG_SZ.
std::string SHGetSpecialFolderPath(int csidl) {
    for (const auto& folder : kSpecialFolders) {
        if (folder.csidl != csidl) continue;
        RegValue value;
        const auto root = folder.common ? RegRoot::LocalMachine : RegRoot::CurrentUser;
        if (RegQueryValue(root, kShellFolders, folder.valueName, value) != ERROR_SUCCESS ||
            value.type != REG_SZ)
            return {};
        // Registry strings keep their terminating NUL, so the text is cut at the first one;
        // without a NUL, find gives npos and the whole data is kept.
        return value.data.substr(0, value.data.find('\0'));
    }
    return {};
}

bool ShellExecuteEx(ShellExecuteInfo& info) {
    // Cleared first so a failure, a folder or a document reports no process.
    info.process.reset();
    const std::string full = GetFullPathName(info.file);
    // An empty full path means GetFullPathName failed, and its last error stands.
    if (full.empty()) return false;
    if (DirectoryExists(full)) return true;
    if (!FileExists(full)) return SetLastError(ERROR_FILE_NOT_FOUND), false;
    if (!IsRunnable(full)) return true; // a document: shown by its program, no process to report
    // The path is quoted and followed by the parameters, so "C:\\Setup\\a.exe" with "/s" runs
    // "\"C:\\Setup\\a.exe\" /s".
    info.process = CreateProcess("\"" + full + "\" " + info.parameters, info.directory, info.show);
    return info.process != nullptr;
}

intptr_t ShellExecute(std::string_view file, std::string_view parameters, std::string_view directory,
                      int show) {
    // Any result above 32 means success to ShellExecute callers.
    constexpr intptr_t kStarted = 42; // what Windows gives for an instance handle nowadays
    ShellExecuteInfo info;
    info.file = std::string(file), info.parameters = std::string(parameters);
    info.directory = std::string(directory), info.show = show;
    if (ShellExecuteEx(info)) return kStarted;
    const uint32_t error = GetLastError();
    // Failures map to the older ShellExecute codes; other codes up to 32 pass through unchanged,
    // and larger ones become 0.
    if (error == ERROR_BAD_EXE_FORMAT) return ERROR_BAD_FORMAT;
    if (error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME)
        return ERROR_PATH_NOT_FOUND;
    return error <= 32 ? intptr_t(error) : 0;
}

} // namespace tw::platform
