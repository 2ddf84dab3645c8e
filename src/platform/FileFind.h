// Directory search as FindFirstFile and FindNextFile do it: the entries of one folder whose names match the
// mask of the last path component ("*" and "?"; "*.*" is every entry), "." and ".." included below a root.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Files.h"

namespace tw::platform {

struct FindData {
    uint32_t attributes = 0;
    FileTime creationTime = 0;
    FileTime lastAccessTime = 0;
    FileTime lastWriteTime = 0;
    uint64_t size = 0;
    std::string fileName;
};

class FindHandle {
  public:
    virtual ~FindHandle() = default;
    // The next entry; false with ERROR_NO_MORE_FILES at the end.
    virtual bool FindNext(FindData& data) = 0;
};

// The first entry matching `mask` ("C:\folder\*.txt"); nullptr with the last error set when there is none
// (ERROR_FILE_NOT_FOUND) or the folder is missing (ERROR_PATH_NOT_FOUND).
std::unique_ptr<FindHandle> FindFirstFile(std::string_view mask, FindData& data);

} // namespace tw::platform
