// Temporary machines and host files for tests.
#include "support/TempMachine.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/posix/Machine.h"

namespace tw::test {

std::string MakeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

void RemoveTree(const std::string& folder) {
    std::error_code ignored;
    // Read-only files and folders must not keep the tree alive.
    for (auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(folder, ignored);
}

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TempMachine::TempMachine(platform::posix::OsKind kind) : folder_(MakeTempFolder() + "/machine") {
    platform::posix::Machine::Create(folder_, kind);
}

TempMachine::~TempMachine() {
    platform::posix::DetachMachine();
    RemoveTree(std::filesystem::path(folder_).parent_path().string());
}

} // namespace tw::test
