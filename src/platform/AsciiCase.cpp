// Case-insensitive comparison of 8-bit text (ASCII letters only, as the system's ANSI rules need).
#include "platform/AsciiCase.h"

#include <algorithm>

namespace tw {

// Bytes are compared upper-cased and unsigned, so bytes above 127 sort after ASCII. When one text
// is a prefix of the other, the shorter comes first: "ab" is below "ABC".
int CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
        const auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) {
    // Checking the lengths first skips the byte loop whenever they differ.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = AsciiUpper(c);
    return result;
}

std::string LowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = AsciiLower(c);
    return result;
}

bool StartsWithText(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

bool EndsWithText(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

// Each byte is upper-cased before hashing, so names that SameText calls equal hash the same, as
// TextEqual requires.
std::size_t TextHash::operator()(std::string_view text) const {
    // FNV-1a over 64 bits, folded to the width of size_t.
    uint64_t hash = 14695981039346656037ull;
    for (char c : text) hash = (hash ^ static_cast<unsigned char>(AsciiUpper(c))) * 1099511628211ull;
    return static_cast<std::size_t>(hash);
}

} // namespace tw
