// Where the command-line tools take a password from: the command line (--password P), the terminal
// (--password -, read without echo) or a file (--password-file FILE, its first line). A password on the
// command line shows in the process list and the shell's history; the other two keep it out of both.
#pragma once

#include <functional>
#include <string>

namespace tw::cli {

// The option value that asks for the password on the terminal.
constexpr const char* kAskForPassword = "-";

// The password given by `--password value` and `--password-file file` (either may be empty, not both
// given): the value itself; for "-" a line read from standard input, without echo and after a prompt on
// standard error when it is a terminal; else the first line of the file, whose content `readFile` returns.
// Throws std::runtime_error when both options are given.
std::string TakePassword(const std::string& value, const std::string& file,
                         const std::function<std::string(const std::string&)>& readFile);

} // namespace tw::cli
