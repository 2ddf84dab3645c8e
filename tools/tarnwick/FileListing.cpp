// File lines of the snapshots: sizes, attributes and SHA-256 digests, sorted by Windows path.
#include "FileListing.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "platform/AsciiCase.h"
#include "platform/Files.h"

namespace tw::tool {

namespace {

namespace fs = std::filesystem;

// The file is hashed in blocks of 64 KiB. The loop condition also takes the last short block,
// where read fails but gcount is still above zero. The result is lowercase hex, 64 characters for
// the 32-byte digest.
std::string Sha256(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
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

// Always four characters in the fixed order R H S A. For example, read-only plus archive gives
// "R--A".
std::string AttributeLetters(uint32_t attributes) {
    std::string letters;
    letters += attributes & platform::FILE_ATTRIBUTE_READONLY ? 'R' : '-';
    letters += attributes & platform::FILE_ATTRIBUTE_HIDDEN ? 'H' : '-';
    letters += attributes & platform::FILE_ATTRIBUTE_SYSTEM ? 'S' : '-';
    letters += attributes & platform::FILE_ATTRIBUTE_ARCHIVE ? 'A' : '-';
    return letters;
}

} // namespace

bool WindowsPathOrder(const std::string& a, const std::string& b) {
    const int order = CompareText(a, b);
    // When CompareText finds the two equal, byte order decides. For example, "C:\A" sorts before
    // "C:\a" because 'A' (0x41) is below 'a' (0x61), so the order never depends on the input
    // order.
    return order ? order < 0 : a < b;
}

// The entries are taken by value, so the sort leaves the caller's vector as it was.
void PrintFileListing(std::vector<ListedFile> entries) {
    std::sort(entries.begin(), entries.end(), [](const ListedFile& a, const ListedFile& b) {
        return WindowsPathOrder(a.windowsPath, b.windowsPath);
    });
    std::printf("[files]\n");
    for (const auto& entry : entries) {
        const char* path = entry.windowsPath.c_str();
        const std::string attributes = AttributeLetters(entry.attributes);
        switch (entry.kind) {
        case ListedFile::Kind::Folder:
            std::printf("%s\\ dir %s\n", path, attributes.c_str());
            break;
        case ListedFile::Kind::File:
            // The size and digest are read from the host file at print time; Sha256 throws when
            // the file cannot be opened, which ends the listing partway.
            std::printf("%s %ju %s %s\n", path, static_cast<uintmax_t>(fs::file_size(entry.host)),
                        attributes.c_str(), Sha256(entry.host).c_str());
            break;
        case ListedFile::Kind::Link:
            // The link's target is printed as stored in the link, without resolving it.
            std::printf("%s -> %s\n", path, fs::read_symlink(entry.host).string().c_str());
            break;
        }
    }
}

std::string WindowsPathBelow(char drive, const fs::path& root, const fs::path& entry) {
    // The relation is lexical, so `entry` must be spelled below `root`. Example: drive 'C', root
    // /m/c, entry /m/c/Program Files/a.txt gives "C:\Program Files\a.txt".
    std::string path = std::string(1, drive) + ":\\" + entry.lexically_relative(root).string();
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

} // namespace tw::tool
