// Runs the built `tarnwick` toolbox and captures what it prints.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tw::test {

struct ToolResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs tarnwick with the arguments (no shell involved), the environment variables given added.
ToolResult RunTarnwick(const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& env = {});

} // namespace tw::test
