// tarnwick wine snapshot: a Wine prefix listed as `machine snapshot` lists an emulated machine, so that one
// comparison serves the tests on both: the files of drive C: and the registry of Wine's registry files.
#include <sys/xattr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "Command.h"
#include "FileListing.h"
#include "RegText.h"
#include "WineRegistry.h"
#include "platform/Files.h"

namespace tw::tool {

namespace {

namespace fs = std::filesystem;

// Keys that Wine itself rewrites, whatever the program it runs.
constexpr const char* kVolatileKeys[] = {
    // the network adapters, listed anew at every start
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards",
    // the display adapters and monitors, written anew when a program first opens the display
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}",
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Class\\{4D36E96E-E325-11CE-BFC1-08002BE10318}",
};

// The hidden and system flags that Wine keeps in an extended attribute, as Samba does: "0x22".
uint32_t StoredDosAttributes(const fs::path& file) {
    char text[32] = {};
    const ssize_t length = getxattr(file.c_str(), "user.DOSATTRIB", text, sizeof text - 1);
    if (length < 3 || text[0] != '0' || text[1] != 'x') return 0;
    return std::strtoul(text + 2, nullptr, 16) &
           (platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_SYSTEM);
}

// The attributes Wine reports: archive for every file, read-only without write permission, hidden for a
// name that starts with a dot, and the flags it stored.
uint32_t WineAttributes(const fs::directory_entry& entry) {
    const fs::file_status status = entry.status();
    uint32_t attributes = fs::is_directory(status) ? 0 : platform::FILE_ATTRIBUTE_ARCHIVE;
    constexpr auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((status.permissions() & writable) == fs::perms::none) attributes |= platform::FILE_ATTRIBUTE_READONLY;
    if (entry.path().filename().string().starts_with(".")) attributes |= platform::FILE_ATTRIBUTE_HIDDEN;
    return attributes | StoredDosAttributes(entry.path());
}

ListedFile::Kind KindOf(const fs::directory_entry& entry) {
    if (entry.is_symlink()) return ListedFile::Kind::Link;
    return entry.is_directory() ? ListedFile::Kind::Folder : ListedFile::Kind::File;
}

void PrintDriveC(const fs::path& prefix) {
    const fs::path root = prefix / "drive_c";
    std::vector<ListedFile> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        entries.push_back(
            {WindowsPathBelow('C', root, entry.path()), entry.path(), KindOf(entry), WineAttributes(entry)});
    }
    PrintFileListing(std::move(entries));
}

RegistryLister ListerOf(const RegistryKey& root) {
    return {[&root](const std::string& path) {
                std::vector<std::string> names;
                for (const auto& [name, key] : root.Find(path)->subkeys) names.push_back(name);
                return names;
            },
            [&root](const std::string& path) { return root.Find(path)->values; }};
}

void PrintRegistry(const fs::path& prefix) {
    RegistryKey registry;
    for (const char* file : {"system.reg", "user.reg", "userdef.reg"})
        if (fs::exists(prefix / file)) ReadWineRegistryFile(prefix / file, registry);
    for (const char* key : kVolatileKeys) registry.Remove(key);
    for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_USERS"})
        PrintKeyTree(root, "", ListerOf(registry.Descend(root)));
}

int WineSnapshot(const Arguments& arguments) {
    if (arguments.size() != 1) throw UsageError{"expected one prefix folder"};
    const fs::path prefix = arguments[0];
    for (const char* part : {"drive_c", "system.reg"})
        if (!fs::exists(prefix / part))
            throw std::runtime_error(arguments[0] + " is not a Wine prefix: it has no " + part);
    PrintDriveC(prefix);
    std::printf("\n[registry]\n");
    PrintRegistry(prefix);
    // Fonts loaded by a program are gone when Wine ends: the table is empty.
    std::printf("\n[fonts]\n");
    return 0;
}

// Take it when no program runs in the prefix: Wine writes its registry files when its server ends.
const Registration snapshot{
    "wine snapshot", "PREFIX",
    "list a Wine prefix as `machine snapshot` lists a machine: drive C: and the registry "
    "of Wine's files, without timestamps",
    WineSnapshot};

} // namespace

} // namespace tw::tool
