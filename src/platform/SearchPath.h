// Finding a file by name as the loader and CreateProcess find it (SearchPath).
#pragma once

#include <string>
#include <string_view>

namespace tw::platform {

// A name with a folder or drive is made full; a bare name is looked for in the current, system and Windows
// folders. `extension` (".exe") is added to a name without one when only that file exists. "" when there is
// no such file.
std::string SearchPath(std::string_view name, std::string_view extension = {});

} // namespace tw::platform
