// GetTempFileName on the machine's file services.
#include "platform/TempFileName.h"

#include <chrono>
#include <cstdio>

#include "platform/Files.h"
#include "platform/WinError.h"

namespace tw::platform {

namespace {

// Only the low 16 bits appear, in uppercase hex without leading zeros, and the prefix is cut to 3
// characters: "C:\T", "install" and 0x1A2B3 give "C:\T\insA2B3.tmp".
std::string NameFor(std::string_view folder, std::string_view prefix, uint32_t number) {
    std::string path(folder);
    if (!path.empty() && path.back() != '\\') path += '\\';
    char digits[8];
    std::snprintf(digits, sizeof digits, "%X", number & 0xFFFF);
    return path + std::string(prefix.substr(0, 3)) + digits + ".tmp";
}

} // namespace

std::string GetTempFileName(std::string_view folder, std::string_view prefix, uint32_t unique) {
    // A caller's number gives only the name: no file is created and nothing checks that it is
    // free.
    if (unique != 0) return NameFor(folder, prefix, unique);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const uint32_t start =
        static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    // Windows never uses the number 0; every other of the 65535 numbers is tried once.
    for (uint32_t step = 0; step < 0xFFFF; ++step) {
        // Numbers run from 1 to 65535 and wrap: a start of 65534 tries 65535 first, then 1.
        const uint32_t number = (start + step) % 0xFFFF + 1;
        const std::string path = NameFor(folder, prefix, number);
        // CREATE_NEW fails on an existing file, so a number already in use is passed over rather
        // than its file reused.
        if (CreateFile(path, GENERIC_WRITE, 0, CREATE_NEW)) return path;
        const uint32_t error = GetLastError();
        // These errors count as the name being taken, and the next number is tried; any other
        // error ends the search with "".
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED &&
            error != ERROR_SHARING_VIOLATION)
            return {};
    }
    return {};
}

} // namespace tw::platform
