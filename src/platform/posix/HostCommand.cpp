// Host commands started by the toolbox, on the attached machine.
#include "platform/posix/HostCommand.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/Machine.h"

extern char** environ;

namespace tw::platform::posix {

// Copies the environment without any TARNWICK_MACHINE entries and then adds one naming the
// attached machine's folder, so the child sees exactly one.
int RunHostCommand(const std::vector<std::string>& command, std::string& error) {
    if (command.empty()) return error = "no command", -1;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with("TARNWICK_MACHINE=")) environment.emplace_back(*entry);
    environment.push_back("TARNWICK_MACHINE=" + CurrentMachine().Folder());
    std::vector<char*> argv, envp;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    for (auto& entry : environment) envp.push_back(entry.data());
    argv.push_back(nullptr), envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH and returns its error number instead of setting errno.
    if (int failure = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()); failure != 0)
        return error = "cannot run " + command[0] + ": " + std::strerror(failure), -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A command ended by a signal gives 128 plus the signal number; SIGKILL (9), for example,
    // gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace tw::platform::posix
