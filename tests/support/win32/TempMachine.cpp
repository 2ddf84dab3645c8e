// The machine the test runs on, with a scratch folder in its temporary folder.
#include "support/TempMachine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace tw::test {

std::string MakeTempFolder() {
    std::random_device random;
    // Up to 100 random names are tried; create_directory returns false for a name that already
    // exists, so an existing folder is never reused.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto folder =
            std::filesystem::temp_directory_path() / ("tarnwick-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(folder)) return folder.string();
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempMachine::TempMachine(platform::posix::OsKind kind) : folder_(MakeTempFolder()) {
    // ADD_FAILURE does not stop the test; it goes on with the machine it runs on.
    if (kind != platform::posix::OsKind::WinXP)
        ADD_FAILURE()
            << "the kind of a test machine is chosen on the emulator only: on Windows it is Windows";
}

TempMachine::~TempMachine() {
    RemoveTree(folder_);
}

// An empty value removes the variable.
void SetProcessVariable(const std::string& name, const char* value) {
    // nullptr is passed on as an empty value.
    _putenv_s(name.c_str(), value ? value : "");
}

std::string TempMachine::HostPath(const std::string& relative) const {
    // "a/b.txt" becomes "C:\a\b.txt", a path on the real drive C:, not in the scratch folder.
    std::string path = "C:\\" + relative;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

} // namespace tw::test
