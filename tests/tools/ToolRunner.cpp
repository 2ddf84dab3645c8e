// Running the toolbox in a child process with its output captured.
#include "ToolRunner.h"

#include "support/Programs.h"

namespace tw::test {

ToolResult RunTarnwick(const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& env) {
    const ProgramResult result =
        RunProgram(std::string(TW_BINARY_DIR) + "/tools/tarnwick/tarnwick", arguments, env);
    return {result.exitCode, result.out, result.err};
}

} // namespace tw::test
