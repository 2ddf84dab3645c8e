// Splitting a Windows command line into words, by the rules of CommandLineToArgv.
#include "platform/Process.h"

namespace tw::platform {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads one word up to an unquoted blank; quotes switch quoted mode and are dropped. 2n
// backslashes before a quote give n backslashes, and the quote toggles. 2n+1 give n backslashes
// and a literal quote. Backslashes not before a quote are kept, so a\\\"b yields a\"b.
std::string TakeArgument(std::string_view& rest) {
    std::string word;
    bool quoted = false;
    std::size_t i = 0;
    while (i < rest.size() && (quoted || !IsBlank(rest[i]))) {
        std::size_t slashes = 0;
        while (i < rest.size() && rest[i] == '\\') ++slashes, ++i;
        if (i < rest.size() && rest[i] == '"') {
            word.append(slashes / 2, '\\');
            if (slashes % 2) {
                word += '"';
            } else if (quoted && i + 1 < rest.size() && rest[i + 1] == '"') {
                word += '"', ++i; // "" inside quotes is a quote
            } else {
                quoted = !quoted;
            }
            ++i;
        } else {
            word.append(slashes, '\\');
            // After one or more backslashes no character is taken here. The next pass of the loop
            // reads it, ending the word if it is an unquoted blank.
            if (slashes == 0 && i < rest.size()) word += rest[i++];
        }
    }
    rest.remove_prefix(i);
    return word;
}

std::string QuoteArgument(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
    std::string quoted = "\"";
    std::size_t slashes = 0;
    for (char c : word) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Backslashes are doubled only where a quote follows them.
        quoted.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
        quoted += c;
        slashes = 0;
    }
    return quoted.append(2 * slashes, '\\') + '"';
}

// The program name ends at its closing quote: it has no escapes.
std::string QuoteProgramName(const std::string& name) {
    return !name.empty() && name.find_first_of(" \t") == std::string::npos ? name : '"' + name + '"';
}

} // namespace

std::string JoinCommandLine(const std::vector<std::string>& words) {
    std::string line;
    for (std::size_t i = 0; i < words.size(); ++i)
        line += i == 0 ? QuoteProgramName(words[0]) : ' ' + QuoteArgument(words[i]);
    return line;
}

// A quoted name runs to the next quote, and an unclosed quote takes the rest of the line. An
// unquoted name ends at the first blank.
std::string_view TakeProgramName(std::string_view& rest) {
    std::string_view word;
    if (!rest.empty() && rest[0] == '"') {
        const auto close = rest.find('"', 1);
        word = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        rest.remove_prefix(close == std::string_view::npos ? rest.size() : close + 1);
    } else {
        std::size_t end = 0;
        while (end < rest.size() && !IsBlank(rest[end])) ++end;
        word = rest.substr(0, end);
        rest.remove_prefix(end);
    }
    return word;
}

// Leading blanks are skipped, and a blank or empty line gives no words. The first word follows the
// program-name rule, the rest follow the argument rule.
std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> words;
    std::string_view rest = commandLine;
    while (!rest.empty() && IsBlank(rest[0])) rest.remove_prefix(1);
    if (rest.empty()) return words;
    words.emplace_back(TakeProgramName(rest));
    while (true) {
        while (!rest.empty() && IsBlank(rest[0])) rest.remove_prefix(1);
        if (rest.empty()) return words;
        words.push_back(TakeArgument(rest));
    }
}

} // namespace tw::platform
