// Free and total space of a drive through GetDiskFreeSpaceExA.
#include "platform/win32/WindowsSupport.h"

#include "platform/DiskSpace.h"
#include "platform/Files.h"
#include "platform/WinError.h"

namespace tw::platform {

bool GetDiskFreeSpaceEx(std::string_view path, uint64_t& freeToCaller, uint64_t& totalBytes,
                        uint64_t& totalFree) {
    // Only an existing folder is measured, with one error for anything else, whatever Windows says of a file.
    if (!DirectoryExists(path)) return win32::FailWith(ERROR_PATH_NOT_FOUND);
    ULARGE_INTEGER caller, total, free;
    if (!::GetDiskFreeSpaceExA(win32::CString(path).c_str(), &caller, &total, &free)) return false;
    freeToCaller = caller.QuadPart;
    totalBytes = total.QuadPart;
    totalFree = free.QuadPart;
    return true;
}

} // namespace tw::platform
