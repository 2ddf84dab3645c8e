// Free and total space of the Windows machine's drives.
#pragma once

#include <cstdint>
#include <string_view>

namespace tw::platform {

// GetDiskFreeSpaceEx for the drive that holds `path` (an existing folder); false with the last error set.
bool GetDiskFreeSpaceEx(std::string_view path, uint64_t& freeToCaller, uint64_t& totalBytes,
                        uint64_t& totalFree);

} // namespace tw::platform
