// Registry keys and values in the REGEDIT4 text form, shared by `reg export` and `machine snapshot`.
#pragma once

#include <string>

#include "platform/Registry.h"

namespace tw::tool {

// `"name"=...` (or `@=...` for the default value) in the REGEDIT4 form of the value's type.
std::string RegeditValueLine(const std::string& name, const platform::RegValue& value);
// Prints the key named by `path`, its values and, depth first, every subkey; false when the key is missing.
bool PrintRegistryTree(const std::string& path);

} // namespace tw::tool
