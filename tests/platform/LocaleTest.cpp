// Locale facts and the case rules of the user's code page, as the machine's locales decide them.
#include <gtest/gtest.h>

#include "platform/Locale.h"
#include "platform/posix/Machine.h"
#include "support/TempMachine.h"

namespace tw::platform {
namespace {

void SetUserLocale(const test::TempMachine& machine, uint32_t lcid) {
    auto config = posix::CurrentMachine().Config();
    config.userLocale = lcid;
    test::WriteHostFile(machine.Folder() + "/machine.ini", posix::FormatMachineIni(config));
    posix::AttachMachine(machine.Folder());
}

TEST(LocaleTest, FactsOfALocale) {
    test::TempMachine machine;
    EXPECT_EQ(GetLocaleInfo(1031, LOCALE_SABBREVLANGNAME), "DEU");
    EXPECT_EQ(GetLocaleInfo(1031, LOCALE_SDECIMAL), ",");
    EXPECT_EQ(GetLocaleInfo(1031, LOCALE_SDATE), ".");
    EXPECT_EQ(GetLocaleInfo(1049, LOCALE_IDEFAULTANSICODEPAGE), "1251");
    EXPECT_EQ(GetLocaleInfo(1033, LOCALE_SLANGUAGE), "English (United States)");
    EXPECT_EQ(GetLocaleInfo(9999, LOCALE_SABBREVLANGNAME), "");
    uint32_t charset = 99;
    EXPECT_TRUE(TranslateCharsetInfo(1250, charset));
    EXPECT_EQ(charset, 238u);
    EXPECT_FALSE(TranslateCharsetInfo(12345, charset));
}

struct CaseRule {
    uint32_t lcid;
    const char* lower;
    const char* upper;
};

TEST(LocaleTest, CaseRulesFollowTheUsersCodePage) {
    test::TempMachine machine;
    const CaseRule rules[] = {
        {1033, "abc\xE4\xF6\xFC\xFF\xF7",
         "ABC\xC4\xD6\xDC\x9F\xF7"}, // Latin-1 letters; the division sign stays
        {1031,
         "stra\xDF"
         "e \xE9t\xE9",
         "STRA\xDF"
         "E \xC9T\xC9"},                        // sharp s has no capital
        {1049, "\xE0\xFF\xB8", "\xC0\xDF\xA8"}, // Cyrillic a, ya, yo
        {1045, "\xB9\xEA\xBF", "\xA5\xCA\xAF"}, // Polish a-ogonek, e-ogonek, z-dot
        {9999, "abc\xE4", "ABC\xE4"},           // an unknown locale: ASCII alone
    };
    for (const auto& rule : rules) {
        SetUserLocale(machine, rule.lcid);
        EXPECT_EQ(CharUpper(rule.lower), rule.upper) << rule.lcid;
        EXPECT_EQ(CharLower(rule.upper), std::string(rule.lower)) << rule.lcid;
        EXPECT_EQ(CompareTextByLocale(rule.lower, rule.upper), 0) << rule.lcid;
    }
    SetUserLocale(machine, 1033);
    EXPECT_LT(CompareTextByLocale("a", "B"), 0);
    EXPECT_GT(CompareTextByLocale("ab", "A"), 0);
}

} // namespace
} // namespace tw::platform
