// Checking bitmap and region files before a window takes its size or shape from them.
#include "engine/Pictures.h"

#include "system/nvFileUtils.h"

namespace tw::engine {

namespace {

// The file header is 14 bytes. It holds the "BM" signature and, at offset 10, the 32-bit offset of
// the pixel data, which is the only field of it read here.
constexpr std::size_t kFileHeaderSize = 14;
// A 12-byte core header has 16-bit width and height. A 40-byte info header has 32-bit signed ones.
// Any larger header is accepted because its first 40 bytes are laid out like the info header.
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
// RGNDATAHEADER: size, type, rectangle count and buffer size as four 32-bit fields, then the
// bounding rectangle at offset 16. The rectangles follow from offset 32, 16 bytes each.
constexpr uint32_t kRegionHeaderSize = 32;
constexpr uint32_t kRectangles = 1; // RDH_RECTANGLES
constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;
// Each side above 32768 pixels is rejected, so a huge or corrupt size never reaches the stride
// check.
constexpr int32_t kMaxSide = 32768;

// Little-endian: the loop starts at the highest byte (at + 3) and shifts it up, so bytes 28 00 00
// 00 read as 40. The caller must already know that at + 4 bytes exist.
uint32_t U32(std::string_view bytes, std::size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

uint16_t U16(std::string_view bytes, std::size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The same four bytes read as signed, so a top-down bitmap's height comes out negative.
int32_t I32(std::string_view bytes, std::size_t at) {
    return static_cast<int32_t>(U32(bytes, at));
}

bool ValidBitCount(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

std::optional<TtwBitmapInfo> ReadBitmap(std::string_view bytes) {
    // Twenty-six bytes cover the file header and the smallest info header. This is enough to read
    // the header size safely before its own length is checked.
    if (bytes.size() < kFileHeaderSize + kCoreHeaderSize || bytes.substr(0, 2) != "BM") return std::nullopt;
    const uint32_t pixelsAt = U32(bytes, 10);
    const uint32_t headerSize = U32(bytes, kFileHeaderSize);
    // Header sizes 13 to 39 match neither layout and are rejected.
    if (headerSize != kCoreHeaderSize && headerSize < kInfoHeaderSize) return std::nullopt;
    // The whole header must lie inside `bytes` before any of its fields are read. With headerSize
    // of 40 or more, the info fields up to offset 34 are then in range.
    if (kFileHeaderSize + headerSize > bytes.size()) return std::nullopt;
    TtwBitmapInfo info;
    uint32_t compression = kBiRgb;
    int64_t height = 0;
    if (headerSize == kCoreHeaderSize) {
        info.Width = U16(bytes, 18);
        height = U16(bytes, 20);
        if (U16(bytes, 22) != 1) return std::nullopt;
        info.BitCount = U16(bytes, 24);
    } else {
        info.Width = I32(bytes, 18);
        height = I32(bytes, 22);
        if (U16(bytes, 26) != 1) return std::nullopt;
        info.BitCount = U16(bytes, 28);
        compression = U32(bytes, 30);
    }
    // Height is held in 64 bits so that negating INT32_MIN cannot overflow. For example, -100
    // (top-down) becomes 100, and INT32_MIN becomes 2147483648, which kMaxSide then rejects.
    if (height < 0) height = -height;
    if (info.Width <= 0 || height == 0 || info.Width > kMaxSide || height > kMaxSide) return std::nullopt;
    if (!ValidBitCount(info.BitCount) || compression > kBiBitfields) return std::nullopt;
    // Run-length compression is only valid at its own depth: RLE8 needs 8 bits per pixel and RLE4
    // needs 4.
    if ((compression == kBiRle8 && info.BitCount != 8) || (compression == kBiRle4 && info.BitCount != 4))
        return std::nullopt;
    info.Height = static_cast<int32_t>(height);
    // The pixel data must start after the headers and inside `bytes`. Compressed pixels get no
    // further size check.
    if (pixelsAt < kFileHeaderSize + headerSize || pixelsAt > bytes.size()) return std::nullopt;
    if (compression == kBiRgb || compression == kBiBitfields) {
        // Rows are padded to whole 32-bit words. For a width of 10 at 24 bits, (240 + 31) / 32 * 4
        // gives 32 bytes per row, so 20 rows need 640 bytes after pixelsAt.
        const uint64_t stride = (uint64_t(info.Width) * info.BitCount + 31) / 32 * 4;
        if (stride * uint64_t(info.Height) > bytes.size() - pixelsAt) return std::nullopt;
    }
    return info;
}

std::optional<TtwRegion> ReadRegion(std::string_view bytes) {
    if (bytes.size() < kRegionHeaderSize) return std::nullopt;
    // The block must declare exactly the 32-byte header and the rectangle type. The buffer-size
    // field at offset 12 is not read.
    if (U32(bytes, 0) != kRegionHeaderSize || U32(bytes, 4) != kRectangles) return std::nullopt;
    const uint32_t count = U32(bytes, 8);
    // Dividing the space instead of multiplying the count avoids overflow. For example, 100 bytes
    // hold (100 - 32) / 16 = 4 rectangles, so a count of 5 is rejected.
    if (count > (bytes.size() - kRegionHeaderSize) / 16) return std::nullopt;
    auto rect = [&](std::size_t at) {
        return TtwRect{I32(bytes, at), I32(bytes, at + 4), I32(bytes, at + 8), I32(bytes, at + 12)};
    };
    TtwRegion region;
    // The bounding rectangle is taken as stored; it is not checked against the rectangles.
    region.Bound = rect(16);
    region.Rects.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const TtwRect r = rect(kRegionHeaderSize + std::size_t(i) * 16);
        // An empty rectangle (equal edges) is kept. An inverted one makes the whole block
        // unreadable.
        if (r.Left > r.Right || r.Top > r.Bottom) return std::nullopt;
        region.Rects.push_back(r);
    }
    return region;
}

std::optional<TtwRegion> LoadRegionFile(const std::string& path, int64_t offset, int64_t count) {
    // A file that GetFileSize reports with a negative size gives no region without being read.
    if (system::GetFileSize(path) < 0) return std::nullopt;
    const std::string bytes = system::ReadWholeFile(path);
    // An offset equal to the file size yields an empty slice, which ReadRegion rejects as too
    // short.
    if (offset < 0 || offset > int64_t(bytes.size())) return std::nullopt;
    // A count of 0 or less means the rest of the file. For a 200-byte file at offset 50, count 0
    // reads 150 bytes, and count 160 is rejected by the next line.
    const std::size_t length = count > 0 ? std::size_t(count) : bytes.size() - std::size_t(offset);
    if (length > bytes.size() - std::size_t(offset)) return std::nullopt;
    return ReadRegion(std::string_view(bytes).substr(std::size_t(offset), length));
}

} // namespace tw::engine
