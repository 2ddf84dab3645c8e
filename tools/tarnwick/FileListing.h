// The [files] section of a snapshot, shared by `machine snapshot` and `wine snapshot`: one line per folder,
// file and link of the drives, in the order of their Windows paths ignoring case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tw::tool {

struct ListedFile {
    enum class Kind { Folder, File, Link };
    std::string windowsPath; // "C:\Dir\name"
    std::filesystem::path host;
    Kind kind = Kind::File;
    uint32_t attributes = 0; // FILE_ATTRIBUTE_*
};

// Windows paths in order ignoring case; paths that differ only in case in the order of their bytes, so that
// a listing is stable.
bool WindowsPathOrder(const std::string& a, const std::string& b);

// Prints "[files]" and one line per entry: "PATH\ dir RHSA" for a folder, "PATH SIZE RHSA SHA-256" for a
// file, "PATH -> TARGET" for a link, with "-" for each attribute that is not set.
void PrintFileListing(std::vector<ListedFile> entries);

// The Windows path of `entry`, a host file below `root`, the host folder of drive `drive`.
std::string WindowsPathBelow(char drive, const std::filesystem::path& root, const std::filesystem::path& entry);

} // namespace tw::tool
