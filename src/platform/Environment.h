// The process environment of the engine on the Windows machine.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AsciiCase.h"

namespace tw::platform {

std::optional<std::string> GetEnvironmentVariable(std::string_view name);
// An empty optional removes the variable.
bool SetEnvironmentVariable(std::string_view name, const std::optional<std::string>& value);
// Replaces each %NAME% whose variable exists with its value; other text stays as it is.
std::string ExpandEnvironmentStrings(std::string_view text);
// The whole block, names ignoring case.
std::map<std::string, std::string, TextLess> GetEnvironmentBlock();

} // namespace tw::platform
