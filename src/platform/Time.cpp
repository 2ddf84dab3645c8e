// Calendar arithmetic of FILETIME, SYSTEMTIME and DOS times (proleptic Gregorian calendar).
#include "platform/Time.h"

namespace tw::platform {

namespace {

// FILETIME counts 100 ns units, so a millisecond is 10,000 of them and a day 864,000,000,000.
constexpr uint64_t kUnitsPerMilli = 10000;
constexpr uint64_t kUnitsPerDay = 86400ull * 1000 * kUnitsPerMilli;

// Days since 1 January 1601 of a civil date.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Years start in March here, so the leap day ends the year; January and February count as
    // months 10 and 11 of the year before.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(year - era * 400);
    // Day of the March-based year: 1 March is 0, 1 January is (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 1 March of year 0 to 1 January 1970; for 1601-01-01 the year
    // becomes 1600, era 4, doe 306, giving -134774 here and 0 after the shift below.
    const int64_t daysSince1970 = era * 146097 + static_cast<int64_t>(doe) - 719468;
    return daysSince1970 + 134774; // 1601-01-01 to 1970-01-01
}

void CivilFromDays(int64_t days, uint16_t& year, uint16_t& month, uint16_t& day) {
    const int64_t z = days - 134774 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Taking out the leap days the era has had so far lets one division by 365 give the year
    // within the era, 0 to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<uint16_t>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<uint16_t>(mp < 10 ? mp + 3 : mp - 9);
    // January and February sit at the end of the March-based year, so they belong to the next
    // civil year.
    year = static_cast<uint16_t>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
}

} // namespace

SystemTime FileTimeToSystemTime(FileTime time) {
    SystemTime result;
    const int64_t days = static_cast<int64_t>(time / kUnitsPerDay);
    // Units below a millisecond are dropped.
    uint64_t rest = (time % kUnitsPerDay) / kUnitsPerMilli;
    CivilFromDays(days, result.year, result.month, result.day);
    result.dayOfWeek = static_cast<uint16_t>((days + 1) % 7); // 1 January 1601 was a Monday
    result.milliseconds = static_cast<uint16_t>(rest % 1000), rest /= 1000;
    result.second = static_cast<uint16_t>(rest % 60), rest /= 60;
    result.minute = static_cast<uint16_t>(rest % 60);
    result.hour = static_cast<uint16_t>(rest / 60);
    return result;
}

FileTime SystemTimeToFileTime(const SystemTime& time) {
    // Fields are not checked but simply added in, so hour 24 lands on midnight of the next day.
    const int64_t days = DaysFromCivil(time.year, time.month, time.day);
    const uint64_t millis =
        ((uint64_t(time.hour) * 60 + time.minute) * 60 + time.second) * 1000 + time.milliseconds;
    return static_cast<uint64_t>(days) * kUnitsPerDay + millis * kUnitsPerMilli;
}

bool FileTimeToDosDateTime(FileTime time, uint16_t& date, uint16_t& dosTime) {
    const SystemTime t = FileTimeToSystemTime(time);
    if (t.year < 1980 || t.year > 2107) return false;
    // Seven bits of year give 1980 to 2107; 15 March 2000 becomes (20 << 9) | (3 << 5) | 15 =
    // 0x286F.
    date = static_cast<uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
    // Seconds are halved, so 13:45:31 is stored as 13:45:30 and comes back that way.
    dosTime = static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
    return true;
}

FileTime DosDateTimeToFileTime(uint16_t date, uint16_t dosTime) {
    SystemTime t;
    t.year = static_cast<uint16_t>(1980 + (date >> 9));
    t.month = static_cast<uint16_t>((date >> 5) & 0xF);
    t.day = static_cast<uint16_t>(date & 0x1F);
    t.hour = static_cast<uint16_t>(dosTime >> 11);
    t.minute = static_cast<uint16_t>((dosTime >> 5) & 0x3F);
    t.second = static_cast<uint16_t>((dosTime & 0x1F) * 2);
    return SystemTimeToFileTime(t);
}

} // namespace tw::platform
