// Keeps the terminal usable whatever happens to the process: the terminal settings from before the wizard
// are put back, and the reset sequence written, before a fatal signal takes its default course.
#pragma once

#include <string>

namespace wizard {

class TerminalGuard {
public:
    // Saves the settings of `fd` and watches the fatal signals; `reset` undoes full-screen output.
    TerminalGuard(int fd, const std::string& reset);
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

    // Line mode: Ctrl-C becomes a cancel request instead of ending the process.
    void CatchInterrupt();
    // True once after each Ctrl-C.
    static bool TakeInterrupt();
    // Puts the saved settings back.
    void Restore() const;
};

} // namespace wizard
