// Conversions between the interface's FileTime and Windows' FILETIME, for the win32 files that read or set
// times. Include it after WindowsSupport.h.
#pragma once

#include "platform/Files.h"
#include "platform/win32/WindowsSupport.h"

namespace tw::platform::win32 {

inline FileTime FromFILETIME(const FILETIME& time) {
    return (FileTime(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

inline FILETIME ToFILETIME(FileTime time) {
    return {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
}

} // namespace tw::platform::win32
