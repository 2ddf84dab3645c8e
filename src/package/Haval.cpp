// HAVAL, 5 passes, 256-bit digest: the published compression function with the engine's final padding.
#include "package/Haval.h"

#include <bit>
#include <cstring>

namespace tw::package {

namespace {

using Word = uint32_t;

// The starting chaining value that each new state copies into `chain`.
constexpr Word kInitialValue[8] = {0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344,
                                   0xA4093822, 0x299F31D0, 0x082EFA98, 0xEC4E6C89};

// The word order of passes 2 to 5 (pass 1 takes the words in order).
constexpr uint8_t kWordOrder[4][32] = {{5,  14, 26, 18, 11, 28, 7,  16, 0,  23, 20, 22, 1, 10, 4,  8,
                                        30, 3,  21, 9,  17, 24, 29, 6,  19, 12, 15, 13, 2, 25, 31, 27},
                                       {19, 9,  4, 20, 28, 17, 8,  22, 29, 14, 25, 12, 24, 30, 16, 26,
                                        31, 15, 7, 3,  1,  0,  18, 27, 13, 6,  21, 10, 23, 11, 5,  2},
                                       {24, 4,  0,  14, 2, 7,  28, 23, 26, 6,  30, 20, 18, 25, 19, 3,
                                        22, 11, 31, 21, 8, 27, 12, 9,  1,  29, 5,  15, 17, 10, 16, 13},
                                       {27, 3, 21, 26, 17, 11, 20, 29, 19, 0,  12, 7,  13, 8, 31, 10,
                                        5,  9, 14, 30, 18, 6,  28, 24, 2,  23, 16, 22, 4,  1, 25, 15}};

// The additive constants of passes 2 to 5 (pass 1 adds none).
constexpr Word kConstants[4][32] = {
    {0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C, 0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917,
     0x9216D5D9, 0x8979FB1B, 0xD1310BA6, 0x98DFB5AC, 0x2FFD72DB, 0xD01ADFB7, 0xB8E1AFED, 0x6A267E96,
     0xBA7C9045, 0xF12C7F99, 0x24A19947, 0xB3916CF7, 0x0801F2E2, 0x858EFC16, 0x636920D8, 0x71574E69,
     0xA458FEA3, 0xF4933D7E, 0x0D95748F, 0x728EB658, 0x718BCD58, 0x82154AEE, 0x7B54A41D, 0xC25A59B5},
    {0x9C30D539, 0x2AF26013, 0xC5D1B023, 0x286085F0, 0xCA417918, 0xB8DB38EF, 0x8E79DCB0, 0x603A180E,
     0x6C9E0E8B, 0xB01E8A3E, 0xD71577C1, 0xBD314B27, 0x78AF2FDA, 0x55605C60, 0xE65525F3, 0xAA55AB94,
     0x57489862, 0x63E81440, 0x55CA396A, 0x2AAB10B6, 0xB4CC5C34, 0x1141E8CE, 0xA15486AF, 0x7C72E993,
     0xB3EE1411, 0x636FBC2A, 0x2BA9C55D, 0x741831F6, 0xCE5C3E16, 0x9B87931E, 0xAFD6BA33, 0x6C24CF5C},
    {0x7A325381, 0x28958677, 0x3B8F4898, 0x6B4BB9AF, 0xC4BFE81B, 0x66282193, 0x61D809CC, 0xFB21A991,
     0x487CAC60, 0x5DEC8032, 0xEF845D5D, 0xE98575B1, 0xDC262302, 0xEB651B88, 0x23893E81, 0xD396ACC5,
     0x0F6D6FF3, 0x83F44239, 0x2E0B4482, 0xA4842004, 0x69C8F04A, 0x9E1F9B5E, 0x21C66842, 0xF6E96C9A,
     0x670C9C61, 0xABD388F0, 0x6A51A0D2, 0xD8542F68, 0x960FA728, 0xAB5133A3, 0x6EEF0B6C, 0x137A3BE4},
    {0xBA3BF050, 0x7EFB2A98, 0xA1F1651D, 0x39AF0176, 0x66CA593E, 0x82430E88, 0x8CEE8619, 0x456F9FB4,
     0x7D84A5C3, 0x3B8B5EBE, 0xE06F75D8, 0x85C12073, 0x401A449F, 0x56C16AA6, 0x4ED3AA62, 0x363F7706,
     0x1BFEDF72, 0x429B023D, 0x37D0D724, 0xD00A1248, 0xDB0FEAD3, 0x49F1C09B, 0x075372C9, 0x80991B7B,
     0x25D479D8, 0xF6E8DEF7, 0xE3FE501A, 0xB6794C3B, 0x976CE0BD, 0x04C006BA, 0xC1A94FB6, 0x409F60C4}};

Word F1(Word x6, Word x5, Word x4, Word x3, Word x2, Word x1, Word x0) {
    return (x1 & (x0 ^ x4)) ^ (x2 & x5) ^ (x3 & x6) ^ x0;
}
Word F2(Word x6, Word x5, Word x4, Word x3, Word x2, Word x1, Word x0) {
    return (x2 & ((x1 & ~x3) ^ (x4 & x5) ^ x6 ^ x0)) ^ (x4 & (x1 ^ x5)) ^ (x3 & x5) ^ x0;
}
Word F3(Word x6, Word x5, Word x4, Word x3, Word x2, Word x1, Word x0) {
    return (x3 & ((x1 & x2) ^ x6 ^ x0)) ^ (x1 & x4) ^ (x2 & x5) ^ x0;
}
Word F4(Word x6, Word x5, Word x4, Word x3, Word x2, Word x1, Word x0) {
    return (x4 & ((x5 & ~x2) ^ (x3 & ~x6) ^ x1 ^ x6 ^ x0)) ^ (x3 & ((x1 & x2) ^ x5 ^ x6)) ^ (x2 & x6) ^ x0;
}
Word F5(Word x6, Word x5, Word x4, Word x3, Word x2, Word x1, Word x0) {
    return (x0 & ((x1 & x2 & x3) ^ ~x5)) ^ (x1 & x4) ^ (x2 & x5) ^ (x3 & x6);
}

// The pass functions with the argument permutations of the five-pass variant; x[k] is register x_k.
Word Phi(int pass, const Word* x[8]) {
    // Each pass selects its boolean function and feeds it a fixed permutation of the eight
    // registers. Here x[k] is the register that acts as x_k at the current step.
    switch (pass) {
    case 0:
        return F1(*x[3], *x[4], *x[1], *x[0], *x[5], *x[2], *x[6]);
    case 1:
        return F2(*x[6], *x[2], *x[1], *x[0], *x[3], *x[4], *x[5]);
    case 2:
        return F3(*x[2], *x[6], *x[0], *x[4], *x[3], *x[1], *x[5]);
    case 3:
        return F4(*x[1], *x[5], *x[3], *x[2], *x[0], *x[4], *x[6]);
    default:
        return F5(*x[2], *x[5], *x[0], *x[6], *x[4], *x[3], *x[1]);
    }
}

// Holds the running hash. `chain` is the 256-bit chaining value and `bitCount` is the total input
// length in bits. `block` collects 128 bytes, one compression input of 32 words, and `fill` counts
// the bytes it holds.
struct HavalState {
    Word chain[8];
    uint64_t bitCount = 0;
    uint8_t block[128] = {};
    uint32_t fill = 0;

