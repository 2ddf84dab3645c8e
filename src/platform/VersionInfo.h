// Version resources of Windows program files: the fixed file information (VS_FIXEDFILEINFO) of the
// RT_VERSION resource of a PE image, as GetFileVersionInfo and VerQueryValue("\") give it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace tw::platform {

struct FixedFileInfo {
    uint32_t fileVersionMS = 0, fileVersionLS = 0;
    uint32_t productVersionMS = 0, productVersionLS = 0;
};

// Random access to the bytes of a file being examined.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() = 0;
    // False unless all `size` bytes at `offset` were read.
    virtual bool ReadAt(uint64_t offset, void* buffer, std::size_t size) = 0;
};

// Random access to bytes held in memory (the caller keeps them alive).
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    uint64_t Size() override { return bytes_.size(); }
    bool ReadAt(uint64_t offset, void* buffer, std::size_t size) override {
        if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
        std::memcpy(buffer, bytes_.data() + offset, size);
        return true;
    }

private:
    std::string_view bytes_;
};

// The fixed file information of a PE image's first version resource. nullopt for anything else: not a PE
// image, no resource section, no version resource, or any offset or size that leads outside the file.
std::optional<FixedFileInfo> ReadVersionResource(ByteSource& image);

// GetFileVersionInfo of a file on the machine; false with the last error set when it has no version.
bool GetFileVersionInfo(std::string_view path, FixedFileInfo& info);

} // namespace tw::platform
