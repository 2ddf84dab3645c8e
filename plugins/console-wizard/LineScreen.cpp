// Pages as plain lines: each page is printed once, then one answer is read per line. Nothing is redrawn,
// so a screen reader or a log of the session follows every step.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "Screen.h"
#include "TerminalGuard.h"

namespace wizard {

namespace {

// Page text is wrapped to this many columns.
constexpr int kWidth = 78;
// How long ReadLine waits for a key before it runs the pump once and waits again.
constexpr int kPollMilliseconds = 200;
constexpr char kEscape = '\x1b';

enum class Read { Line, Cancel, End };

class LineScreen : public Screen {
public:
    // The reset text is empty because line mode writes no full-screen output, so a fatal signal
    // only restores the terminal settings; CatchInterrupt makes Ctrl-C a request read through
    // TakeInterrupt.
    LineScreen(const Words& words, std::function<void()> pump)
        : words_(words), pump_(std::move(pump)), guard_(STDIN_FILENO, "") {
        guard_.CatchInterrupt();
    }

    // Each pass prints the whole page again, so a notice set by Interpret, such as a wrong number
    // or the result of a toggle, appears on the next print.
    Answer Run(Page& page) override {
        for (;;) {
            Print(page);
            std::string line;
            switch (ReadLine(line, page.secret)) {
            // End of input cancels without asking, since no answer to a question could be read;
            // the answer keeps the page's current selection and value.
            case Read::End:
                Say(words_.noInput);
                return {Nav::Cancel, page.selected, page.value};
            case Read::Cancel:
                // A cancel that is not confirmed prints the page again and reads a new line.
                if (Confirm(words_.cancel)) return {Nav::Cancel, page.selected, page.value};
                continue;
            case Read::Line:
                break;
            }
            if (auto answer = Interpret(page, line)) return *answer;
        }
    }

    // Only the first letter is compared, ignoring case, with the first letters of the yes and no
    // words; an empty line or Escape means no, end of input means yes, and anything else asks
    // again.
    bool Confirm(const std::string& question) override {
        for (;;) {
            Say(question + " (" + words_.yes + "/" + words_.no + ", " + words_.no + " " + words_.defaultMark +
                ")");
            std::string line;
            const Read read = ReadLine(line, false);
            if (read == Read::End) return true;
            if (read == Read::Cancel || line.empty()) return false;
            const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
            if (!words_.yes.empty() && first == std::tolower(static_cast<unsigned char>(words_.yes[0])))
                return true;
            if (!words_.no.empty() && first == std::tolower(static_cast<unsigned char>(words_.no[0])))
                return false;
        }
    }

    void Progress(const std::string& title, const std::string& status, const std::string& item, int percent,
                  const std::string& timeLeft) override {
        // The heading is printed again whenever the title changes, as when removal follows other
        // work.
        if (title != progressTitle_) Say("\n== " + words_.title + ": " + title + " ==");
        // One line per tenth of the way, or when the kind of work changes.
        const int step = percent / 10;
        // With 37, 38 and 45 percent under the same title and status, only 37 and 45 print a line,
        // because the step stays 3 until 40.
        if (title == progressTitle_ && status == progressStatus_ && step == progressStep_) return;
        progressTitle_ = title, progressStatus_ = status, progressStep_ = step;
        std::string line = std::to_string(percent) + "% " + status;
        if (!item.empty()) line += " " + item;
        if (!timeLeft.empty()) line += " (" + timeLeft + ")";
        Say(line);
    }

    bool CancelRequested() override {
        // Drains everything typed so far without waiting; a Ctrl-C since the last call, or an
        // Escape anywhere in the drained input, counts as a request.
        bool cancel = TerminalGuard::TakeInterrupt();
        while (Ready(0)) {
            if (ReadAvailable() == Read::End) break;
            cancel = cancel || pending_.find(kEscape) != std::string::npos;
            pending_.clear(); // keys typed while the files are copied are not answers to a later page
        }
        return cancel;
    }

    void Suspend() override {}

    void Close(const std::string& last) override {
        if (!last.empty()) Say(last);
        guard_.Restore();
    }

private:
    void Say(const std::string& text) {
        std::fputs((text + "\n").c_str(), stdout);
        std::fflush(stdout);
    }

