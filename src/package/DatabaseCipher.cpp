// The database file cipher.
#include "package/DatabaseCipher.h"

#include "package/Gost.h"
#include "package/Haval.h"
#include "package/PackageFormat.h"
#include "system/nvFileUtils.h"

namespace tw::package {

namespace {

enum class Direction { Decipher, Encipher };

// Each call builds a new cipher keyed from the HAVAL digest of the fixed key text with the input's
// length appended in decimal, so a 100-byte input and a 101-byte input use different keys and
// every call starts a fresh chain. The output always has the input's length, since the chaining
// mode enciphers a short final part without padding.
std::string Transform(std::string_view input, Direction direction) {
    std::string output(input.size(), '\0');
    if (input.empty()) return output;
    std::string keyText(kDatabaseKeyText);
    keyText += std::to_string(input.size());
    const THavalDigest key = HavalDigest(keyText);
    TGost cipher;
    // The HAVAL digest is 32 bytes, the only key size GostInit accepts, so the cipher is keyed
    // here.
    cipher.GostInit(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    const auto* in = reinterpret_cast<const uint8_t*>(input.data());
    auto* out = reinterpret_cast<uint8_t*>(output.data());
    if (direction == Direction::Decipher)
        cipher.GostDecrypt(in, out, input.size());
    else
        cipher.GostEncrypt(in, out, input.size());
    return output;
}

} // namespace

std::string DecipherDatabase(std::string_view bytes) {
    return Transform(bytes, Direction::Decipher);
}

std::string EncipherDatabase(std::string_view text) {
    return Transform(text, Direction::Encipher);
}

std::string DecryptDatabaseFile(std::string_view path) {
    return DecipherDatabase(system::ReadWholeFile(path));
}

} // namespace tw::package
