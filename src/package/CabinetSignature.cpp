// The cabinet signature search.
#include "package/CabinetSignature.h"

#include <vector>

#include "package/PackageFormat.h"

namespace tw::package {

namespace {

constexpr uint32_t kSearchBlock = 0x40000;
constexpr uint32_t kSearchOverlap = 16;
constexpr std::size_t kSignatureSize = kMaskedCabinetSignature.size();

bool IsSignatureAt(const uint8_t* bytes, const std::array<uint8_t, kSignatureSize>& signature, uint8_t key) {
    for (std::size_t i = 0; i < kSignatureSize; ++i)
        if (uint8_t(bytes[i] ^ key) != signature[i]) return false;
    return true;
}

} // namespace

std::array<uint8_t, 8> CabinetSignature() {
    // Read through a volatile, the mask is unknown to the optimiser, which therefore cannot fold the
    // unmasked bytes into a constant or an immediate operand.
    volatile uint8_t mask = kCabinetSignatureMask;
    std::array<uint8_t, 8> signature{};
    for (std::size_t i = 0; i < kSignatureSize; ++i) signature[i] = kMaskedCabinetSignature[i] ^ mask;
    return signature;
}

int64_t FindCabinetSignature(platform::FileHandle& file, int section, bool scrambled) {
    const std::array<uint8_t, kSignatureSize> signature = CabinetSignature();
    const uint8_t key = scrambled ? kScrambleKey : 0;
    std::vector<uint8_t> block(kSearchBlock);
    int64_t start = 0, lastCounted = -1;
    int found = 0;
    for (;;) {
        if (file.Seek(start, platform::FILE_BEGIN) != start) return -1;
        uint32_t got = 0;
        if (!file.Read(block.data(), kSearchBlock, got) || got < kSignatureSize) return -1;
        for (uint32_t i = 0; i + kSignatureSize <= got; ++i) {
            // An occurrence inside the overlap with the previous block is counted once.
            if (start + i <= lastCounted || !IsSignatureAt(&block[i], signature, key)) continue;
            lastCounted = start + i;
            if (found++ == section) return start + i;
        }
        if (got < kSearchBlock) return -1;
        start += kSearchBlock - kSearchOverlap;
    }
}

} // namespace tw::package
