/*
 * Checks that files scheduled for replacement or deletion change only when the emulated machine
 * restarts, and that a helper program removes itself after it exits. On a plain TempMachine the
 * calls are recorded and RestartMachine carries them out. The WininitTest fixture builds a Win98
 * machine, where the same calls edit the [Rename] section of WINDOWS\wininit.ini and
 * RestartMachine runs its lines. Each test seeds its own machine through host paths.
 */
#include "system/nvRestartOps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestPaths.h"
#include "platform/FileFind.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Restart.h"
#include "system/MachineHelpers.h"

namespace tw::system {
namespace {

using namespace platform;

TEST(RestartOpsTest, NtReplacementsHappenAtTheRestart) {
    test::TempMachine machine;
    test::WriteHostFile(machine.HostPath("new.dll"), "new");
    test::WriteHostFile(machine.HostPath("app/old.dll"), "old");
    test::WriteHostFile(machine.HostPath("app/junk.tmp"), "junk");
    ReplaceAtRestart("C:\\new.dll", "C:\\app\\old.dll");
    DeleteAtRestart("C:\\app\\junk.tmp");
    DeleteAtRestart("C:\\app\\never-there.tmp"); // nothing is recorded for a missing source
    // Before the restart nothing has moved, and the old file keeps its text.
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("app/old.dll")), "old");
    const auto report = RestartMachine();
    // Three entries come from the two calls whose files existed; the missing file adds none.
    EXPECT_EQ(report.size(), 3u);
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("app/old.dll")), "new");
    // The source was moved onto the destination, so it is gone.
    EXPECT_FALSE(FileExists("C:\\new.dll"));
    EXPECT_FALSE(FileExists("C:\\app\\junk.tmp"));
}

class WininitTest : public ::testing::Test {
protected:
    std::string Wininit() { return test::ReadHostFile(machine.HostPath("WINDOWS/wininit.ini")); }
    // A Win98 machine, so scheduled operations are written to wininit.ini.
    test::TempMachine machine{posix::OsKind::Win98};
};

TEST_F(WininitTest, EntriesJoinTheRenameSectionWhereverItEnds) {
    test::WriteHostFile(machine.HostPath("new.dll"), "new");
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        // The section ends at the end of the file: the entries follow its last line; lines are trimmed.
        {"[Rename]\r\n  NUL=C:\\x  \r\n", "[Rename]\r\nNUL=C:\\x\r\nNUL=C:\\new.dll\r\n"},
        // It ends at an empty line, which is kept.
        {"[Rename]\r\nNUL=C:\\x\r\n\r\n[Other]\r\na=b\r\n",
         "[Rename]\r\nNUL=C:\\x\r\nNUL=C:\\new.dll\r\n\r\n[Other]\r\na=b\r\n"},
        // It ends at the next section header.
        {"[rename]\r\nNUL=C:\\x\r\n[Other]\r\na=b\r\n",
         "[rename]\r\nNUL=C:\\x\r\nNUL=C:\\new.dll\r\n[Other]\r\na=b\r\n"},
        // There is none.
        {"[Other]\r\na=b\r\n", "[Other]\r\na=b\r\n[Rename]\r\nNUL=C:\\new.dll\r\n"},
        {nullptr, "[Rename]\r\nNUL=C:\\new.dll\r\n"},
    };
    for (const auto& c : cases) {
        // In the nullptr case the file is removed, so the call must create wininit.ini.
        if (c.before)
            test::WriteHostFile(machine.HostPath("WINDOWS/wininit.ini"), c.before);
        else
            DeleteFile("C:\\WINDOWS\\wininit.ini");
        // Written as a NUL=path line. new.dll still exists in each round because nothing runs
        // before a restart.
        DeleteAtRestart("C:\\new.dll");
        EXPECT_EQ(Wininit(), c.after) << (c.before ? c.before : "(none)");
        // Rewriting wininit.ini leaves no wininit.bak behind.
        EXPECT_FALSE(FileExists("C:\\WINDOWS\\wininit.bak"));
    }
}

TEST_F(WininitTest, ReplacementDeletesTheOldFileThenMovesTheNewOne) {
    test::WriteHostFile(machine.HostPath("new.dll"), "new");
    test::WriteHostFile(machine.HostPath("Program Files/App/Old.dll"), "old");
    // The destination is written with its on-disk letter case: first a NUL= line that deletes the
    // old file, then destination=source.
    ReplaceAtRestart("C:\\new.dll", "c:\\program files\\app\\old.dll");
    EXPECT_EQ(Wininit(), "[Rename]\r\nNUL=C:\\Program Files\\App\\Old.dll\r\n"
                         "C:\\Program Files\\App\\Old.dll=C:\\new.dll\r\n");
    // A destination that does not exist yet is not left behind.
    test::WriteHostFile(machine.HostPath("new2.dll"), "new2");
    ReplaceAtRestart("C:\\new2.dll", "C:\\fresh.dll");
    EXPECT_FALSE(FileExists("C:\\fresh.dll"));
    // Runs every wininit.ini line, so both replacements take effect.
    RestartMachine();
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("fresh.dll")), "new2");
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("Program Files/App/Old.dll")), "new");
    EXPECT_FALSE(FileExists("C:\\new.dll"));
}

TEST(DeleteSelfLaterTest, TheProgramAndItsFolderAreGoneAfterItExits) {
    for (const bool removeFolder : {false, true}) {
        test::TempMachine machine;
        // The helper built on the host is copied into the machine and started from C:\setup.
        test::WriteHostFile(machine.HostPath("setup/engine.exe"), test::ReadHostFile(TW_DELETE_SELF_HELPER));
        // The argument "folder" asks the helper to remove its folder as well.
        auto process = CreateProcess(std::string("C:\\setup\\engine.exe") + (removeFolder ? " folder" : ""));
        ASSERT_TRUE(process);
        // Waits up to 30000 ms for the helper to exit.
        ASSERT_TRUE(process->Wait(30000));
        // The batch file deletes itself last.
        auto batchLeft = [] {
            FindData data;
            return FindFirstFile("C:\\*.bat", data) != nullptr;
        };
        // Polls up to 500 times 20 ms, ten seconds in all, because the batch file runs after the
        // helper has exited.
        for (int i = 0; i < 500 && batchLeft(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(batchLeft());
        EXPECT_FALSE(FileExists("C:\\setup\\engine.exe"));
        // The folder stays only when its removal was not asked for.
        EXPECT_EQ(DirectoryExists("C:\\setup"), !removeFolder);
    }
}

} // namespace
} // namespace tw::system
