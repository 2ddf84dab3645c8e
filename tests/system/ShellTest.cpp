#include "system/nvShell.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/MessageQueue.h"
#include "platform/Process.h"
#include "system/MachineHelpers.h"

namespace tw::system {
namespace {

TEST(ShellTest, RunAndWaitReturnsWhatTheProgramGives) {
    test::TempMachine machine;
    test::WriteHostFile(machine.HostPath("bin/tool.exe"), "#!/bin/sh\n[ \"$1\" = go ] && exit 5\nexit 1\n");
    test::WriteHostFile(machine.HostPath("readme.txt"), "text");
    const struct {
        const char* file;
        const char* parameters;
        int32_t result;
    } cases[] = {
        {"\"C:\\bin\\tool.exe\"", "go", 5},
        {"C:\\bin\\tool.exe", "stop", 1},
        {"C:\\bin\\missing.exe", "", -1},
        {"C:\\readme.txt", "", -1}, // opened by the shell, no process to wait for
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunAndWait(c.file, c.parameters, platform::SW_SHOWNORMAL, "\"C:\\bin\""), c.result)
            << c.file;
}

TEST(ShellTest, TheQueueIsDrainedWhileWaitingAndASessionEndStopsTheWait) {
    test::TempMachine machine;
    // The program cannot end before the test lets it, so returning at all shows the wait was given up.
    test::WriteHostFile(
        machine.HostPath("waits.exe"),
        "#!/bin/sh\nd=$(pwd)\nwhile [ ! -f \"$d/go\" ] && [ -d \"$d\" ]; do sleep 0.05; done\n");
    platform::SetMainThread();
    bool sessionEnding = false;
    SetSessionEndingCheck([&] { return sessionEnding; });
    // A worker asks the main thread, which is waiting for the program, to note the session's end.
    std::thread worker([&] { platform::SendToMainThread([&] { sessionEnding = true; }); });
    EXPECT_EQ(RunAndWait("C:\\waits.exe", "", platform::SW_SHOWNORMAL, "C:\\"), 0);
    worker.join();
    SetSessionEndingCheck({});
    test::WriteHostFile(machine.HostPath("go"), "");
}

TEST(ShellTest, SpecialFoldersFallBack) {
    {
        test::TempMachine machine;
        EXPECT_EQ(GetSpecialFolder(sfCommonStartMenu), "C:\\Documents and Settings\\All Users\\Start Menu");
        EXPECT_EQ(GetSpecialFolder(sfLocalAppData),
                  "C:\\Documents and Settings\\User\\Local Settings\\Application Data");
    }
    {
        test::TempMachine machine(platform::posix::OsKind::Win98); // no common folders
        EXPECT_EQ(GetSpecialFolder(sfCommonStartMenu), "C:\\WINDOWS\\Start Menu");
        EXPECT_EQ(GetSpecialFolder(sfCommonAppData), "C:\\WINDOWS\\Application Data");
        EXPECT_EQ(GetSpecialFolder(sfLocalAppData), "C:\\WINDOWS\\Application Data");
        EXPECT_EQ(GetSpecialFolder(sfNetHood), "C:\\WINDOWS\\NetHood");
    }
    {
        test::TempMachine machine(platform::posix::OsKind::NT4); // no application data folder for all users
        EXPECT_EQ(GetSpecialFolder(sfCommonAppData), "C:\\WINNT\\Profiles\\User\\Application Data");
    }
}

} // namespace
} // namespace tw::system
