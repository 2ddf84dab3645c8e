// Full-screen pages with ncurses: a title bar, the page's text (scrolling when long), its options or text
// field, a footer and the keys. Every page is drawn from scratch for the current size of the terminal.
#include <curses.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Screen.h"
#include "TerminalGuard.h"

namespace wizard {

namespace {

// getch gives up after this long with ERR, so Key can run the pump and the page is redrawn while
// no key comes.
constexpr int kWaitMilliseconds = 200;
// Below either of these sizes, pages, questions and progress show only the too-small text.
constexpr int kMinWidth = 20, kMinHeight = 6;
// raw() delivers Ctrl-B and Ctrl-C as the bytes 2 and 3 instead of raising a signal.
constexpr int kEscape = 27, kCtrlB = 2, kCtrlC = 3;

// nonl() stops translating Return into '\n', so Enter may arrive as '\r'.
bool IsEnter(int key) {
    return key == '\n' || key == '\r' || key == KEY_ENTER;
}
// Terminals send DEL (127) or Ctrl-H (8) for Backspace when curses does not decode it.
bool IsBackspace(int key) {
    return key == KEY_BACKSPACE || key == 127 || key == 8;
}

// tigetstr gives null for an unknown name and (char*)-1 for a name that is not a string
// capability; both become "". The three strings are handed to the guard.
std::string Capability(const char* name) {
    const char* value = tigetstr(name);
    return value && value != reinterpret_cast<const char*>(-1) ? value : "";
}

// active_ tells whether curses holds the terminal. Suspend hands the terminal back, and each Run,
// Confirm and Progress call Resume first to take it again.
class CursesScreen : public Screen {
public:
    CursesScreen(SCREEN* screen, const Words& words, std::function<void()> pump)
        : screen_(screen), words_(words), pump_(std::move(pump)),
          guard_(STDIN_FILENO, Capability("sgr0") + Capability("cnorm") + Capability("rmcup")) {
        Prepare();
    }

    ~CursesScreen() override { Close(""); }

    // ERR (a timeout) only loops to redraw, so a resize or a change to page.rows shows within one
    // wait. Every Answer carries the current selection and field value.
    Answer Run(Page& page) override {
        textTop_ = 0;
        for (;;) {
            // An engine box may have taken the terminal while the page waited (see Suspend).
            Resume();
            Draw(page);
            const int key = Key();
            if (key == ERR) continue;
            // Declining the cancel question goes back to the same page.
            if (key == kEscape || key == kCtrlC) {
                if (Confirm(words_.cancel)) return {Nav::Cancel, page.selected, page.value};
                continue;
            }
            if (IsEnter(key)) return {Nav::Next, page.selected, page.value};
            // A page with a label is a field. There Backspace and Left edit, so only Ctrl-B goes
            // back; on option pages all three go back.
            const bool field = !page.label.empty();
            if (page.canGoBack && (key == kCtrlB || (!field && (IsBackspace(key) || key == KEY_LEFT))))
                return {Nav::Back, page.selected, page.value};
            if (field)
                Edit(page, key);
            else
                Move(page, key);
        }
    }

    // Starts on "no". Left, Right and Tab switch the choice. Typing the first letter of either
    // word answers at once, in either case: with yes "Yes", 'y' or 'Y' returns true.
    bool Confirm(const std::string& question) override {
        bool yes = false;
        for (;;) {
            Resume();
            DrawQuestion(question, yes);
            const int key = Key();
            if (key == ERR || key == KEY_RESIZE) continue;
            if (IsEnter(key)) return yes;
            if (key == kEscape) return false;
            if (key == KEY_LEFT || key == KEY_RIGHT || key == '\t') yes = !yes;
            if (!words_.yes.empty() && std::tolower(key) == std::tolower(words_.yes[0])) return true;
            if (!words_.no.empty() && std::tolower(key) == std::tolower(words_.no[0])) return false;
        }
    }

    // The state is kept so that CancelRequested can redraw it when the terminal is resized.
    void Progress(const std::string& title, const std::string& status, const std::string& item, int percent,
                  const std::string& timeLeft) override {
        Resume();
        progress_ = {title, status, item, timeLeft, percent};
        DrawProgress();
    }

