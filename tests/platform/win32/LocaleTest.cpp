// Locale facts, character sets, case rules and the process's formats from the Windows locale functions.
#include "platform/win32/WindowsSupport.h"

#include "platform/Locale.h"

#include <gtest/gtest.h>

#include "platform/SystemInfo.h"

namespace tw::platform {
namespace {

// An unknown locale or an unknown fact gives an empty string rather than an error.
TEST(LocaleTest, FactsOfInstalledLocales) {
    const struct {
        uint32_t lcid, type;
        const char* fact;
    } cases[] = {
        {1031, LOCALE_SABBREVLANGNAME, "DEU"},
        {1031, LOCALE_SDECIMAL, ","},
        {1031, LOCALE_SDATE, "."},
        {1049, LOCALE_IDEFAULTANSICODEPAGE, "1251"},
        {1033, LOCALE_SSHORTDATE, "M/d/yyyy"},
        {9999, LOCALE_SABBREVLANGNAME, ""}, // no such locale
        {1033, 0xFFFF, ""},                 // no such fact
    };
    for (const auto& c : cases) EXPECT_EQ(GetLocaleInfo(c.lcid, c.type), c.fact) << c.lcid << " " << c.type;
    // Only the presence of this fact is checked, not its text.
    EXPECT_FALSE(GetLocaleInfo(1033, LOCALE_SLANGUAGE).empty());
}

TEST(LocaleTest, CharacterSetsOfCodePages) {
    const struct {
        uint32_t codePage, charset;
    } cases[] = {{1252, 0}, {1250, 238}, {1251, 204}, {932, 128}, {1255, 177}};
    for (const auto& c : cases) {
        // Seeded with 99 so that a call reporting success without writing the charset is caught.
        uint32_t charset = 99;
        EXPECT_TRUE(TranslateCharsetInfo(c.codePage, charset)) << c.codePage;
        EXPECT_EQ(charset, c.charset) << c.codePage;
    }
    uint32_t charset = 99;
    // An unknown code page returns false.
    EXPECT_FALSE(TranslateCharsetInfo(12345, charset));
}

TEST(LocaleTest, CaseRulesAndComparison) {
    // The length 9 is given explicitly so the embedded NUL and the letter after it are part of the
    // string, and conversion goes past the NUL.
    EXPECT_EQ(CharUpper(std::string("abc-xyz\0q", 9)), std::string("ABC-XYZ\0Q", 9));
    EXPECT_EQ(CharLower("MiXeD 1"), "mixed 1");
    // The comparison ignores case, and only the sign of the result is checked.
    EXPECT_EQ(CompareTextByLocale("Setup", "SETUP"), 0);
    EXPECT_LT(CompareTextByLocale("a", "B"), 0);
    EXPECT_GT(CompareTextByLocale("ab", "A"), 0);
    EXPECT_EQ(CompareTextByLocale("", ""), 0);
    // The checks above already ran; only the checks that rely on code page 1252 are skipped.
    if (::GetACP() != 1252) GTEST_SKIP() << "the Latin-1 letters need code page 1252";
    EXPECT_EQ(CharUpper("\xE4\xF6\xFC\xFF\xF7"), "\xC4\xD6\xDC\x9F\xF7"); // the division sign stays
    EXPECT_EQ(CompareTextByLocale("\xE9t\xE9", "\xC9T\xC9"), 0);
}

// The user's formats come from the user's default locale. SetDateTimeFormats overrides the short
// date and both separators but not the decimal separator, and empty strings bring back the user's
// values.
TEST(LocaleTest, TheProgramFixesItsDateAndTimeFormatsAndGetsTheUsersBack) {
    const FormatSettings user = GetFormatSettings();
    EXPECT_EQ(user.decimalSeparator, GetLocaleInfo(GetUserDefaultLCID(), LOCALE_SDECIMAL));
    EXPECT_EQ(user.shortDateFormat, GetLocaleInfo(GetUserDefaultLCID(), LOCALE_SSHORTDATE));
    EXPECT_EQ(user.timeSeparator, ":");
    SetDateTimeFormats("dd.mm.yyyy", "-", ".");
    const FormatSettings fixed = GetFormatSettings();
    EXPECT_EQ(fixed.shortDateFormat, "dd.mm.yyyy");
    EXPECT_EQ(fixed.dateSeparator, "-");
    EXPECT_EQ(fixed.timeSeparator, ".");
    EXPECT_EQ(fixed.decimalSeparator, user.decimalSeparator);
    SetDateTimeFormats("", "", "");
    const FormatSettings back = GetFormatSettings();
    EXPECT_EQ(back.shortDateFormat, user.shortDateFormat);
    EXPECT_EQ(back.dateSeparator, user.dateSeparator);
}

} // namespace
} // namespace tw::platform
