// A program for the tests of files in use: "FILE PROGRAM [ARGUMENT...]" opens FILE for reading, sharing it
// for reading only, so that nobody can write, delete or rename it; runs the program with its arguments while
// it holds the file, and exits with the program's exit code (100 when the file cannot be opened, 101 when the
// program cannot be started).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Process.h"

int main(int argc, char** argv) {
    using namespace tw::platform;
    if (argc < 3) return 100;
    const auto held = CreateFile(argv[1], GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (!held) return 100;
    const auto program = CreateProcess(JoinCommandLine(std::vector<std::string>(argv + 2, argv + argc)));
    uint32_t exitCode = 101;
    if (program && program->Wait(INFINITE)) program->GetExitCode(exitCode);
    return static_cast<int>(exitCode);
}
