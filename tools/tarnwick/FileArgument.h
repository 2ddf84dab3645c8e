// The one rule for every file named on the toolbox's command line: a path that begins with a drive letter
// ("C:\...", "c:/...") is a path on the emulated machine; anything else is a host path, taken from the
// current folder. A file that cannot be used is reported as "cannot open FILE: REASON" (exit code 1).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tw::tool {

// The rule as the usage text states it.
extern const char* const FileArgumentRule;

// The error of a file argument that cannot be used: "cannot open FILE: REASON".
std::runtime_error CannotOpen(const std::string& argument, const std::string& reason);

// Whether the argument names a file on the machine (it begins with a drive letter and a colon).
bool IsMachinePath(std::string_view argument);

// The host path of the file an argument names; a machine path is looked up on the attached machine. Throws
// CannotOpen when a machine path names no drive of the machine or leaves its drive.
std::string HostPathOf(const std::string& argument);

// The machine path of the file an argument names, for the services that work on the machine only: a
// machine path as given, a host path inside a drive folder as the path on that drive. Throws CannotOpen for
// a host path outside every drive.
std::string MachinePathOf(const std::string& argument);

// The whole content of the file an argument names. Throws CannotOpen when it does not exist, is a folder or
// cannot be read.
std::string ReadFileArgument(const std::string& argument);
// Replaces the file an argument names with `bytes`, a machine file through the machine's file services.
// Throws std::runtime_error "cannot write FILE" when that fails.
void WriteFileArgument(const std::string& argument, const std::string& bytes);

} // namespace tw::tool
