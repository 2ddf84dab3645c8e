// HAVAL with the engine's padding, GOST against libgcrypt, the database cipher and the password check.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "package/DatabaseCipher.h"
#include "package/Gost.h"
#include "package/Haval.h"
#include "package/Password.h"
#include "project/TWMainDatabase.h"
#include "project/Variables.h"
#include "support/Programs.h"

namespace tw::package {
namespace {

using test::RandomBytes;

// Frozen digests; the compression function was checked against the published HAVAL-256/5 vectors. Lengths
// that leave 117, 118, 119 and 0 (128) bytes in the last block cover both padding differences: at 118 the
// 0x80 is overwritten by the trailer and no block is added.
TEST(Haval, DigestsWithTheEnginePadding) {
    const struct {
        std::size_t length;
        const char* hash;
    } cases[] = {
        {0, "5981D3F8CCE7F5674752595F4AD24C184BA1C738C986D4D2EDDF2BD86C3F8679"},
        {117, "9162113CD45D74EF93B936C553E3B9DF9B551462F2243D826E45E4E7E0ABC16C"},
        {118, "AFAAB140F315B7D10D6F81C4A963A5511F370F4EBE0C393CA5671B3DFBDEEFBF"},
        {119, "976A7C8ED0BC2FA33094CBB831FE5CC5A1BDD10F8CF4745F062C8C8AFF08FE08"},
        {128, "D21AF8967B0F8301DA7A7C0035D6BB1D576C675525201A733B5774ACB863542C"},
        {246, "A25BD219D69181A7BF93D195F77583B350DF79BBEE37F8DB53A5C3AFF2BFC3D9"},
    };
    for (const auto& c : cases) EXPECT_EQ(HashText(std::string(c.length, 'a')), c.hash) << c.length;
}

TEST(Haval, HashTextIsUpperCaseHexOfTheDigest) {
    const THavalDigest digest = HavalDigest("abc");
    const std::string text = HashText("abc");
    ASSERT_EQ(text.size(), 64u);
    EXPECT_EQ(text, "4ABAEF95A29102E6CA3C47F0EBACD3FB7AFC6CA2D14305D7A08A470CCDE62185");
    EXPECT_EQ(std::stoul(text.substr(0, 2), nullptr, 16), digest[0]);
    EXPECT_EQ(std::stoul(text.substr(62, 2), nullptr, 16), digest[31]);
}

class GcryptGost {
public:
    explicit GcryptGost(const std::string& key) {
        gcry_check_version(nullptr);
        EXPECT_EQ(gcry_cipher_open(&handle_, GCRY_CIPHER_GOST28147, GCRY_CIPHER_MODE_ECB, 0), 0u);
        EXPECT_EQ(gcry_cipher_setkey(handle_, key.data(), key.size()), 0u);
    }
    ~GcryptGost() { gcry_cipher_close(handle_); }
    std::string Encrypt(const std::string& block) {
        std::string out(8, '\0');
        EXPECT_EQ(gcry_cipher_encrypt(handle_, out.data(), 8, block.data(), 8), 0u);
        return out;
    }

private:
    gcry_cipher_hd_t handle_ = nullptr;
};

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
    std::string chain = oracle.Encrypt(std::string(8, '\xFF')), out;
    std::size_t pos = 0;
    for (; pos + 8 <= plain.size(); pos += 8) {
        std::string mixed = plain.substr(pos, 8);
        for (int i = 0; i < 8; ++i) mixed[i] ^= chain[i];
        chain = oracle.Encrypt(mixed);
        out += chain;
    }
    const std::string stream = oracle.Encrypt(chain);
    for (std::size_t i = 0; pos + i < plain.size(); ++i) out += char(plain[pos + i] ^ stream[i]);
    return out;
}

TEST(Gost, ChainingModeWithPartialFinalBlock) {
    const std::string key = RandomBytes(32, 7);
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
        const std::size_t first = length / 16 * 8;
        decipher.GostDecrypt(bytes, bytes, first);
        decipher.GostDecrypt(bytes + first, bytes + first, length - first);
        EXPECT_EQ(plainAgain, plain) << length;
    }
}

TEST(Gost, RefusesKeysOfOtherSizes) {
    TGost gost;
    EXPECT_FALSE(gost.GostInit(std::string(16, 'k')));
    EXPECT_FALSE(gost.GostInit(std::string(33, 'k')));
    EXPECT_TRUE(gost.GostInit(std::string(32, 'k')));
}

TEST(DatabaseCipher, RoundTripsEveryLengthAndKeysByLength) {
    for (std::size_t length : {0u, 1u, 5u, 8u, 13u, 1000u}) {
        const std::string text = RandomBytes(length, unsigned(length));
        const std::string stored = EncipherDatabase(text);
        EXPECT_EQ(stored.size(), length);
        EXPECT_EQ(DecipherDatabase(stored), text);
        if (length >= 8) {
            EXPECT_NE(stored, text);
        }
    }
    // The key depends on the length: the same leading text enciphers differently.
    EXPECT_NE(EncipherDatabase("<tw2project/>").substr(0, 8),
              EncipherDatabase("<tw2project/> ").substr(0, 8));
}

TEST(Password, CheckValueFramesThePasswordExactly) {
    project::TtwMainDatabase database;
    EXPECT_FALSE(IsPasswordProtected(database));
    EXPECT_TRUE(IsPasswordValid(database, "anything"));
    EXPECT_EQ(PasswordCheckHash("secret"), HashText("vbqsecretvbq"));

    project::SetVariable(&database, "PswCheckHash", PasswordCheckHash("secret"));
    EXPECT_TRUE(IsPasswordProtected(database));
    const struct {
        const char* password;
        bool valid;
    } cases[] = {{"secret", true}, {"Secret", false}, {" secret", false}, {"", false}, {"secret ", false}};
    for (const auto& c : cases) EXPECT_EQ(IsPasswordValid(database, c.password), c.valid) << c.password;

    // A check value stored in lower case never matches.
    std::string lower = PasswordCheckHash("secret");
    for (char& ch : lower) ch = char(std::tolower(ch));
    project::SetVariable(&database, "PswCheckHash", lower);
    EXPECT_FALSE(IsPasswordValid(database, "secret"));
}

} // namespace
} // namespace tw::package
