// A fresh emulated machine in a temporary folder, attached to the test process for the test's lifetime.
#pragma once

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
    std::string HostPath(const std::string& relative) const { return folder_ + "/drive_c/" + relative; }

  private:
    std::string folder_;
};

// A new empty temporary host folder, removed by RemoveTree.
std::string MakeTempFolder();
void RemoveTree(const std::string& folder);
std::string ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& bytes);

} // namespace tw::test
