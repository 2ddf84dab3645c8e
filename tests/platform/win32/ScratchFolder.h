// A folder of its own for one test in Windows' temporary folder, removed with everything in it at the end,
// for the tests of the Windows services; files in it are written and read through the test support, which
// does not use the services under test.
#pragma once

#include <string>
#include <string_view>

#include "support/TempMachine.h"

namespace tw::platform::test {

using tw::test::ReadHostFile;
using tw::test::WriteHostFile;

class ScratchFolder {
public:
    ScratchFolder() : path_(tw::test::MakeTempFolder()) {}
    ~ScratchFolder() { tw::test::RemoveTree(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder's full path, without a trailing backslash.
    const std::string& Path() const { return path_; }
    // The path of an entry in the folder.
    std::string operator/(std::string_view name) const { return path_ + "\\" + std::string(name); }

private:
    std::string path_;
};

} // namespace tw::platform::test
