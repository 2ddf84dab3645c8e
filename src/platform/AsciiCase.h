// Comparison and case mapping of 8-bit text without regard to ASCII case: the one rule by which names,
// IDs, tags, registry keys and paths are compared throughout the engine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// <0, 0 or >0 as a compares below, equal to or above b, ignoring ASCII case.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
bool StartsWithText(std::string_view text, std::string_view prefix);
bool EndsWithText(std::string_view text, std::string_view suffix);

// For ordered and hashed containers keyed by names.
struct TextLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const;
};
struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};

} // namespace tw
