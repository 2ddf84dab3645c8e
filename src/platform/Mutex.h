// Named mutexes of the Windows machine, shared by all its processes: a mutex exists while some process holds
// a handle to it. (Waiting for ownership is not offered; the engine only asks whether a name is taken.)
#pragma once

#include <memory>
#include <string_view>

namespace tw::platform {

class MutexHandle {
public:
    virtual ~MutexHandle() = default; // CloseHandle
};

// CreateMutex: a handle to the new mutex, or to the existing one of that name with the last error
// ERROR_ALREADY_EXISTS (ERROR_SUCCESS otherwise). An empty name makes an unnamed mutex. nullptr on failure.
std::unique_ptr<MutexHandle> CreateMutex(std::string_view name);
// OpenMutex: a handle to the existing mutex of that name; nullptr with ERROR_FILE_NOT_FOUND when no process
// holds one.
std::unique_ptr<MutexHandle> OpenMutex(std::string_view name);

} // namespace tw::platform
