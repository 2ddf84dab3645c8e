// The clock and the local time zone through the Windows API.
#include "platform/win32/WindowsSupport.h"

#include "platform/Time.h"
#include "platform/win32/FileTimes.h"

namespace tw::platform {

using win32::FromFILETIME;
using win32::ToFILETIME;

SystemTime GetLocalTime() {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return {now.wYear, now.wMonth,  now.wDayOfWeek, now.wDay,
            now.wHour, now.wMinute, now.wSecond,    now.wMilliseconds};
}

FileTime GetSystemTimeAsFileTime() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return FromFILETIME(now);
}

// A time that Windows cannot convert (beyond its range) stays as it is.
FileTime FileTimeToLocalFileTime(FileTime utc) {
    const FILETIME from = ToFILETIME(utc);
    FILETIME local;
    return ::FileTimeToLocalFileTime(&from, &local) ? FromFILETIME(local) : utc;
}

FileTime LocalFileTimeToFileTime(FileTime local) {
    const FILETIME from = ToFILETIME(local);
    FILETIME utc;
    return ::LocalFileTimeToFileTime(&from, &utc) ? FromFILETIME(utc) : local;
}

} // namespace tw::platform
