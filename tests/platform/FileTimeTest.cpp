/*
 * Checks the calendar conversions of FileTime. These split a tick count into date and time fields
 * and back, pack a time into the 16-bit DOS date and time words, and shift it to and from local
 * time.
 */
#include "platform/Time.h"

#include <gtest/gtest.h>

namespace tw::platform {
namespace {

TEST(FileTimeTest, CalendarConversionsAgreeWithKnownDates) {
    const struct {
        FileTime time;
        SystemTime expected;
    } cases[] = {
        {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
        {116444736000000000ull, {1970, 1, 4, 1, 0, 0, 0, 0}},
        // 29 February 2000 13:45:30.250
        {125963055302500000ull, {2000, 2, 2, 29, 13, 45, 30, 250}},
    };
    // Each expected value lists the day of the week third and the day of the month fourth, as the
    // 29 February case shows. Every field is checked, and the result is converted back, so both
    // directions must agree to the millisecond.
    for (const auto& c : cases) {
        const SystemTime t = FileTimeToSystemTime(c.time);
        EXPECT_EQ(t.year, c.expected.year);
        EXPECT_EQ(t.month, c.expected.month);
        EXPECT_EQ(t.day, c.expected.day);
        EXPECT_EQ(t.dayOfWeek, c.expected.dayOfWeek);
        EXPECT_EQ(t.hour, c.expected.hour);
        EXPECT_EQ(t.minute, c.expected.minute);
        EXPECT_EQ(t.second, c.expected.second);
        EXPECT_EQ(t.milliseconds, c.expected.milliseconds);
        EXPECT_EQ(SystemTimeToFileTime(t), c.time);
    }
}

TEST(FileTimeTest, DosTimesKeepTwoSecondStepsAndRefuseYearsBefore1980) {
    // The day of week is given as 0 here; the DOS fields checked below come from year, month and
    // day alone.
    const FileTime time = SystemTimeToFileTime({2004, 7, 0, 15, 23, 59, 59, 0});
    uint16_t date = 0, dosTime = 0;
    ASSERT_TRUE(FileTimeToDosDateTime(time, date, dosTime));
    // Years since 1980 sit from bit 9, the month from bit 5 and the day below: 24 << 9 | 7 << 5 |
    // 15 = 12288 + 224 + 15 = 12527.
    EXPECT_EQ(date, ((2004 - 1980) << 9) | (7 << 5) | 15);
    // Seconds are stored halved, so 59 becomes 29: 23 << 11 | 59 << 5 | 29 = 47104 + 1888 + 29 =
    // 49021.
    EXPECT_EQ(dosTime, (23 << 11) | (59 << 5) | 29);
    // Halving drops the odd second, so reading the time back gives 58.
    EXPECT_EQ(FileTimeToSystemTime(DosDateTimeToFileTime(date, dosTime)).second, 58);
    // 1979 cannot be written as years since 1980, so the conversion fails.
    EXPECT_FALSE(FileTimeToDosDateTime(SystemTimeToFileTime({1979, 12, 0, 31, 0, 0, 0, 0}), date, dosTime));
}

TEST(FileTimeTest, LocalTimeRoundTrips) {
    const FileTime now = GetSystemTimeAsFileTime();
    // Only that the two shifts undo each other is checked, whatever the time zone.
    EXPECT_EQ(LocalFileTimeToFileTime(FileTimeToLocalFileTime(now)), now);
}

} // namespace
} // namespace tw::platform
