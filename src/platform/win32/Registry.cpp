// The registry functions over advapi32. Every call opens its key, acts and closes it again.
// The engine is a 32-bit program: the 64-bit build (tested under wine64) works in the 32-bit view of the
// registry, so that it reads and writes the keys the engine itself would see on 64-bit Windows.
#include "platform/win32/WindowsSupport.h"

#include <algorithm>
#include <utility>

#include "platform/Registry.h"
#include "platform/WinError.h"
#include "platform/win32/WideText.h"

namespace tw::platform {

namespace {

using win32::CString;
using win32::NarrowText;
using win32::UniqueRegKey;
using win32::WideText;

constexpr REGSAM kView = sizeof(void*) == 8 ? KEY_WOW64_32KEY : 0;
constexpr DWORD kLongestKeyName = 1024;
constexpr DWORD kLongestValueName = 16383;

HKEY RootKey(RegRoot root) {
    // The predefined keys are 32-bit values sign-extended to a handle.
    return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(static_cast<uint32_t>(root))));
}

uint32_t OpenKey(RegRoot root, std::string_view subKey, REGSAM access, UniqueRegKey& key) {
    HKEY handle = nullptr;
    const LONG result = ::RegOpenKeyExA(RootKey(root), CString(subKey).c_str(), 0, access | kView, &handle);
    if (result == ERROR_SUCCESS) key.Reset(handle);
    return uint32_t(result);
}

uint32_t CreateKey(RegRoot root, std::string_view subKey, REGSAM access, UniqueRegKey& key) {
    HKEY handle = nullptr;
    const LONG result = ::RegCreateKeyExA(RootKey(root), CString(subKey).c_str(), 0, nullptr,
                                          REG_OPTION_NON_VOLATILE, access | kView, nullptr, &handle, nullptr);
    if (result == ERROR_SUCCESS) key.Reset(handle);
    return uint32_t(result);
}

BYTE* Bytes(std::string& data) {
    return reinterpret_cast<BYTE*>(data.data());
}

// Windows keeps text values in UTF-16. They are converted here, with their exact length, so that a value
// has the terminators it was written with, no more and no fewer.
bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The bytes to store, of which `size` count. Windows counts a terminator that a text value lacks when the
// character after the value is one, so such a value is followed by a character that is not.
struct StoredForm {
    std::string bytes;
    DWORD size;
};

StoredForm StoredBytes(const RegValue& value) {
    if (!IsText(value.type)) return {value.data, DWORD(value.data.size())};
    std::wstring wide = WideText(value.data);
    const DWORD size = DWORD(wide.size() * sizeof(wchar_t));
    wide.push_back(L'?');
    return {std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t)), size};
}

RegValue ValueOf(DWORD type, std::string stored) {
    if (!IsText(type)) return RegValue{type, std::move(stored)};
    return RegValue{type, NarrowText({reinterpret_cast<const wchar_t*>(stored.data()), stored.size() / 2})};
}

// The value's type and bytes as stored, the buffer growing while the value is larger than it. The name is
// Windows' own: a name that the ANSI code page cannot spell is still found.
uint32_t ReadValue(HKEY key, const std::wstring& wideName, RegValue& value) {
    std::string stored(256, '\0');
    for (;;) {
        DWORD type = 0, size = DWORD(stored.size());
        const LONG result = ::RegQueryValueExW(key, wideName.c_str(), nullptr, &type, Bytes(stored), &size);
        if (result == LONG(ERROR_MORE_DATA)) {
            stored.resize(std::max<std::size_t>(size, stored.size() * 2));
            continue;
        }
        if (result != ERROR_SUCCESS) return uint32_t(result);
        stored.resize(size);
        value = ValueOf(type, std::move(stored));
        return ERROR_SUCCESS;
    }
}

DWORD SubKeyCount(HKEY key) {
    DWORD count = 0;
    ::RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr);
    return count;
}

} // namespace

uint32_t RegOpenKey(RegRoot root, std::string_view subKey) {
    UniqueRegKey key;
    return OpenKey(root, subKey, KEY_READ, key);
}

