// The reader of version resources. It follows the PE headers to the resource section and walks the resource
// tree's three fixed levels (type, name, language), so a tree that points back at itself cannot make it loop;
// every read is checked against the file's size.
#include "platform/VersionInfo.h"

#include <algorithm>
#include <array>

namespace tw::platform {

namespace {

// The root directory's entry with this ID leads to the version resources.
constexpr uint32_t kResourceTypeVersion = 16; // RT_VERSION
// The first field of VS_FIXEDFILEINFO; any other value rejects the resource.
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
// In a directory entry this bit marks a subdirectory; clearing it leaves the subdirectory's offset
// from the start of the resource section.
constexpr uint32_t kSubdirectoryFlag = 0x80000000;
// With more sections than this only the first 96 headers are read, which also bounds the sections_
// array.
constexpr uint32_t kMaxSections = 96;
constexpr std::size_t kFixedFileInfoSize = 52;

// Little-endian reads that fail, rather than read past the end, when a range leaves the file.
class Reader {
public:
    explicit Reader(ByteSource& source) : source_(source), size_(source.Size()) {}

    bool Read(uint64_t offset, void* buffer, std::size_t size) {
        // Two comparisons, so offset + size is never formed: an offset near 2^64 fails instead of
        // wrapping to a small one.
        return offset <= size_ && size <= size_ - offset && source_.ReadAt(offset, buffer, size);
    }
    std::optional<uint32_t> U32(uint64_t offset) { return Number<4>(offset); }
    std::optional<uint32_t> U16(uint64_t offset) { return Number<2>(offset); }

private:
    template <std::size_t Bytes> std::optional<uint32_t> Number(uint64_t offset) {
        std::array<unsigned char, Bytes> bytes;
        if (!Read(offset, bytes.data(), Bytes)) return std::nullopt;
        uint32_t value = 0;
        // Bytes are taken from the last down, so 34 12 becomes 0x1234.
        for (std::size_t i = Bytes; i-- > 0;) value = (value << 8) | bytes[i];
        return value;
    }

    ByteSource& source_;
    uint64_t size_;
};

struct Section {
    uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

class PeImage {
public:
    explicit PeImage(ByteSource& source) : reader_(source) {}

    // ReadHeaders must succeed first: it fills resourceOffset_, which FindVersionData
    // dereferences.
    std::optional<FixedFileInfo> VersionInfo() {
        if (!ReadHeaders()) return std::nullopt;
        auto data = FindVersionData();
        if (!data) return std::nullopt;
        return ReadFixedInfo(*data);
    }

private:
    bool ReadHeaders() {
        char mz[2];
        if (!reader_.Read(0, mz, 2) || mz[0] != 'M' || mz[1] != 'Z') return false;
        // The DOS header's field at 0x3C holds the file offset of the "PE\0\0" signature.
        const auto pe = reader_.U32(0x3C);
        char signature[4];
        if (!pe || !reader_.Read(*pe, signature, 4) ||
            std::string_view(signature, 4) != std::string_view("PE\0\0", 4))
            return false;
        // The 20-byte COFF header follows the signature, and the optional header follows it.
        const uint64_t coff = uint64_t(*pe) + 4, optional = coff + 20;
        const auto sectionCount = reader_.U16(coff + 2), optionalSize = reader_.U16(coff + 16);
        const auto magic = reader_.U16(optional);
        // 0x10B is PE32 and 0x20B PE32+; their data directories begin at 96 and 112 bytes,
        // preceded by the directory count.
        if (!sectionCount || !optionalSize || !magic || (*magic != 0x10B && *magic != 0x20B)) return false;
        const uint64_t directories = optional + (*magic == 0x10B ? 96 : 112);
        const auto directoryCount = reader_.U32(directories - 4);
        // The resource table is directory 2, so there must be at least 3 directories and its 8
        // bytes (16 to 23) must lie within the optional header's stated size.
        if (!directoryCount || *directoryCount <= 2 || directories + 24 > optional + *optionalSize)
            return false;
        const auto resourceRva = reader_.U32(directories + 16);
        if (!resourceRva || *resourceRva == 0) return false;
        resourceRva_ = *resourceRva;
        // The section table begins where the optional header's stated size ends, not at a fixed
        // offset.
        return ReadSections(optional + *optionalSize, std::min<uint32_t>(*sectionCount, kMaxSections));
    }

    bool ReadSections(uint64_t table, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            // Section headers are 40 bytes: VirtualSize at 8, VirtualAddress at 12, SizeOfRawData
            // at 16, PointerToRawData at 20.
            const uint64_t at = table + uint64_t(i) * 40;
            auto virtualSize = reader_.U32(at + 8), virtualAddress = reader_.U32(at + 12);
            auto rawSize = reader_.U32(at + 16), rawOffset = reader_.U32(at + 20);
            if (!virtualSize || !virtualAddress || !rawSize || !rawOffset) return false;
            sections_[sectionCount_++] = {*virtualAddress, *virtualSize, *rawSize, *rawOffset};
        }
        // Stores the resource section's file offset and reports whether its RVA lay in a section's
        // raw data.
        return resourceOffset_ = FileOffset(resourceRva_), resourceOffset_.has_value();
    }

