// Registry paths and the text forms of registry values.
#include "system/nvRegIni.h"

#include <charconv>
#include <mutex>
#include <optional>
#include <random>

#include "platform/AsciiCase.h"
#include "platform/Environment.h"
#include "platform/WinError.h"
#include "system/nvStrUtils.h"

namespace tw::system {

using namespace platform;

namespace {

// Pairs each root's short and long spelling with the root; FindRoot accepts either spelling.
struct RootName {
    const char* shortName;
    const char* longName;
    RegRoot root;
};

constexpr RootName kRoots[] = {
    {"HKCR", "HKEY_CLASSES_ROOT", RegRoot::ClassesRoot},
    {"HKCU", "HKEY_CURRENT_USER", RegRoot::CurrentUser},
    {"HKLM", "HKEY_LOCAL_MACHINE", RegRoot::LocalMachine},
    {"HKU", "HKEY_USERS", RegRoot::Users},
};

// SameText compares ignoring case, so "hklm" and "HKEY_local_machine" both match.
const RootName* FindRoot(std::string_view name) {
    for (const auto& root : kRoots)
        if (SameText(name, root.shortName) || SameText(name, root.longName)) return &root;
    return nullptr;
}

bool Query(std::string_view path, std::string_view name, RegValue& value) {
    RegPath where = ParseRegPath(path);
    return RegQueryValue(where.root, where.subKey, name, value) == ERROR_SUCCESS;
}

// Decimal only, with no sign, and the whole text must be digits. Values above 4294967295 or an
// empty text give nullopt.
std::optional<uint32_t> ParseUnsigned(std::string_view text) {
    uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Cuts at the first NUL, dropping the terminator and anything after it. Data with no NUL is kept
// whole.
std::string StringOf(std::string_view data) {
    return std::string(data.substr(0, data.find('\0')));
}

// Two upper-case digits per byte with no separators; bytes 0x0A 0xFF give "0AFF".
std::string HexOf(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes) text += kDigits[byte >> 4], text += kDigits[byte & 15];
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = AsciiUpper(c);
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Blanks and tabs are ignored, and a lone last digit is dropped. A pair holding a non-hex
// character becomes a zero byte, so "0A F" gives one byte, 0x0A.
std::string BytesOfHex(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != '\t') digits += c;
    std::string bytes;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        const int high = HexDigit(digits[i]), low = HexDigit(digits[i + 1]);
        bytes += char(high < 0 || low < 0 ? 0 : high * 16 + low);
    }
    return bytes;
}

// Trailing NULs go and each inner NUL becomes CRLF, so "a\0b\0\0" gives "a\r\nb".
std::string MultiOf(std::string_view data) {
    while (!data.empty() && data.back() == '\0') data.remove_suffix(1);
    std::string text;
    for (char c : data) text += c == '\0' ? std::string_view("\r\n") : std::string_view(&c, 1);
    return text;
}

// Each line ends with NUL and the list ends with an extra NUL. ["a", "b"] gives "a\0b\0\0", and an
// empty list gives one NUL.
std::string MultiData(const std::vector<std::string>& lines) {
    std::string data;
    for (const auto& line : lines) data += line, data += '\0';
    return data + '\0';
}

// Least significant byte first: 0x01020304 gives the bytes 04 03 02 01.
std::string DWordData(uint32_t value) {
    return {char(value & 0xFF), char(value >> 8 & 0xFF), char(value >> 16 & 0xFF), char(value >> 24)};
}

// Needs at least four bytes; both callers check the size first.
uint32_t DWordOf(std::string_view data) {
    return uint32_t(uint8_t(data[0])) | uint32_t(uint8_t(data[1])) << 8 | uint32_t(uint8_t(data[2])) << 16 |
           uint32_t(uint8_t(data[3])) << 24;
}

// Deletes every subkey of `key`, depth first and without recursion: a key goes once its subkeys are gone.
void DeleteSubKeys(RegRoot root, const std::string& key) {
    std::vector<std::pair<std::string, bool>> pending; // key path, subkeys already pushed
    auto pushChildren = [&](const std::string& parent) {
        std::vector<std::string> children;
        RegEnumKeys(root, parent, children);
        for (const auto& child : children) pending.emplace_back(parent + "\\" + child, false);
    };
    // The key itself is not deleted here; RegDeleteKeyPath deletes it afterwards.
    pushChildren(key);
    while (!pending.empty()) {
        // First visit: mark the entry and push its children above it, so they are all handled
        // before it comes back to the top.
        if (!pending.back().second) {
            pending.back().second = true;
            pushChildren(std::string(pending.back().first));
        } else {
            // Second visit: every child is gone, so the key is deleted. A failed delete is not
            // checked and the entry is popped anyway.
            RegDeleteKey(root, pending.back().first);
            pending.pop_back();
        }
    }
}

} // namespace

