// Machine and Wine prefix snapshots taken by the toolbox in a child process, compared line by line.
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "support/Programs.h"

namespace tw::test {

std::string MachineSnapshot(const std::string& machineFolder) {
    const ProgramResult result =
        RunProgram(TarnwickProgram(), {"--machine", machineFolder, "machine", "snapshot"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

std::string WineSnapshot(const std::string& prefix) {
    const ProgramResult result = RunProgram(TarnwickProgram(), {"wine", "snapshot", prefix});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

std::string SnapshotDifference(const std::string& before, const std::string& after) {
    const auto lines = [](const std::string& text) {
        std::multiset<std::string> set;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) set.insert(line);
        return set;
    };
    const auto a = lines(before), b = lines(after);
    std::string difference;
    for (const auto& line : a)
        if (!b.count(line)) difference += "-" + line + "\n";
    for (const auto& line : b)
        if (!a.count(line)) difference += "+" + line + "\n";
    return difference;
}

} // namespace tw::test
