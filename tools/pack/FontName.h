// The name under which a font file's font is installed: the full font name of its naming table.
#pragma once

#include <string>
#include <string_view>

namespace tw::pack {

// The full name (name ID 4) of a TrueType or OpenType font, or of the first font of a collection, as
// 8-bit text (characters outside ASCII become '?'); "" when the bytes hold no such name.
std::string FontFullName(std::string_view font);

} // namespace tw::pack