    // The file offset of a relative virtual address, when it lies in a section's raw data.
    std::optional<uint64_t> FileOffset(uint32_t rva) const {
        for (uint32_t i = 0; i < sectionCount_; ++i) {
            const Section& s = sections_[i];
            // The first section whose raw data holds the address wins; a section at 0x2000 with
            // 0x400 raw bytes maps 0x23FF but not 0x2400, even when its virtual size is larger.
            if (rva >= s.virtualAddress && rva - s.virtualAddress < s.rawSize)
                return uint64_t(s.rawOffset) + (rva - s.virtualAddress);
        }
        return std::nullopt;
    }

    // The entry of a resource directory (at `offset` from the resource section) that `wanted` accepts: its
    // OffsetToData field.
    template <typename Accept> std::optional<uint32_t> FindEntry(uint32_t offset, Accept wanted) {
        const uint64_t directory = *resourceOffset_ + offset;
        // The two entry counts follow 12 bytes of header; 8-byte entries follow at 16, each a name
        // word then OffsetToData.
        const auto named = reader_.U16(directory + 12), numbered = reader_.U16(directory + 14);
        if (!named || !numbered) return std::nullopt;
        // At most 131070 entries, each read checked, so a damaged count ends the scan at the end
        // of the file.
        for (uint32_t i = 0; i < *named + *numbered; ++i) {
            const auto name = reader_.U32(directory + 16 + uint64_t(i) * 8);
            const auto data = reader_.U32(directory + 20 + uint64_t(i) * 8);
            if (!name || !data) return std::nullopt;
            if (wanted(*name, *data)) return *data;
        }
        return std::nullopt;
    }

    // Type RT_VERSION, then its first name, then that name's first language: a data entry.
    std::optional<std::pair<uint64_t, uint32_t>> FindVersionData() {
        // The type entry must lead to a subdirectory, not straight to data.
        auto isVersionType = [](uint32_t name, uint32_t data) {
            return name == kResourceTypeVersion && (data & kSubdirectoryFlag);
        };
        auto isDirectory = [](uint32_t, uint32_t data) { return (data & kSubdirectoryFlag) != 0; };
        auto isData = [](uint32_t, uint32_t data) { return (data & kSubdirectoryFlag) == 0; };
        auto type = FindEntry(0, isVersionType);
        // Any name and any language will do: the first subdirectory, then the first data entry
        // under it.
        auto name = type ? FindEntry(*type & ~kSubdirectoryFlag, isDirectory) : std::nullopt;
        auto language = name ? FindEntry(*name & ~kSubdirectoryFlag, isData) : std::nullopt;
        if (!language) return std::nullopt;
        // The language entry points, from the resource section, at a data entry: the data's RVA,
        // then its size.
        const uint64_t entry = *resourceOffset_ + *language;
        const auto dataRva = reader_.U32(entry), dataSize = reader_.U32(entry + 4);
        if (!dataRva || !dataSize) return std::nullopt;
        // Unlike directory offsets, the data is given as an RVA and is mapped through the
        // sections.
        auto dataOffset = FileOffset(*dataRva);
        if (!dataOffset) return std::nullopt;
        return std::make_pair(*dataOffset, *dataSize);
    }

    // VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO" in UTF-16, padding to 32 bits,
    // then the VS_FIXEDFILEINFO.
    std::optional<FixedFileInfo> ReadFixedInfo(std::pair<uint64_t, uint32_t> data) {
        static constexpr char kKey[] = "VS_VERSION_INFO";
        // The key with its NUL is 16 UTF-16 units, 32 bytes; 6 + 32 = 38, rounded up to 40.
        constexpr uint64_t kValueOffset = (6 + sizeof kKey * 2 + 3) & ~uint64_t(3);
        const auto [offset, size] = data;
        const auto valueLength = reader_.U16(offset + 2);
        // Both the resource's size and its value length must leave room for the 52-byte structure
        // after the key.
        if (size < kValueOffset + kFixedFileInfoSize || !valueLength || *valueLength < kFixedFileInfoSize)
            return std::nullopt;
        // Each UTF-16 unit, terminator included, must equal the ASCII character; a failed read
        // gives nullopt, which equals no number and so rejects.
        for (std::size_t i = 0; i < sizeof kKey; ++i)
            if (reader_.U16(offset + 6 + i * 2) != uint32_t(static_cast<unsigned char>(kKey[i])))
                return std::nullopt;
        const uint64_t value = offset + kValueOffset;
        if (reader_.U32(value) != kFixedFileInfoSignature) return std::nullopt;
        // File version MS and LS, then product version MS and LS; each MS word holds the major and
        // minor parts in its high and low halves, so 0x00050001 is 5.1.
        auto fileMS = reader_.U32(value + 8), fileLS = reader_.U32(value + 12);
        auto productMS = reader_.U32(value + 16), productLS = reader_.U32(value + 20);
        if (!fileMS || !fileLS || !productMS || !productLS) return std::nullopt;
        return FixedFileInfo{*fileMS, *fileLS, *productMS, *productLS};
    }

    Reader reader_;
    uint32_t resourceRva_ = 0;
    std::optional<uint64_t> resourceOffset_;
    std::array<Section, kMaxSections> sections_{};
    // How many entries of sections_ are filled; FileOffset looks no further.
    uint32_t sectionCount_ = 0;
};

} // namespace

// Each call builds its own PeImage, so nothing is kept between calls.
std::optional<FixedFileInfo> ReadVersionResource(ByteSource& image) {
    return PeImage(image).VersionInfo();
}

} // namespace tw::platform
