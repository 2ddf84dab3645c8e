// tarnwick reg query|set|delete|export: the machine's registry by path and value name.
#include <cstdio>

#include "Command.h"
#include "RegText.h"
#include "platform/WinError.h"
#include "system/nvRegIni.h"

namespace tw::tool {

namespace {

using namespace platform;

// word is what `reg set` takes as TYPE, name is what `reg query` prints, and type is the registry
// type number both stand for.
struct TypeName {
    const char* word;
    const char* name;
    uint32_t type;
};

// The table serves both directions: a type not in it is printed by number and cannot be given to
// `reg set`.
constexpr TypeName kTypes[] = {
    {"sz", "REG_SZ", REG_SZ},
    {"expand_sz", "REG_EXPAND_SZ", REG_EXPAND_SZ},
    {"binary", "REG_BINARY", REG_BINARY},
    {"dword", "REG_DWORD", REG_DWORD},
    {"multi_sz", "REG_MULTI_SZ", REG_MULTI_SZ},
};

// A type missing from kTypes, such as 11, prints as "REG_TYPE_11".
std::string TypeNameOf(uint32_t type) {
    for (const auto& entry : kTypes)
        if (entry.type == type) return entry.name;
    return "REG_TYPE_" + std::to_string(type);
}

// The toolbox asks for an explicit root, so that a mistyped one is not taken as a key below HKCU.
system::RegPath KeyArgument(const std::string& path) {
    // The first component ends at the first backslash; a path with none is checked whole, so
    // "HKLM" passes and "HKLMX\Software" is rejected as root "HKLMX".
    const std::string first = path.substr(0, path.find('\\'));
    if (!system::IsRegRootName(first))
        throw UsageError{"unknown registry root '" + first + "' (HKLM, HKCU, HKCR, HKU or their long names)"};
    return system::ParseRegPath(path);
}

// The stored form: expandable strings are shown as stored, not expanded.
std::string ValueText(const RegValue& value) {
    return system::RegDataToText(value, false);
}

int Query(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    // One argument lists the key; two arguments print that single value.
    if (arguments.empty() || arguments.size() > 2) throw UsageError{"expected KEY [NAME]"};
    const system::RegPath key = KeyArgument(arguments[0]);
    if (arguments.size() == 2) {
        RegValue value;
        // Any failure, not only a missing value, is reported as "no value".
        if (RegQueryValue(key.root, key.subKey, arguments[1], value) != ERROR_SUCCESS) {
            std::fprintf(stderr, "tarnwick reg: no value '%s' in %s\n", arguments[1].c_str(),
                         arguments[0].c_str());
            return 1;
        }
        std::printf("%s\n", ValueText(value).c_str());
        return 0;
    }
    // Values come first, then subkeys, each subkey with a trailing backslash so it cannot be taken
    // for a value; the default value, whose name is empty, prints as "(default)".
    std::vector<std::pair<std::string, RegValue>> values;
    // A failed value enumeration is what reports a missing key, so the later subkey enumeration
    // does not check its result.
    if (RegEnumValues(key.root, key.subKey, values) != ERROR_SUCCESS) {
        std::fprintf(stderr, "tarnwick reg: no key %s\n", arguments[0].c_str());
        return 1;
    }
    for (const auto& [name, value] : values)
        std::printf("%s\t%s\t%s\n", name.empty() ? "(default)" : name.c_str(), TypeNameOf(value.type).c_str(),
                    ValueText(value).c_str());
    std::vector<std::string> children;
    RegEnumKeys(key.root, key.subKey, children);
    for (const auto& child : children) std::printf("%s\\\n", child.c_str());
    return 0;
}

int Set(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    if (arguments.size() != 4) throw UsageError{"expected KEY NAME TYPE DATA"};
    // Called only to reject an unknown root; the raw path goes on to WriteRegText.
    KeyArgument(arguments[0]);
    const TypeName* type = nullptr;
    // The match is exact and case-sensitive, so "SZ" or "dword " is rejected.
    for (const auto& entry : kTypes)
        if (arguments[2] == entry.word) type = &entry;
    if (!type)
        throw UsageError{"unknown type '" + arguments[2] + "' (sz, expand_sz, binary, dword, multi_sz)"};
    // WriteRegText turns DATA into the bytes of the chosen type; a DATA that cannot be converted
    // and a failed write both end here with exit code 1.
    if (!system::WriteRegText(arguments[0], arguments[1], type->type, arguments[3])) {
        std::fprintf(stderr, "tarnwick reg: cannot set '%s' in %s\n", arguments[1].c_str(),
                     arguments[0].c_str());
        return 1;
    }
    return 0;
}

int Delete(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    // --tree is taken wherever it appears, before the remaining words are counted.
    const bool tree = TakeFlag(arguments, "--tree");
    // The accepted forms are KEY NAME, KEY, and --tree KEY; --tree together with a NAME is
    // refused.
    if (arguments.empty() || arguments.size() > 2 || (tree && arguments.size() == 2))
        throw UsageError{"expected KEY NAME, KEY or --tree KEY"};
    const system::RegPath key = KeyArgument(arguments[0]);
    // Two arguments delete one value; one argument deletes the key, the whole tree only with
    // --tree.
    bool deleted = arguments.size() == 2 ? system::RegDeleteValue(arguments[0], arguments[1])
                                         : system::RegDeleteKeyPath(arguments[0], tree);
    if (!deleted) {
        // The subkeys are read only after a failure, to explain a key deletion that --tree would
        // have allowed.
        std::vector<std::string> children;
        RegEnumKeys(key.root, key.subKey, children);
        std::fprintf(stderr, "tarnwick reg: cannot delete %s%s%s\n", arguments[0].c_str(),
                     arguments.size() == 2 ? ", value " : "",
                     arguments.size() == 2 ? arguments[1].c_str() : "");
        if (!children.empty() && arguments.size() == 1) std::fprintf(stderr, "it has subkeys; use --tree\n");
        return 1;
    }
    return 0;
}

int Export(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    // The root is checked before the header is printed, so a bad root gives a usage error with
    // nothing on stdout.
    if (arguments.size() > 1) throw UsageError{"expected [KEY]"};
    if (!arguments.empty()) KeyArgument(arguments[0]);
    // Header and blank line use CRLF, like every line PrintKeyTree writes.
    std::printf("REGEDIT4\r\n\r\n");
    if (!arguments.empty()) {
        if (PrintRegistryTree(arguments[0])) return 0;
        std::fprintf(stderr, "tarnwick reg: no key %s\n", arguments[0].c_str());
        return 1;
    }
    // Without KEY only these two roots are printed; HKCU and HKCR are not printed on their own,
    // and the results are not checked.
    PrintRegistryTree("HKEY_LOCAL_MACHINE");
    PrintRegistryTree("HKEY_USERS");
    return 0;
}

const Registration query{"reg query", "KEY [NAME]",
                         "print a value's text form, or list a key's values and subkeys", Query};
const Registration set{"reg set", "KEY NAME sz|expand_sz|binary|dword|multi_sz DATA",
                       "set a value from its text form (NAME \"\" is the default value)", Set};
const Registration remove{"reg delete", "KEY [NAME] | --tree KEY",
                          "delete a value, an empty key, or a whole tree", Delete};
const Registration exportAll{"reg export", "[KEY]", "print a key (or the whole registry) as REGEDIT4 text",
                             Export};

} // namespace

} // namespace tw::tool
