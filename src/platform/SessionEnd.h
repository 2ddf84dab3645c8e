// The end of the Windows session as a running program sees it (WM_QUERYENDSESSION): on the machine a
// SIGTERM to the program's process, or `tarnwick machine logoff`, which sends it to every program that
// watches for it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tw::platform {

// How long Windows waits for a program to answer before it counts as hung and is ended: the user's setting
// HungAppTimeout (milliseconds, as text, under "HKCU\Control Panel\Desktop"), 5 seconds when it is not set.
constexpr uint32_t kDefaultHungProgramTimeoutMs = 5000;
uint32_t HungProgramTimeoutMs();

// Registers the process with the machine and answers each request: `query` runs on the main thread through
// its queue and says whether the program lets the session end. When the main thread does not run it within
// the hung-program timeout, the process is unregistered and `hung` runs on another thread instead; it is
// expected to end the process. (On Windows the main window answers with `query`, and Windows itself ends a
// program that does not answer: `hung` is not used there.)
void WatchSessionEnd(std::function<bool()> query, std::function<void()> hung);
// Stops watching and unregisters the process.
void StopWatchingSessionEnd();

struct SessionEndAnswer {
    int64_t process = 0;
    std::string answer; // "refused", "agreed" or "ended" (the program ended while it was asked)
};

// Asks every watching program of the machine, waiting for each answer, and returns the answers (the emulated
// machine's log-off; Windows asks its programs itself).
std::vector<SessionEndAnswer> EndSession();

} // namespace tw::platform
