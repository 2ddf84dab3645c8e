// Named mutexes as lock files in the machine's state folder: the process that takes a name holds an
// exclusive lock on its file, which the host releases when the process ends.
#include "platform/Mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include "platform/WinError.h"
#include "platform/posix/Machine.h"

namespace tw::platform {

namespace {

// Mutex names may hold any character, so every byte outside [A-Za-z0-9._-] is written as %XX.
std::string LockFileName(std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string file;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-')
            file += static_cast<char>(c);
        else
            file += '%', file += hex[c >> 4], file += hex[c & 15];
    }
    return file;
}

class LockFileMutex : public MutexHandle {
public:
    explicit LockFileMutex(int fd) : fd_(fd) {}
    ~LockFileMutex() override { close(fd_); }

private:
    int fd_;
};

} // namespace

std::unique_ptr<MutexHandle> CreateMutex(std::string_view name) {
    const std::string folder = posix::CurrentMachine().StateFolder() + "/mutexes";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string path = folder + "/" + LockFileName(name);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0;
    SetLastError(taken ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return std::make_unique<LockFileMutex>(fd);
}

} // namespace tw::platform
