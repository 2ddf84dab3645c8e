// The registry functions on the emulated machine: the predefined roots mapped onto its two hives.
#include "platform/Registry.h"

#include "platform/WinError.h"
#include "platform/posix/Machine.h"

namespace tw::platform {

namespace {

// A request translated into storage terms: one of the two hives and a backslash path below it.
struct HivePath {
    posix::Hive hive;
    std::string path;
};

// HKEY_CURRENT_USER is the user's key below HKEY_USERS; HKEY_CLASSES_ROOT shows HKLM\SOFTWARE\Classes.
HivePath Resolve(RegRoot root, std::string_view subKey) {
    // Joins base and subKey, giving just base for an empty subKey. For example, base
    // SOFTWARE\Classes with subKey .txt gives SOFTWARE\Classes\.txt.
    auto below = [&](std::string base) { return subKey.empty() ? base : base + "\\" + std::string(subKey); };
    switch (root) {
    case RegRoot::LocalMachine:
        return {posix::Hive::LocalMachine, std::string(subKey)};
    case RegRoot::Users:
        return {posix::Hive::Users, std::string(subKey)};
    case RegRoot::ClassesRoot:
        return {posix::Hive::LocalMachine, below("SOFTWARE\\Classes")};
    case RegRoot::CurrentUser:
        break;
    }
    // CurrentUser falls through to here: the path is the configured user key in the Users hive,
    // followed by subKey.
    return {posix::Hive::Users, below(posix::CurrentMachine().Config().UserHive())};
}

// Every function goes through the current machine's store, which takes its own lock for each call.
posix::RegistryStore& Store() {
    return posix::CurrentMachine().Registry();
}

} // namespace

// Each Reg function resolves the root and forwards to the store function of the same name,
// returning its Windows error code unchanged.
uint32_t RegOpenKey(RegRoot root, std::string_view subKey) {
    auto [hive, path] = Resolve(root, subKey);
    return Store().OpenKey(hive, path);
}

uint32_t RegCreateKey(RegRoot root, std::string_view subKey) {
    auto [hive, path] = Resolve(root, subKey);
    return Store().CreateKey(hive, path);
}

uint32_t RegQueryValue(RegRoot root, std::string_view subKey, std::string_view name, RegValue& value) {
    auto [hive, path] = Resolve(root, subKey);
    return Store().QueryValue(hive, path, name, value);
}

uint32_t RegSetValue(RegRoot root, std::string_view subKey, std::string_view name, const RegValue& value) {
    auto [hive, path] = Resolve(root, subKey);
    return Store().SetValue(hive, path, name, value);
}

uint32_t RegDeleteValue(RegRoot root, std::string_view subKey, std::string_view name) {
    auto [hive, path] = Resolve(root, subKey);
    return Store().DeleteValue(hive, path, name);
}

// The empty check comes before resolving, because for ClassesRoot and CurrentUser the resolved
// path is not empty and would name the key that the root shows.
uint32_t RegDeleteKey(RegRoot root, std::string_view subKey) {
    if (subKey.empty()) return ERROR_BADKEY; // a root cannot be deleted
    auto [hive, path] = Resolve(root, subKey);
    return Store().DeleteKey(hive, path);
}

// The store clears names before looking up the key, so names is empty on failure; RegEnumValues
// does the same with values.
uint32_t RegEnumKeys(RegRoot root, std::string_view subKey, std::vector<std::string>& names) {
    auto [hive, path] = Resolve(root, subKey);
    return Store().EnumKeys(hive, path, names);
}

uint32_t RegEnumValues(RegRoot root, std::string_view subKey,
                       std::vector<std::pair<std::string, RegValue>>& values) {
    auto [hive, path] = Resolve(root, subKey);
    return Store().EnumValues(hive, path, values);
}

} // namespace tw::platform
