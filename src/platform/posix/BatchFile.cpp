// The batch runner. Every path is resolved before the fork, so the child process uses system calls only: it
// may not allocate memory after a fork from a threaded process.
#include "platform/posix/BatchFile.h"
#include "platform/TrimText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/AsciiCase.h"
#include "platform/Process.h"
#include "platform/posix/HostFiles.h"

namespace tw::platform::posix {

namespace {

enum class Op { Label, Goto, Delete, RemoveFolder, GotoIfExists, GotoIfMissing };

struct Command {
    Op op;
    std::string path;  // host path, for the file operations and the tests
    std::string label; // for labels and jumps
    std::size_t target = 0;
};

// A backward jump waits a little, so a loop that waits for a file to become free does not spin.
constexpr long kJumpPauseNanoseconds = 10'000'000;
// A loop that can never end (a file that cannot be deleted) gives up after about ten minutes.
constexpr long kMaxJumps = 60'000;

// The next word: a quoted string, or up to the next blank.
std::string_view TakeWord(std::string_view& rest) {
    rest = TrimText(rest);
    return TakeProgramName(rest);
}

bool Parse(std::string_view line, Command& command) {
    line = TrimText(line);
    if (line.starts_with('@')) line.remove_prefix(1);
    if (line.starts_with(':'))
        return command = {Op::Label, {}, std::string(TrimText(line.substr(1))), 0}, true;
    std::string_view rest = line;
    const std::string verb = LowerCase(TakeWord(rest));
    if (verb == "goto") return command = {Op::Goto, {}, std::string(TakeWord(rest)), 0}, true;
    if (verb == "del" || verb == "erase" || verb == "rd" || verb == "rmdir") {
        const std::string host = HostPathOf(TakeWord(rest));
        if (host.empty()) return false;
        command = {verb == "del" || verb == "erase" ? Op::Delete : Op::RemoveFolder, host, {}, 0};
        return true;
    }
    if (verb != "if") return false;
    std::string_view word = TakeWord(rest);
    const bool negated = SameText(word, "not");
    if (negated) word = TakeWord(rest);
    if (!SameText(word, "exist")) return false;
    const std::string host = HostPathOf(TakeWord(rest));
    if (host.empty() || !SameText(TakeWord(rest), "goto")) return false;
    command = {negated ? Op::GotoIfMissing : Op::GotoIfExists, host, std::string(TakeWord(rest)), 0};
    return true;
}

std::vector<Command> ParseFile(const std::string& hostFile) {
    std::ifstream in(hostFile, std::ios::binary);
    std::vector<Command> commands;
    for (std::string line; std::getline(in, line);)
        if (Command command; Parse(line, command)) commands.push_back(std::move(command));
    for (auto& command : commands) {
        command.target = commands.size(); // a missing label ends the batch, as "goto" does
        for (std::size_t i = 0; i < commands.size(); ++i)
            if (commands[i].op == Op::Label && SameText(commands[i].label, command.label)) command.target = i;
    }
    return commands;
}

bool Exists(const std::string& host) {
    struct stat info;
    return lstat(host.c_str(), &info) == 0;
}

// del: a read-only file or one in use stays.
void Delete(const std::string& host) {
    struct stat info;
    if (lstat(host.c_str(), &info) != 0 || S_ISDIR(info.st_mode) || !(info.st_mode & S_IWUSR)) return;
    if (!DeleteConflicts(host)) unlink(host.c_str());
}

[[noreturn]] void Run(const std::vector<Command>& commands) {
    long jumps = 0;
    std::size_t next = 0;
    while (next < commands.size()) {
        const Command& command = commands[next++];
        bool jump = command.op == Op::Goto;
        switch (command.op) {
        case Op::Delete:
            Delete(command.path);
            break;
        case Op::RemoveFolder:
            rmdir(command.path.c_str());
            break;
        case Op::GotoIfExists:
            jump = Exists(command.path);
            break;
        case Op::GotoIfMissing:
            jump = !Exists(command.path);
            break;
        default:
            break;
        }
        if (!jump) continue;
        if (command.target < next) {
            if (++jumps > kMaxJumps) _exit(1);
            const timespec pause{0, kJumpPauseNanoseconds};
            nanosleep(&pause, nullptr);
        }
        next = command.target;
    }
    _exit(0);
}

} // namespace

pid_t StartBatchFile(const std::string& hostFile) {
    const std::vector<Command> commands = ParseFile(hostFile);
    // The child shares the parent's open files until it closes its inherited descriptors, and with them the
    // parent's locks: a file the parent closes and deletes in that time would still be in use. The parent
    // waits until the child has closed them (the end of the pipe, closed with the others, tells it).
    int closed[2];
    if (pipe2(closed, O_CLOEXEC) != 0) return FailFromErrno(errno), -1;
    const pid_t pid = fork();
    if (pid == 0) {
        setsid(); // it outlives the program that started it, as a Windows process would
        // Inherited descriptors would keep the parent's files open, and so in use, for the batch's lifetime.
        close_range(3, ~0u, 0);
        Run(commands);
    }
    const int error = errno;
    close(closed[1]);
    char none;
    if (pid > 0)
        while (read(closed[0], &none, 1) < 0 && errno == EINTR) {
        }
    close(closed[0]);
    if (pid < 0) return FailFromErrno(error), -1;
    return pid;
}

} // namespace tw::platform::posix
