// What a page shows and what the user answered, and the two ways of showing pages: full screen with
// ncurses, and plain lines that a screen reader can follow.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wizard {

enum class Nav { Next, Back, Cancel };

// The texts of the keys and words that every page uses, in the current language.
struct Words {
    std::string title, keys, progressKeys, lineKeys, defaultMark, choice, number, tooSmall, cancel, yes, no,
        noInput;
};

struct Page {
    std::string title, text; // text may be long (a licence): it wraps and scrolls
    std::string notice;      // a message about the last answer, such as a wrong password
    std::vector<std::string> options;
    int selected = 0;
    bool canGoBack = true;
    // A text field when `label` is not empty; `secret` never shows what is typed.
    std::string label, value;
    bool secret = false;
    // A list whose rows switch on Space or by number (the feature tree): returns a notice; `rows` and
    // `footer` are read again afterwards.
    std::function<std::string(int)> toggle;
    std::function<std::vector<std::string>()> rows;
    std::function<std::string()> footer;
};

struct Answer {
    Nav nav = Nav::Next;
    int option = 0;
    std::string value;
};

class Screen {
public:
    virtual ~Screen() = default;
    virtual Answer Run(Page& page) = 0;
    // Asks a yes/no question; No is the default.
    virtual bool Confirm(const std::string& question) = 0;
    virtual void Progress(const std::string& title, const std::string& status, const std::string& item,
                          int percent, const std::string& timeLeft) = 0;
    // True when the user asked to cancel since the last call (keys typed meanwhile are dropped).
    virtual bool CancelRequested() = 0;
    // Gives the terminal to the engine (its message boxes ask there) until something is shown again.
    virtual void Suspend() = 0;
    // Restores the terminal and prints `last` as the wizard's last line.
    virtual void Close(const std::string& last) = 0;
};

// `text` broken into lines of at most `width` characters, at blanks where possible; control characters
// become '?' so that no text can drive the terminal.
std::vector<std::string> Wrap(const std::string& text, int width);

// Full screen when `lines` is false and the terminal can do it, else plain lines; `pump` runs while
// waiting for keys.
std::unique_ptr<Screen> OpenScreen(bool lines, const Words& words, std::function<void()> pump);

} // namespace wizard