    HavalState() { std::memcpy(chain, kInitialValue, sizeof chain); }
    // Zeroes the whole state through volatile writes when it goes out of scope, so the hashed data
    // does not stay in memory.
    ~HavalState() {
        volatile uint8_t* bytes = reinterpret_cast<volatile uint8_t*>(this);
        for (std::size_t i = 0; i < sizeof *this; ++i) bytes[i] = 0;
    }

    // Reads the block as 32 little-endian words and runs 5 passes of 32 steps on a copy of the
    // chain. It then adds the result back into the chain.
    void Compress() {
        Word w[32];
        for (int i = 0; i < 32; ++i)
            w[i] = Word(block[4 * i]) | Word(block[4 * i + 1]) << 8 | Word(block[4 * i + 2]) << 16 |
                   Word(block[4 * i + 3]) << 24;
        Word t[8];
        std::memcpy(t, chain, sizeof t);
        for (int pass = 0; pass < 5; ++pass) {
            for (int step = 0; step < 32; ++step) {
                // Step i replaces register 7-i (mod 8); the others follow it in turn.
                const Word* x[8];
                // Register k at this step is t[(k - step) mod 8]. For example, at step 3, x[0] is
                // t[5] and x[7] is t[4], the register that this step replaces.
                for (int k = 0; k < 8; ++k) x[k] = &t[(k - step + 32) & 7];
                Word& target = t[(7 - step + 32) & 7];
                // Pass 1 takes word `step`; later passes take the word from their row of
                // kWordOrder.
                const Word word = pass == 0 ? w[step] : w[kWordOrder[pass - 1][step]];
                const Word constant = pass == 0 ? 0 : kConstants[pass - 1][step];
                // The target is always x[7]. It becomes the sum, modulo 2^32, of the pass function
                // rotated right by 7, its own old value rotated right by 11, the message word and
                // the pass constant.
                target = std::rotr(Phi(pass, x), 7) + std::rotr(target, 11) + word + constant;
            }
        }
        // Feed-forward: each register is added modulo 2^32 to the chain word it started from.
        for (int k = 0; k < 8; ++k) chain[k] += t[k];
        // The block is cleared so that Final's padding finds zeros after the 0x80 byte in a fresh
        // block.
        std::memset(block, 0, sizeof block);
        fill = 0;
    }

    // The bit count is updated for the whole input at once. The block is compressed each time it
    // reaches 128 bytes, so `fill` stays below 128 between calls.
    void Update(std::string_view bytes) {
        bitCount += uint64_t(bytes.size()) * 8;
        for (char byte : bytes) {
            block[fill++] = uint8_t(byte);
            if (fill == sizeof block) Compress();
        }
    }

    // Padding puts 0x80 right after the data and writes the 10-byte trailer into bytes 118 to 127.
    // If the 0x80 byte lies beyond 118, the block is compressed and the trailer goes into a new
    // zeroed block. For example, with fill 120 there are two compressions; with fill 5 there is
    // one.
    THavalDigest Final() {
        const uint32_t position = fill;
        block[position] = 0x80;
        if (position > 118) Compress();
        block[118] = 0x29; // digest length 256 mod 4 << 6, 5 passes << 3, version 1
        block[119] = 0x40; // 256 / 4
        // The message length in bits, little-endian in the last 8 bytes.
        for (int i = 0; i < 8; ++i) block[120 + i] = uint8_t(bitCount >> (8 * i));
        Compress();
        THavalDigest digest;
        // The digest is the eight chain words written little-endian in order, 32 bytes with no
        // folding.
        for (int k = 0; k < 8; ++k)
            for (int i = 0; i < 4; ++i) digest[4 * k + i] = uint8_t(chain[k] >> (8 * i));
        return digest;
    }
};

} // namespace

THavalDigest HavalDigest(std::string_view bytes) {
    HavalState state;
    state.Update(bytes);
    return state.Final();
}

// Returns 64 upper-case hex digits, two per digest byte with the high nibble first; for example,
// byte 0x3C gives "3C".
std::string HashText(std::string_view text) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (uint8_t byte : HavalDigest(text)) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

} // namespace tw::package
