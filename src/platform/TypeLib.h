// Type libraries of the Windows machine: LoadTypeLib's library attributes and documentation, and their
// registration under HKEY_CLASSES_ROOT\TypeLib (RegisterTypeLib, UnRegisterTypeLib).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/VersionInfo.h"

namespace tw::platform {

struct TypeLibAttr {
    std::string guid; // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
    uint32_t lcid = 0;
    uint32_t syskind = 0; // SYS_WIN16, SYS_WIN32, ...
    uint16_t majorVersion = 0, minorVersion = 0;
    std::string name;
    std::string docString;
    std::string helpFile;
};

// The attributes of a type library in the MSFT format; nullopt for any other or a damaged file.
std::optional<TypeLibAttr> ReadTypeLibrary(ByteSource& file);

// LoadTypeLib of a file on the machine; false with the last error set when it is no type library.
bool LoadTypeLib(std::string_view path, TypeLibAttr& attr);
bool RegisterTypeLib(const TypeLibAttr& attr, std::string_view path, std::string_view helpDir);
bool UnRegisterTypeLib(const TypeLibAttr& attr);

} // namespace tw::platform
