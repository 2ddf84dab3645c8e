// Guarded blocks on the host: an anonymous mapping with an inaccessible page before and after the data
// pages; the block is placed at the end of its data pages.
#include "platform/GuardedBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace tw::platform {

GuardedBuffer::GuardedBuffer(std::size_t size) : size_(size) {
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    if (size > SIZE_MAX - 3 * page) throw std::bad_alloc();
    const std::size_t dataPages = (size + page - 1) / page;
    mappingSize_ = (dataPages + 2) * page;
    void* mapping = mmap(nullptr, mappingSize_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    mapping_ = mapping;
    char* dataStart = static_cast<char*>(mapping) + page;
    if (dataPages && mprotect(dataStart, dataPages * page, PROT_READ | PROT_WRITE) != 0) {
        munmap(mapping_, mappingSize_);
        throw std::bad_alloc();
    }
    data_ = dataStart + dataPages * page - size;
}

GuardedBuffer::~GuardedBuffer() {
    munmap(mapping_, mappingSize_);
}

} // namespace tw::platform
