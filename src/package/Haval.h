// The HAVAL hash (5 passes, 256-bit digest) with the engine's own final padding, and its text form.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw::package {

using THavalDigest = std::array<uint8_t, 32>;

// Digest of a byte string. The padding byte is 0x80 (not 0x01), and a message that leaves exactly 118
// bytes in its last block gets no extra block: the trailer overwrites the padding byte there.
THavalDigest HavalDigest(std::string_view bytes);
// The digest as 64 upper-case hexadecimal digits, its bytes in order.
std::string HashText(std::string_view text);

} // namespace tw::package
