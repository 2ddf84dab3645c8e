// The reader of MSFT type libraries: the fixed header, the segment directory after the type information
// offsets, and from its segments the library's GUID, name and strings. Every read is bounded by the file.
#include "platform/TypeLib.h"

#include <array>
#include <cstdio>

namespace tw::platform {

namespace {

constexpr uint32_t kMagic = 0x5446534D; // "MSFT"
constexpr uint32_t kHelpDllFlag = 0x100;
constexpr uint32_t kHeaderSize = 0x54;
constexpr uint32_t kMaxTypeInfos = 1u << 20;
enum Segment { GuidTable = 5, NameTable = 7, StringTable = 8, SegmentCount = 15 };

class TypeLibReader {
public:
    explicit TypeLibReader(ByteSource& file) : file_(file), size_(file.Size()) {}

    std::optional<TypeLibAttr> Read() {
        std::array<uint32_t, kHeaderSize / 4> header{};
        for (uint32_t i = 0; i < header.size(); ++i)
            if (!U32(i * 4, header[i])) return std::nullopt;
        if (header[0] != kMagic || header[8] > kMaxTypeInfos) return std::nullopt;
        const uint64_t segments =
            kHeaderSize + ((header[5] & kHelpDllFlag) ? 4 : 0) + uint64_t(header[8]) * 4;
        for (uint32_t i = 0; i < SegmentCount; ++i)
            if (!U32(segments + i * 16, segmentOffsets_[i])) return std::nullopt;
        TypeLibAttr attr;
        attr.lcid = header[3];
        attr.syskind = header[5] & 0xF;
        attr.majorVersion = static_cast<uint16_t>(header[6] & 0xFFFF);
        attr.minorVersion = static_cast<uint16_t>(header[6] >> 16);
        auto guid = Guid(header[2]), name = Name(header[14]);
        auto docString = String(header[9]), helpFile = String(header[15]);
        if (!guid || !name || !docString || !helpFile) return std::nullopt;
        attr.guid = *guid, attr.name = *name, attr.docString = *docString, attr.helpFile = *helpFile;
        return attr;
    }

private:
    bool Bytes(uint64_t offset, void* buffer, std::size_t size) {
        return offset <= size_ && size <= size_ - offset && file_.ReadAt(offset, buffer, size);
    }
    bool U32(uint64_t offset, uint32_t& value) {
        unsigned char b[4];
        if (!Bytes(offset, b, 4)) return false;
        value = b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
        return true;
    }
    // The bytes at `offset` in a segment; a negative offset (-1) means none.
    std::optional<uint64_t> InSegment(Segment segment, uint32_t offset) {
        if (int32_t(offset) < 0 || int32_t(segmentOffsets_[segment]) < 0) return std::nullopt;
        return uint64_t(segmentOffsets_[segment]) + offset;
    }

    std::optional<std::string> Guid(uint32_t offset) {
        auto at = InSegment(GuidTable, offset);
        unsigned char g[16];
        if (!at || !Bytes(*at, g, sizeof g)) return std::nullopt;
        char text[40];
        std::snprintf(
            text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3],
            g[2], g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
        return text;
    }
    // A name: a 12-byte introduction whose third word holds the length in its low byte, then the characters.
    std::optional<std::string> Name(uint32_t offset) {
        auto at = InSegment(NameTable, offset);
        uint32_t length = 0;
        if (!at || !U32(*at + 8, length)) return std::nullopt;
        std::string text(length & 0xFF, '\0');
        return Bytes(*at + 12, text.data(), text.size()) ? std::optional(text) : std::nullopt;
    }
    // A string: a 16-bit length, then the characters; "" when the library has none (offset -1).
    std::optional<std::string> String(uint32_t offset) {
        if (int32_t(offset) < 0) return std::string();
        auto at = InSegment(StringTable, offset);
        unsigned char length[2];
        if (!at || !Bytes(*at, length, 2)) return std::nullopt;
        std::string text(length[0] | (length[1] << 8), '\0');
        return Bytes(*at + 2, text.data(), text.size()) ? std::optional(text) : std::nullopt;
    }

    ByteSource& file_;
    uint64_t size_;
    std::array<uint32_t, SegmentCount> segmentOffsets_{};
};

} // namespace

std::optional<TypeLibAttr> ReadTypeLibrary(ByteSource& file) {
    return TypeLibReader(file).Read();
}

} // namespace tw::platform
