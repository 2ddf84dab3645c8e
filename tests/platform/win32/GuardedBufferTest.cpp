// Guarded buffers on Windows: the block is readable and writable up to its last byte, and the page right
// after it is inaccessible, so a write past the end faults.
#include "platform/win32/WindowsSupport.h"

#include <gtest/gtest.h>

#include "platform/GuardedBuffer.h"

namespace tw::platform {
namespace {

DWORD ProtectionAt(const void* address) {
    MEMORY_BASIC_INFORMATION info;
    EXPECT_EQ(::VirtualQuery(address, &info, sizeof info), sizeof info);
    return info.Protect;
}

TEST(WindowsGuardedBufferTest, BlocksEndRightBeforeAnInaccessiblePage) {
    for (std::size_t size : {std::size_t(1), std::size_t(4), std::size_t(4096), std::size_t(5000)}) {
        GuardedBuffer buffer(size);
        ASSERT_EQ(buffer.Size(), size);
        EXPECT_EQ(std::string(buffer.Data(), size), std::string(size, '\0')) << size;
        buffer.Data()[0] = buffer.Data()[size - 1] = 'a';
        EXPECT_EQ(ProtectionAt(buffer.Data()), DWORD(PAGE_READWRITE)) << size;
        EXPECT_EQ(ProtectionAt(buffer.Data() + size - 1), DWORD(PAGE_READWRITE)) << size;
        EXPECT_EQ(ProtectionAt(buffer.Data() + size), DWORD(PAGE_NOACCESS)) << size;
    }
}

} // namespace
} // namespace tw::platform
