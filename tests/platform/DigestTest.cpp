// SHA-256 against the published test vectors, whole and in pieces.
#include <gtest/gtest.h>

#include <string>

#include "platform/Digest.h"

namespace tw::platform {
namespace {

// Each case hashes its whole input in one call and compares the lowercase hex text with the
// expected digest.
TEST(Sha256, MatchesThePublishedVectors) {
    const struct {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The failure message streams only the input's size, which keeps the million-byte case
    // readable.
    for (const auto& c : cases) EXPECT_EQ(Sha256Hex(c.input), c.digest) << c.input.size();
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    Sha256 digest;
    // The 56-byte text falls into eight 7-byte pieces starting at 0, 7 and so on up to 49, none of
    // them aligned with the 64-byte block.
    for (std::size_t at = 0; at < text.size(); at += 7) digest.Update(std::string_view(text).substr(at, 7));
    EXPECT_EQ(digest.HexDigest(), Sha256Hex(text));
}

} // namespace
} // namespace tw::platform