// One trailing "\" is dropped. "HKLM\Software\X\" gives LocalMachine and "Software\X", while
// "HKLM" gives LocalMachine and an empty subkey. A path whose first part is no root name, such as
// "Software\X", lies whole under CurrentUser.
RegPath ParseRegPath(std::string_view path) {
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    const auto slash = path.find('\\');
    if (const RootName* root = FindRoot(path.substr(0, slash)))
        return {root->root,
                slash == std::string_view::npos ? std::string() : std::string(path.substr(slash + 1))};
    return {RegRoot::CurrentUser, std::string(path)};
}

bool IsRegRootName(std::string_view name) {
    return FindRoot(name) != nullptr;
}

std::string RegRootName(RegRoot root) {
    for (const auto& entry : kRoots)
        if (entry.root == root) return entry.longName;
    // A root missing from the table gives an empty name.
    return {};
}

std::string RegDataToText(const RegValue& value, bool expand) {
    switch (value.type) {
    case REG_SZ:
        return StringOf(value.data);
    case REG_EXPAND_SZ:
        return expand ? ExpandEnvironmentStrings(StringOf(value.data)) : StringOf(value.data);
    case REG_BINARY:
        return HexOf(value.data);
    case REG_DWORD:
        // DWORD data of any size other than four bytes gives an empty text.
        return value.data.size() == 4 ? std::to_string(DWordOf(value.data)) : std::string();
    case REG_MULTI_SZ:
        return MultiOf(value.data);
    default:
        return HexOf(value.data);
    }
}

bool RegTextToData(uint32_t type, std::string_view text, std::string& data) {
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        // Both string types get their terminating NUL.
        data = std::string(text) + '\0';
        return true;
    case REG_BINARY:
        data = BytesOfHex(text);
        return true;
    case REG_DWORD:
        // Text that is not a plain unsigned decimal is stored as 0.
        data = DWordData(ParseUnsigned(text).value_or(0));
        return true;
    case REG_MULTI_SZ:
        data = MultiData(SplitLines(text));
        return true;
    default:
        // Types other than these give false and leave data as it was.
        return false;
    }
}

std::string ReadRegString(std::string_view path, std::string_view name, std::string_view defaultText) {
    RegValue value;
    if (!Query(path, name, value)) return std::string(defaultText);
    switch (value.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_BINARY:
    case REG_MULTI_SZ:
        return RegDataToText(value);
    case REG_DWORD:
        // Queries again through ReadRegDWord, with the default text as a number; a non-numeric
        // default counts as 0.
        return std::to_string(ReadRegDWord(path, name, ParseUnsigned(defaultText).value_or(0)));
    default:
        // Types this function does not handle read as the default text.
        return std::string(defaultText);
    }
}

uint32_t ReadRegDWord(std::string_view path, std::string_view name, uint32_t defaultValue) {
    RegValue value;
    // Shorter data gives the default; longer data uses its first four bytes.
    if (!Query(path, name, value) || value.data.size() < 4) return defaultValue;
    return DWordOf(value.data);
}

std::string ReadRegBinary(std::string_view path, std::string_view name) {
    RegValue value;
    return Query(path, name, value) ? value.data : std::string();
}

