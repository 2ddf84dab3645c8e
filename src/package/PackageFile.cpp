// Reading and writing the header and marker at the end of a package file.
#include "package/PackageFile.h"

#include "package/PackageFormat.h"

#include <algorithm>

namespace tw::package {

namespace {

// Bytes are taken from the highest offset down, so the first byte ends up least significant: 01 02
// 00 00 at width 4 reads as 0x0201.
uint64_t ReadLittleEndian(std::string_view bytes, std::size_t offset, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | uint8_t(bytes[offset + i]);
    return value;
}

// The inverse of ReadLittleEndian: the lowest byte goes first, and bits above 8 × width are
// dropped.
void AppendLittleEndian(std::string& out, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out += char(uint8_t(value >> (8 * i)));
}

} // namespace

// The sums are done in 64 bits: with the 6-byte marker, an engine of 1000 bytes needs a
// PackageSize of at least 1034, and 4096 times a 32-bit PackageSize still fits.
bool TPackageTail::Valid() const {
    const uint64_t headerAndMarker = kHeaderSize + kPackageMarker.size();
    return SizeMatches() && uint64_t(EngineSize) + headerAndMarker <= PackageSize &&
           PresetupSize <= kMaxCabinetExpansion * PackageSize && DataSize <= kMaxContentSize;
}

// A length of 0 allocates nothing and returns true; 2.5 MiB is moved as 1 MiB, 1 MiB and 0.5 MiB,
// and each read must come back in full before it is written.
bool CopyFileBytes(platform::FileHandle& source, platform::FileHandle& target, uint64_t length) {
    constexpr uint64_t kBlockSize = 1 << 20;
    std::string block(std::size_t(std::min(length, kBlockSize)), '\0');
    for (uint64_t left = length; left > 0;) {
        const uint32_t take = uint32_t(std::min(left, kBlockSize));
        uint32_t done = 0;
        if (!source.Read(block.data(), take, done) || done != take) return false;
        if (!target.Write(block.data(), take, done) || done != take) return false;
        left -= take;
    }
    return true;
}

TPackageTail ParsePackageTail(std::string_view lastBytes, int64_t fileSize) {
    TPackageTail tail;
    tail.FileSize = fileSize;
    const std::size_t n = lastBytes.size(), markerSize = kPackageMarker.size();
    // With 65564 bytes given, window is 65536 and first is 28, which leaves exactly a header's
    // room before the earliest marker position.
    const std::size_t window = std::min<std::size_t>(n, kMarkerSearchSize);
    if (window < markerSize) return tail;
    // Only the last 64 KiB are searched; the occurrence nearest to the end wins.
    const std::size_t first = n - window;
    // The scan starts one past the last place where a whole marker fits and tests positions
    // downward; when nothing matches and first is 0, the counter wraps to the largest size_t,
    // which the check below catches as position > n.
    std::size_t position = n - markerSize + 1;
    while (position-- > first)
        if (lastBytes.substr(position, markerSize) == kPackageMarker) break;
    if (position < first || position > n) return tail;
    if (position < kHeaderSize) return tail; // the header would lie before the file's start
    const std::string_view header = lastBytes.substr(position - kHeaderSize, kHeaderSize);
    tail.markerFound = true;
    // The field offsets match WritePackageHeader: u32 at 0, 4 and 8, u64 at 12 and 20.
    tail.EngineSize = uint32_t(ReadLittleEndian(header, 0, 4));
    tail.PackageSize = uint32_t(ReadLittleEndian(header, 4, 4));
    tail.Flags = uint32_t(ReadLittleEndian(header, 8, 4));
    tail.PresetupSize = ReadLittleEndian(header, 12, 8);
    tail.DataSize = ReadLittleEndian(header, 20, 8);
    tail.Trailer = std::string(lastBytes.substr(position + markerSize));
    return tail;
}

TPackageTail ReadPackageTail(platform::FileHandle& file) {
    const int64_t size = file.Size();
    if (size <= 0) return ParsePackageTail({}, size < 0 ? 0 : size);
    // The search window and the header that may lie just in front of it.
    const int64_t n = std::min<int64_t>(size, kMarkerSearchSize + kHeaderSize);
    std::string bytes(std::size_t(n), '\0');
    uint32_t read = 0;
    // A failed seek or short read is treated like an empty file: the tail comes back with
    // markerFound false but FileSize set.
    if (file.Seek(size - n, platform::FILE_BEGIN) != size - n ||
        !file.Read(bytes.data(), uint32_t(n), read) || read != uint32_t(n))
        return ParsePackageTail({}, size);
    return ParsePackageTail(bytes, size);
}

std::string WritePackageHeader(uint32_t engineSize, uint32_t packageSize, uint32_t flags,
                               uint64_t presetupSize, uint64_t dataSize) {
    std::string out;
    AppendLittleEndian(out, engineSize, 4);
    AppendLittleEndian(out, packageSize, 4);
    AppendLittleEndian(out, flags, 4);
    AppendLittleEndian(out, presetupSize, 8);
    AppendLittleEndian(out, dataSize, 8);
    out += kPackageMarker;
    return out;
}

} // namespace tw::package
