// Processes, the shell and libraries on Windows, with a small program of this build that exits with the code
// it is given.
#include "platform/win32/WindowsSupport.h"

#include "platform/Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "TestPaths.h"
#include "platform/DynamicLibrary.h"
#include "platform/Shell.h"
#include "platform/WinError.h"

namespace tw::platform {
namespace {

namespace fs = std::filesystem;

// Its Windows path (the build names it with forward slashes).
std::string ExitWithProgram() {
    // TW_EXIT_WITH comes from the build with forward slashes, so a value such as "C:/out/x.exe"
    // becomes "C:\out\x.exe" before it goes into a Windows command line or ShellExecute.
    std::string path = TW_EXIT_WITH;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The program path is quoted so that a build folder with spaces stays one token. In these tests
// the first argument is the exit code, a second keeps the program running for a while ("3 1000" is
// still running at Wait(0)), and a third names a file that it makes in its working folder.
std::string ExitWith(const std::string& arguments) {
    return "\"" + ExitWithProgram() + "\" " + arguments;
}

// A scratch folder of its own under the temporary folder, removed afterwards.
class WindowsProcessTest : public ::testing::Test {
protected:
    // The folder name combines the temporary path, the process id and the test's name, so test
    // programs sharing one machine, and tests within one program, each get a separate folder.
    void SetUp() override {
        char temp[MAX_PATH] = {};
        ::GetTempPathA(MAX_PATH, temp);
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        scratch_ = fs::path(temp) / ("tw-process-" + std::to_string(::GetCurrentProcessId()) + "-" + test);
        fs::create_directories(scratch_);
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a folder that cannot be removed, for example one still
        // used by a child process, from throwing out of TearDown.
        fs::remove_all(scratch_, ignored);
    }

    // With no name this gives the folder itself, which the tests pass as a working folder.
    std::string Scratch(const std::string& name = {}) const {
        return (name.empty() ? scratch_ : scratch_ / name).string();
    }
    std::string WriteFile(const std::string& name, const std::string& content) const {
        // Binary mode writes the bytes as given, so "\r\n" stays two bytes; the returned path is
        // the full one.
        std::ofstream(Scratch(name), std::ios::binary) << content;
        return Scratch(name);
    }

private:
    fs::path scratch_;
};

TEST_F(WindowsProcessTest, TheExitCodeComesBackOnceTheProcessHasEnded) {
    // The codes run from zero to the largest 32-bit value, so an exit code cut to a byte or read
    // as signed would show. exitCode starts at 1234 so that a GetExitCode that wrote nothing could
    // not pass.
    for (uint32_t code : {0u, 7u, 255u, 0xFFFFFFFFu}) {
        auto process = CreateProcess(ExitWith(std::to_string(code)));
        ASSERT_TRUE(process) << code << " error " << GetLastError();
        ASSERT_TRUE(process->Wait(INFINITE)) << code;
        uint32_t exitCode = 1234;
        EXPECT_TRUE(process->GetExitCode(exitCode)) << code;
        EXPECT_EQ(exitCode, code);
    }
}

TEST_F(WindowsProcessTest, ARunningProcessHasNoExitCodeYet) {
    // The program is still running when Wait(0) returns, so GetExitCode must fail with
    // ERROR_INVALID_FUNCTION and leave code at 1234; after a full wait it gives 3.
    auto process = CreateProcess(ExitWith("3 1000"));
    ASSERT_TRUE(process) << GetLastError();
    EXPECT_FALSE(process->Wait(0));
    uint32_t code = 1234;
    EXPECT_FALSE(process->GetExitCode(code));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
    EXPECT_EQ(code, 1234u);
    ASSERT_TRUE(process->Wait(INFINITE));
    EXPECT_TRUE(process->GetExitCode(code));
    EXPECT_EQ(code, 3u);
}

TEST_F(WindowsProcessTest, TheProgramRunsInTheWorkingFolder) {
    // marker.txt is a relative name, so it lands in whatever folder the child runs in; finding it
    // in Scratch() shows the working folder took effect.
    auto process = CreateProcess(ExitWith("0 0 marker.txt"), Scratch(), SW_HIDE);
    ASSERT_TRUE(process) << GetLastError();
    ASSERT_TRUE(process->Wait(INFINITE));
    EXPECT_TRUE(fs::exists(Scratch("marker.txt")));
}

TEST_F(WindowsProcessTest, BareNamesAreFoundInTheSystemFolders) {
    // "cmd" has neither folder nor extension, so CreateProcess has to search for it; "exit 5"
    // makes the code observable.
    auto process = CreateProcess("cmd /c exit 5");
    ASSERT_TRUE(process) << GetLastError();
    ASSERT_TRUE(process->Wait(INFINITE));
    uint32_t code = 0;
    EXPECT_TRUE(process->GetExitCode(code));
    EXPECT_EQ(code, 5u);
}

TEST_F(WindowsProcessTest, ProgramsThatCannotStartAreReported) {
    const std::string text = WriteFile("notes.exe", "not a program\r\n");
    const struct {
        std::string commandLine, workDir;
        uint32_t error;
    } cases[] = {
        {"\"" + Scratch("missing.exe") + "\" a b", "", ERROR_FILE_NOT_FOUND},
        {"\"" + text + "\"", "", ERROR_BAD_EXE_FORMAT},
        {ExitWith("0"), Scratch("no such folder"), ERROR_DIRECTORY},
    };
    for (const auto& c : cases) {
        // Clearing the error first means a code left over from the earlier case cannot match by
        // chance.
        SetLastError(0);
        // The cases fail for three different reasons: a file that does not exist, a text file
        // named .exe, and a valid program with a missing working folder.
        EXPECT_FALSE(CreateProcess(c.commandLine, c.workDir)) << c.commandLine;
        EXPECT_EQ(GetLastError(), c.error) << c.commandLine;
    }
}

TEST_F(WindowsProcessTest, TheModuleFileNameIsThisProgram) {
    const std::string path = GetModuleFileName();
    EXPECT_TRUE(fs::is_regular_file(path)) << path;
    // The expected name is this suite's own executable, so renaming the build target breaks this
    // check.
    EXPECT_EQ(fs::path(path).filename().string(), "windows_platform_process.exe");
}

TEST_F(WindowsProcessTest, ShellExecuteExStartsProgramsAndReportsMissingFiles) {
    // Unlike CreateProcess, ShellExecuteEx takes the file and its parameters separately. The same
    // info is reused for the second call, so its process member is what that call leaves.
    ShellExecuteInfo info;
    info.file = ExitWithProgram();
    info.parameters = "9";
    info.show = SW_HIDE;
    ASSERT_TRUE(ShellExecuteEx(info)) << GetLastError();
    ASSERT_TRUE(info.process);
    ASSERT_TRUE(info.process->Wait(INFINITE));
    uint32_t code = 0;
    EXPECT_TRUE(info.process->GetExitCode(code));
    EXPECT_EQ(code, 9u);

    info.file = Scratch("missing.exe");
    EXPECT_FALSE(ShellExecuteEx(info));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(info.process) << "the process of the earlier call stays behind";
}

TEST_F(WindowsProcessTest, ShellExecuteAnswersAboveThirtyTwoOrTheShellsError) {
    // ShellExecute returns a value above 32 on success; a value at or below 32 is an error code,
    // here ERROR_FILE_NOT_FOUND.
    EXPECT_GT(ShellExecute(ExitWithProgram(), "0", "", SW_HIDE), 32);
    EXPECT_EQ(ShellExecute(Scratch("missing.exe"), "", "", SW_HIDE), intptr_t(ERROR_FILE_NOT_FOUND));
}

TEST_F(WindowsProcessTest, SpecialFoldersAreTheShells) {
    for (int csidl : {CSIDL_PROGRAMS, CSIDL_PERSONAL, CSIDL_STARTMENU, CSIDL_DESKTOPDIRECTORY, CSIDL_FONTS,
                      CSIDL_APPDATA, CSIDL_COMMON_PROGRAMS, CSIDL_COMMON_APPDATA}) {
        const std::string path = SHGetSpecialFolderPath(csidl);
        // Each folder must look like "X:\…"; requiring more than three characters rules out a bare
        // drive root.
        EXPECT_TRUE(path.size() > 3 && path[1] == ':' && path[2] == '\\') << csidl << ": " << path;
    }
    // 0x7777 is expected to name no folder, giving an empty string.
    EXPECT_EQ(SHGetSpecialFolderPath(0x7777), "");
}

TEST_F(WindowsProcessTest, LibrariesLoadOrSayWhyNot) {
    const std::string text = WriteFile("notes.dll", "not a library\r\n");
    const struct {
        std::string path;
        // The bare name "no-such-library.dll" goes through the library search, unlike the full
        // scratch path; both are expected to fail with ERROR_MOD_NOT_FOUND.
        uint32_t error; // 0: loads
    } cases[] = {
        {Scratch("missing.dll"), ERROR_MOD_NOT_FOUND},
        {"no-such-library.dll", ERROR_MOD_NOT_FOUND},
        {text, ERROR_BAD_EXE_FORMAT},
        {"kernel32.dll", 0},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        auto library = LoadLibraryEx(c.path);
        EXPECT_EQ(library != nullptr, c.error == 0) << c.path;
        if (!library) {
            EXPECT_EQ(GetLastError(), c.error) << c.path;
        }
    }
    auto kernel = LoadLibraryEx("kernel32.dll");
    ASSERT_TRUE(kernel);
    // kernel32 is already loaded in this process, so the export looked up through the handle must
    // equal the address this program calls.
    EXPECT_EQ(kernel->GetProcAddress("GetTickCount"), reinterpret_cast<void*>(&::GetTickCount));
    EXPECT_EQ(kernel->GetProcAddress("NoSuchExport"), nullptr);
    // The error is read right after the failed lookup, before any other call can replace it.
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
}

} // namespace
} // namespace tw::platform