uint32_t RegValueType(std::string_view path, std::string_view name) {
    RegValue value;
    return Query(path, name, value) ? value.type : 0;
}

uint32_t RegValueSize(std::string_view path, std::string_view name) {
    RegValue value;
    return Query(path, name, value) ? static_cast<uint32_t>(value.data.size()) : 0;
}

bool WriteRegValue(std::string_view path, std::string_view name, uint32_t type, std::string_view data) {
    RegPath where = ParseRegPath(path);
    return RegSetValue(where.root, where.subKey, name, RegValue{type, std::string(data)}) == ERROR_SUCCESS;
}

bool WriteRegString(std::string_view path, std::string_view name, std::string_view text) {
    return WriteRegText(path, name, REG_SZ, text);
}

bool WriteRegExpandString(std::string_view path, std::string_view name, std::string_view text) {
    return WriteRegText(path, name, REG_EXPAND_SZ, text);
}

bool WriteRegDWord(std::string_view path, std::string_view name, uint32_t value) {
    return WriteRegValue(path, name, REG_DWORD, DWordData(value));
}

bool WriteRegBinary(std::string_view path, std::string_view name, std::string_view bytes) {
    return WriteRegValue(path, name, REG_BINARY, bytes);
}

bool WriteRegMultiString(std::string_view path, std::string_view name,
                         const std::vector<std::string>& lines) {
    return WriteRegValue(path, name, REG_MULTI_SZ, MultiData(lines));
}

bool WriteRegText(std::string_view path, std::string_view name, uint32_t type, std::string_view text) {
    std::string data;
    // An unsupported type fails in RegTextToData, so nothing is written.
    return RegTextToData(type, text, data) && WriteRegValue(path, name, type, data);
}

bool RegKeyExists(std::string_view path) {
    RegPath where = ParseRegPath(path);
    return RegOpenKey(where.root, where.subKey) == ERROR_SUCCESS;
}

bool RegValueExists(std::string_view path, std::string_view name) {
    RegValue value;
    return Query(path, name, value);
}

bool RegKeyHasValues(std::string_view path) {
    RegPath where = ParseRegPath(path);
    std::vector<std::pair<std::string, RegValue>> values;
    // True only when the enumeration succeeds and finds at least one value.
    return RegEnumValues(where.root, where.subKey, values) == ERROR_SUCCESS && !values.empty();
}

void RegEnumSubKeys(std::string_view path, std::vector<std::string>& names) {
    RegPath where = ParseRegPath(path);
    // On failure the list is emptied, so callers never see partial names.
    if (RegEnumKeys(where.root, where.subKey, names) != ERROR_SUCCESS) names.clear();
}

bool RegDeleteValue(std::string_view path, std::string_view name) {
    RegPath where = ParseRegPath(path);
    return platform::RegDeleteValue(where.root, where.subKey, name) == ERROR_SUCCESS;
}

bool RegDeleteKeyPath(std::string_view path, bool recursive) {
    RegPath where = ParseRegPath(path);
    // A root has no parent to delete it from; refusing it first keeps a recursive call from emptying it.
    if (where.subKey.empty()) return false;
    if (recursive) DeleteSubKeys(where.root, where.subKey);
    // With recursive set, every subkey is gone by now; without it, this delete is tried on the key
    // as it stands.
    return RegDeleteKey(where.root, where.subKey) == ERROR_SUCCESS;
}

std::string UniqueValueName(std::string_view path, std::string_view prefix) {
    static std::mutex mutex;
    // The generator is shared by all calls, and the mutex below serializes its use.
    static std::mt19937 generator{std::random_device{}()}; // seeded once
    std::uniform_int_distribution<int32_t> number(0, 2147483646);
    std::string name;
    // Draws "prefix" plus a number from 0 to 2147483646, such as "Tmp123456", until no value of
    // that name exists under the path.
    do {
        std::lock_guard lock(mutex);
        name = std::string(prefix) + std::to_string(number(generator));
    } while (RegValueExists(path, name));
    return name;
}

} // namespace tw::system
