// Programs and the shell.
#include "system/nvShell.h"

#include <iterator>

#include "platform/AsciiCase.h"
#include "platform/Files.h"
#include "platform/MessageQueue.h"
#include "platform/Process.h"
#include "platform/Shell.h"
#include "platform/TrimText.h"
#include "system/nvFileUtils.h"

namespace tw::system {

namespace {

using namespace platform;

// Each wait lasts at most this long before the caller's queue is drained and the session-ending
// check is asked, so a long-running program freezes the caller's window for no more than 100 ms at
// a time.
constexpr uint32_t kWaitSliceMs = 100;

// One row of kSpecialFolders: `fallback` is the index of another row whose folder is used when the
// shell gives no path for `csidl`, and `subfolder` is added to the Windows folder when both give
// none.
struct SpecialFolderEntry {
    int csidl;
    int fallback; // index, or -1
    const char* subfolder;
};

// The rows are in TSpecialFolder order, so a TSpecialFolder value selects its row. Every fallback
// names a row whose own fallback is -1, so GetSpecialFolder recurses at most one level.
constexpr SpecialFolderEntry kSpecialFolders[] = {
    {CSIDL_DESKTOPDIRECTORY, -1, ""},
    {CSIDL_FONTS, -1, ""},
    {CSIDL_NETHOOD, -1, ""},
    {CSIDL_PERSONAL, -1, ""},
    {CSIDL_PROGRAMS, -1, ""},
    {CSIDL_RECENT, -1, ""},
    {CSIDL_SENDTO, -1, ""},
    {CSIDL_STARTMENU, -1, ""},
    {CSIDL_STARTUP, -1, ""},
    {CSIDL_TEMPLATES, -1, ""},
    {CSIDL_COMMON_STARTMENU, sfStartMenu, ""},
    {CSIDL_COMMON_PROGRAMS, sfPrograms, ""},
    {CSIDL_COMMON_STARTUP, sfStartup, ""},
    {CSIDL_COMMON_DESKTOPDIRECTORY, sfDesktop, ""},
    {CSIDL_APPDATA, -1, "Application Data"},
    {CSIDL_COMMON_APPDATA, sfAppData, ""},
    {CSIDL_LOCAL_APPDATA, sfAppData, ""},
};

// A function-local static that is empty until SetSessionEndingCheck stores a check, so RunAndWait
// tests it before calling it.
std::function<bool()>& SessionEnding() {
    static std::function<bool()> check;
    return check;
}

// An existing file with one of these extensions is started directly by CreateProcess; anything
// else, such as a document or a path that does not exist, is handed to ShellExecuteEx to choose
// the handler.
bool StartsAsProcess(const std::string& file) {
    if (!FileExists(file)) return false;
    for (const char* extension : {".exe", ".com", ".bat", ".pif", ".lnk"})
        if (EndsWithText(file, extension)) return true;
    return false;
}

std::unique_ptr<Process> Start(std::string_view file, std::string_view parameters, int showMode,
                               std::string_view folder) {
    const std::string program = Dequote(file), directory(TrimText(Dequote(folder)));
    // The program is quoted so that spaces in its path survive; with empty parameters, the
    // trailing space is trimmed before CreateProcess.
    const std::string commandLine = "\"" + program + "\" " + std::string(parameters);
    if (StartsAsProcess(program)) return CreateProcess(TrimText(commandLine), directory, showMode);
    ShellExecuteInfo info;
    info.file = std::string(file), info.parameters = std::string(parameters);
    info.directory = directory, info.show = showMode;
    ShellExecuteEx(info);
    // Empty when the shell started no process, for instance for a document opened in a program
    // that is already running; RunAndWait then answers -1.
    return std::move(info.process);
}

} // namespace

void SetSessionEndingCheck(std::function<bool()> check) {
    SessionEnding() = std::move(check);
}

int32_t RunAndWait(std::string_view file, std::string_view parameters, int showMode,
                   std::string_view folder) {
    auto process = Start(file, parameters, showMode, folder);
    if (!process) return -1;
    bool ended = false;
    // The loop ends when the process ends, or when the check reports that the session is ending;
    // `ended` then stays false, so the result is 0.
    while (!(ended = process->Wait(kWaitSliceMs))) {
        ProcessMessages();
        if (SessionEnding() && SessionEnding()()) break;
    }
    uint32_t code = 0;
    // 0 also when the exit code cannot be read.
    return ended && process->GetExitCode(code) ? static_cast<int32_t>(code) : 0;
}

std::string GetSpecialFolder(int index) {
    // An index outside the table, such as -1 or 17, gives the Windows folder with a trailing
    // backslash.
    if (index < 0 || index >= static_cast<int>(std::size(kSpecialFolders)))
        return AddBackslash(GetWindowsFolder());
    const SpecialFolderEntry& entry = kSpecialFolders[index];
    std::string path = SHGetSpecialFolderPath(entry.csidl);
    // Example: for sfLocalAppData with no shell path, this asks for sfAppData, which gives its
    // shell path or the Windows folder plus "Application Data", so it is never empty.
    if (path.empty() && entry.fallback >= 0) path = GetSpecialFolder(entry.fallback);
    return path.empty() ? AddBackslash(GetWindowsFolder()) + entry.subfolder : path;
}

} // namespace tw::system
