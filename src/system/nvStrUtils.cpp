// Text helpers shared by the system services.
#include "system/nvStrUtils.h"

namespace tw::system {

// Each CR, LF or CR LF pair ends a line. For example, "a\r\nb\n\nc" gives "a", "b", "" and "c",
// and an empty text gives no lines.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        // A CR directly followed by an LF is one line end, so the LF is skipped instead of
        // producing an extra empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string ExtractFileDir(std::string_view path) {
    const std::size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string ExtractFileName(std::string_view path) {
    // With no backslash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned;
    // "a\\b.txt" gives "b.txt".
    return std::string(path.substr(path.rfind('\\') + 1));
}

} // namespace tw::system
