// Buttons, defaults, answer rules and the transcript format of message boxes.
#include "platform/MessageBoxRules.h"
#include "platform/TrimText.h"

#include "platform/AsciiCase.h"
#include "platform/Wildcards.h"

namespace tw::platform::boxes {

namespace {

// Indexed by the button code, IDOK (1) to IDNO (7); slot 0 is the empty name, so ButtonName and
// ParseAnswer can index by the code directly.
constexpr const char* kButtonNames[] = {"", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};

// Only the backslash, tab, line feed and carriage return are escaped, so a formatted field holds
// no tab or line break and the tab can separate fields.
std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end is kept as it is; any other escaped character stands for
        // itself, so "\\" gives one backslash.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return out;
}

} // namespace

std::vector<int> ButtonsOf(uint32_t flags) {
    // Only the low four bits choose the buttons; values they don't name, MB_OK and 6 to 15 among
    // them, give OK alone.
    switch (flags & 0xF) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

std::string ButtonsText(uint32_t flags) {
    std::string text;
    for (int button : ButtonsOf(flags)) {
        if (!text.empty()) text += '/';
        text += ButtonName(button);
    }
    return text;
}

std::string IconText(uint32_t flags) {
    switch (flags & 0xF0) {
    case MB_ICONHAND:
        return "error";
    case MB_ICONQUESTION:
        return "question";
    case MB_ICONEXCLAMATION:
        return "warning";
    case MB_ICONASTERISK:
        return "information";
    default:
        return "";
    }
}

int DecliningAnswer(uint32_t flags) {
    const auto buttons = ButtonsOf(flags);
    // Cancel is preferred over No, and No over Abort: Yes/No/Cancel gives Cancel, Yes/No gives No,
    // Abort/Retry/Ignore gives Abort, and OK alone falls through to OK.
    for (int declining : {IDCANCEL, IDNO, IDABORT})
        for (int button : buttons)
            if (button == declining) return button;
    return IDOK;
}

std::optional<int> ParseAnswer(std::string_view reply, uint32_t flags) {
    reply = TrimText(reply);
    if (reply.empty()) return std::nullopt;
    for (int button : ButtonsOf(flags)) {
        const std::string_view name = kButtonNames[button];
        // One letter is upper-cased and compared with each name's first letter; within each box
        // those letters differ, so "y" gives Yes and "c" gives Cancel.
        if (SameText(reply, name) || (reply.size() == 1 && AsciiUpper(reply[0]) == name[0])) return button;
    }
    return std::nullopt;
}

std::optional<int> AnswerFromRules(std::string_view rules, std::string_view text, uint32_t flags) {
    while (!rules.empty()) {
        const auto end = rules.find('\n');
        const std::string_view line = TrimText(rules.substr(0, end));
        // The line and its line feed are dropped; a last line without a line feed takes the rest
        // of the text and ends the loop.
        rules.remove_prefix(end == std::string_view::npos ? rules.size() : end + 1);
        // The last '=' splits the rule, so the mask may itself hold '=': "a=b*=Yes" has the mask
        // "a=b*" and the answer "Yes".
        const auto equals = line.rfind('=');
        if (line.empty() || line[0] == ';' || line[0] == '#' || equals == std::string_view::npos) continue;
        if (!MatchesMask(text, TrimText(line.substr(0, equals)))) continue;
        const std::string_view answer = TrimText(line.substr(equals + 1));
        // A matching rule whose answer names none of this box's buttons gives nothing, and later
        // rules are still tried.
        for (int button : ButtonsOf(flags))
            if (SameText(answer, kButtonNames[button])) return button;
    }
    return std::nullopt;
}

std::string FormatRecord(const MessageBoxRecord& record) {
    // Six fields in a fixed order; ParseRecord reads them back in the same order.
    return Escape(record.caption) + '\t' + Escape(record.text) + '\t' + Escape(record.buttons) + '\t' +
           Escape(record.icon) + '\t' + Escape(record.answer) + '\t' + Escape(record.source);
}

std::optional<MessageBoxRecord> ParseRecord(std::string_view line) {
    MessageBoxRecord record;
    std::string* fields[] = {&record.caption, &record.text,   &record.buttons,
                             &record.icon,    &record.answer, &record.source};
    std::size_t index = 0;
    while (true) {
        const auto tab = line.find('\t');
        // Checked before storing, so a line with a seventh field (six or more tabs) gives none.
        if (index == std::size(fields)) return std::nullopt;
        *fields[index++] = Unescape(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    // A line with fewer than five tabs leaves fields unread and gives none.
    if (index != std::size(fields)) return std::nullopt;
    return record;
}

} // namespace tw::platform::boxes

namespace tw::platform {

std::string ButtonName(int answer) {
    // Codes outside 1 to 7 give "" instead of indexing past the table.
    return answer >= IDOK && answer <= IDNO ? boxes::kButtonNames[answer] : std::string();
}

} // namespace tw::platform
