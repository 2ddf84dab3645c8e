// Finding the main thread's hidden main window among the thread's windows.
#include "platform/win32/WindowsSupport.h"

#include "platform/win32/MainWindow.h"

namespace tw::platform::win32 {

namespace {

// Returning FALSE stops EnumThreadWindows at the first unowned window of the main class, and its
// handle is stored through found.
BOOL CALLBACK TakeMainWindow(HWND window, LPARAM found) {
    // One byte more than the name and its terminator: a longer class name is cut there and still
    // differs.
    char className[sizeof kMainWindowClass + 1] = {};
    if (::GetWindow(window, GW_OWNER) != nullptr) return TRUE;
    if (::GetClassNameA(window, className, sizeof className) == 0) return TRUE;
    if (::lstrcmpiA(className, kMainWindowClass) != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

} // namespace

// Stays null when no window matched.
HWND FindMainWindow() {
    HWND found = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), TakeMainWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace tw::platform::win32
