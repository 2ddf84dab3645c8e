// Text helpers shared by the system services.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tw::system {

// The lines of a text as a string list takes them: CR LF, CR or LF ends a line, and a final line end adds
// no empty line.
std::vector<std::string> SplitLines(std::string_view text);
// The folder of a path: the text before its last backslash ("" when it has none).
std::string ExtractFileDir(std::string_view path);
// The name of a path: the text after its last backslash.
std::string ExtractFileName(std::string_view path);

} // namespace tw::system
