/*
 * Checks that free space on the emulated C: drive follows the host file system holding the
 * machine's folder. It also checks that a per-drive override in the machine's settings replaces
 * that figure. The override is written to machine.ini and takes effect once AttachMachine reads
 * the folder again.
 */
#include "platform/DiskSpace.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "platform/posix/Machine.h"
#include "platform/posix/MachineConfig.h"
#include "support/TempMachine.h"

namespace tw::platform {
namespace {

TEST(DiskSpaceTest, FreeSpaceIsTheHostsOrTheOverride) {
    test::TempMachine machine;
    uint64_t free = 0, total = 0, totalFree = 0;
    ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\WINDOWS", free, total, totalFree));
    struct statvfs host;
    ASSERT_EQ(statvfs(machine.HostPath("").c_str(), &host), 0);
    // Bytes available to an unprivileged user are available blocks times fragment size: 1,000,000
    // blocks of 4096 bytes give 4,096,000,000.
    const uint64_t hostFree = uint64_t(host.f_bavail) * host.f_frsize;
    // The margin is 268,435,456 bytes.
    EXPECT_NEAR(double(free), double(hostFree), 256.0 * 1024 * 1024); // others write meanwhile
    EXPECT_GE(total, free);

    auto config = posix::CurrentMachine().Config();
    config.drives[0].freeKBOverride = 1234;
    test::WriteHostFile(machine.Folder() + "/machine.ini", posix::FormatMachineIni(config));
    posix::AttachMachine(machine.Folder());
    ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\", free, total, totalFree));
    // The override is in kilobytes, so 1234 becomes 1,263,616 bytes.
    EXPECT_EQ(free, 1234u * 1024);
    // A folder that does not exist on the drive still makes the call fail while the override is
    // set.
    EXPECT_FALSE(GetDiskFreeSpaceEx("C:\\missing", free, total, totalFree));
}

} // namespace
} // namespace tw::platform
