// Digests of test data, for comparing files with the listings that other tools made of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tw::test {

using Md5Digest = std::array<uint8_t, 16>;

// The MD5 digest of the bytes; each platform computes it with its own cryptography.
Md5Digest Md5Of(const std::string& bytes);
// The same in lower-case hexadecimal.
std::string Md5(const std::string& bytes);

} // namespace tw::test
