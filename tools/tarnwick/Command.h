// The command table of the `tarnwick` toolbox. Each command registers itself from the file of its group:
//   static const tw::tool::Registration xmlFormat{"xml format", "FILE", "print a document written back",
//   Run};
// A command is named by one or two words; the handler receives the words after the name and returns the
// exit code (0 or 1). "--machine DIR" before the name sets TARNWICK_MACHINE for the command.
#pragma once

#include <string>
#include <vector>

namespace tw::tool {

using Arguments = std::vector<std::string>;
using Handler = int (*)(const Arguments& arguments);

struct Registration {
    Registration(const char* name, const char* usage, const char* summary, Handler handler);
};

// Removes "--name VALUE" (or "--name=VALUE") from the arguments and returns VALUE; "" when absent.
// Throws UsageError when the option is given without a value.
std::string TakeOption(Arguments& arguments, const std::string& name);
// Removes every "--name VALUE" and returns the values in order.
std::vector<std::string> TakeRepeatedOption(Arguments& arguments, const std::string& name);
// Removes the flag "--name" and answers whether it was there.
bool TakeFlag(Arguments& arguments, const std::string& name);

// Wrong words on the command line: printed with the group's usage, exit code 1.
struct UsageError {
    std::string message;
};

// Attaches the machine named by --machine (removed from the arguments) or TARNWICK_MACHINE.
void AttachMachineFrom(Arguments& arguments);
// Attaches the machine named by --machine (removed from the arguments); without it, the machine of
// TARNWICK_MACHINE is attached when the command first needs one (for a machine path, say).
void AttachNamedMachine(Arguments& arguments);

} // namespace tw::tool
