// Numbers, truth values, lists, substrings, versions and dates of the expression language.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "script/EvaluatorValues.h"
#include "script/StringFunctions.h"

namespace tw::script {
namespace {

// The whole text must be a number. A leading sign and leading blanks are allowed, but trailing
// blanks are not. A point needs digits on both sides, and an exponent needs digits. Values out of
// double range, hex and thousands commas all give 0, the same as any failure.
TEST(EvaluatorValues, ReadNumberFollowsTheRule) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},        {"12", 12},    {"  12", 12},
        {"12 ", 0},     {"+3", 3},     {"-2.5", -2.5},
        {"1.", 0},      {".5", 0},     {"1e3", 1000},
        {"1E-2", 0.01}, {"1e+2", 100}, {"1e", 0},
        {"1,000", 0},   {"abc", 0},    {"0x10", 0},
        {"1e400", 0},   {"-1e400", 0}, {"1e-400", 0},
        {"- 1", 0},     {"1.5.2", 0},  {"1.7976931348623157e308", std::numeric_limits<double>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << c.text;
}

// At most 15 significant digits, so 1/3 prints fifteen threes and 123456789012345678 rounds to
// 1.23456789012346E17. The exponent form starts at 1E15 and below 0.0001, with no plus sign and no
// leading zeros. Negative zero prints as 0.
TEST(EvaluatorValues, FormatNumberUsesTheGeneralFormat) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {7, "7"},
        {0.25, "0.25"},
        {-6, "-6"},
        {1e20, "1E20"},
        {1e14, "100000000000000"},
        {1e15, "1E15"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1.5E-7"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345678.0, "1.23456789012346E17"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.value), c.text) << c.value;
}

TEST(EvaluatorValues, TruthAndIntegers) {
    // Truth follows the first character: 1 and texts starting with 1 are true, while 2, a leading
    // blank, the word true and empty text are false.
    for (const char* text : {"1", "10", "1abc"}) EXPECT_TRUE(IsTrue(text)) << text;
    for (const char* text : {"true", "2", " 1", ""}) EXPECT_FALSE(IsTrue(text)) << text;
    // The range is 32-bit, and $ marks hexadecimal. The second argument is returned on any
    // failure: 2147483648 is one past INT32_MAX, so -1 comes back.
    EXPECT_EQ(ReadInteger("42"), 42);
    EXPECT_EQ(ReadInteger("-2147483648"), INT32_MIN);
    EXPECT_EQ(ReadInteger("2147483648", -1), -1);
    EXPECT_EQ(ReadInteger("$FF"), 255);
    EXPECT_EQ(ReadInteger("12abc", 9), 9);
    EXPECT_EQ(ReadInteger("", 5), 5);
}

TEST(LineLists, ReadingRule) {
    // Lines end only at CR LF or a lone CR, and a final break adds no empty line. JoinLines ends
    // every line with CR LF, the last one too, so an empty last item gives two breaks.
    EXPECT_EQ(SplitLines("").size(), 0u);
    EXPECT_EQ(SplitLines("a\r\n").size(), 1u);
    EXPECT_EQ(SplitLines("a\r\nb").size(), 2u);
    EXPECT_EQ(SplitLines("a\nb\n").size(), 1u) << "line feeds alone end no line";
    EXPECT_EQ(SplitLines("\r\r").size(), 2u);
    EXPECT_EQ(JoinLines({"x", ""}), "x\r\n\r\n");
    EXPECT_EQ(FindLine({"a", "x"}, "X", true), 1);
    EXPECT_EQ(FindLine({"a", "x"}, "X", false), -1);
}

TEST(CommaLists, IncludeAndExclude) {
    // Include leaves the list alone when the item is already present in any case. Blanks around
    // the whole list are trimmed, but blanks inside items are not. Exclude also drops empty items,
    // so "a,b,,c" without B becomes "a,c".
    EXPECT_EQ(IncludeItem("a,B", "b"), "a,B");
    EXPECT_EQ(IncludeItem("  a ", "b"), "a,b");
    EXPECT_EQ(IncludeItem("", "b"), "b");
    EXPECT_EQ(IncludeItem("a, b", "b"), "a, b,b") << "items are not trimmed";
    EXPECT_EQ(ExcludeItem("a,b,,c", "B"), "a,c");
    EXPECT_EQ(ExcludeItem(" b ", "b"), "");
    EXPECT_TRUE(InCommaList("B", "a,b"));
    EXPECT_FALSE(InCommaList("b", "a, b"));
    EXPECT_FALSE(InCommaList("", "a,,b"));
}

TEST(Substrings, SubStrFindSubStrReplaceStr) {
    // SubString counts from 1, and start 0 acts as 1. A count past the end is clipped. A start
    // past the end, or a zero or negative count, gives empty text.
    EXPECT_EQ(SubString("abcdef", 2, 3), "bcd");
    EXPECT_EQ(SubString("abcdef", 0, 2), "ab");
    EXPECT_EQ(SubString("abcdef", 5, 100), "ef");
    EXPECT_EQ(SubString("abcdef", 7, 1), "");
    EXPECT_EQ(SubString("abcdef", 2, 0), "");
    EXPECT_EQ(SubString("abcdef", 2, -1), "");
    // FindSubString ignores case, counts from 1, treats a start below 1 as 1 and returns 0 when
    // nothing is found or the pattern is empty.
    EXPECT_EQ(FindSubString("abcabc", "C", 4), 6);
    EXPECT_EQ(FindSubString("abcabc", "C", -5), 3);
    EXPECT_EQ(FindSubString("abc", "", 1), 0);
    EXPECT_EQ(FindSubString("abc", "c", 4), 0);
    EXPECT_EQ(FindSubString("abc", "x", 1), 0);
    // Replacement runs left to right without overlaps, and inserted text is not searched again:
    // "aaa" with "aa" to "b" gives "ba". The last argument true makes the match ignore case.
    EXPECT_EQ(ReplaceString("aaa", "aa", "b", false), "ba");
    EXPECT_EQ(ReplaceString("aAa", "a", "aa", false), "aaAaa");
    EXPECT_EQ(ReplaceString("aAa", "a", "x", true), "xxx");
    EXPECT_EQ(ReplaceString("abc", "", "x", true), "abc");
}

TEST(Versions, CompareVersion) {
    // Parts compare as numbers, so 2 < 10. Missing parts count as 0 and a non-numeric part as 0.
    // Parts after the fourth are ignored. A major value of 70000 still compares correctly.
    EXPECT_EQ(CompareVersions("1.2", "1.10"), -1);
    EXPECT_EQ(CompareVersions("2", "1.9.9.9"), 1);
    EXPECT_EQ(CompareVersions("1.0.0.0", "1"), 0);
    EXPECT_EQ(CompareVersions("1.x.3", "1.0.3"), 0);
    EXPECT_EQ(CompareVersions("1.2.3.4.5", "1.2.3.4"), 0);
    EXPECT_EQ(CompareVersions("70000.0", "1.0"), 1) << "no overflow of the major value";
}

TEST(Round, HalvesToEven) {
    // Exact halves go to the even neighbour in both signs; values beyond the 32-bit range clamp to
    // INT32_MAX or INT32_MIN.
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(2.6), 3);
    EXPECT_EQ(RoundHalfEven(1e300), INT32_MAX);
    EXPECT_EQ(RoundHalfEven(-1e300), INT32_MIN);
}

TEST(Dates, CompareDate) {
    // Texts are month/day/year. 1:00 PM equals 13:00 and 12:00 AM is midnight. 2004 is a leap
    // year, so 2/29 is valid.
    EXPECT_EQ(CompareDateTexts("12/31/2004", "1/1/2005"), -1);
    EXPECT_EQ(CompareDateTexts("1/1/2005 10:00:00", "1/1/2005 9:59"), 1);
    EXPECT_EQ(CompareDateTexts("1/1/2005 1:00 PM", "1/1/2005 13:00:00"), 0);
    EXPECT_EQ(CompareDateTexts("12:00 AM", "00:00"), 0);
    EXPECT_EQ(CompareDateTexts("2/29/2004", "3/1/2004"), -1);
    // Each bad text must throw runtime_error with the text quoted in the message. ADD_FAILURE
    // records a missing throw without ending the loop.
    for (const char* bad : {"", "2/30/2004", "13/1/2004", "1/1/2004 25:00", "tomorrow", "1/1/2004x"}) {
        try {
            CompareDateTexts(bad, "1/1/2004");
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "'" + std::string(bad) + "' is not a valid date and time");
        }
    }
}

} // namespace
} // namespace tw::script
