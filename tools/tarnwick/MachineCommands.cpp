// tarnwick machine init, machine snapshot: create an emulated machine, and list everything it holds.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "Command.h"
#include "FileListing.h"
#include "RegText.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/posix/Machine.h"
#include "system/nvRegIni.h"

namespace tw::tool {

namespace {

namespace fs = std::filesystem;
using platform::posix::Machine;

int MachineInit(const Arguments& words) {
    Arguments arguments = words;
    std::string kindName = TakeOption(arguments, "--os");
    if (arguments.size() != 1) throw UsageError{"expected one folder"};
    // Without --os, "xp" is used; on failure the message quotes the text as given.
    auto kind = platform::posix::ParseOsKind(kindName.empty() ? "xp" : kindName);
    if (!kind) throw UsageError{"unknown Windows kind '" + kindName + "' (95, 98, me, nt4, 2000, xp, 2003)"};
    Machine::Create(arguments[0], *kind);
    // The version that is printed comes from the config of the current machine right after Create.
    const auto& config = platform::posix::CurrentMachine().Config();
    std::printf("created a Windows %s machine (%u.%u.%u) at %s\n", platform::posix::OsKindName(*kind).c_str(),
                config.major, config.minor, config.build, arguments[0].c_str());
    return 0;
}

// Every folder and file of every drive.
void PrintFiles(Machine& machine) {
    std::vector<ListedFile> entries;
    for (const auto& drive : machine.Config().drives) {
        const fs::path root = machine.DriveFolder(drive.letter);
        // Without an error_code, a drive folder that is missing or unreadable makes the iterator
        // throw, and Run reports the exception with exit code 1.
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string windows = WindowsPathBelow(drive.letter, root, entry.path());
            // The kind comes from symlink_status, which does not follow a link, so only a real
            // folder counts as a Folder. The iterator also does not descend into linked folders by
            // default.
            const auto kind = fs::is_directory(fs::symlink_status(entry.path())) ? ListedFile::Kind::Folder
                                                                                 : ListedFile::Kind::File;
            // Attributes are looked up by the Windows path through the platform layer, not read
            // from the host file.
            entries.push_back({windows, entry.path(), kind, platform::GetFileAttributes(windows)});
        }
    }
    PrintFileListing(std::move(entries));
}

// The font table: every font file the system has loaded, in the order of their paths ignoring case.
void PrintFonts() {
    std::vector<std::string> fonts = platform::FontResources();
    // Sorting with WindowsPathOrder makes the list independent of the order in which the fonts
    // were loaded.
    std::sort(fonts.begin(), fonts.end(), WindowsPathOrder);
    std::printf("[fonts]\n");
    for (const std::string& font : fonts) std::printf("%s\n", font.c_str());
}

// The snapshot always has the same layout: files, a blank line, the registry of two roots, a blank
// line, then fonts.
int MachineSnapshot(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    if (!arguments.empty()) throw UsageError{"unexpected '" + arguments[0] + "'"};
    PrintFiles(platform::posix::CurrentMachine());
    std::printf("\n[registry]\n");
    // Only these two roots are printed.
    for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_USERS"}) PrintRegistryTree(root);
    std::printf("\n");
    PrintFonts();
    return 0;
}

// The usage text lists the kinds that ParseOsKind is expected to accept; keep it in step with the
// error text in MachineInit.
const Registration init{"machine init", "DIR [--os 95|98|me|nt4|2000|xp|2003]",
                        "create an emulated Windows machine in DIR (Windows XP SP2 by default)", MachineInit};
const Registration snapshot{
    "machine snapshot", "",
    "list every file (size, attributes, SHA-256), registry value and loaded font, sorted", MachineSnapshot};

} // namespace

} // namespace tw::tool
