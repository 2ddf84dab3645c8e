// The cabinet module carried by the program as the resource "UNPACK", written out to be loaded.
#pragma once

#include <string_view>

namespace tw::package {

constexpr std::string_view kUnpackModuleName = "unpack.dll";

// Writes the resource's bytes to `path` (a machine or a host path). False when the program carries no
// such resource (the engine then shows "Can't extract UNPACK.DLL"); a failed write is not reported here
// (loading the module fails later).
bool WriteUnpackModule(std::string_view path);

} // namespace tw::package