    // While suspended, no keys are read. Otherwise every pending key is drained with no wait, and
    // one Esc or Ctrl-C anywhere among them is enough to cancel. Keypad decoding and the wait are
    // restored afterwards.
    bool CancelRequested() override {
        if (!active_) return false;
        // Keys are read raw here: a lone Esc is a cancel at once, and nothing is left half read for the
        // question that follows.
        keypad(stdscr, FALSE);
        timeout(0);
        bool cancel = false;
        for (int key; (key = getch()) != ERR;) {
            if (key == kEscape || key == kCtrlC) cancel = true;
            if (key == KEY_RESIZE) DrawProgress();
        }
        keypad(stdscr, TRUE);
        timeout(kWaitMilliseconds);
        return cancel;
    }

    // Does nothing when already suspended. Clearing active_ makes the next drawing call Resume.
    void Suspend() override {
        if (!active_) return;
        endwin();
        guard_.Restore();
        active_ = false;
    }

    // A second call finds screen_ null and returns. The last line is printed only after delscreen,
    // so it lands on the normal terminal.
    void Close(const std::string& last) override {
        if (!screen_) return;
        Suspend();
        delscreen(screen_);
        screen_ = nullptr;
        if (!last.empty()) std::printf("%s\n", last.c_str());
        std::fflush(stdout);
    }

private:
    struct ProgressState {
        std::string title, status, item, timeLeft;
        int percent = 0;
    };

    // raw and nonl are described at the constants above. keypad decodes arrow and page keys, and
    // the escape delay of 25 ms lets a lone Esc arrive quickly. The cursor stays hidden except on
    // fields.
    void Prepare() {
        raw();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        set_escdelay(25);
        timeout(kWaitMilliseconds);
        curs_set(0);
        active_ = true;
    }

    // set_term selects this screen again, and reset_prog_mode brings back the terminal modes that
    // endwin saved.
    void Resume() {
        if (active_) return;
        set_term(screen_);
        reset_prog_mode();
        // The engine may have written to the terminal meanwhile (a message box): repaint all of it.
        clearok(curscr, TRUE);
        refresh();
        active_ = true;
    }

    // Only a timeout calls the pump, so outside work runs between keys and never delays a key.
    int Key() {
        const int key = getch();
        if (key == ERR && pump_) pump_();
        return key;
    }

    // Rows off the screen and columns past the right edge are dropped. Text is cut at the right
    // edge so that it never wraps onto the next row.
    void Put(int row, int column, const std::string& text, attr_t attributes = A_NORMAL) {
        if (row < 0 || row >= LINES || column >= COLS) return;
        attron(attributes);
        mvaddnstr(row, column, text.c_str(), std::max(0, COLS - column));
        attroff(attributes);
    }

    // Returns true when the caller must draw nothing else.
    bool TooSmall() {
        if (COLS >= kMinWidth && LINES >= kMinHeight) return false;
        erase();
        const auto lines = Wrap(words_.tooSmall, std::max(1, COLS));
        for (int i = 0; i < static_cast<int>(lines.size()); ++i) Put(i, 0, lines[i], A_BOLD);
        refresh();
        return true;
    }

    // Row 0 holds the title and row LINES-1 the key help, both as full-width reverse bars.
    void Frame(const std::string& title, const std::string& keys) {
        erase();
        Put(0, 0, std::string(COLS, ' '), A_REVERSE);
        Put(0, 1, words_.title + " - " + title, A_REVERSE | A_BOLD);
        Put(LINES - 1, 0, std::string(COLS, ' '), A_REVERSE);
        Put(LINES - 1, 1, keys, A_REVERSE);
    }

