// Host times as FILETIMEs, for the services that list entries without opening them.
#pragma once

#include <time.h>

#include "platform/Files.h"

namespace tw::platform::posix {

inline FileTime ToFileTime(const timespec& time) {
    constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
    return kUnixEpochAsFileTime + uint64_t(time.tv_sec) * 10000000ull + uint64_t(time.tv_nsec) / 100;
}

} // namespace tw::platform::posix
