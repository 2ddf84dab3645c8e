// Feeds arbitrary bytes to the readers of program files: version resources of PE images, and type libraries
// (which RegisterServer tries on every file), as a hostile file would.
#include <cstdint>
#include <cstring>

#include "platform/TypeLib.h"
#include "platform/VersionInfo.h"

namespace {

class MemorySource final : public tw::platform::ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() override { return size_; }
    bool ReadAt(uint64_t offset, void* buffer, std::size_t size) override {
        if (offset > size_ || size > size_ - offset) return false;
        std::memcpy(buffer, data_ + offset, size);
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(data, size);
    tw::platform::ReadVersionResource(source);
    tw::platform::ReadTypeLibrary(source);
    return 0;
}
