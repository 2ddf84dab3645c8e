// Local time on the emulated machine: the host's clock and time zone.
#include "platform/Time.h"

#include <time.h>

namespace tw::platform {

namespace {

constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
constexpr uint64_t kUnitsPerSecond = 10000000;

// The host's offset of local time from UTC, in seconds, at the UTC instant given.
int64_t LocalOffset(time_t instant) {
    struct tm local;
    localtime_r(&instant, &local);
    return local.tm_gmtoff;
}

time_t ToUnix(FileTime time) {
    return static_cast<time_t>((static_cast<int64_t>(time) - static_cast<int64_t>(kUnixEpochAsFileTime)) /
                               static_cast<int64_t>(kUnitsPerSecond));
}

} // namespace

FileTime GetSystemTimeAsFileTime() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return kUnixEpochAsFileTime + uint64_t(now.tv_sec) * kUnitsPerSecond + uint64_t(now.tv_nsec) / 100;
}

SystemTime GetLocalTime() {
    return FileTimeToSystemTime(FileTimeToLocalFileTime(GetSystemTimeAsFileTime()));
}

FileTime FileTimeToLocalFileTime(FileTime utc) {
    return utc + static_cast<uint64_t>(LocalOffset(ToUnix(utc)) * static_cast<int64_t>(kUnitsPerSecond));
}

FileTime LocalFileTimeToFileTime(FileTime local) {
    const int64_t offset = LocalOffset(ToUnix(local));
    return local - static_cast<uint64_t>(offset * static_cast<int64_t>(kUnitsPerSecond));
}

} // namespace tw::platform
