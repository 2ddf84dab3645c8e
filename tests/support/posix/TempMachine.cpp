// Temporary emulated machines in host folders.
#include "support/TempMachine.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

#include "platform/posix/Machine.h"

namespace tw::test {

std::string MakeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the pattern in place, so the string returned names the folder
    // it made.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

// The machine gets a "machine" subfolder, so the destructor can remove the whole temporary folder
// made for it.
TempMachine::TempMachine(platform::posix::OsKind kind) : folder_(MakeTempFolder() + "/machine") {
    platform::posix::Machine::Create(folder_, kind);
}

TempMachine::~TempMachine() {
    // The machine is detached from the process before its files are removed.
    platform::posix::DetachMachine();
    RemoveTree(std::filesystem::path(folder_).parent_path().string());
}

void SetProcessVariable(const std::string& name, const char* value) {
    if (value)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
}

std::string TempMachine::HostPath(const std::string& relative) const {
    return folder_ + "/drive_c/" + relative;
}

} // namespace tw::test
