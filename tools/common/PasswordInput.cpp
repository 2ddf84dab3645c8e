// Reading a password from the terminal without echo, or from the first line of a file.
#include "common/PasswordInput.h"

#include <iostream>
#include <optional>
#include <stdexcept>

#include <termios.h>
#include <unistd.h>

namespace tw::cli {

namespace {

// The text up to the first line end ("\n" or "\r\n").
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Turns the terminal's echo off for its lifetime.
class EchoOff {
public:
    EchoOff() : active_(tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!active_) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        if (active_) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_;
};

std::string AskForPassword() {
    const bool terminal = isatty(STDIN_FILENO) == 1;
    std::string line;
    {
        // Echo goes off before the prompt, so that nothing typed after the prompt can show.
        std::optional<EchoOff> echoOff;
        if (terminal) {
            echoOff.emplace();
            std::cerr << "Password: " << std::flush;
        }
        if (!std::getline(std::cin, line)) line.clear();
    }
    if (terminal) std::cerr << '\n';
    return FirstLine(line);
}

} // namespace

std::string TakePassword(const std::string& value, const std::string& file,
                         const std::function<std::string(const std::string&)>& readFile) {
    if (!value.empty() && !file.empty())
        throw std::runtime_error("give --password or --password-file, not both");
    if (!file.empty()) return FirstLine(readFile(file));
    return value == kAskForPassword ? AskForPassword() : value;
}

} // namespace tw::cli
