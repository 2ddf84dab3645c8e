/*
 * Tests MatchesMask, which matches a whole text against a mask ignoring case. In the mask, "*"
 * covers any run, the empty run included, and "?" covers exactly one character. An empty mask
 * matches only empty text. A further test checks that many stars over a long text still finish
 * quickly.
 */
#include "platform/Wildcards.h"

#include <gtest/gtest.h>

#include <string>

namespace tw::platform {
namespace {

// "*abd" needs a retry after the false start at "abc". The seven "?" need at least seven
// characters, so "Program" passes and "Prog" fails.
TEST(WildcardsTest, MasksMatchAsWindowsTitlesAndNamesAre) {
    const struct {
        const char* text;
        const char* mask;
        bool matches;
    } cases[] = {
        {"Setup - Product", "setup*", true},
        {"Setup", "*", true},
        {"", "*", true},
        {"", "", true},
        {"a", "", false},
        {"Setup", "S?tup", true},
        {"Setup", "S?up", false},
        {"readme.txt", "*.TXT", true},
        {"readme.txt.bak", "*.txt", false},
        {"abcabcabd", "*abd", true},
        {"aXbXc", "a*b*c", true},
        {"aXbXd", "a*b*c", false},
        {"Program", "*?*?*?*?*?*?*?", true},
        {"Prog", "*?*?*?*?*?*?*?", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchesMask(c.text, c.mask), c.matches) << c.text << " ~ " << c.mask;
}

TEST(WildcardsTest, ManyStarsOnALongTextStayFast) {
    // Exponential backtracking would never finish this.
    const std::string text(20000, 'a');
    // With no "b" in the text, every split of the eight stars would fail.
    EXPECT_FALSE(MatchesMask(text, "*a*a*a*a*a*a*a*a*b"));
}

} // namespace
} // namespace tw::platform