    void Print(const Page& page) {
        Say("\n== " + words_.title + ": " + page.title + " ==");
        for (const std::string& line : Wrap(page.text, kWidth)) Say(line);
        if (!page.notice.empty()) Say("! " + page.notice);
        // A rows callback takes precedence over the fixed options, so a toggle page shows fresh
        // states every time it is printed.
        const std::vector<std::string> rows = page.rows ? page.rows() : page.options;
        for (std::size_t i = 0; i < rows.size(); ++i)
            Say("  " + std::to_string(i + 1) + ". " + rows[i] +
                (!page.toggle && static_cast<int>(i) == page.selected ? " " + words_.defaultMark : ""));
        if (page.footer) Say(page.footer());
        Say(words_.lineKeys);
        std::string prompt = page.label.empty() ? words_.choice : page.label;
        // A secret field never shows its current value in brackets; a plain field shows it as the
        // value Enter keeps.
        if (!page.label.empty() && !page.secret) prompt += " [" + page.value + "]";
        if (!page.toggle && page.label.empty() && !rows.empty())
            prompt += " [" + std::to_string(page.selected + 1) + "]";
        std::fputs((prompt + ": ").c_str(), stdout);
        std::fflush(stdout);
    }

    std::optional<Answer> Interpret(Page& page, const std::string& line) {
        page.notice.clear();
        // "b", "B" or "<" go back only where the page allows it; elsewhere they fall through and
        // become a text value on a field page or a wrong number on a list.
        if ((line == "b" || line == "B" || line == "<") && page.canGoBack)
            return Answer{Nav::Back, page.selected, page.value};
        if (!page.label.empty()) {
            // An empty line on a text field keeps the current value, so Enter accepts the proposed
            // folder.
            if (!line.empty()) page.value = line;
            return Answer{Nav::Next, page.selected, page.value};
        }
        // On a list an empty line accepts the selected row, the bracketed default; on a toggle
        // page it leaves the page.
        if (line.empty()) return Answer{Nav::Next, page.selected, page.value};
        const std::size_t count = page.rows ? page.rows().size() : page.options.size();
        char* end = nullptr;
        const long number = std::strtol(line.c_str(), &end, 10);
        // The whole line must be a number from 1 to the row count: with five rows, "2x", "0" or
        // "7" set the notice, with "{0}" replaced by 5, and the page is shown again.
        if (*end != '\0' || number < 1 || static_cast<std::size_t>(number) > count) {
            page.notice = words_.number;
            const std::size_t mark = page.notice.find("{0}");
            if (mark != std::string::npos) page.notice.replace(mark, 3, std::to_string(count));
            return std::nullopt;
        }
        // On a toggle page a valid number switches that row and stays on the page, showing the
        // toggle's notice.
        if (page.toggle) {
            page.notice = page.toggle(static_cast<int>(number - 1));
            return std::nullopt;
        }
        page.selected = static_cast<int>(number - 1);
        return Answer{Nav::Next, page.selected, page.value};
    }

    bool Ready(int milliseconds) {
        pollfd poller{STDIN_FILENO, POLLIN, 0};
        return poll(&poller, 1, milliseconds) > 0;
    }

    // Bytes are appended as they come, and ReadLine splits them into lines; a read of 0 bytes or
    // an error counts as end of input.
    Read ReadAvailable() {
        char buffer[512];
        const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) return Read::End;
        pending_.append(buffer, static_cast<std::size_t>(count));
        return Read::Line;
    }

    // One line of input; waiting, the engine's queue is served.
    Read ReadLine(std::string& line, bool secret) {
        termios saved{};
        // Echo is turned off only for a secret field on a terminal whose settings could be read;
        // those settings are put back after the line, and an empty line stands in for the newline
        // that was not echoed.
        const bool hide = secret && tcgetattr(STDIN_FILENO, &saved) == 0;
        if (hide) {
            termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
        }
        Read result = Read::Line;
        for (;;) {
            // A Ctrl-C is checked before each buffered line, so it cancels even when typed-ahead
            // lines are waiting.
            if (TerminalGuard::TakeInterrupt()) {
                result = Read::Cancel;
                break;
            }
            // Lines already buffered are served first, so several answers typed ahead are used one
            // per call.
            const std::size_t newline = pending_.find('\n');
            if (newline != std::string::npos) {
                line = pending_.substr(0, newline);
                pending_.erase(0, newline + 1);
                // A carriage return left by CRLF input is dropped so it does not become part of a
                // value.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (line.find(kEscape) != std::string::npos) result = Read::Cancel;
                break;
            }
            // Every 200 ms without input the pump lets the engine's window handle its waiting
            // messages.
            if (!Ready(kPollMilliseconds)) {
                if (pump_) pump_();
                continue;
            }
            if (ReadAvailable() == Read::End) {
                result = Read::End;
                break;
            }
        }
        if (hide) {
            tcsetattr(STDIN_FILENO, TCSANOW, &saved);
            Say("");
        }
        return result;
    }

    Words words_;
    std::function<void()> pump_;
    TerminalGuard guard_;
    std::string pending_;
    std::string progressTitle_, progressStatus_;
    int progressStep_ = -1;
};

} // namespace

std::unique_ptr<Screen> OpenLineScreen(const Words& words, std::function<void()> pump) {
    return std::make_unique<LineScreen>(words, std::move(pump));
}

} // namespace wizard
