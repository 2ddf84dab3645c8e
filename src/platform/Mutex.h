// Named mutexes of the Windows machine, shared by every process attached to it: CreateMutex and CloseHandle.
#pragma once

#include <memory>
#include <string_view>

namespace tw::platform {

class MutexHandle {
public:
    virtual ~MutexHandle() = default; // CloseHandle
};

// CreateMutex(no security, not owned, name). When the name is taken already the handle comes back with the
// last error ERROR_ALREADY_EXISTS, otherwise ERROR_SUCCESS. The name stays taken while the handle of the
// process that took it is open, and is free again when that process ends, however it ends.
std::unique_ptr<MutexHandle> CreateMutex(std::string_view name);

} // namespace tw::platform
