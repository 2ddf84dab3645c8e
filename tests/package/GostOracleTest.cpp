// GOST against libgcrypt under the test parameters: the blocks and the engine's chaining mode.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <string>

#include "package/Gost.h"
#include "support/TempMachine.h"

namespace tw::package {
namespace {

using test::RandomBytes;

// Wraps a libgcrypt GOST 28147 handle in ECB mode, so Encrypt is the bare block cipher on 8 bytes;
// it is the reference against which TGost is compared.
class GcryptGost {
public:
    explicit GcryptGost(const std::string& key) {
        // libgcrypt must be initialised through gcry_check_version before its other calls; nullptr
        // skips the version requirement.
        gcry_check_version(nullptr);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void, which excludes a constructor.
        EXPECT_EQ(gcry_cipher_open(&handle_, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_ECB, 0), 0u);
        EXPECT_EQ(gcry_cipher_setkey(handle_, key.data(), key.size()), 0u);
    }
    ~GcryptGost() { gcry_cipher_close(handle_); }
    // Reads exactly the first 8 bytes of block, so the caller must pass at least 8.
    std::string Encrypt(const std::string& block) {
        std::string out(8, '\0');
        EXPECT_EQ(gcry_cipher_encrypt(handle_, out.data(), 8, block.data(), 8), 0u);
        return out;
    }

private:
    gcry_cipher_hd_t handle_ = nullptr;
};

// Twenty keys with ten blocks each; every block is enciphered by both implementations and then
// deciphered back by TGost.
TEST(Gost, BlocksAgreeWithLibgcryptUnderTheTestParameters) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        const std::string key = RandomBytes(32, seed);
        GcryptGost oracle(key);
        TGost gost;
        ASSERT_TRUE(gost.GostInit(key));
        for (unsigned i = 0; i < 10; ++i) {
            const std::string block = RandomBytes(8, seed * 100 + i);
            uint8_t ours[8], back[8];
            gost.EncryptBlock(reinterpret_cast<const uint8_t*>(block.data()), ours);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(ours), 8), oracle.Encrypt(block));
            gost.DecryptBlock(ours, back);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 8), block);
        }
    }
}

// The chaining mode written out with the oracle's block cipher: CBC from E(FF..FF), and a final part XORed
// with E(chaining value).
std::string ReferenceEncipher(const std::string& key, const std::string& plain) {
    GcryptGost oracle(key);
    // The chaining value starts as the enciphered block of eight 0xFF bytes; out collects the
    // cipher text.
    std::string chain = oracle.Encrypt(std::string(8, '\xFF')), out;
    std::size_t pos = 0;
    // Full blocks only: for 9 bytes the loop runs once, leaving pos at 8 and one byte for the
    // stream below.
    for (; pos + 8 <= plain.size(); pos += 8) {
        std::string mixed = plain.substr(pos, 8);
        for (int i = 0; i < 8; ++i) mixed[i] ^= chain[i];
        chain = oracle.Encrypt(mixed);
        out += chain;
    }
    // The remaining 0 to 7 bytes are XORed with E(last chaining value), so the output is always
    // exactly as long as the input; for a multiple of 8 the loop that follows appends nothing.
    const std::string stream = oracle.Encrypt(chain);
    for (std::size_t i = 0; pos + i < plain.size(); ++i) out += char(plain[pos + i] ^ stream[i]);
    return out;
}

TEST(Gost, ChainingModeWithPartialFinalBlock) {
    const std::string key = RandomBytes(32, 7);
    // The lengths cover empty input, less than a block, whole blocks, one byte over, and a long
    // input with a partial final block.
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 100u, 4099u}) {
        const std::string plain = RandomBytes(length, unsigned(length) + 3);
        const std::string expected = ReferenceEncipher(key, plain);
        TGost encipher;
        encipher.GostInit(key);
        std::string cipherText(length, '\0');
        encipher.GostEncrypt(reinterpret_cast<const uint8_t*>(plain.data()),
                             reinterpret_cast<uint8_t*>(cipherText.data()), length);
        EXPECT_EQ(cipherText, expected) << length;
        // Deciphering in pieces continues the chain, as the cabinet reader does block by block.
        TGost decipher;
        decipher.GostInit(key);
        std::string plainAgain = cipherText;
        auto* bytes = reinterpret_cast<uint8_t*>(plainAgain.data());
        // The first piece is about half the input, rounded down to whole blocks: 100 gives 48,
        // 4099 gives 2048, and 9 gives 0, so for short inputs the first call deciphers nothing and
        // the second holds everything.
        const std::size_t first = length / 16 * 8;
        // Deciphering works in place, with the same pointer as source and target.
        decipher.GostDecrypt(bytes, bytes, first);
        decipher.GostDecrypt(bytes + first, bytes + first, length - first);
        EXPECT_EQ(plainAgain, plain) << length;
    }
}

} // namespace
} // namespace tw::package