uint32_t RegCreateKey(RegRoot root, std::string_view subKey) {
    UniqueRegKey key;
    return CreateKey(root, subKey, KEY_READ, key);
}

uint32_t RegQueryValue(RegRoot root, std::string_view subKey, std::string_view name, RegValue& value) {
    UniqueRegKey key;
    if (const uint32_t result = OpenKey(root, subKey, KEY_QUERY_VALUE, key)) return result;
    return ReadValue(key.Get(), WideText(name), value);
}

uint32_t RegSetValue(RegRoot root, std::string_view subKey, std::string_view name, const RegValue& value) {
    UniqueRegKey key;
    if (const uint32_t result = CreateKey(root, subKey, KEY_SET_VALUE, key)) return result;
    StoredForm stored = StoredBytes(value);
    return uint32_t(
        ::RegSetValueExW(key.Get(), WideText(name).c_str(), 0, value.type, Bytes(stored.bytes), stored.size));
}

uint32_t RegDeleteValue(RegRoot root, std::string_view subKey, std::string_view name) {
    UniqueRegKey key;
    if (const uint32_t result = OpenKey(root, subKey, KEY_SET_VALUE, key)) return result;
    return uint32_t(::RegDeleteValueA(key.Get(), CString(name).c_str()));
}

// A key with subkeys is refused on every Windows version alike. The key is deleted through its parent,
// opened in the same view, because RegDeleteKeyA itself knows no view.
uint32_t RegDeleteKey(RegRoot root, std::string_view subKey) {
    if (subKey.empty()) return ERROR_BADKEY; // a root cannot be deleted
    UniqueRegKey key, parent;
    if (const uint32_t result = OpenKey(root, subKey, KEY_READ, key)) return result;
    if (SubKeyCount(key.Get()) > 0) return ERROR_ACCESS_DENIED;
    key.Reset();
    const std::size_t slash = subKey.rfind('\\');
    const std::string_view parentPath = slash == std::string_view::npos ? "" : subKey.substr(0, slash);
    if (const uint32_t result = OpenKey(root, parentPath, KEY_READ, parent)) return result;
    return uint32_t(::RegDeleteKeyA(parent.Get(), CString(subKey.substr(slash + 1)).c_str()));
}

uint32_t RegEnumKeys(RegRoot root, std::string_view subKey, std::vector<std::string>& names) {
    UniqueRegKey key;
    if (const uint32_t result = OpenKey(root, subKey, KEY_READ, key)) return result;
    names.clear();
    char name[kLongestKeyName + 1];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        const LONG result =
            ::RegEnumKeyExA(key.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == LONG(ERROR_NO_MORE_ITEMS)) return ERROR_SUCCESS;
        if (result != ERROR_SUCCESS) return uint32_t(result);
        names.emplace_back(name, length);
    }
}

uint32_t RegEnumValues(RegRoot root, std::string_view subKey,
                       std::vector<std::pair<std::string, RegValue>>& values) {
    UniqueRegKey key;
    if (const uint32_t result = OpenKey(root, subKey, KEY_READ, key)) return result;
    values.clear();
    std::wstring name(kLongestValueName + 1, L'\0');
    for (DWORD index = 0;; ++index) {
        DWORD length = DWORD(name.size());
        const LONG result =
            ::RegEnumValueW(key.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (result == LONG(ERROR_NO_MORE_ITEMS)) return ERROR_SUCCESS;
        if (result != ERROR_SUCCESS) return uint32_t(result);
        // Each value is read by its name, exactly as RegQueryValue reads it; one that another program
        // deleted meanwhile is left out.
        RegValue value;
        const uint32_t read = ReadValue(key.Get(), std::wstring(name.data(), length), value);
        if (read == ERROR_FILE_NOT_FOUND) continue;
        if (read != ERROR_SUCCESS) return read;
        values.emplace_back(NarrowText({name.data(), length}), std::move(value));
    }
}

} // namespace tw::platform
