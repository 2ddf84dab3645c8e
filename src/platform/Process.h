// Processes of the Windows machine: starting a command line, waiting for the process, its exit code, and the
// path of the running program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw::platform {

// Show commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWMINNOACTIVE = 7;

constexpr uint32_t INFINITE = 0xFFFFFFFF;
constexpr uint32_t ERROR_DIRECTORY = 267; // the working folder is not a folder

class Process {
public:
    virtual ~Process() = default; // closes the handle; the process runs on
    // Waits up to `milliseconds` for the process to end; true when it has ended.
    virtual bool Wait(uint32_t milliseconds) = 0;
    // The exit code of an ended process (Windows' 32-bit code: -1 reads as 0xFFFFFFFF).
    virtual bool GetExitCode(uint32_t& code) = 0;
};

// Starts the program that the command line names (its first word, quoted or not; ".exe" is added to a name
// without extension when that is what exists; a bare name is looked for in the current, system and Windows
// folders) in `workDir` (the current directory when empty). nullptr with the last error set:
// ERROR_FILE_NOT_FOUND for a missing program, ERROR_BAD_EXE_FORMAT for a file the machine cannot run.
std::unique_ptr<Process> CreateProcess(std::string_view commandLine, std::string_view workDir = {},
                                       int showCommand = SW_SHOWNORMAL);

// The words of a command line as CommandLineToArgv splits them (quotes group, backslashes escape quotes).
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
// The command line whose words SplitCommandLine gives back: the program name in quotes when it holds a blank,
// each argument quoted (and its quotes escaped) as CommandLineToArgv reads it back.
std::string JoinCommandLine(const std::vector<std::string>& words);
// Takes the program name from the start of a command line: the text up to the closing quote when it starts
// with one (backslashes are plain characters in it), else up to the first blank.
std::string_view TakeProgramName(std::string_view& rest);

// The Windows path of the running program's file; "" when it does not lie on one of the machine's drives.
std::string GetModuleFileName();

} // namespace tw::platform
