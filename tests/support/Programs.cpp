// Running programs in a child process with their output captured in files, and building setups.
#include "support/Programs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/TempMachine.h"

namespace tw::test {

// Forks the test process. In the child, standard output and error go to files in a fresh temporary
// folder and input comes from /dev/null, then execv runs the program, so it needs a full path:
// there is no PATH search. The exit code is the program's own, 128 plus the signal number when a
// signal ended it (SIGKILL gives 137), and 127 when execv failed.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& env) {
    const std::string folder = MakeTempFolder();
    const std::string outFile = folder + "/out", errFile = folder + "/err";
    pid_t child = fork();
    if (child == 0) {
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        dup2(out, 1), dup2(err, 2), dup2(in, 0);
        // setenv runs in the child only, so the test process's own environment is left as it was.
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // _exit skips the atexit handlers and stream flushes the child copied from the test
        // process.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProgramResult result{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                         ReadHostFile(outFile), ReadHostFile(errFile)};
    // Both files are read before the folder is removed.
    RemoveTree(folder);
    return result;
}

std::string PackProgram() {
    return std::string(TW_SUPPORT_BINARY_DIR) + "/tools/pack/tarnwick-pack";
}
std::string SetupEngine() {
    return std::string(TW_SUPPORT_BINARY_DIR) + "/src/engine/tarnwick-setup";
}
std::string TarnwickProgram() {
    return std::string(TW_SUPPORT_BINARY_DIR) + "/tools/tarnwick/tarnwick";
}
std::string UnpackModule() {
    return std::string(TW_SUPPORT_BINARY_DIR) + "/src/unpack/unpack.dll";
}
std::string RecorderPlugin() {
    return std::string(TW_SUPPORT_BINARY_DIR) + "/plugins/recorder.dll";
}

void WriteProjectFolder(const std::string& folder, const std::map<std::string, std::string>& files) {
    std::map<std::string, std::string> all = files;
    // emplace keeps a languages.xml the caller gave; the minimal one is added only when the map
    // has none.
    all.emplace(
        "languages.xml",
        "<languages><language lngid=\"ENU\"><param name=\"Strings.22\" value=\"Please insert the disk "
        "with %s.\"/></language></languages>");
    for (const auto& [relative, bytes] : all) {
        const std::filesystem::path path = std::filesystem::path(folder) / relative;
        // Relative paths may name subfolders, such as "files/Core/a.txt", so those folders are
        // made first.
        std::filesystem::create_directories(path.parent_path());
        WriteHostFile(path.string(), bytes);
    }
}

std::string StandInEngine() {
    constexpr std::size_t kElfHeaderSize = 64;
    // The header is read once per test process and kept, so every call returns the same bytes.
    static const std::string header = ReadHostFile("/proc/self/exe").substr(0, kElfHeaderSize);
    return header + std::string(4096 - header.size(), 'E');
}

void BuildSetup(const std::string& folder, const std::string& output, const std::vector<std::string>& options,
                const std::string& engine) {
    std::string enginePath = engine;
    if (enginePath.empty()) {
        enginePath = folder + "/../test-engine.bin";
        WriteHostFile(enginePath, StandInEngine());
    }
    std::vector<std::string> arguments{folder, output, "--engine", enginePath};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ProgramResult result = RunProgram(PackProgram(), arguments);
    // ASSERT_EQ returns from BuildSetup alone; the calling test goes on after a failed build
    // unless it checks for fatal failures.
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

SetupBody ScrambledSetupBody(const std::string& setup) {
    // The header's words are stored as they are, the cabinets' through the scrambling key 0xA7; the
    // payload's start is the first cabinet's size, bytes 8 to 11 of its header.
    const auto u32 = [&](std::size_t at, uint8_t key) {
        uint32_t value = 0;
        // Reads four bytes little-endian, starting with the one at at + 3, each XORed with the key
        // first, so key 0 leaves them as stored; stored bytes 00 10 00 00 give 0x1000, 4096.
        for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(setup[at + i] ^ key);
        return std::size_t(value);
    };
    // The word 34 bytes before the end of the file is the presetup cabinet's offset; the body ends
    // where that word starts.
    const std::size_t end = setup.size() - 34, presetup = u32(end, 0);
    return {presetup, presetup + u32(presetup + 8, 0xA7), end};
}

} // namespace tw::test
