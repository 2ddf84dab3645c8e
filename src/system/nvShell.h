// Programs and the shell: running a program or opening a document and waiting for it, and the shell's
// special folders with their fallbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tw::system {

// The exit code of the program; -1 when nothing could be started; 0 when the wait was given up because the
// session is ending. The main thread's queue is drained while waiting.
int32_t RunAndWait(std::string_view file, std::string_view parameters, int showMode, std::string_view folder);

// Tells RunAndWait that Windows is ending the session (the main window sets the run state's SessionEnding);
// asked after each drain of the queue.
void SetSessionEndingCheck(std::function<bool()> check);

// Indexes of GetSpecialFolder.
enum TSpecialFolder : int {
    sfDesktop,
    sfFonts,
    sfNetHood,
    sfPersonal,
    sfPrograms,
    sfRecent,
    sfSendTo,
    sfStartMenu,
    sfStartup,
    sfTemplates,
    sfCommonStartMenu,
    sfCommonPrograms,
    sfCommonStartup,
    sfCommonDesktop,
    sfAppData,
    sfCommonAppData,
    sfLocalAppData,
};

// The folder's path, never empty: the folder of the fallback entry, or at last the Windows folder (with
// "Application Data" for sfAppData).
std::string GetSpecialFolder(int index);

} // namespace tw::system
