// GetTempFileName: a new empty file with a unique name in a folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tw::platform {

// Creates "<folder>\<prefix, first 3 characters><hex number>.tmp" and returns its path. With `unique` 0 the
// number is the first free one from a start taken from the clock, and the file is created empty; otherwise
// the name is made from `unique` and nothing is created. "" when the folder takes no new file.
std::string GetTempFileName(std::string_view folder, std::string_view prefix, uint32_t unique);

} // namespace tw::platform
