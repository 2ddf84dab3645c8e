// GOST 28147-89 with the test-parameter S-boxes, in the engine's chaining mode: cipher block chaining whose
// initial value is the encryption of eight 0xFF bytes, and a final part shorter than a block that is XORed
// with the encryption of the chaining value without advancing the chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tw::package {

class TGost {
public:
    TGost() { GostBurn(); }
    ~TGost() { GostBurn(); }
    TGost(const TGost&) = delete;
    TGost& operator=(const TGost&) = delete;

    // Keys the cipher and starts a new chain. Only a 32-byte key is accepted; another size leaves the
    // cipher unkeyed (false).
    bool GostInit(std::string_view key);
    // Deciphers `length` bytes, continuing the chain. `in` and `out` may be the same buffer.
    void GostDecrypt(const uint8_t* in, uint8_t* out, std::size_t length);
    // The inverse of GostDecrypt: the packer enciphers exactly as the reader deciphers.
    void GostEncrypt(const uint8_t* in, uint8_t* out, std::size_t length);
    // Overwrites key, initial value and chaining value with 0xFF bytes.
    void GostBurn();

    // One block of the bare cipher (two little-endian words in, the standard swap out).
    void EncryptBlock(const uint8_t in[8], uint8_t out[8]) const;
    void DecryptBlock(const uint8_t in[8], uint8_t out[8]) const;

private:
    uint32_t key_[8];
    uint8_t initialValue_[8];
    uint8_t chain_[8];
};

} // namespace tw::package
