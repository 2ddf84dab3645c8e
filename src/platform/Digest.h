// SHA-256 digests, computed with the cryptography of the system the engine runs on: of an installation log,
// so that a later run can tell whether it was changed, and of a further package, so that a setup can tell
// whether the package is its own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tw::platform {

// A SHA-256 digest of bytes given in pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void Update(std::string_view bytes);
    // The digest of everything given, in 64 lower-case hexadecimal digits; ends the computation.
    std::string HexDigest();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The digest of the bytes at once.
std::string Sha256Hex(std::string_view bytes);

// Bytes in lower-case hexadecimal, two digits each.
std::string HexOf(const unsigned char* bytes, std::size_t count);

} // namespace tw::platform
