// The hidden main window that carries the main thread's queue (win32/MessageQueue.cpp), for the other
// win32 files: its class, which the engine's own windows share, the window itself, and the session-end
// question it answers.
#pragma once

#include "platform/win32/WindowsSupport.h"

#include <functional>

namespace tw::platform::win32 {

inline constexpr char kMainWindowClass[] = "TarnMainWindow";

// The main thread's window; nullptr while no thread is the main thread. Without a display it is a
// message-only window, which carries the queue all the same.
HWND MainThreadWindow();

// What the window answers to WM_QUERYENDSESSION: the query's answer (true lets the session end); with no
// query, Windows' default.
void SetSessionEndQuery(std::function<bool()> query);

} // namespace tw::platform::win32
