// Windows path notation: full path names and the process's current directory.
#pragma once

#include <string>
#include <string_view>

namespace tw::platform {

// The full form of a path: relative paths are taken from the current directory (or the root of their drive),
// "/" becomes "\", "." and ".." are resolved. Windows keeps network names and stops ".." at the root; the
// emulated machine, which has drives only, returns "" and sets the last error when the path is not a drive
// path or climbs above its drive's root.
std::string GetFullPathName(std::string_view path);

std::string GetCurrentDirectory();
bool SetCurrentDirectory(std::string_view path);

} // namespace tw::platform
