// GOST 28147-89: the round function from combined substitution-and-rotation tables, and the chaining mode.
#include "package/Gost.h"

#include <array>
#include <bit>
#include <cstring>

namespace tw::package {

namespace {

// The S-boxes of the GOST R 34.11-94 test parameters; row 0 acts on the lowest four bits.
constexpr uint8_t kSBox[8][16] = {{4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
                                  {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
                                  {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
                                  {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
                                  {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
                                  {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
                                  {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
                                  {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12}};

// table[i][b]: byte b at byte position i of the round input, substituted and rotated left by 11.
using RoundTables = std::array<std::array<uint32_t, 256>, 4>;

// Each entry merges two S-box lookups for one input byte: the low nibble goes through row 2i and
// the high nibble through row 2i+1. The two results are placed at byte position i and rotated left
// by 11. This lets Round do four lookups and XORs instead of eight nibble substitutions and a
// separate rotation.
constexpr RoundTables MakeRoundTables() {
    RoundTables tables{};
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 256; ++b) {
            const uint32_t low = kSBox[2 * i][b & 15];
            const uint32_t high = kSBox[2 * i + 1][b >> 4];
            tables[i][b] = std::rotl((low | high << 4) << (8 * i), 11);
        }
    return tables;
}

// Built at compile time, so the tables exist before any cipher is used.
constexpr RoundTables kTables = MakeRoundTables();

// XORing the four entries gives the whole round. Each table sets only its own byte before
// rotation, and rotation distributes over XOR, so the result equals substituting all eight nibbles
// and then rotating once.
inline uint32_t Round(uint32_t x) {
    return kTables[0][x & 0xFF] ^ kTables[1][(x >> 8) & 0xFF] ^ kTables[2][(x >> 16) & 0xFF] ^
           kTables[3][x >> 24];
}

// Always little-endian, whatever the host byte order; Store writes in the same order.
inline uint32_t Load(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void Store(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// The 32 key indexes of encryption (K0..K7 three times, then K7..K0) and of decryption (the reverse).
constexpr std::array<uint8_t, 32> kEncryptOrder = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7,
                                                   0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};
// K0..K7 once, then K7..K0 three times: the encryption order read backwards.
constexpr std::array<uint8_t, 32> kDecryptOrder = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0,
                                                   7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0};

// Runs 32 rounds in pairs, each round alternating which half it updates. The halves are stored
// swapped (n2 first), which is the final swap of the standard. Because of that swap, the same
// routine with the reversed key order undoes encryption.
void RunRounds(const uint32_t key[8], const std::array<uint8_t, 32>& order, const uint8_t in[8],
               uint8_t out[8]) {
    uint32_t n1 = Load(in), n2 = Load(in + 4);
    for (int i = 0; i < 32; i += 2) {
        // The key word is added modulo 2^32 before the round function.
        n2 ^= Round(n1 + key[order[i]]);
        n1 ^= Round(n2 + key[order[i + 1]]);
    }
    Store(out, n2);
    Store(out + 4, n1);
}

void XorInto(uint8_t* out, const uint8_t* a, const uint8_t* b, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) out[i] = a[i] ^ b[i];
}

} // namespace

void TGost::EncryptBlock(const uint8_t in[8], uint8_t out[8]) const {
    RunRounds(key_, kEncryptOrder, in, out);
}

void TGost::DecryptBlock(const uint8_t in[8], uint8_t out[8]) const {
    RunRounds(key_, kDecryptOrder, in, out);
}

// The eight key words are read little-endian, four bytes each. The initial value is the encryption
// of eight 0xFF bytes under the new key, and the chain restarts from it. A later GostInit
// therefore re-keys the cipher and resets the chain.
bool TGost::GostInit(std::string_view key) {
    if (key.size() != 32) return false;
    for (int i = 0; i < 8; ++i) key_[i] = Load(reinterpret_cast<const uint8_t*>(key.data()) + 4 * i);
    const uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EncryptBlock(ones, initialValue_);
    std::memcpy(chain_, initialValue_, 8);
    return true;
}

// Each ciphertext block is copied before its output is written. The copy lets `in` and `out` be
// the same buffer and becomes the next chaining value.
void TGost::GostDecrypt(const uint8_t* in, uint8_t* out, std::size_t length) {
    uint8_t cipher[8], plain[8];
    for (; length >= 8; in += 8, out += 8, length -= 8) {
        std::memcpy(cipher, in, 8);
        DecryptBlock(cipher, plain);
        XorInto(out, plain, chain_, 8);
        std::memcpy(chain_, cipher, 8);
    }
    // With a tail of fewer than 8 bytes, for example 13 bytes, one full block is handled first.
    // The remaining 5 bytes are XORed with the first 5 bytes of the encrypted chain, and the chain
    // is left unchanged.
    if (length > 0) {
        EncryptBlock(chain_, plain);
        XorInto(out, in, plain, length);
    }
}

void TGost::GostEncrypt(const uint8_t* in, uint8_t* out, std::size_t length) {
    uint8_t mixed[8];
    for (; length >= 8; in += 8, out += 8, length -= 8) {
        // The input is read into `mixed` before `out` is written, so `in` and `out` may overlap.
        XorInto(mixed, in, chain_, 8);
        EncryptBlock(mixed, chain_);
        std::memcpy(out, chain_, 8);
    }
    if (length > 0) {
        // This short tail uses the same keystream as GostDecrypt: the chain encrypted without
        // advancing it.
        EncryptBlock(chain_, mixed);
        XorInto(out, in, mixed, length);
    }
}

void TGost::GostBurn() {
    // The writes go through volatile pointers, so the compiler cannot drop them as dead stores,
    // even in the destructor.
    volatile uint8_t* bytes[] = {reinterpret_cast<volatile uint8_t*>(key_), initialValue_, chain_};
    const std::size_t sizes[] = {sizeof key_, sizeof initialValue_, sizeof chain_};
    for (int part = 0; part < 3; ++part)
        for (std::size_t i = 0; i < sizes[part]; ++i) bytes[part][i] = 0xFF;
}

} // namespace tw::package
