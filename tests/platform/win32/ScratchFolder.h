// A folder of its own for one test in Windows' temporary folder, removed with everything in it at the end;
// and plain file contents through the C++ library, independent of the services under test.
#pragma once

#include <string>
#include <string_view>

namespace tw::platform::test {

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder's full path, without a trailing backslash.
    const std::string& Path() const { return path_; }
    // The path of an entry in the folder.
    std::string operator/(std::string_view name) const { return path_ + "\\" + std::string(name); }

private:
    std::string path_;
};

void WriteText(const std::string& path, std::string_view text);
// The whole file, "" when it cannot be read.
std::string ReadText(const std::string& path);

} // namespace tw::platform::test
