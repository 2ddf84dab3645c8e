// Disk space on the emulated machine: the host file system's figures for the drive folder, or the free space
// that machine.ini sets for the drive.
#include "platform/DiskSpace.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/WinError.h"
#include "platform/posix/HostFiles.h"
#include "platform/posix/Machine.h"

namespace tw::platform {

bool GetDiskFreeSpaceEx(std::string_view path, uint64_t& freeToCaller, uint64_t& totalBytes,
                        uint64_t& totalFree) {
    const std::string full = GetFullPathName(path);
    if (full.empty()) return false;
    if (!DirectoryExists(full)) return SetLastError(ERROR_PATH_NOT_FOUND), false;
    auto& machine = posix::CurrentMachine();
    const auto* drive = machine.Config().FindDrive(full[0]);
    struct statvfs info;
    if (!drive || statvfs(machine.DriveFolder(drive->letter).c_str(), &info) != 0)
        return posix::FailFromErrno(drive ? errno : ENOENT);
    totalBytes = uint64_t(info.f_blocks) * info.f_frsize;
    totalFree = uint64_t(info.f_bfree) * info.f_frsize;
    freeToCaller = uint64_t(info.f_bavail) * info.f_frsize;
    if (drive->freeKBOverride) {
        freeToCaller = totalFree = *drive->freeKBOverride * 1024;
        if (totalBytes < totalFree) totalBytes = totalFree;
    }
    return true;
}

} // namespace tw::platform
