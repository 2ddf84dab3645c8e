// Reading the naming table of a font file: the offset table (or a collection's first font), the table
// record of "name", and its name records. Every offset is checked against the bytes before it is used.
#include "FontName.h"

#include <cstdint>
#include <optional>

namespace tw::pack {

namespace {

class Bytes {
public:
    explicit Bytes(std::string_view data) : data_(data) {}
    std::optional<uint32_t> Get(uint64_t offset, unsigned width) const {
        if (offset + width > data_.size()) return std::nullopt;
        uint32_t value = 0;
        for (unsigned i = 0; i < width; ++i) value = value << 8 | uint8_t(data_[offset + i]);
        return value;
    }
    std::optional<std::string_view> Slice(uint64_t offset, uint64_t length) const {
        if (offset + length > data_.size()) return std::nullopt;
        return data_.substr(offset, length);
    }

private:
    std::string_view data_;
};

constexpr uint32_t Tag(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

// The offset of the naming table of the font whose offset table starts at `start`.
std::optional<uint32_t> NameTable(const Bytes& bytes, uint32_t start) {
    const auto tables = bytes.Get(start + 4, 2);
    for (uint32_t i = 0; tables && i < *tables; ++i) {
        const uint64_t record = start + 12 + uint64_t(i) * 16;
        if (bytes.Get(record, 4) == Tag("name")) return bytes.Get(record + 8, 4);
    }
    return std::nullopt;
}

// UTF-16 (big-endian) of the Windows platform, or the Macintosh platform's single bytes, as 8-bit text.
std::string Text(std::string_view raw, bool wide) {
    std::string text;
    for (size_t i = 0; i + (wide ? 1 : 0) < raw.size(); i += wide ? 2 : 1) {
        const uint32_t code = wide ? uint32_t(uint8_t(raw[i])) << 8 | uint8_t(raw[i + 1]) : uint8_t(raw[i]);
        text += code >= 0x20 && code < 0x7F ? char(code) : '?';
    }
    return text;
}

} // namespace

std::string FontFullName(std::string_view font) {
    const Bytes bytes(font);
    const auto magic = bytes.Get(0, 4);
    if (!magic) return "";
    std::optional<uint32_t> start = 0;
    if (*magic == Tag("ttcf"))
        start = bytes.Get(12, 4);
    else if (*magic != 0x00010000 && *magic != Tag("OTTO") && *magic != Tag("true"))
        return "";
    const auto table = start ? NameTable(bytes, *start) : std::nullopt;
    if (!table) return "";
    const auto count = bytes.Get(*table + 2, 2), strings = bytes.Get(*table + 4, 2);
    if (!count || !strings) return "";
    std::string mac;
    for (uint32_t i = 0; i < *count; ++i) {
        const uint64_t record = *table + 6 + uint64_t(i) * 12;
        const auto platform = bytes.Get(record, 2), nameID = bytes.Get(record + 6, 2);
        const auto length = bytes.Get(record + 8, 2), offset = bytes.Get(record + 10, 2);
        if (!platform || !length || !offset || nameID != 4u) continue;
        const auto raw = bytes.Slice(uint64_t(*table) + *strings + *offset, *length);
        if (!raw) continue;
        if (*platform == 3) return Text(*raw, true);
        if (*platform == 1 && mac.empty()) mac = Text(*raw, false);
    }
    return mac;
}

} // namespace tw::pack
