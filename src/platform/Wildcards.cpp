// Mask matching with one backtracking point: the most recent "*" absorbs one more character on a mismatch,
// so no text is ever scanned from more than one star at a time.
#include "platform/Wildcards.h"

#include "platform/AsciiCase.h"

namespace tw::platform {

bool MatchesMask(std::string_view text, std::string_view mask) {
    std::size_t t = 0, m = 0;
    std::size_t starMask = std::string_view::npos, starText = 0;
    while (t < text.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starText = t;
        } else if (m < mask.size() && (mask[m] == '?' || AsciiUpper(mask[m]) == AsciiUpper(text[t]))) {
            ++m, ++t;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

} // namespace tw::platform
