// Scratch names and folders for the Windows suites: the runs of one test session share a Wine prefix, so
// every key, folder and kernel object a test makes carries a name of its own.
#pragma once

#include "platform/win32/WindowsSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tw::test {

// `prefix` followed by the process and a counter, unique on the machine while the process runs.
inline std::string UniqueName(const std::string& prefix) {
    static unsigned counter = 0;
    return prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount()) +
           "-" + std::to_string(++counter);
}

// A folder of its own in the temporary folder, removed with its contents at the end.
class ScratchFolder {
public:
    ScratchFolder() { std::filesystem::create_directories(path_); }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The Windows path of a file in the folder.
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

private:
    const std::filesystem::path path_ = std::filesystem::temp_directory_path() / UniqueName("tarnwick");
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace tw::test
