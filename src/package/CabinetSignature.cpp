// The cabinet signature search.
#include "package/CabinetSignature.h"

#include <vector>

#include "package/PackageFormat.h"

namespace tw::package {

namespace {

constexpr uint32_t kSearchBlock = 0x40000;
constexpr uint32_t kSearchOverlap = 16;
constexpr std::size_t kSignatureSize = kScrambledCabinetSignature.size();

bool IsSignatureAt(const uint8_t* bytes, bool scrambled) {
    for (std::size_t i = 0; i < kSignatureSize; ++i) {
        const uint8_t stored = scrambled ? bytes[i] : uint8_t(bytes[i] ^ kScrambleKey);
        if (stored != kScrambledCabinetSignature[i]) return false;
    }
    return true;
}

} // namespace

int64_t FindCabinetSignature(platform::FileHandle& file, int section, bool scrambled) {
    std::vector<uint8_t> block(kSearchBlock);
    int64_t start = 0, lastCounted = -1;
    int found = 0;
    for (;;) {
        if (file.Seek(start, platform::FILE_BEGIN) != start) return -1;
        uint32_t got = 0;
        if (!file.Read(block.data(), kSearchBlock, got) || got < kSignatureSize) return -1;
        for (uint32_t i = 0; i + kSignatureSize <= got; ++i) {
            // An occurrence inside the overlap with the previous block is counted once.
            if (start + i <= lastCounted || !IsSignatureAt(&block[i], scrambled)) continue;
            lastCounted = start + i;
            if (found++ == section) return start + i;
        }
        if (got < kSearchBlock) return -1;
        start += kSearchBlock - kSearchOverlap;
    }
}

} // namespace tw::package
