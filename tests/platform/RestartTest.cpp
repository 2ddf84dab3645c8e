/*
 * Tests the restart path of the machine. MoveFileEx with MOVEFILE_DELAY_UNTIL_REBOOT queues
 * renames and deletions in the PendingFileRenameOperations value, and a Windows 98 machine refuses
 * this. ExitWindowsEx(EWX_REBOOT) records a restart request. RestartMachine then performs the
 * queued file operations, runs the HKLM and then the HKCU RunOnce commands, and clears the
 * request. It returns one report line per step. On Windows 98 the queued work comes instead from
 * the [rename] section of wininit.ini, which is kept afterwards as wininit.bak.
 */
#include "platform/Restart.h"

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "support/TempMachine.h"

namespace tw::platform {
namespace {

// Key whose PendingFileRenameOperations value holds the queued renames and deletions.
constexpr const char* kSessionManager = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
// Key path, under both HKLM and HKCU, whose values are commands run once at restart.
constexpr const char* kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

TEST(RestartTest, DelayedRenamesWaitInTheRegistryAsWindowsKeepsThem) {
    test::TempMachine machine;
    ASSERT_TRUE(MoveFileEx("C:\\new.dll", "C:\\app\\old.dll", MOVEFILE_DELAY_UNTIL_REBOOT));
    // An empty target queues a deletion.
    ASSERT_TRUE(MoveFileEx("C:\\gone.txt", "", MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileEx("c:\\a", "c:\\b", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
    RegValue value;
    // 0u is ERROR_SUCCESS.
    ASSERT_EQ(RegQueryValue(RegRoot::LocalMachine, kSessionManager, "PendingFileRenameOperations", value),
              0u);
    EXPECT_EQ(value.type, REG_MULTI_SZ);
    const char expected[] = "\\??\\C:\\new.dll\0\\??\\C:\\app\\old.dll\0\\??\\C:\\gone.txt\0\0"
                            "\\??\\C:\\a\0!\\??\\C:\\b\0";
    // sizeof counts the literal's implicit terminator, so the expected data ends with two NULs.
    EXPECT_EQ(value.data, std::string(expected, sizeof expected)); // the last NUL ends the list
}

TEST(RestartTest, Windows9xHasNoDelayedRenames) {
    test::TempMachine machine(posix::OsKind::Win98);
    // A Windows 98 machine keeps no pending renames in the registry, so the call fails with
    // ERROR_CALL_NOT_IMPLEMENTED.
    EXPECT_FALSE(MoveFileEx("C:\\a", "", MOVEFILE_DELAY_UNTIL_REBOOT));
    EXPECT_EQ(GetLastError(), ERROR_CALL_NOT_IMPLEMENTED);
}

TEST(RestartTest, RestartPerformsRenamesThenRunOnceThenClearsTheRequest) {
    test::TempMachine machine;
    test::WriteHostFile(machine.HostPath("new.dll"), "new");
    test::WriteHostFile(machine.HostPath("old.dll"), "old");
    test::WriteHostFile(machine.HostPath("junk.txt"), "junk");
    // Each command sees the file renamed already and appends to a log.
    test::WriteHostFile(machine.HostPath("step.exe"),
                        "#!/bin/sh\ncat \"$(dirname \"$0\")/old.dll\" >> \"$(dirname \"$0\")/log\"; echo \" "
                        "$1\" >> \"$(dirname \"$0\")/log\"\n");
    // Deleting old.dll is queued first, so the rename of new.dll onto it finds its target gone.
    ASSERT_TRUE(MoveFileEx("C:\\old.dll", "", MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileEx("C:\\new.dll", "C:\\old.dll", MOVEFILE_DELAY_UNTIL_REBOOT));
    ASSERT_TRUE(MoveFileEx("C:\\junk.txt", "", MOVEFILE_DELAY_UNTIL_REBOOT));
    // The script prints old.dll's contents and then its argument. A log of "new one" therefore
    // proves the renames ran before the commands.
    RegSetValue(RegRoot::LocalMachine, kRunOnce, "first",
                RegValue{REG_SZ, std::string("C:\\step.exe one\0", 17)});
    RegSetValue(RegRoot::CurrentUser, kRunOnce, "second",
                RegValue{REG_SZ, std::string("C:\\step.exe two\0", 17)});
    // A command whose program is missing; it must be reported and still removed.
    RegSetValue(RegRoot::CurrentUser, kRunOnce, "broken",
                RegValue{REG_SZ, std::string("C:\\none.exe\0", 12)});
    ASSERT_TRUE(ExitWindowsEx(EWX_REBOOT));
    ASSERT_TRUE(RestartRequested());

    // The seven report lines are the three file operations, the three commands in the order HKLM
    // "first", HKCU "second", HKCU "broken", and the clearing of the request.
    const auto report = RestartMachine();
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("old.dll")), "new");
    EXPECT_FALSE(FileExists("C:\\junk.txt"));
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("log")), "new one\nnew two\n");
    ASSERT_EQ(report.size(), 7u);
    EXPECT_EQ(report[0], "delete C:\\old.dll: done");
    EXPECT_EQ(report[1], "rename C:\\new.dll -> C:\\old.dll: done");
    EXPECT_EQ(report[3], "run HKLM RunOnce \"first\": C:\\step.exe one: exit code 0");
    // Error 2 is ERROR_FILE_NOT_FOUND for the missing none.exe.
    EXPECT_EQ(report[5], "run HKCU RunOnce \"broken\": C:\\none.exe: cannot start (error 2)");
    EXPECT_EQ(report[6], "restart request cleared");
    EXPECT_FALSE(RestartRequested());
    std::vector<std::pair<std::string, RegValue>> left;
    RegEnumValues(RegRoot::CurrentUser, kRunOnce, left);
    // Every HKCU RunOnce value is removed, the failed one included.
    EXPECT_TRUE(left.empty());
    RegValue pending;
    // A nonzero result shows that the pending renames value was deleted.
    EXPECT_NE(RegQueryValue(RegRoot::LocalMachine, kSessionManager, "PendingFileRenameOperations", pending),
              0u);
}

TEST(RestartTest, WininitRenamesRunOnWindows9xAndHostileLinesAreHarmless) {
    test::TempMachine machine(posix::OsKind::Win98);
    test::WriteHostFile(machine.HostPath("new.dll"), "new");
    test::WriteHostFile(machine.HostPath("old.dll"), "old");
    // Only lines of [rename] count, each written as TARGET=SOURCE, where a NUL target deletes. The
    // lines without "=", with empty sides or with a path leaving the drive must not harm old.dll.
    test::WriteHostFile(
        machine.HostPath("WINDOWS/wininit.ini"),
        "[other]\r\nC:\\x=C:\\new.dll\r\n[rename]\r\nNUL=C:\\old.dll\r\nC:\\old.dll=C:\\new.dll\r\n"
        "no equals here\r\n=\r\nC:\\..\\..\\escape=C:\\old.dll\r\nNUL=\r\n");
    const auto report = RestartMachine();
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("old.dll")), "new");
    EXPECT_FALSE(FileExists("C:\\WINDOWS\\wininit.ini"));
    EXPECT_TRUE(FileExists("C:\\WINDOWS\\wininit.bak"));
    // Three lines are reported: the deletion, the rename, and the refused rename of old.dll to the
    // escaping path, which is marked failed.
    ASSERT_EQ(report.size(), 3u);
    EXPECT_EQ(report[2].substr(0, 11), "rename C:\\o");
    EXPECT_NE(report[2].find("failed"), std::string::npos);
}

} // namespace
} // namespace tw::platform
