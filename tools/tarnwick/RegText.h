// Registry keys and values in the REGEDIT4 text form, shared by `reg export` and `machine snapshot`.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Registry.h"

namespace tw::tool {

// `"name"=...` (or `@=...` for the default value) in the REGEDIT4 form of the value's type.
std::string RegeditValueLine(const std::string& name, const platform::RegValue& value);
// Prints the key named by `path`, its values and, depth first, every subkey; false when the key is missing.
bool PrintRegistryTree(const std::string& path);

// A registry to print from: the names of a key's subkeys in enumeration order (by name, ignoring case) and
// its values in order, the key given by its path below the printed root.
struct RegistryLister {
    std::function<std::vector<std::string>(const std::string& key)> subkeys;
    std::function<std::vector<std::pair<std::string, platform::RegValue>>(const std::string& key)> values;
};
// Prints the key `key` below the root named `rootName` as PrintRegistryTree does, from any registry.
void PrintKeyTree(const std::string& rootName, const std::string& key, const RegistryLister& registry);

} // namespace tw::tool
