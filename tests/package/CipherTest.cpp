// HAVAL with the engine's padding, GOST's frozen bytes, the database cipher and the password check.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>

#include "package/DatabaseCipher.h"
#include "package/Gost.h"
#include "package/Haval.h"
#include "package/Password.h"
#include "project/TWMainDatabase.h"
#include "project/Variables.h"
#include "support/TempMachine.h"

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

// The bytes that the comparison with libgcrypt (GostOracleTest) checks, frozen for the builds without it.
TEST(Gost, EnciphersToTheFrozenBytes) {
    const std::string plain = RandomBytes(4099, 4102);
    TGost gost;
    ASSERT_TRUE(gost.GostInit(RandomBytes(32, 7)));
    std::string cipherText(plain.size(), '\0');
    gost.GostEncrypt(reinterpret_cast<const uint8_t*>(plain.data()),
                     reinterpret_cast<uint8_t*>(cipherText.data()), plain.size());
    EXPECT_EQ(HashText(cipherText), "A0105021FA50839ADEA6186AC06F97FAB4D390FAFF4BAF2DAE490D2A88CF024C");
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
