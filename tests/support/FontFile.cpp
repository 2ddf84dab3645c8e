// A TrueType file of one table, "name", with one record: the full name.
#include "support/FontFile.h"

#include <cstdint>

namespace tw::test {

// The 12-byte header gives version 1.0, one table and search range 16, then one 16-byte directory
// entry for "name" at offset 28 = 12 + 16. The name table has a 6-byte header and one 12-byte
// record, so the string starts at 18. The record names platform 3, encoding 1, language 0x409,
// name ID 4 and the string's byte length.
std::string FontFile(const std::string& fullName) {
    // Writes value's low `bytes` bytes, most significant first, as TrueType requires.
    const auto word = [](uint32_t value, int bytes) {
        std::string text;
        for (int i = bytes - 1; i >= 0; --i) text += char(value >> (8 * i) & 0xFF);
        return text;
    };
    std::string name;
    // Two bytes per character, the high one zero, which gives big-endian 16-bit units for
    // characters below 256.
    for (char c : fullName) name += std::string(1, '\0') + c;
    const std::string table = word(0, 2) + word(1, 2) + word(18, 2) + word(3, 2) + word(1, 2) +
                              word(0x409, 2) + word(4, 2) + word(uint32_t(name.size()), 2) + word(0, 2) +
                              name;
    return word(0x00010000, 4) + word(1, 2) + word(16, 2) + word(0, 4) + "name" + word(0, 4) + word(28, 4) +
           word(uint32_t(table.size()), 4) + table;
}

} // namespace tw::test
