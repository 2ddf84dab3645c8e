// Feeds arbitrary bytes to the readers of the files the system services examine: version resources of PE
// images, type libraries (which RegisterServer tries on every file) and shell links, as a hostile file would.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/TypeLib.h"
#include "platform/VersionInfo.h"
#include "system/nvShellLink.h"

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
    tw::system::ReadShellLink(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
