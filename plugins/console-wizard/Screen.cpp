// Text wrapping shared by both page modes, and the choice between them.
#include "Screen.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace wizard {

// Both modes are declared here so OpenScreen can choose between them.
std::unique_ptr<Screen> OpenCursesScreen(const Words& words, std::function<void()> pump);
std::unique_ptr<Screen> OpenLineScreen(const Words& words, std::function<void()> pump);

std::vector<std::string> Wrap(const std::string& text, int width) {
    width = std::max(width, 1);
    std::vector<std::string> lines;
    std::string line;
    auto flush = [&] {
        lines.push_back(line);
        line.clear();
    };
    std::size_t at = 0;
    // The `<=` gives one extra pass when the text is empty or ends in a blank or newline, which
    // adds an empty word; at the end only a non-empty line, or the sole line of an empty result,
    // is flushed.
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(" \n", at), text.size());
        std::string word = text.substr(at, end - at);
        // Tabs become blanks and every other control character, DEL included, becomes '?'.
        for (char& c : word)
            if (static_cast<unsigned char>(c) < 32 || c == 127) c = c == '\t' ? ' ' : '?';
        // A word longer than the width is cut into width-sized pieces on lines of their own: with
        // width 4, "abcdefghij" gives "abcd" and "efgh" and leaves "ij" to start the next line.
        while (static_cast<int>(word.size()) > width) {
            if (!line.empty()) flush();
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > width) flush();
        if (!line.empty()) line += ' ';
        line += word;
        // A newline always ends the line, so the empty line between two paragraphs survives as an
        // empty entry.
        if (end < text.size() && text[end] == '\n') flush();
        at = end + 1;
    }
    if (!line.empty() || lines.empty()) flush();
    return lines;
}

std::unique_ptr<Screen> OpenScreen(bool lines, const Words& words, std::function<void()> pump) {
    const char* term = std::getenv("TERM");
    // Full screen needs stdin and stdout both on a terminal and a TERM that is set, not empty and
    // not "dumb"; if the curses screen cannot open, plain lines are used.
    const bool fullScreen = !lines && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && term && *term &&
                            std::strcmp(term, "dumb") != 0;
    if (fullScreen)
        if (auto screen = OpenCursesScreen(words, pump)) return screen;
    return OpenLineScreen(words, std::move(pump));
}

} // namespace wizard
