// Registry access by path text ("HKLM\SOFTWARE\...") and value name: typed values read as text and written
// from text. Each call opens the key, acts and closes it; failures answer false, 0 or the default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace tw::system {

struct RegPath {
    platform::RegRoot root = platform::RegRoot::CurrentUser;
    std::string subKey;
};

// Splits a registry path into its root and subkey. A trailing backslash is dropped; a first part that names
// no root makes the whole path a subkey of HKEY_CURRENT_USER.
RegPath ParseRegPath(std::string_view path);
// Whether `name` is one of the root names (HKLM, HKEY_LOCAL_MACHINE, ...).
bool IsRegRootName(std::string_view name);
// The long name of a root ("HKEY_LOCAL_MACHINE").
std::string RegRootName(platform::RegRoot root);

// The text form of stored value data by its type, and the data stored for a text.
// REG_SZ: the string; REG_EXPAND_SZ: the string with environment variables expanded; REG_BINARY: two
// upper-case hexadecimal digits per byte; REG_DWORD: unsigned decimal; REG_MULTI_SZ: the strings joined by
// CR LF. `expand` false gives a REG_EXPAND_SZ value unexpanded.
std::string RegDataToText(const platform::RegValue& value, bool expand = true);
// False for a type other than 1, 2, 3, 4 and 7.
bool RegTextToData(uint32_t type, std::string_view text, std::string& data);

std::string ReadRegString(std::string_view path, std::string_view name, std::string_view defaultText);
uint32_t ReadRegDWord(std::string_view path, std::string_view name, uint32_t defaultValue);
std::string ReadRegBinary(std::string_view path, std::string_view name);
uint32_t RegValueType(std::string_view path, std::string_view name);
uint32_t RegValueSize(std::string_view path, std::string_view name);

bool WriteRegValue(std::string_view path, std::string_view name, uint32_t type, std::string_view data);
bool WriteRegString(std::string_view path, std::string_view name, std::string_view text);
bool WriteRegExpandString(std::string_view path, std::string_view name, std::string_view text);
bool WriteRegDWord(std::string_view path, std::string_view name, uint32_t value);
bool WriteRegBinary(std::string_view path, std::string_view name, std::string_view bytes);
bool WriteRegMultiString(std::string_view path, std::string_view name, const std::vector<std::string>& lines);
bool WriteRegText(std::string_view path, std::string_view name, uint32_t type, std::string_view text);

bool RegKeyExists(std::string_view path);
bool RegValueExists(std::string_view path, std::string_view name);
bool RegKeyHasValues(std::string_view path);
void RegEnumSubKeys(std::string_view path, std::vector<std::string>& names);
bool RegDeleteValue(std::string_view path, std::string_view name);
bool RegDeleteKeyPath(std::string_view path, bool recursive);
// `prefix` and a random number that names no value of the key yet.
std::string UniqueValueName(std::string_view path, std::string_view prefix);

} // namespace tw::system
