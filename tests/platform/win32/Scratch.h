// Scratch names for the Windows suites: the runs of one test session share a Wine prefix, so every key,
// folder and kernel object a test makes carries a name of its own.
#pragma once

#include "platform/win32/WindowsSupport.h"

#include <string>

namespace tw::test {

// `prefix` followed by the process and a counter, unique on the machine while the process runs.
inline std::string UniqueName(const std::string& prefix) {
    static unsigned counter = 0;
    return prefix + "-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount()) +
           "-" + std::to_string(++counter);
}

} // namespace tw::test
