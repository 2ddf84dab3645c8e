// Names of their own for the registry keys and kernel objects of the Windows tests: the test programs of one
// session share a Wine prefix.
#pragma once

#include "platform/win32/WindowsSupport.h"

#include <string>

namespace tw::platform::test {

// `prefix` followed by the process, the time and a counter.
inline std::string UniqueName(const std::string& prefix) {
    static unsigned counter = 0;
    return prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount()) +
           "-" + std::to_string(++counter);
}

} // namespace tw::platform::test