    // Example with 24 lines, 3 lines of notice and footer, no field and 10 options: the body has
    // 20 rows, so 3 go below, space is 17, listRows is min(10, 8+1) = 9, and the text gets 17-9-1
    // = 7 rows, one row being kept blank before the list.
    void Draw(const Page& page) {
        curs_set(0);
        if (TooSmall()) return;
        Frame(page.title, words_.keys);
        const int width = COLS - 4;
        const std::vector<std::string> rows = page.rows ? page.rows() : page.options;
        std::vector<std::string> below;
        if (!page.notice.empty())
            for (const std::string& line : Wrap(page.notice, width)) below.push_back(line);
        if (page.footer)
            for (const std::string& line : Wrap(page.footer(), width)) below.push_back(line);
        // Rows 2 to LINES-2: the text, then the options or the field, then the notice and the footer.
        const int bodyTop = 2, bodyBottom = LINES - 2;
        // The notice and footer take at most a third of the body.
        const int belowRows = std::min<int>(below.size(), std::max(0, (bodyBottom - bodyTop) / 3));
        const int fieldRows = page.label.empty() ? 0 : 2;
        const int space = bodyBottom - bodyTop - belowRows - fieldRows;
        const int listRows = std::min<int>(rows.size(), std::max(1, space / 2 + (rows.size() > 0 ? 1 : 0)));
        const int textRows = std::max(0, space - listRows - (rows.empty() ? 0 : 1));
        const std::vector<std::string> text = Wrap(page.text, width);
        // Move and Edit may push textTop_ past either end; it is clamped back here. With 30 text
        // lines and 7 rows, the range is 0 to 23.
        textTop_ = std::clamp(textTop_, 0, std::max(0, static_cast<int>(text.size()) - textRows));
        // Kept for the page-up and page-down step in Move and Edit.
        textRows_ = textRows;
        for (int i = 0; i < textRows && textTop_ + i < static_cast<int>(text.size()); ++i)
            Put(bodyTop + i, 2, text[textTop_ + i]);
        // A bold "v" at the end of the last text row shows that more text lies below.
        if (textTop_ + textRows < static_cast<int>(text.size()) && textRows > 0)
            Put(bodyTop + textRows - 1, COLS - 2, "v", A_BOLD);
        int row = bodyTop + textRows + (rows.empty() ? 0 : 1);
        // The list scrolls only once the selection passes the window, and the selected row is then
        // the last one shown: selected 12 with 9 rows out of 20 gives first 4, so rows 4 to 12 are
        // shown.
        const int first = std::clamp(page.selected - listRows + 1, 0,
                                     std::max(0, static_cast<int>(rows.size()) - listRows));
        for (int i = first; i < first + listRows && i < static_cast<int>(rows.size()); ++i, ++row) {
            const bool current = i == page.selected;
            // Toggle pages mark only the current row with "> ". Choice pages show a radio mark on
            // every row.
            const std::string mark = page.toggle ? (current ? "> " : "  ") : (current ? "(*) " : "( ) ");
            Put(row, 2, (mark + rows[i]).substr(0, width), current ? A_REVERSE : A_NORMAL);
        }
        if (fieldRows) {
            // A secret value shows one star per character. A value longer than the room shows only
            // its tail, so the end being typed stays visible.
            const std::string shown = page.secret ? std::string(page.value.size(), '*') : page.value;
            const std::string label = page.label + ": ";
            const int room = std::max(1, width - static_cast<int>(label.size()) - 1);
            const std::string visible =
                shown.size() > static_cast<std::size_t>(room) ? shown.substr(shown.size() - room) : shown;
            Put(row + 1, 2, label);
            Put(row + 1, 2 + static_cast<int>(label.size()),
                visible + std::string(room - visible.size(), '_'), A_UNDERLINE);
            // The cursor sits after the visible text, at most at the last column, and is shown
            // only on fields.
            move(row + 1, std::min(COLS - 1, 2 + static_cast<int>(label.size() + visible.size())));
            curs_set(1);
            row += 2;
        }
        // The notice lines come first in below and are drawn bold; footer lines are drawn normal.
        for (int i = 0; i < belowRows; ++i)
            Put(bodyBottom - belowRows + i, 2, below[i],
                i < static_cast<int>(Wrap(page.notice, width).size()) && !page.notice.empty() ? A_BOLD
                                                                                              : A_NORMAL);
        refresh();
    }

    // Up and Down move the selection when the page has rows and scroll the text otherwise. Page
    // keys scroll by one screen less a row. Space calls toggle, and its returned text becomes the
    // notice. The keys 1 to 9 pick a row directly.
    void Move(Page& page, int key) {
        const int count = static_cast<int>(page.rows ? page.rows().size() : page.options.size());
        if (key == KEY_UP && count)
            page.selected = std::max(0, page.selected - 1);
        else if (key == KEY_DOWN && count)
            page.selected = std::min(count - 1, page.selected + 1);
        else if (key == KEY_HOME && count)
            page.selected = 0;
        else if (key == KEY_END && count)
            page.selected = count - 1;
        else if (key == KEY_PPAGE)
            textTop_ -= std::max(1, textRows_ - 1);
        else if (key == KEY_NPAGE)
            textTop_ += std::max(1, textRows_ - 1);
        else if (key == KEY_UP)
            --textTop_;
        else if (key == KEY_DOWN)
            ++textTop_;
        else if (key == ' ' && page.toggle && count)
            page.notice = page.toggle(page.selected);
        else if (key >= '1' && key <= '9' && key - '1' < count)
            page.selected = key - '1';
    }

