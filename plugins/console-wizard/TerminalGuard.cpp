// Signal handlers that restore the terminal. Only async-signal-safe calls run inside them.
#include "TerminalGuard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace wizard {

namespace {

// SIGINT is watched too; CatchInterrupt later replaces its handler in line mode.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGHUP, SIGINT, SIGPIPE};
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];

// File-scope state because a signal handler cannot reach an object; this means one guard's
// settings are held at a time.
int guardedFd = -1;
termios saved{};
// A fixed buffer lets the handler write without allocating; a longer reset text is cut to 256
// bytes.
char resetText[256];
std::size_t resetLength = 0;
struct sigaction previous[kSignalCount];
std::atomic<bool> interrupted = false;

void RestoreSaved() {
    if (guardedFd < 0) return;
    // TCSAFLUSH also throws away unread input, unlike the TCSADRAIN of Restore.
    tcsetattr(guardedFd, TCSAFLUSH, &saved);
    if (resetLength && write(STDOUT_FILENO, resetText, resetLength) < 0) {
        // The terminal is gone; there is nothing left to restore.
    }
}

void OnFatalSignal(int signal) {
    RestoreSaved();
    // The default action is put back and the signal raised again, so the process ends just as that
    // signal would have ended it.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}

void OnInterrupt(int) {
    interrupted = true;
}

void Install(int signal, void (*handler)(int), struct sigaction* old) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes slow system calls interrupted by the signal resume instead of failing with
    // EINTR where the system allows it.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, old);
}

} // namespace

TerminalGuard::TerminalGuard(int fd, const std::string& reset) {
    // When fd is not a terminal nothing is saved and no handler is installed; guardedFd stays -1,
    // so Restore does nothing.
    if (tcgetattr(fd, &saved) != 0) return;
    guardedFd = fd;
    resetLength = std::min(reset.size(), sizeof resetText);
    std::memcpy(resetText, reset.data(), resetLength);
    for (int i = 0; i < kSignalCount; ++i) {
        // A signal the process ignores stays ignored (SIGPIPE, SIGHUP under nohup).
        struct sigaction current {};
        sigaction(kFatalSignals[i], nullptr, &current);
        // Every old action is kept, ignored ones included, so the destructor can put all of them
        // back.
        previous[i] = current;
        if (current.sa_handler != SIG_IGN) Install(kFatalSignals[i], OnFatalSignal, nullptr);
    }
}

TerminalGuard::~TerminalGuard() {
    Restore();
    // This also brings back SIGINT's action from before the guard, undoing CatchInterrupt.
    for (int i = 0; i < kSignalCount; ++i) sigaction(kFatalSignals[i], &previous[i], nullptr);
    guardedFd = -1;
    resetLength = 0;
}

void TerminalGuard::CatchInterrupt() {
    interrupted = false;
    Install(SIGINT, OnInterrupt, nullptr);
}

bool TerminalGuard::TakeInterrupt() {
    // The exchange reads and clears in one step, so Ctrl-C presses that come before a check are
    // reported once.
    return interrupted.exchange(false);
}

void TerminalGuard::Restore() const {
    if (guardedFd >= 0) tcsetattr(guardedFd, TCSADRAIN, &saved);
}

} // namespace wizard
