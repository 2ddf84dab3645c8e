// The engine's hidden main window as its other windows see it: they share its class (with window procedures
// of their own) and it owns them.
#pragma once

#include "platform/win32/WindowsSupport.h"

namespace tw::platform::win32 {

inline constexpr char kMainWindowClass[] = "TarnMainWindow";

// The calling thread's main window (the window of that class without owner); null when it has none.
HWND FindMainWindow();

} // namespace tw::platform::win32