    // Any key clears the notice. curses key codes lie above 255, so only bytes 32 to 255 other
    // than DEL are typed into the value; other keys are ignored apart from the page keys.
    void Edit(Page& page, int key) {
        page.notice.clear();
        if (IsBackspace(key)) {
            if (!page.value.empty()) page.value.pop_back();
        } else if (key >= 32 && key < 256 && key != 127) {
            page.value += static_cast<char>(key);
        } else if (key == KEY_PPAGE) {
            textTop_ -= std::max(1, textRows_ - 1);
        } else if (key == KEY_NPAGE) {
            textTop_ += std::max(1, textRows_ - 1);
        }
    }

    // The box is at most 60 columns wide and centred. Its height is the wrapped lines plus four
    // rows: a blank row, the text, a blank row, the buttons and a blank row.
    void DrawQuestion(const std::string& question, bool yes) {
        curs_set(0);
        if (TooSmall()) return;
        const int width = std::min(COLS - 2, 60);
        const auto lines = Wrap(question, width - 4);
        const int height = static_cast<int>(lines.size()) + 4;
        const int top = std::max(0, (LINES - height) / 2), left = std::max(0, (COLS - width) / 2);
        for (int r = 0; r < height; ++r) Put(top + r, left, std::string(width, ' '), A_REVERSE);
        for (int i = 0; i < static_cast<int>(lines.size()); ++i)
            Put(top + 1 + i, left + 2, lines[i], A_REVERSE);
        const std::string yesText = "[ " + words_.yes + " ]", noText = "[ " + words_.no + " ]";
        const int buttons = top + height - 2;
        // The chosen button is drawn normal and bold on the reverse box, so it is the one that
        // stands out.
        Put(buttons, left + 2, yesText, yes ? A_NORMAL | A_BOLD : A_REVERSE);
        Put(buttons, left + 4 + static_cast<int>(yesText.size()), noText,
            yes ? A_REVERSE : A_NORMAL | A_BOLD);
        refresh();
    }

    // The shown percentage is as given, but the bar uses it clamped to 0..100. With width 76 and "
    // 40%", the bar has 70 cells, 28 of them filled.
    void DrawProgress() {
        curs_set(0);
        if (TooSmall()) return;
        Frame(progress_.title, words_.progressKeys);
        const int width = COLS - 4;
        int row = 2;
        for (const std::string& line : Wrap(progress_.status, width)) Put(row++, 2, line);
        Put(row++, 2, progress_.item.substr(0, width));
        ++row;
        const std::string percent = " " + std::to_string(progress_.percent) + "%";
        const int bar = std::max(1, width - 2 - static_cast<int>(percent.size()));
        const int filled = std::clamp(progress_.percent, 0, 100) * bar / 100;
        Put(row, 2, "[" + std::string(filled, '#') + std::string(bar - filled, '.') + "]" + percent);
        row += 2;
        Put(row, 2, progress_.timeLeft.substr(0, width));
        refresh();
    }

    // Null once Close has run.
    SCREEN* screen_;
    Words words_;
    std::function<void()> pump_;
    TerminalGuard guard_;
    bool active_ = false;
    // textTop_ is the first text line shown; textRows_ comes from the last Draw.
    int textTop_ = 0, textRows_ = 0;
    ProgressState progress_;
};

} // namespace

// Returns null when newterm fails. The settings are read before newterm and put back before the
// CursesScreen, and with it the guard, is built. When stdin's settings cannot be read, nothing is
// put back.
std::unique_ptr<Screen> OpenCursesScreen(const Words& words, std::function<void()> pump) {
    // newterm already switches echo and the translation of line ends off: the terminal's own settings are
    // put back for the screen's guard to save, so that every hand-over and the end restore them.
    termios own{};
    const bool known = tcgetattr(STDIN_FILENO, &own) == 0;
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (!screen) return nullptr;
    set_term(screen);
    if (known) tcsetattr(STDIN_FILENO, TCSANOW, &own);
    return std::make_unique<CursesScreen>(screen, words, std::move(pump));
}

} // namespace wizard
