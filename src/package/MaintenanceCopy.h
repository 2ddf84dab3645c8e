// The maintenance copy of a setup file: the engine with package 0's presetup cabinet (the project, the
// languages, the plug-ins) and without the payload, so that a later maintenance run can read the project
// and remove the product without the original setup file.
#pragma once

#include <string>

namespace tw::package {

// Writes the maintenance copy of `setupFile` to `target`: its engine, its first cabinet and a header that
// describes a package without payload, followed by the original trailer. False when the setup file cannot
// be read as a package or the target cannot be written.
bool WriteMaintenanceCopy(const std::string& setupFile, const std::string& target);

} // namespace tw::package
