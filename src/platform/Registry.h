// The Windows registry: keys below the predefined roots, typed values kept exactly to the byte.
// Keys and value names compare without regard to ASCII case and keep the case they were created with.
// Every call is complete in itself (the key is opened, acted on and closed), and every writing call is
// atomic, so several processes can share the registry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw::platform {

enum class RegRoot : uint32_t {
    ClassesRoot = 0x80000000,
    CurrentUser = 0x80000001,
    LocalMachine = 0x80000002,
    Users = 0x80000003,
};

constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_MULTI_SZ = 7;

struct RegValue {
    uint32_t type = REG_NONE;
    std::string data; // the raw bytes, terminators included as stored

    bool operator==(const RegValue&) const = default;
};

// The results are Windows error codes: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for a missing key or value,
// ERROR_ACCESS_DENIED when a key to delete still has subkeys, ERROR_BADKEY for an empty key path.
uint32_t RegOpenKey(RegRoot root, std::string_view subKey); // the key exists and opens
uint32_t RegCreateKey(RegRoot root, std::string_view subKey);
uint32_t RegQueryValue(RegRoot root, std::string_view subKey, std::string_view name, RegValue& value);
// Creates the key when it is missing, then sets the value.
uint32_t RegSetValue(RegRoot root, std::string_view subKey, std::string_view name, const RegValue& value);
uint32_t RegDeleteValue(RegRoot root, std::string_view subKey, std::string_view name);
// Deletes a key that has no subkeys, with its values.
uint32_t RegDeleteKey(RegRoot root, std::string_view subKey);
// Subkey names in the registry's enumeration order (by name, ignoring case).
uint32_t RegEnumKeys(RegRoot root, std::string_view subKey, std::vector<std::string>& names);
// Values in the order they were first set (on Windows; Wine lists them by name).
uint32_t RegEnumValues(RegRoot root, std::string_view subKey,
                       std::vector<std::pair<std::string, RegValue>>& values);

} // namespace tw::platform
