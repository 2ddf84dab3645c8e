// The user's hung-program timeout, which every host reads from the registry.
#include "platform/SessionEnd.h"

#include <charconv>

#include "platform/Registry.h"
#include "platform/WinError.h"

namespace tw::platform {

uint32_t HungProgramTimeoutMs() {
    RegValue value;
    // A missing value, a failed query or any type other than REG_SZ gives the 5000 ms default.
    if (RegQueryValue(RegRoot::CurrentUser, "Control Panel\\Desktop", "HungAppTimeout", value) !=
            ERROR_SUCCESS ||
        value.type != REG_SZ)
        return kDefaultHungProgramTimeoutMs;
    // The raw data keeps its stored terminator; cutting at the first NUL turns "8000\0" into
    // "8000".
    const std::string text = value.data.substr(0, value.data.find('\0'));
    uint32_t timeoutMs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), timeoutMs);
    // Only text made wholly of digits that fits in 32 bits counts: "", "8000ms", "-1" and
    // "5000000000" all give the default.
    return error == std::errc() && end == text.data() + text.size() && !text.empty()
               ? timeoutMs
               : kDefaultHungProgramTimeoutMs;
}

} // namespace tw::platform
