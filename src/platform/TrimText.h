// Trimming as Windows programs trim text: every character with a code up to 32 goes from both ends.
#pragma once

#include <string_view>

namespace tw {

constexpr std::string_view TrimText(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    return text;
}

} // namespace tw
