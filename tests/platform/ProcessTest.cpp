/*
 * Checks the process helpers. SplitCommandLine and JoinCommandLine convert between a command line
 * and its words under Windows quoting rules. CreateProcess runs scripts and batch files on the
 * emulated machine and reports through GetLastError when it cannot. ShellExecuteEx opens programs,
 * documents and folders, and SHGetSpecialFolderPath reads special folders. A last test has a
 * worker thread send a call that the main thread runs while draining its queue.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "platform/MessageQueue.h"
#include "platform/Shell.h"
#include "platform/WinError.h"
#include "support/TempMachine.h"

namespace tw::platform {
namespace {

TEST(ProcessTest, CommandLinesSplitAsWindowsSplitsThem) {
    using Words = std::vector<std::string>;
    // Backslashes matter only before a quote: two before a quote give one backslash and start
    // quoting, one gives a literal quote, a trailing one stays, and a doubled quote inside quotes
    // gives one quote.
    const struct {
        const char* line;
        Words words;
    } cases[] = {
        {"prog a b", {"prog", "a", "b"}},
        {"\"C:\\Program Files\\p.exe\" \"two words\" x", {"C:\\Program Files\\p.exe", "two words", "x"}},
        {"p a\\\\\"b c\" d", {"p", "a\\b c", "d"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p C:\\dir\\ \"q\"\"q\"", {"p", "C:\\dir\\", "q\"q"}},
        {"  p  ", {"p"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST(ProcessTest, JoinedWordsSplitBackAsTheyWere) {
    using Words = std::vector<std::string>;
    // Words with spaces, and empty words, get quotes, and inside quotes a backslash run before a
    // quote is doubled, so 'C:\my dir\' is written ending in two backslashes and the closing
    // quote.
    const struct {
        Words words;
        const char* line;
    } cases[] = {
        {{"prog", "a", "b"}, "prog a b"},
        {{"C:\\Program Files\\p.exe", "two words", ""}, "\"C:\\Program Files\\p.exe\" \"two words\" \"\""},
        {{"p", "say \"hi\"", "a\\\"b"}, "p \"say \\\"hi\\\"\" \"a\\\\\\\"b\""},
        {{"p", "C:\\dir\\", "C:\\my dir\\"}, "p C:\\dir\\ \"C:\\my dir\\\\\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinCommandLine(c.words), c.line);
        // Splitting the joined line must give back exactly the original words.
        EXPECT_EQ(SplitCommandLine(JoinCommandLine(c.words)), c.words) << c.line;
    }
}

class MachineProcessTest : public ::testing::Test {
protected:
    void Script(const std::string& relative, const std::string& body) {
        // Writes the body as a /bin/sh script at the given path under the machine's C: drive
        // folder.
        test::WriteHostFile(machine.HostPath(relative), "#!/bin/sh\n" + body);
    }
    test::TempMachine machine;
};

TEST_F(MachineProcessTest, ScriptsRunInTheirFolderWithTheirArgumentsAndExitCode) {
    Script("app/run.exe", "pwd > out.txt; echo \"$1|$2\" >> out.txt; exit 7\n");
    auto process = CreateProcess("\"C:\\app\\run.exe\" \"a b\" c", "C:\\app");
    ASSERT_TRUE(process);
    ASSERT_TRUE(process->Wait(INFINITE));
    uint32_t code = 0;
    ASSERT_TRUE(process->GetExitCode(code));
    EXPECT_EQ(code, 7u);
    // The script's working folder and both arguments, with the quoted one kept whole, must be seen
    // by the script, and its exit status 7 must reach the caller.
    EXPECT_EQ(test::ReadHostFile(machine.HostPath("app/out.txt")), machine.HostPath("app") + "\na b|c\n");
}

TEST_F(MachineProcessTest, ProgramsThatCannotRunAreReported) {
    test::WriteHostFile(machine.HostPath("doc.exe"), "MZ not for this machine");
    const struct {
        const char* line;
        uint32_t error;
    } cases[] = {{"C:\\missing.exe", ERROR_FILE_NOT_FOUND},
                 {"C:\\doc.exe", ERROR_BAD_EXE_FORMAT},
                 {"C:\\..\\..\\bin\\sh", ERROR_FILE_NOT_FOUND}};
    for (const auto& c : cases) {
        EXPECT_FALSE(CreateProcess(c.line)) << c.line;
        EXPECT_EQ(GetLastError(), c.error) << c.line;
    }
}

TEST_F(MachineProcessTest, NameWithoutExtensionFindsTheExe) {
    Script("tools/setup.exe", "exit 3\n");
    // The name has no extension, yet the .exe file is found and run.
    auto process = CreateProcess("C:\\tools\\setup /s");
    ASSERT_TRUE(process);
    uint32_t code = 0;
    EXPECT_TRUE(process->Wait(INFINITE) && process->GetExitCode(code));
    EXPECT_EQ(code, 3u);
}

TEST_F(MachineProcessTest, BatchFileDeletesAHeldFileOnlyOnceItIsFree) {
    test::WriteHostFile(machine.HostPath("app/engine.exe"), "x");
    test::WriteHostFile(machine.HostPath("app/remove.bat"),
                        ":try\r\ndel \"C:\\app\\engine.exe\"\r\nif exist \"C:\\app\\engine.exe\" goto try\r\n"
                        "rd \"C:\\app\"\r\ndel \"C:\\app\\remove.bat\"\r\n");
    // The file is held with read sharing only, so the batch file's del fails and its loop repeats
    // until the handle is reset.
    auto hold = CreateFile("C:\\app\\engine.exe", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_TRUE(hold);
    auto batch = CreateProcess("\"C:\\app\\remove.bat\"");
    ASSERT_TRUE(batch);
    // While the file is held, the batch file must still be running after 200 ms.
    EXPECT_FALSE(batch->Wait(200));
    EXPECT_TRUE(FileExists("C:\\app\\engine.exe"));
    hold.reset();
    ASSERT_TRUE(batch->Wait(10000));
    EXPECT_FALSE(FileExists("C:\\app\\engine.exe"));
    EXPECT_FALSE(FileExists("C:\\app\\remove.bat"));
    EXPECT_TRUE(DirectoryExists("C:\\app")); // the batch file was still in it when rd ran
}

TEST_F(MachineProcessTest, ShellExecuteRunsProgramsAndOpensDocuments) {
    Script("p.exe", "exit 0\n");
    test::WriteHostFile(machine.HostPath("readme.txt"), "text");
    const struct {
        const char* file;
        bool opens;
        bool process;
    } cases[] = {{"C:\\p.exe", true, true},
                 {"C:\\readme.txt", true, false},
                 {"C:\\WINDOWS", true, false},
                 {"C:\\nothing.txt", false, false}};
    for (const auto& c : cases) {
        ShellExecuteInfo info;
        info.file = c.file;
        // Only a program yields a process; a document or folder opens without one, and a missing
        // file fails with ERROR_FILE_NOT_FOUND.
        EXPECT_EQ(ShellExecuteEx(info), c.opens) << c.file;
        EXPECT_EQ(info.process != nullptr, c.process) << c.file;
        if (!c.opens) {
            EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        }
    }
}

TEST_F(MachineProcessTest, SpecialFoldersComeFromTheShellFolders) {
    // A default machine's special folders lie under Documents and Settings, and an unknown ID such
    // as 0x7777 gives an empty string.
    EXPECT_EQ(SHGetSpecialFolderPath(CSIDL_COMMON_PROGRAMS),
              "C:\\Documents and Settings\\All Users\\Start Menu\\Programs");
    EXPECT_EQ(SHGetSpecialFolderPath(CSIDL_APPDATA), "C:\\Documents and Settings\\User\\Application Data");
    EXPECT_EQ(SHGetSpecialFolderPath(0x7777), "");
}

TEST(MessageQueueTest, WorkersCallsRunOnTheMainThreadWhileItDrains) {
    SetMainThread();
    int ranOn = 0;
    // ranOn becomes 1 or 2 depending on which thread runs the call, so 0 means it has not run yet.
    std::thread worker([&] { SendToMainThread([&] { ranOn = IsMainThread() ? 1 : 2; }); });
    // The main thread waits and drains until the call has run; SendToMainThread holds the worker
    // until then, so the join that follows returns once the send has.
    while (ranOn == 0) {
        WaitForMessages(50);
        ProcessMessages();
    }
    worker.join();
    EXPECT_EQ(ranOn, 1);
}

} // namespace
} // namespace tw::platform
