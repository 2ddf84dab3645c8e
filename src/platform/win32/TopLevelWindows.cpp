// The top-level windows of the desktop, with EnumWindows and GetWindowTextA.
#include "platform/win32/WindowsSupport.h"

#include <algorithm>

#include "platform/TopLevelWindows.h"

namespace tw::platform {

namespace {

std::string WindowTitle(HWND window) {
    // The buffer is one character longer than the reported length, to leave room for the NUL that
    // GetWindowTextA writes.
    std::string title(std::size_t(::GetWindowTextLengthA(window)) + 1, '\0');
    // The title is cut to the count actually copied, in case the text shrank in between. A failure
    // returns 0, and `max` keeps any negative value from becoming a huge size.
    title.resize(std::size_t(std::max(::GetWindowTextA(window, title.data(), int(title.size())), 0)));
    return title;
}

// `list` carries the vector pointer passed at the EnumWindows call. Answering TRUE continues the
// enumeration.
BOOL CALLBACK AddWindow(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<TopLevelWindow>*>(list)->push_back(
        {reinterpret_cast<WindowHandle>(window), WindowTitle(window)});
    return TRUE;
}

} // namespace

std::vector<TopLevelWindow> EnumTopLevelWindows() {
    std::vector<TopLevelWindow> windows;
    ::EnumWindows(AddWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

} // namespace tw::platform
