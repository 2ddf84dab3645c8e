// tarnwick machine init, machine snapshot: create an emulated machine, and list everything it holds.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Command.h"
#include "RegText.h"
#include "platform/AsciiCase.h"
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
    auto kind = platform::posix::ParseOsKind(kindName.empty() ? "xp" : kindName);
    if (!kind) throw UsageError{"unknown Windows kind '" + kindName + "' (95, 98, me, nt4, 2000, xp, 2003)"};
    Machine::Create(arguments[0], *kind);
    const auto& config = platform::posix::CurrentMachine().Config();
    std::printf("created a Windows %s machine (%u.%u.%u) at %s\n", platform::posix::OsKindName(*kind).c_str(),
                config.major, config.minor, config.build, arguments[0].c_str());
    return 0;
}

std::string Sha256(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) EVP_DigestUpdate(context, buffer, in.gcount());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    std::string hex;
    char pair[3];
    for (unsigned i = 0; i < length; ++i) std::snprintf(pair, sizeof pair, "%02x", digest[i]), hex += pair;
    return hex;
}

std::string AttributeLetters(uint32_t attributes) {
    std::string letters;
    letters += attributes & platform::FILE_ATTRIBUTE_READONLY ? 'R' : '-';
    letters += attributes & platform::FILE_ATTRIBUTE_HIDDEN ? 'H' : '-';
    letters += attributes & platform::FILE_ATTRIBUTE_SYSTEM ? 'S' : '-';
    letters += attributes & platform::FILE_ATTRIBUTE_ARCHIVE ? 'A' : '-';
    return letters;
}

// Windows paths in order ignoring case; paths that differ only in case in the order of their bytes, so that
// the listing is stable.
bool PathOrder(const std::string& a, const std::string& b) {
    const int order = CompareText(a, b);
    return order ? order < 0 : a < b;
}

// Every folder and file of every drive, in the order of their Windows paths ignoring case.
void PrintFiles(Machine& machine) {
    std::vector<std::pair<std::string, fs::path>> entries;
    for (const auto& drive : machine.Config().drives) {
        const fs::path root = machine.DriveFolder(drive.letter);
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            std::string windows =
                std::string(1, drive.letter) + ":\\" + fs::relative(entry.path(), root).string();
            std::replace(windows.begin(), windows.end(), '/', '\\');
            entries.emplace_back(windows, entry.path());
        }
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return PathOrder(a.first, b.first); });
    std::printf("[files]\n");
    for (const auto& [windows, host] : entries) {
        const std::string attributes = AttributeLetters(platform::GetFileAttributes(windows));
        if (fs::is_directory(fs::symlink_status(host)))
            std::printf("%s\\ dir %s\n", windows.c_str(), attributes.c_str());
        else
            std::printf("%s %ju %s %s\n", windows.c_str(), static_cast<uintmax_t>(fs::file_size(host)),
                        attributes.c_str(), Sha256(host).c_str());
    }
}

// The font table: every font file the system has loaded, in the order of their paths ignoring case.
void PrintFonts() {
    std::vector<std::string> fonts = platform::FontResources();
    std::sort(fonts.begin(), fonts.end(), PathOrder);
    std::printf("[fonts]\n");
    for (const std::string& font : fonts) std::printf("%s\n", font.c_str());
}

int MachineSnapshot(const Arguments& words) {
    Arguments arguments = words;
    AttachMachineFrom(arguments);
    if (!arguments.empty()) throw UsageError{"unexpected '" + arguments[0] + "'"};
    PrintFiles(platform::posix::CurrentMachine());
    std::printf("\n[registry]\n");
    for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_USERS"}) PrintRegistryTree(root);
    std::printf("\n");
    PrintFonts();
    return 0;
}

const Registration init{"machine init", "DIR [--os 95|98|me|nt4|2000|xp|2003]",
                        "create an emulated Windows machine in DIR (Windows XP SP2 by default)", MachineInit};
const Registration snapshot{
    "machine snapshot", "",
    "list every file (size, attributes, SHA-256), registry value and loaded font, sorted", MachineSnapshot};

} // namespace

} // namespace tw::tool
