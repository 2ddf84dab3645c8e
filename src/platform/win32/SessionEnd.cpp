// The end of the session on Windows: the hidden main window answers WM_QUERYENDSESSION on the main thread.
// A program whose main thread does not answer in time Windows ends itself, so `hung` has nothing to do here,
// and the log-off that asks every program (EndSession) is the emulated machine's alone.
#include "platform/win32/WindowsSupport.h"

#include "platform/SessionEnd.h"
#include "platform/win32/MainThreadWindow.h"

namespace tw::platform {

void WatchSessionEnd(std::function<bool()> query, std::function<void()> /*hung*/) {
    win32::SetSessionEndQuery(std::move(query));
}

void StopWatchingSessionEnd() {
    win32::SetSessionEndQuery(nullptr);
}

} // namespace tw::platform
