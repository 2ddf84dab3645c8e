// Times of the Windows machine: FILETIME (UTC), local time, SYSTEMTIME and the DOS date and time of file
// listings.
#pragma once

#include <cstdint>

#include "platform/Files.h"

namespace tw::platform {

struct SystemTime {
    uint16_t year = 1601, month = 1, dayOfWeek = 1, day = 1; // dayOfWeek: 0 is Sunday
    uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

SystemTime GetLocalTime();
FileTime GetSystemTimeAsFileTime();
// Between UTC and the machine's local time.
FileTime FileTimeToLocalFileTime(FileTime utc);
FileTime LocalFileTimeToFileTime(FileTime local);

SystemTime FileTimeToSystemTime(FileTime time);
FileTime SystemTimeToFileTime(const SystemTime& time);
// DOS date (bits 9-15 year since 1980, 5-8 month, 0-4 day) and time (11-15 hours, 5-10 minutes, 0-4 seconds
// halved); false for times before 1980 or after 2107.
bool FileTimeToDosDateTime(FileTime time, uint16_t& date, uint16_t& dosTime);
FileTime DosDateTimeToFileTime(uint16_t date, uint16_t dosTime);

} // namespace tw::platform
