// CRC-32 (the polynomial of zip and PNG) over bytes: enough to tell a record that was damaged on the disk.
#pragma once

#include <cstdint>
#include <string_view>

namespace tw::system {

uint32_t Crc32(std::string_view bytes);

} // namespace tw::system
