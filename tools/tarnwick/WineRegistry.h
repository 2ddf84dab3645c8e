// Wine's registry files (system.reg, user.reg, userdef.reg of a prefix) read into a tree of keys.
#pragma once

#include <istream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/Registry.h"

namespace tw::tool {

struct RegistryKey {
    std::map<std::string, std::unique_ptr<RegistryKey>, TextLess> subkeys; // by name, ignoring case
    std::vector<std::pair<std::string, platform::RegValue>> values;        // in the file's order

    // The key at `path` ("A\B") below this one, made with every missing key on the way.
    RegistryKey& Descend(std::string_view path);
    // The key at `path` below this one; nullptr when it is missing.
    const RegistryKey* Find(std::string_view path) const;
    // Removes the key at `path` and everything below it, if it is there.
    void Remove(std::string_view path);
};

// Reads a Wine registry file into `registry`, whose subkeys are the roots: the file's keys go below the key
// its header names ("REGISTRY\Machine" is HKEY_LOCAL_MACHINE, "REGISTRY\User\S-1-5-..." is
// HKEY_USERS\S-1-5-...). Names and strings become UTF-8, strings with their terminating NUL, as the value
// would be stored through the A functions; other data keeps its bytes. Timestamps and Wine's own notes
// (#time, #link, #class) are left out. Throws std::runtime_error "FILE line N: PROBLEM" on text of another
// form.
void ReadWineRegistryFile(const std::string& file, RegistryKey& registry);
// The same for text read from `in`; `name` stands for the file in the messages.
void ReadWineRegistry(std::istream& in, const std::string& name, RegistryKey& registry);

} // namespace tw::tool
