// Masks with "*" (any run of characters) and "?" (any one character), matched without regard to ASCII case,
// as window titles, answer rules and file names are matched.
#pragma once

#include <string_view>

namespace tw::platform {

bool MatchesMask(std::string_view text, std::string_view mask);

} // namespace tw::platform
