// Digests in the text form of listings, the same on both platforms.
#include "support/Digest.h"

#include <cstdio>

namespace tw::test {

std::string Md5(const std::string& bytes) {
    std::string hex;
    char two[3];
    for (uint8_t byte : Md5Of(bytes)) std::snprintf(two, sizeof two, "%02x", byte), hex += two;
    return hex;
}

} // namespace tw::test
