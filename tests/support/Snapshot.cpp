// Machine and Wine prefix snapshots taken by the toolbox in a child process, compared line by line; the
// values of a key in one, and the entries of an installation log.
#include "support/Snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::string LinesWithout(const std::string& text, const std::string& mention) {
    std::istringstream in(text);
    std::string kept;
    for (std::string line; std::getline(in, line);)
        if (line.find(mention) == std::string::npos) kept += line + "\n";
    return kept;
}

namespace {

// The text of a quoted string of the snapshot's registry form, whose quotes and backslashes are escaped by
// a backslash; `at` is past its opening quote and ends past its closing one.
std::string QuotedText(const std::string& line, std::size_t& at) {
    std::string text;
    for (; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] == '\\' && at + 1 < line.size()) ++at;
        text += line[at];
    }
    ++at;
    return text;
}

} // namespace

std::map<std::string, std::string> SnapshotValues(const std::string& snapshot, const std::string& key) {
    std::map<std::string, std::string> values;
    std::istringstream in(snapshot);
    std::string line;
    const auto next = [&] {
        if (!std::getline(in, line)) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back(); // the registry's lines end in CR LF
        return true;
    };
    while (next() && line != "[" + key + "]") {
    }
    while (next() && !line.empty()) {
        std::size_t at = 1;
        const std::string name = line[0] == '@' ? "@" : QuotedText(line, at);
        at = line.find('=', at) + 1;
        values[name] = line.compare(at, 1, "\"") == 0 ? QuotedText(line, ++at) : line.substr(at);
    }
    return values;
}

std::vector<std::string> InstallLogEntries(const std::string& text) {
    std::vector<std::string> entries;
    std::istringstream in(text);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.front() == '[')
            section = line;
        else
            entries.push_back(section + " " + line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace tw::test
