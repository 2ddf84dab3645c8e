// The `tarnwick` toolbox: finds the command group named first and runs it; errors end with exit code 1.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>

#include "Command.h"
#include "FileArgument.h"
#include "platform/posix/Machine.h"

namespace tw::tool {

namespace {

// What the command table keeps for each name; the name itself is the map key.
struct Entry {
    const char* usage;
    const char* summary;
    Handler handler;
};

std::map<std::string, Entry>& Table() {
    // A function-local static is built on first use. This lets the Registration constructors in
    // other files, which run during static initialization in an unspecified order, always find the
    // map ready.
    static std::map<std::string, Entry> table;
    return table;
}

void PrintUsage(FILE* out, const std::string& only = {}) {
    std::fprintf(out, "usage: tarnwick [--machine DIR] COMMAND ...\n\n");
    // The filter needs a space after the group, so "machine" selects "machine init" but not a name
    // like "machinex". An empty filter lists everything in name order.
    for (const auto& [name, entry] : Table())
        if (only.empty() || name == only || name.starts_with(only + " "))
            std::fprintf(out, "  tarnwick %s %s\n      %s\n", name.c_str(), entry.usage, entry.summary);
    std::fprintf(out, "\n%s\n", FileArgumentRule);
}

// The scan stops at "--", so words after it are never taken. Only the first match is removed; the
// true result lets TakeRepeatedOption loop. Example: {"--var","A=1","--var=B=2"} yields "A=1",
// then "B=2", then false.
bool TakeValue(Arguments& arguments, const std::string& name, std::string& value) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "--") return false;
        if (word == name) {
            // A name with no word after it is a UsageError, not an absent option.
            if (i + 1 >= arguments.size()) throw UsageError{name + " needs a value"};
            value = arguments[i + 1];
            arguments.erase(arguments.begin() + i, arguments.begin() + i + 2);
            return true;
        }
        if (word.starts_with(name + "=")) {
            value = word.substr(name.size() + 1);
            arguments.erase(arguments.begin() + i);
            return true;
        }
    }
    return false;
}

// Whether some command's name starts with the word, as "machine" starts "machine init".
bool IsGroup(const std::string& word) {
    // The map is sorted, so any name that begins with word + " " sits at or right after
    // lower_bound of that key; checking that single entry is enough.
    const auto next = Table().lower_bound(word + " ");
    return next != Table().end() && next->first.starts_with(word + " ");
}

// A name that is no command: a group alone lists its commands (on request, with success); anything else is
// an unknown command, named with the word that follows a group.
int AnswerUnknown(const Arguments& arguments) {
    const std::string& first = arguments[0];
    if (!IsGroup(first)) {
        std::fprintf(stderr, "tarnwick: unknown command '%s'\n", first.c_str());
        PrintUsage(stderr, first);
        return 1;
    }
    // Only "GROUP --help" or "GROUP -h" succeeds; any other second word is an unknown command.
    if (arguments.size() >= 2 && (arguments[1] == "--help" || arguments[1] == "-h"))
        return PrintUsage(stdout, first), 0;
    if (arguments.size() >= 2)
        std::fprintf(stderr, "tarnwick: unknown command '%s %s'\n", first.c_str(), arguments[1].c_str());
    else
        std::fprintf(stderr, "tarnwick: '%s' needs one of its commands\n", first.c_str());
    PrintUsage(stderr, first);
    return 1;
}

} // namespace

Registration::Registration(const char* name, const char* usage, const char* summary, Handler handler) {
    // emplace keeps the first registration when two share a name.
    Table().emplace(name, Entry{usage, summary, handler});
}

// Returns "" both when the option is absent and when it is given as "--name=", so callers cannot
// tell the two apart.
std::string TakeOption(Arguments& arguments, const std::string& name) {
    std::string value;
    TakeValue(arguments, name, value);
    return value;
}

std::vector<std::string> TakeRepeatedOption(Arguments& arguments, const std::string& name) {
    std::vector<std::string> values;
    for (std::string value; TakeValue(arguments, name, value);) values.push_back(value);
    return values;
}

bool TakeFlag(Arguments& arguments, const std::string& name) {
    for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--"; ++i) {
        if (arguments[i] == name) {
            arguments.erase(arguments.begin() + i);
            return true;
        }
    }
    return false;
}

void AttachMachineFrom(Arguments& arguments) {
    // Without --machine, CurrentMachine() is called for its effect, so the machine from
    // TARNWICK_MACHINE is attached now rather than on first use, as it would be with
    // AttachNamedMachine.
    std::string folder = TakeOption(arguments, "--machine");
    if (!folder.empty())
        platform::posix::AttachMachine(folder);
    else
        platform::posix::CurrentMachine();
}

void AttachNamedMachine(Arguments& arguments) {
    const std::string folder = TakeOption(arguments, "--machine");
    if (!folder.empty()) platform::posix::AttachMachine(folder);
}

int Run(Arguments arguments) {
    // A bare "tarnwick" is an error (stderr, exit code 1); an explicit request for help goes to
    // stdout with exit code 0.
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
        PrintUsage(arguments.empty() ? stderr : stdout);
        return arguments.empty() ? 1 : 0;
    }
    // --machine may stand before the command: it names the machine for the command and for every program
    // the command starts, as TARNWICK_MACHINE does.
    if (arguments[0] == "--machine" && arguments.size() >= 2) {
        setenv("TARNWICK_MACHINE", arguments[1].c_str(), 1);
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.empty()) return PrintUsage(stderr), 1;
    // The longest registered name wins: "machine init" before "machine".
    std::string group = arguments[0];
    std::size_t words = 1;
    // Example: "machine init DIR" finds "machine init" and takes two words; if "GROUP WORD" is not
    // registered, the single word is looked up.
    if (arguments.size() >= 2 && Table().count(group + " " + arguments[1]))
        group += " " + arguments[1], words = 2;
    auto entry = Table().find(group);
    if (entry == Table().end()) return AnswerUnknown(arguments);
    arguments.erase(arguments.begin(), arguments.begin() + words);
    // --help anywhere among the command's words before "--" prints that command's usage instead of
    // running it.
    if (TakeFlag(arguments, "--help")) return PrintUsage(stdout, group), 0;
    try {
        // The handler's return value is the exit code; a thrown UsageError or std::exception
        // becomes exit code 1 below.
        return entry->second.handler(arguments);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "tarnwick %s: %s\n", group.c_str(), error.message.c_str());
        PrintUsage(stderr, group);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tarnwick %s: %s\n", group.c_str(), error.what());
    }
    return 1;
}

} // namespace tw::tool

int main(int argc, char** argv) {
    // argv[0], the program name, is dropped, so Run sees the command words only.
    return tw::tool::Run(tw::tool::Arguments(argv + 1, argv + argc));
}
