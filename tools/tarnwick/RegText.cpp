// The REGEDIT4 text form of registry keys and values.
#include "RegText.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/WinError.h"
#include "system/nvRegIni.h"

namespace tw::tool {

using namespace platform;

namespace {

// Backslash and double quote get a backslash before them: C:\a"b becomes "C:\\a\"b".
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// Two lowercase hex digits per byte, with commas only between them: bytes 0x01 0xAB give "01,ab",
// and no bytes give "". The 4-char buffer fits ",xx" plus its NUL.
std::string HexList(std::string_view bytes) {
    std::string text;
    char pair[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(pair, sizeof pair, i ? ",%02x" : "%02x", static_cast<unsigned char>(bytes[i]));
        text += pair;
    }
    return text;
}

// "abc\0" passes; "abc" with no NUL, "a\0b\0", or text holding a line break fails and is written
// as hex(1).
bool IsPlainString(const std::string& data) {
    // A REG_SZ prints as a quoted string only when that gives its bytes back: one final NUL, no line breaks.
    return !data.empty() && data.back() == '\0' && data.find('\0') == data.size() - 1 &&
           data.find_first_of("\r\n") == std::string::npos;
}

} // namespace

// The cases are tried in order: plain REG_SZ, a 4-byte REG_DWORD, REG_BINARY, then the hex(type)
// form for everything else.
std::string RegeditValueLine(const std::string& name, const RegValue& value) {
    std::string line = name.empty() ? "@=" : Quoted(name) + "=";
    if (value.type == REG_SZ && IsPlainString(value.data))
        return line + Quoted(value.data.substr(0, value.data.size() - 1));
    // A REG_DWORD of any other size falls through to hex(4), so its bytes are kept exactly.
    if (value.type == REG_DWORD && value.data.size() == 4) {
        char number[16];
        std::snprintf(number, sizeof number, "dword:%08lx", std::stoul(system::RegDataToText(value)));
        return line + number;
    }
    if (value.type == REG_BINARY) return line + "hex:" + HexList(value.data);
    // Every other type, REG_EXPAND_SZ and REG_MULTI_SZ among them, keeps its raw bytes under its
    // type number, such as hex(2):.
    return line + "hex(" + std::to_string(value.type) + "):" + HexList(value.data);
}

void PrintKeyTree(const std::string& rootName, const std::string& key, const RegistryLister& registry) {
    // An explicit stack instead of recursion. Children are pushed in reverse, so for subkeys A and
    // B, A is popped first and its whole subtree is printed before B: a depth-first preorder in
    // enumeration order.
    std::vector<std::string> pending{key};
    while (!pending.empty()) {
        const std::string current = pending.back();
        pending.pop_back();
        // An empty key prints only the root, such as [HKEY_USERS].
        std::printf("[%s%s%s]\r\n", rootName.c_str(), current.empty() ? "" : "\\", current.c_str());
        for (const auto& [name, value] : registry.values(current))
            std::printf("%s\r\n", RegeditValueLine(name, value).c_str());
        std::printf("\r\n");
        const std::vector<std::string> children = registry.subkeys(current);
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(current.empty() ? *child : current + "\\" + *child);
    }
}

bool PrintRegistryTree(const std::string& path) {
    const system::RegPath start = system::ParseRegPath(path);
    // This is only an existence check: a missing key prints nothing and returns false.
    if (RegOpenKey(start.root, start.subKey) != ERROR_SUCCESS) return false;
    // Both lambdas read start.root by reference and do not check the enumeration results.
    const RegistryLister machine{[&](const std::string& key) {
                                     std::vector<std::string> names;
                                     RegEnumKeys(start.root, key, names);
                                     return names;
                                 },
                                 [&](const std::string& key) {
                                     std::vector<std::pair<std::string, RegValue>> values;
                                     RegEnumValues(start.root, key, values);
                                     return values;
                                 }};
    PrintKeyTree(system::RegRootName(start.root), start.subKey, machine);
    return true;
}

} // namespace tw::tool
