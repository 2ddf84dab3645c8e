// Guarded blocks on Windows: pages reserved and committed inaccessible, the data pages then opened for
// reading and writing between an inaccessible page before and after them; the block ends where its data
// pages end.
#include "platform/win32/WindowsSupport.h"

#include <cstdint>
#include <new>

#include "platform/GuardedBuffer.h"

namespace tw::platform {

namespace {

std::size_t PageSize() {
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    return info.dwPageSize;
}

} // namespace

GuardedBuffer::GuardedBuffer(std::size_t size) : size_(size) {
    const std::size_t page = PageSize();
    if (size > SIZE_MAX - 3 * page) throw std::bad_alloc();
    const std::size_t dataPages = (size + page - 1) / page;
    mappingSize_ = (dataPages + 2) * page;
    mapping_ = ::VirtualAlloc(nullptr, mappingSize_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    if (!mapping_) throw std::bad_alloc();
    char* dataStart = static_cast<char*>(mapping_) + page;
    DWORD previous = 0;
    if (dataPages && !::VirtualProtect(dataStart, dataPages * page, PAGE_READWRITE, &previous)) {
        ::VirtualFree(mapping_, 0, MEM_RELEASE);
        throw std::bad_alloc();
    }
    data_ = dataStart + dataPages * page - size;
}

GuardedBuffer::~GuardedBuffer() {
    ::VirtualFree(mapping_, 0, MEM_RELEASE);
}

} // namespace tw::platform
