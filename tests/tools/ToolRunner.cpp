// Running the toolbox in a child process with its output captured in files.
#include "ToolRunner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/TempMachine.h"

namespace tw::test {

ToolResult RunTarnwick(const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& env) {
    const std::string program = std::string(TW_BINARY_DIR) + "/tools/tarnwick/tarnwick";
    const std::string folder = MakeTempFolder();
    const std::string outFile = folder + "/out", errFile = folder + "/err";
    pid_t child = fork();
    if (child == 0) {
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open("/dev/null", O_RDONLY);
        dup2(out, 1), dup2(err, 2), dup2(in, 0);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ToolResult result{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadHostFile(outFile),
                      ReadHostFile(errFile)};
    RemoveTree(folder);
    return result;
}

} // namespace tw::test
