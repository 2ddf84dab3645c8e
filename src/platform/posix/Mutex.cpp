// Named mutexes on the emulated machine: a file per name in the machine's state folder, and a shared lock
// on its first byte for each handle open (open file description locks, so that each handle counts and a
// process that ends lets go of its handles). The second byte is a gate that makes looking and taking one
// step across processes.
#include "platform/Mutex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/WinError.h"
#include "platform/posix/HostFiles.h"
#include "platform/posix/Machine.h"

namespace tw::platform {

namespace {

enum LockByte : off_t { Held, Gate };
constexpr std::size_t kLongestFileName = 200;

bool SetLock(int fd, LockByte byte, short type, bool wait = false) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0;
}

// Whether another handle holds the mutex.
bool HeldElsewhere(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = Held;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Mutex names are case-sensitive and may hold any character but "\"; letters, digits, "-", "_" and "."
// stay, anything else is written as %XX. Long names are cut and given a hash of the whole name.
std::string FileNameOf(std::string_view name) {
    std::string file;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            file += char(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            file += escaped;
        }
    }
    if (file.size() <= kLongestFileName) return file;
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
    return file.substr(0, kLongestFileName - 17) + suffix;
}

class HostMutex final : public MutexHandle {
public:
    explicit HostMutex(int fd) : fd_(fd) {}
    ~HostMutex() override {
        if (fd_ >= 0) close(fd_);
    }

private:
    int fd_;
};

// Opens the mutex file (creating it with `create`) and, inside the gate, takes the mutex; without `create`
// only when another handle holds it already. `existed` tells whether one did.
std::unique_ptr<MutexHandle> Take(std::string_view name, bool create, bool& existed) {
    const std::string folder = posix::CurrentMachine().StateFolder() + "/mutexes";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string path = folder + "/" + FileNameOf(name);
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0) return posix::FailFromErrno(errno), nullptr;
    if (!SetLock(fd, Gate, F_WRLCK, true)) {
        posix::FailFromErrno(errno);
        close(fd);
        return nullptr;
    }
    existed = HeldElsewhere(fd);
    if (!existed && !create) {
        close(fd); // lets go of the gate too
        return SetLastError(ERROR_FILE_NOT_FOUND), nullptr;
    }
    SetLock(fd, Held, F_RDLCK);
    SetLock(fd, Gate, F_UNLCK);
    return std::make_unique<HostMutex>(fd);
}

} // namespace

std::unique_ptr<MutexHandle> CreateMutex(std::string_view name) {
    if (name.empty()) return SetLastError(ERROR_SUCCESS), std::make_unique<HostMutex>(-1);
    bool existed = false;
    auto handle = Take(name, true, existed);
    if (handle) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

std::unique_ptr<MutexHandle> OpenMutex(std::string_view name) {
    if (name.empty()) return SetLastError(ERROR_FILE_NOT_FOUND), nullptr;
    bool existed = false;
    return Take(name, false, existed);
}

} // namespace tw::platform
