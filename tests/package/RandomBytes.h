// Random bytes of a fixed seed, for the cipher tests.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace tw::package {

inline std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = char(random());
    return bytes;
}

} // namespace tw::package
