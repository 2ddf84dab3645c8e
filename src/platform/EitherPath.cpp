// The toolbox's path rule as text: which paths are the machine's and how their names are joined.
#include "platform/EitherPath.h"

namespace tw::platform {

bool IsMachinePath(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z');
}

char EitherSeparator(std::string_view path) {
    return IsMachinePath(path) ? '\\' : '/';
}

} // namespace tw::platform
