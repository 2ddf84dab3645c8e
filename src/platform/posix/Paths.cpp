// Full path names of the Windows notation on the emulated machine, worked out as text: its paths are all
// drive paths.
#include "platform/Paths.h"

#include <vector>

#include "platform/AsciiCase.h"
#include "platform/WinError.h"

namespace tw::platform {

namespace {

bool IsDriveLetter(char c) {
    return AsciiUpper(c) >= 'A' && AsciiUpper(c) <= 'Z';
}

// The absolute form of `path` before "." and ".." are resolved: "X:" followed by the rest.
std::string Absolute(std::string path) {
    const std::string current = GetCurrentDirectory();
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
        if (path.size() >= 3 && path[2] == '\\') return path;
        // "X:rest" is relative to the current directory when that is on drive X, else to X's root.
        std::string base = AsciiUpper(current[0]) == AsciiUpper(path[0]) ? current : path.substr(0, 2);
        return base + "\\" + path.substr(2);
    }
    if (path.starts_with("\\\\")) return {}; // UNC names have no drive
    if (path.starts_with("\\")) return current.substr(0, 2) + path;
    return current + "\\" + path;
}

// Windows drops trailing dots and blanks from each name.
std::string_view TrimName(std::string_view name) {
    if (name == "." || name == "..") return name;
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
    return name;
}

} // namespace

std::string GetFullPathName(std::string_view path) {
    std::string text(path);
    for (char& c : text)
        if (c == '/') c = '\\';
    const bool trailingSlash = !text.empty() && text.back() == '\\';
    std::string absolute = text.empty() ? std::string() : Absolute(text);
    if (absolute.empty()) {
        SetLastError(text.empty() ? ERROR_INVALID_NAME : ERROR_BAD_PATHNAME);
        return {};
    }
    std::vector<std::string_view> names;
    std::string_view rest = std::string_view(absolute).substr(2);
    while (!rest.empty()) {
        auto slash = rest.find('\\');
        std::string_view name = TrimName(rest.substr(0, slash));
        if (name == "..") {
            if (names.empty()) {
                SetLastError(ERROR_BAD_PATHNAME); // above the root of the drive
                return {};
            }
            names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::string full{AsciiUpper(absolute[0]), ':'};
    for (auto name : names) full.append("\\").append(name);
    if (names.empty() || trailingSlash) full += '\\';
    return full;
}

} // namespace tw::platform
