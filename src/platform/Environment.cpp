// Expansion of %NAME% references against the process environment.
#include "platform/Environment.h"

namespace tw::platform {

std::string ExpandEnvironmentStrings(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        auto open = text.find('%');
        auto close = open == std::string_view::npos ? open : text.find('%', open + 1);
        if (close == std::string_view::npos) break;
        result.append(text.substr(0, open));
        auto value = GetEnvironmentVariable(text.substr(open + 1, close - open - 1));
        if (value) {
            result += *value;
            text.remove_prefix(close + 1);
        } else {
            // An unknown name stays, and its closing '%' may open the next reference.
            result.append(text.substr(open, close - open));
            text.remove_prefix(close);
        }
    }
    result.append(text);
    return result;
}

} // namespace tw::platform
