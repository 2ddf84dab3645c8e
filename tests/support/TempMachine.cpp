// Host files for tests, the same on both platforms.
#include "support/TempMachine.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace tw::test {

// Every error is ignored: a missing folder does nothing, and whatever cannot be removed stays
// without a report.
void RemoveTree(const std::string& folder) {
    std::error_code ignored;
    // Read-only files and folders must not keep the tree alive.
    for (auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(folder, ignored);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Any earlier content is replaced; the parent folders are made first.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The fixed seed gives the same bytes for the same size and seed; each byte is the low eight bits
// of one 32-bit draw.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = char(random());
    return bytes;
}

} // namespace tw::test
