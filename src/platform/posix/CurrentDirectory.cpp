// The process's current directory on the emulated machine.
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/WinError.h"
#include "platform/posix/Machine.h"

namespace tw::platform {

std::string GetCurrentDirectory() {
    return posix::CurrentMachine().CurrentDirectory();
}

// A relative path is resolved against the current directory before the existence check, and an
// empty full path fails without a new error being set here.
bool SetCurrentDirectory(std::string_view path) {
    std::string full = GetFullPathName(path);
    if (full.empty()) return false;
    if (!DirectoryExists(full)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // Drops a trailing backslash except from a three-character root such as C:\, which keeps it.
    if (full.size() > 3 && full.back() == '\\') full.pop_back();
    posix::CurrentMachine().SetCurrentDirectory(full);
    return true;
}

} // namespace tw::platform
