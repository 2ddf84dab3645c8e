// The hidden main window: the main thread's queue, through which other threads reach the plug-ins, and the
// engine's answer when Windows wants to end the session.
#pragma once

namespace tw::engine {

struct TtwRunState;

// Makes the calling thread the main thread and starts answering session-end requests.
bool CreateMainWindow(TtwRunState& state);
void DestroyMainWindow(TtwRunState& state);
// WM_QUERYENDSESSION: always refused. During a run-application stage the run is suspended first (while a
// worker thread runs, once it has stopped at its next check) and the engine restarts Windows when it exits;
// a second request is refused without suspending again.
bool QueryEndSession(TtwRunState& state);
// Handles what other threads and the session have queued for the main thread.
void ProcessMainWindowMessages();

} // namespace tw::engine
