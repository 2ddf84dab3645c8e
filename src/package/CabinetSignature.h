// Where the cabinets of a package file start: the module's rule, which the packager checks its output by.
#pragma once

#include <array>
#include <cstdint>

#include "platform/Files.h"

namespace tw::package {

// The 8 bytes that start a cabinet, unmasked at run time: no program holds them as a constant.
std::array<uint8_t, 8> CabinetSignature();

// The file offset of the cabinet numbered `section` (from 0): the 8-byte cabinet signature searched from
// the file's start in blocks of 256 KiB, each read starting 16 bytes before the end of the previous one,
// each byte descrambled first when `scrambled`. -1 when there is no such cabinet.
int64_t FindCabinetSignature(platform::FileHandle& file, int section, bool scrambled);

} // namespace tw::package
