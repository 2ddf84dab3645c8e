// Named mutexes of the machine: kernel mutex objects, which exist while some process holds a handle.
#include "platform/win32/WindowsSupport.h"

#include "platform/Mutex.h"
#include "platform/WinError.h"

namespace tw::platform {

namespace {

class KernelMutex final : public MutexHandle {
public:
    explicit KernelMutex(HANDLE handle) : handle_(handle) {}

private:
    win32::UniqueKernelHandle handle_;
};

} // namespace

std::unique_ptr<MutexHandle> CreateMutex(std::string_view name) {
    const std::string text = win32::CString(name);
    const HANDLE handle = ::CreateMutexA(nullptr, FALSE, name.empty() ? nullptr : text.c_str());
    if (!handle) return nullptr;
    const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
    auto mutex = std::make_unique<KernelMutex>(handle);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return mutex;
}

std::unique_ptr<MutexHandle> OpenMutex(std::string_view name) {
    if (name.empty()) return SetLastError(ERROR_FILE_NOT_FOUND), nullptr; // an unnamed mutex cannot be opened
    const HANDLE handle = ::OpenMutexA(SYNCHRONIZE, FALSE, win32::CString(name).c_str());
    if (!handle) return nullptr;
    return std::make_unique<KernelMutex>(handle);
}

} // namespace tw::platform
