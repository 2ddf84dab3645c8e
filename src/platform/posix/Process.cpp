// Processes on the emulated machine: a command line runs the host file its program name maps to, when that
// file is an ELF binary, a "#!" script or a batch file; the other words are handed on as its arguments.
#include "platform/Process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/AsciiCase.h"
#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/SearchPath.h"
#include "platform/WinError.h"
#include "platform/posix/BatchFile.h"
#include "platform/posix/HostFiles.h"
#include "platform/posix/Machine.h"

// The process environment, which Environment copies into every spawned program.
extern char** environ;

namespace tw::platform {

namespace {

// Handle to a host process started by CreateProcess. Reap polls it without blocking and caches the
// exit code once the process has ended, so Wait and GetExitCode can be called any number of times.
class HostProcess final : public Process {
public:
    explicit HostProcess(pid_t pid) : pid_(pid) {}
    // The process runs on; whoever ends first, it leaves no zombie behind.
    ~HostProcess() override {
        // A process that was never reaped is collected by a detached thread that blocks in
        // waitpid, so the destructor itself does not wait.
        if (!ended_) std::thread([pid = pid_] { waitpid(pid, nullptr, 0); }).detach();
    }

    // Polls once per millisecond and counts the sleeps, so a finite timeout lasts at least the
    // given time; INFINITE polls until the process ends. A timeout of 0 checks once and returns.
    bool Wait(uint32_t milliseconds) override {
        const timespec pause{0, 1'000'000};
        for (uint64_t waited = 0; !Reap(); ++waited) {
            if (milliseconds != INFINITE && waited >= milliseconds) return false;
            nanosleep(&pause, nullptr);
        }
        return true;
    }

    bool GetExitCode(uint32_t& code) override {
        // While the process is still running, the call fails with ERROR_INVALID_FUNCTION instead
        // of giving a code.
        if (!Reap()) return SetLastError(ERROR_INVALID_FUNCTION), false;
        code = exitCode_;
        return true;
    }

private:
    bool Reap() {
        if (ended_) return true;
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        // 0 means the child is still running. A failing waitpid also marks the process as ended,
        // with exit code 0xFFFFFFFF.
        if (done == 0) return false;
        ended_ = true;
        // A process ended by a signal reports the code Windows gives a terminated process.
        exitCode_ = done < 0 ? 0xFFFFFFFF : WIFEXITED(status) ? uint32_t(WEXITSTATUS(status)) : 0xC000013A;
        return true;
    }

    pid_t pid_;
    bool ended_ = false;
    uint32_t exitCode_ = 0;
};

// Reads up to count bytes from the start of the file. A short or unreadable file yields fewer
// bytes, possibly none, because the string is cut to gcount.
std::string FirstBytes(const std::string& host, std::size_t count) {
    std::string bytes(count, '\0');
    std::ifstream in(host, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Copies the current environment minus any TARNWICK_MACHINE entry, so the child ends up with
// exactly one such entry.
std::vector<std::string> Environment() {
    std::vector<std::string> block;
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("TARNWICK_MACHINE=")) block.emplace_back(*entry);
    // The program works on the same machine.
    block.push_back("TARNWICK_MACHINE=" + posix::CurrentMachine().Folder());
    return block;
}

// Builds the null-terminated char* array that posix_spawn expects. The pointers refer into texts,
// which must outlive the array and must not be resized meanwhile.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts host with argv[0] set to the host path and the arguments after it, in hostFolder when one
// is given. Returns the pid, or -1 after setting the last error: ENOEXEC becomes
// ERROR_BAD_EXE_FORMAT, and other errno values go through FailFromErrno.
pid_t Spawn(const std::string& host, std::vector<std::string> arguments, const std::string& hostFolder) {
    // Windows files carry no execute permission; the machine grants it to a program it runs.
    struct stat info;
    if (stat(host.c_str(), &info) == 0 && !(info.st_mode & S_IXUSR))
        chmod(host.c_str(), info.st_mode | S_IXUSR);
    arguments.insert(arguments.begin(), host);
    auto environment = Environment();
    auto argv = Pointers(arguments);
    auto envp = Pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child changes to the folder itself, which leaves this process's working directory
    // untouched.
    if (!hostFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, hostFolder.c_str());
    pid_t pid = -1;
    const int error = posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error == ENOEXEC)
        SetLastError(ERROR_BAD_EXE_FORMAT);
    else if (error != 0)
        posix::FailFromErrno(error);
    return error == 0 ? pid : -1;
}

} // namespace

// Resolves the first word through SearchPath, trying ".exe", checks the work directory and maps
// both paths to host paths. Files starting with "#!" and program images are spawned with the
// remaining words, .bat and .cmd files go to the batch runner, and anything else fails with
// ERROR_BAD_EXE_FORMAT. The show argument is ignored.
std::unique_ptr<Process> CreateProcess(std::string_view commandLine, std::string_view workDir, int /*show*/) {
    auto words = SplitCommandLine(commandLine);
    if (words.empty()) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    const std::string program = SearchPath(words[0], ".exe");
    if (program.empty()) return SetLastError(ERROR_FILE_NOT_FOUND), nullptr;
    // An empty workDir means the caller's current directory.
    const std::string directory = workDir.empty() ? GetCurrentDirectory() : std::string(workDir);
    if (!DirectoryExists(directory)) return SetLastError(ERROR_DIRECTORY), nullptr;
    const std::string host = posix::HostPathOf(program), folder = posix::HostPathOf(directory);
    // A path without a host counterpart ends the call with nullptr.
    if (host.empty() || folder.empty()) return nullptr;
    // The words left after the program name become its arguments.
    words.erase(words.begin());
    pid_t pid = -1;
    const std::string magic = FirstBytes(host, 4);
    if (magic.starts_with("#!") || IsHostProgramImage(program))
        pid = Spawn(host, std::move(words), folder);
    else if (EndsWithText(program, ".bat") || EndsWithText(program, ".cmd"))
        pid = posix::StartBatchFile(host);
    else
        return SetLastError(ERROR_BAD_EXE_FORMAT), nullptr;
    if (pid < 0) return nullptr;
    return std::make_unique<HostProcess>(pid);
}

// Turns the host path of the running executable into a drive path. The first configured drive
// whose folder, resolved with realpath, contains the executable gives the letter, and slashes
// become backslashes. Example: /m/c/app/x.exe under a drive C at /m/c gives C:\app\x.exe. The
// result is empty when readlink fails or no drive contains the executable.
std::string GetModuleFileName() {
    char buffer[PATH_MAX];
    char resolved[PATH_MAX];
    // readlink does not terminate the buffer, so one byte is kept free for the terminator written
    // below.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return {};
    buffer[length] = '\0';
    const std::string exe = buffer;
    const auto& machine = posix::CurrentMachine();
    for (const auto& drive : machine.Config().drives) {
        if (!realpath(machine.DriveFolder(drive.letter).c_str(), resolved)) continue;
        const std::string root = resolved;
        // The added slash keeps a root of /m/c from matching /m/cd.
        if (!exe.starts_with(root + "/")) continue;
        std::string path{drive.letter, ':'};
        for (char c : exe.substr(root.size())) path += c == '/' ? '\\' : c;
        return path;
    }
    return {};
}

} // namespace tw::platform
