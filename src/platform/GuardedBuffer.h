// Memory handed to foreign code: a block that ends right before an inaccessible page, so that a write past
// its end faults (and CallGuarded reports the fault) instead of reaching other data of the process.
#pragma once

#include <cstddef>

namespace tw::platform {

class GuardedBuffer {
public:
    // `size` bytes, zero-filled; throws std::bad_alloc when the system has no memory for them.
    explicit GuardedBuffer(std::size_t size);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    char* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    void* mapping_ = nullptr;
    std::size_t mappingSize_ = 0;
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace tw::platform
