// Type libraries on the emulated machine: read from the file, registered as oleaut32 registers them.
#include "platform/TypeLib.h"

#include <cstdio>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "platform/posix/FileSource.h"

namespace tw::platform {

namespace {

// Stored as the last error when the file opens but no type library can be read from it.
constexpr uint32_t TYPE_E_CANTLOADLIBRARY = 0x80029C4A;

std::string Hex(uint32_t value) {
    char text[16];
    // Lowercase hex without padding, as the version key uses: 10 gives "a".
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

std::string VersionKey(const TypeLibAttr& attr) {
    // Major 1 and minor 10 give "TypeLib\\<guid>\\1.a".
    return "TypeLib\\" + attr.guid + "\\" + Hex(attr.majorVersion) + "." + Hex(attr.minorVersion);
}

bool SetText(const std::string& key, std::string_view name, std::string_view text) {
    // REG_SZ data is stored with its terminating NUL, matching the form the registry readers cut
    // at.
    return RegSetValue(RegRoot::ClassesRoot, key, name, RegValue{REG_SZ, std::string(text) + '\0'}) ==
           ERROR_SUCCESS;
}

// Deletes a key with everything below it.
bool DeleteTree(const std::string& key) {
    std::vector<std::string> subKeys;
    if (RegEnumKeys(RegRoot::ClassesRoot, key, subKeys) != ERROR_SUCCESS) return false;
    // Children are deleted before their parent; a child's result is not checked, and the parent's
    // delete decides the outcome.
    for (const auto& subKey : subKeys) DeleteTree(key + "\\" + subKey);
    return RegDeleteKey(RegRoot::ClassesRoot, key) == ERROR_SUCCESS;
}

} // namespace

bool LoadTypeLib(std::string_view path, TypeLibAttr& attr) {
    auto file = CreateFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    // A file that does not open leaves CreateFile's own last error.
    if (!file) return false;
    posix::FileSource source(*file);
    auto found = ReadTypeLibrary(source);
    if (!found) return SetLastError(TYPE_E_CANTLOADLIBRARY), false;
    attr = *found;
    return true;
}

bool RegisterTypeLib(const TypeLibAttr& attr, std::string_view path, std::string_view helpDir) {
    const std::string key = VersionKey(attr);
    // The chain stops at the first failed write, and keys already written stay; the locale key is
    // the LCID in hex, so 0x409 writes "409\\win32".
    return SetText(key, "", attr.docString.empty() ? attr.name : attr.docString) &&
           SetText(key + "\\FLAGS", "", "0") && SetText(key + "\\HELPDIR", "", helpDir) &&
           SetText(key + "\\" + Hex(attr.lcid) + "\\win32", "", path);
}

bool UnRegisterTypeLib(const TypeLibAttr& attr) {
    const std::string key = VersionKey(attr);
    // A version key that cannot be listed counts as not registered.
    if (!DeleteTree(key)) return SetLastError(ERROR_FILE_NOT_FOUND), false;
    // The library's key goes with its last version.
    std::vector<std::string> versions;
    // The GUID key is deleted only when listing it succeeds and finds no versions left.
    if (RegEnumKeys(RegRoot::ClassesRoot, "TypeLib\\" + attr.guid, versions) == ERROR_SUCCESS &&
        versions.empty())
        RegDeleteKey(RegRoot::ClassesRoot, "TypeLib\\" + attr.guid);
    return true;
}

} // namespace tw::platform
