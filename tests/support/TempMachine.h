// A fresh Windows machine for a test, attached to the test process for the test's lifetime. On Linux it is an
// emulated machine of the kind asked for, in a temporary folder. On Windows it is the machine the test runs
// on: under Wine every test run has a prefix of its own (scripts/wine-run), so drive C: is the test's, and
// Folder() is a scratch folder there; the kind cannot be chosen, and asking for another than the default
// fails the test.
#pragma once

#include <cstddef>
#include <string>

#include "platform/posix/MachineConfig.h"

namespace tw::test {

class TempMachine {
public:
    explicit TempMachine(platform::posix::OsKind kind = platform::posix::OsKind::WinXP);
    ~TempMachine();
    TempMachine(const TempMachine&) = delete;
    TempMachine& operator=(const TempMachine&) = delete;

    const std::string& Folder() const { return folder_; }
    // The host path of a file of drive C: given relative to its root, with "/" separators.
    std::string HostPath(const std::string& relative) const;

private:
    std::string folder_;
};

// A new empty temporary host folder, removed by RemoveTree.
std::string MakeTempFolder();
void RemoveTree(const std::string& folder);
std::string ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& bytes);
// Bytes of a fixed seed, the same on every run and platform, for files whose content does not matter.
std::string RandomBytes(std::size_t size, unsigned seed);
// Sets a variable of the test process's own environment, where the libraries a test loads read their
// settings; nullptr removes it.
void SetProcessVariable(const std::string& name, const char* value);

} // namespace tw::test
