// Running the toolbox in a child process with its output captured.
#include "ToolRunner.h"

#include "support/Programs.h"

namespace tw::test {

ToolResult RunTarnwick(const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& env) {
    const ProgramResult result = RunProgram(TarnwickProgram(), arguments, env);
    return {result.exitCode, result.out, result.err};
}

} // namespace tw::test
