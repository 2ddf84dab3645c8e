// The toolbox's path rule as text: which paths are the machine's and how their names are joined.
#include "platform/EitherPath.h"

#include "platform/Files.h"

namespace tw::platform {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Where the name of the first folder that can be created ends at the earliest: after "C:\", after
// "\\server\share\", or after the first character of a relative path.
std::size_t FirstCreatable(std::string_view path) {
    if (IsMachinePath(path)) return 3;
    if (path.size() < 2 || !IsSeparator(path[0]) || !IsSeparator(path[1])) return 1;
    std::size_t separators = 0, at = 2;
    for (; at < path.size() && separators < 2; ++at) separators += IsSeparator(path[at]);
    return at + 1;
}

} // namespace

bool IsMachinePath(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z');
}

char EitherSeparator(std::string_view path) {
    return IsMachinePath(path) ? '\\' : '/';
}

bool CreateMachineFolders(std::string_view path) {
    for (std::size_t end = FirstCreatable(path); end <= path.size(); ++end) {
        if (end < path.size() && !IsSeparator(path[end])) continue;
        const std::string_view folder = path.substr(0, end);
        if (!DirectoryExists(folder) && !CreateDirectory(folder)) return false;
    }
    return true;
}

uint32_t AttributesToSet(uint32_t attributes) {
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

} // namespace tw::platform
