// Program headers: ELF's identification and machine; PE's file header, optional header and section table,
// as far as telling the kind and dropping the trailing debug information need them.
#include "ProgramImage.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace tw::pack {

namespace {

// ELF e_machine values of the machines that Describe names.
constexpr uint16_t kElfI386 = 3, kElfX86_64 = 62, kElfAArch64 = 183;
// PE file header Machine values of the same three machines.
constexpr uint16_t kPeI386 = 0x14C, kPeX86_64 = 0x8664, kPeAArch64 = 0xAA64;

struct MachineName {
    ImageFormat format;
    uint16_t machine;
    const char* name;
};
// Only the machines listed here get a name; any other machine number is printed in hexadecimal by
// Describe.
constexpr MachineName kMachineNames[] = {
    {ImageFormat::Elf, kElfI386, "i386"},       {ImageFormat::Elf, kElfX86_64, "x86-64"},
    {ImageFormat::Elf, kElfAArch64, "AArch64"}, {ImageFormat::Pe, kPeI386, "i386"},
    {ImageFormat::Pe, kPeX86_64, "x86-64"},     {ImageFormat::Pe, kPeAArch64, "AArch64"},
};

// A read or write outside the image: its headers do not hold together.
struct Malformed {};

uint32_t ReadLittleEndian(std::string_view bytes, std::size_t at, int width) {
    // The check is written as a subtraction so that a huge `at` from a header cannot wrap the sum:
    // `at` is first kept within the size, then the width is compared with what remains.
    if (at > bytes.size() || std::size_t(width) > bytes.size() - at) throw Malformed{};
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

std::optional<ImageKind> IdentifyElf(std::string_view bytes) {
    constexpr std::size_t kData = 5, kMachine = 18;
    constexpr char kLittleEndian = 1, kBigEndian = 2;
    if (bytes.size() < kMachine + 2 || !bytes.starts_with("\x7F"
                                                          "ELF"))
        return std::nullopt;
    // The machine is read little-endian and swapped for big-endian files: big-endian bytes 00 3E
    // read as 0x3E00, and swapping gives 0x003E, 62, x86-64.
    uint16_t machine = uint16_t(ReadLittleEndian(bytes, kMachine, 2));
    if (bytes[kData] == kBigEndian)
        machine = uint16_t(machine >> 8 | machine << 8);
    else if (bytes[kData] != kLittleEndian)
        return std::nullopt;
    return ImageKind{ImageFormat::Elf, machine};
}

constexpr std::size_t kNewHeaderPointer = 0x3C; // e_lfanew of the MZ header
constexpr std::size_t kFileHeaderSize = 20;

std::optional<ImageKind> IdentifyPe(std::string_view bytes) {
    if (!bytes.starts_with("MZ") || bytes.size() < kNewHeaderPointer + 4) return std::nullopt;
    // The offset comes from the file itself, so it is compared with the size before the "PE\0\0"
    // signature and the 20-byte file header after it are looked at.
    const std::size_t signature = ReadLittleEndian(bytes, kNewHeaderPointer, 4);
    if (signature > bytes.size() || bytes.size() - signature < 4 + kFileHeaderSize ||
        bytes.substr(signature, 4) != std::string_view("PE\0\0", 4))
        return std::nullopt;
    return ImageKind{ImageFormat::Pe, uint16_t(ReadLittleEndian(bytes, signature + 4, 2))};
}

std::size_t AlignUp(std::size_t value, std::size_t alignment) {
    // A zero alignment leaves the value as it is; otherwise 0x5123 aligned to 0x1000 gives 0x6000.
    return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

// A PE image's headers, read and rewritten in place. Offsets are those of the published PE format.
class PeImage {
public:
    explicit PeImage(std::string& bytes) : bytes_(bytes) {
        fileHeader_ = U32(kNewHeaderPointer) + 4;
        optionalHeader_ = fileHeader_ + kFileHeaderSize;
        // The section table follows the optional header, whose length is read from the file header
        // rather than assumed.
        sectionTable_ = optionalHeader_ + U16(fileHeader_ + kSizeOfOptionalHeader);
        sections_ = U16(fileHeader_ + kNumberOfSections);
        // Section(sections_) is the end of the last header, so this refuses a section table that
        // runs past the file.
        if (Section(sections_) > bytes_.size()) throw Malformed{};
        const uint16_t magic = U16(optionalHeader_);
        if (magic != kPe32 && magic != kPe32Plus) throw Malformed{};
        // The data directories start 96 bytes into a PE32 optional header and 112 bytes into a
        // PE32+ one; NumberOfRvaAndSizes is the 32-bit field just before them.
        directories_ = optionalHeader_ + (magic == kPe32Plus ? 112 : 96);
        directoryCount_ = U32(directories_ - 4);
    }

    // The sections before the debug sections that end the section table.
    std::size_t KeptSections() const {
        std::size_t kept = sections_;
        while (kept > 0 && SectionName(kept - 1).starts_with(".debug")) --kept;
        return kept;
    }

    // Whether dropping the sections from `kept` on and the symbols leaves a whole image: they are all that
    // follows the kept sections' data, nothing kept refers to them, and no signature covers them.
    bool CanStrip(std::size_t kept) const {
        // There is nothing to drop when no section goes and there are no symbols, so the image is
        // left alone.
        if (kept == sections_ && !Symbols()) return false;
        const std::size_t keptEnd = KeptDataEnd(kept);
        std::size_t end = keptEnd;
        for (std::size_t i = kept; i < sections_; ++i) {
            if (!RawSize(i)) continue;
            // A dropped section with data before the kept data's end would be cut into by the
            // truncation in Strip.
            if (RawPointer(i) < keptEnd) return false;
            end = std::max(end, RawPointer(i) + RawSize(i));
        }
        if (SymbolTable()) {
            if (SymbolTable() < keptEnd) return false;
            // The string table begins with its own length, which counts those four bytes too, so
            // this sum is the end of the table.
            end = std::max(end, StringTable() + U32(StringTable()));
        }
        // The dropped parts must reach exactly to the end of the file, so nothing else sits after
        // them.
        return end == bytes_.size() && !Directory(kCertificateDirectory).second &&
               !ADirectoryPointsAtOrAfter(kept);
    }

    void Strip(std::size_t kept) {
        const std::size_t keptEnd = KeptDataEnd(kept);
        std::size_t imageEnd = 0;
        for (std::size_t i = 0; i < kept; ++i)
            imageEnd = std::max<std::size_t>(imageEnd, VirtualAddress(i) + VirtualExtent(i));
        // This must come before the symbol table pointer is rewritten below, because SectionName
        // looks the old long names up through that pointer.
        const std::string names = KeptLongNames(kept);
        std::fill_n(bytes_.begin() + std::ptrdiff_t(Section(kept)), (sections_ - kept) * kSectionHeaderSize,
                    '\0');
        Put(fileHeader_ + kNumberOfSections, uint32_t(kept), 2);
        // With no symbols left, the string table starts right at the pointer, so pointing it at
        // keptEnd, where the new table is appended, keeps the "/N" names resolvable.
        Put(fileHeader_ + kPointerToSymbolTable, names.empty() ? 0 : uint32_t(keptEnd), 4);
        Put(fileHeader_ + kNumberOfSymbols, 0, 4);
        Put(fileHeader_ + kCharacteristics,
            U16(fileHeader_ + kCharacteristics) | kLocalSymbolsStripped | kDebugStripped, 2);
        Put(optionalHeader_ + kSizeOfImage,
            uint32_t(AlignUp(imageEnd, U32(optionalHeader_ + kSectionAlignment))), 4);
        bytes_.resize(keptEnd);
        bytes_ += names;
        // A zero checksum is left zero; a set one is recomputed last, over the final bytes.
        if (U32(optionalHeader_ + kCheckSum)) Put(optionalHeader_ + kCheckSum, Checksum(), 4);
    }

private:
    static constexpr uint16_t kPe32 = 0x10B, kPe32Plus = 0x20B;
    static constexpr std::size_t kNumberOfSections = 2, kPointerToSymbolTable = 8, kNumberOfSymbols = 12,
                                 kSizeOfOptionalHeader = 16, kCharacteristics = 18;
    static constexpr std::size_t kSectionAlignment = 32, kSizeOfImage = 56, kSizeOfHeaders = 60,
                                 kCheckSum = 64;
    static constexpr std::size_t kSectionHeaderSize = 40, kSymbolSize = 18, kCertificateDirectory = 4;
    static constexpr uint16_t kLocalSymbolsStripped = 0x8, kDebugStripped = 0x200;

    uint32_t U16(std::size_t at) const { return ReadLittleEndian(bytes_, at, 2); }
    uint32_t U32(std::size_t at) const { return ReadLittleEndian(bytes_, at, 4); }
    void Put(std::size_t at, uint32_t value, int width) {
        // The read is made only for its bounds check, so a write outside the image throws
        // Malformed instead of writing.
        ReadLittleEndian(bytes_, at, width);
        for (int i = 0; i < width; ++i) bytes_[at + std::size_t(i)] = char(value >> (8 * i));
    }

    std::size_t Section(std::size_t i) const { return sectionTable_ + i * kSectionHeaderSize; }
    std::size_t VirtualSize(std::size_t i) const { return U32(Section(i) + 8); }
    std::size_t VirtualAddress(std::size_t i) const { return U32(Section(i) + 12); }
    std::size_t RawSize(std::size_t i) const { return U32(Section(i) + 16); }
    std::size_t RawPointer(std::size_t i) const { return U32(Section(i) + 20); }
    // A section with VirtualSize 0 takes its raw size as its extent in memory.
    std::size_t VirtualExtent(std::size_t i) const { return VirtualSize(i) ? VirtualSize(i) : RawSize(i); }
    std::size_t SymbolTable() const { return U32(fileHeader_ + kPointerToSymbolTable); }
    std::size_t Symbols() const { return U32(fileHeader_ + kNumberOfSymbols); }
    std::size_t StringTable() const { return SymbolTable() + Symbols() * kSymbolSize; }

    std::string RawName(std::size_t i) const {
        // Bounds check on the 8-byte name field before it is copied.
        ReadLittleEndian(bytes_, Section(i), 8);
        const std::string name = bytes_.substr(Section(i), 8);
        return name.substr(0, name.find('\0'));
    }

    // A name longer than eight characters is "/N": N is its offset in the string table after the symbols.
    std::string SectionName(std::size_t i) const {
        const std::string name = RawName(i);
        if (!name.starts_with("/") || !SymbolTable()) return name;
        std::size_t offset = 0;
        // A "/" name with no decimal number after it means the headers do not hold together.
        if (std::sscanf(name.c_str() + 1, "%zu", &offset) != 1) throw Malformed{};
        const std::size_t at = StringTable() + offset;
        // Bounds check that the name's first byte lies within the image.
        ReadLittleEndian(bytes_, at, 1);
        return bytes_.substr(at, bytes_.find('\0', at) - at);
    }

    // The string table with the long names of the kept sections alone, their headers rewritten to point
    // into it; empty when every kept name fits its header. (A loaded section may have a long name, as
    // .eh_frame on i686 has.)
    std::string KeptLongNames(std::size_t kept) {
        // Four bytes are reserved for the table's length, so the first name's offset is 4.
        std::string table(4, '\0');
        for (std::size_t i = 0; i < kept; ++i) {
            if (!RawName(i).starts_with("/")) continue;
            std::string reference = "/" + std::to_string(table.size());
            table += SectionName(i) + '\0';
            reference.resize(8, '\0');
            // With one long name ".eh_frame", the reference is "/4", padded with NULs to the 8
            // bytes of the field, and the table grows to 4 + 10 = 14 bytes.
            bytes_.replace(Section(i), 8, reference);
        }
        if (table.size() == 4) return "";
        // The length, 14 in that example, is written little-endian into the first four bytes.
        for (std::size_t i = 0; i < 4; ++i) table[i] = char(table.size() >> (8 * i));
        return table;
    }

    std::size_t KeptDataEnd(std::size_t kept) const {
        // The headers always stay, so the kept data ends no earlier than SizeOfHeaders, even if no
        // kept section has raw data.
        std::size_t end = U32(optionalHeader_ + kSizeOfHeaders);
        for (std::size_t i = 0; i < kept; ++i)
            if (RawSize(i)) end = std::max(end, RawPointer(i) + RawSize(i));
        return end;
    }

    std::pair<std::size_t, std::size_t> Directory(std::size_t index) const {
        // Directories past NumberOfRvaAndSizes count as absent, with address and size 0.
        if (index >= directoryCount_) return {0, 0};
        return {U32(directories_ + 8 * index), U32(directories_ + 8 * index + 4)};
    }

    bool ADirectoryPointsAtOrAfter(std::size_t kept) const {
        if (kept == sections_) return false;
        for (std::size_t i = 0; i < directoryCount_; ++i) {
            const auto [address, size] = Directory(i);
            // Any directory reaching past the start in memory of the first dropped section may
            // refer to it, so stripping is refused.
            if (size && address + size > VirtualAddress(kept)) return true;
        }
        return false;
    }

    // The sum of the image's 16-bit words with the carries folded back in, plus its length, the checksum
    // field itself counted as zero.
    uint32_t Checksum() {
        // The field is zeroed first so the old value does not enter the sum.
        Put(optionalHeader_ + kCheckSum, 0, 4);
        uint32_t sum = 0;
        for (std::size_t at = 0; at < bytes_.size(); at += 2) {
            // Words are little-endian; an odd last byte is added as a low byte alone.
            sum += uint8_t(bytes_[at]) | (at + 1 < bytes_.size() ? uint8_t(bytes_[at + 1]) << 8 : 0);
            // The carry is folded back at once, so the sum never outgrows 16 bits plus one carry:
            // 0x1FFFE folds to 0xFFFE + 1 = 0xFFFF.
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        return sum + uint32_t(bytes_.size());
    }

    std::string& bytes_;
    std::size_t fileHeader_ = 0, optionalHeader_ = 0, sectionTable_ = 0, sections_ = 0, directories_ = 0,
                directoryCount_ = 0;
};

} // namespace

std::string ImageKind::Describe() const {
    std::string text = format == ImageFormat::Elf ? "an ELF image for " : "a PE image for ";
    for (const MachineName& known : kMachineNames)
        if (known.format == format && known.machine == machine) return text + known.name;
    char number[16];
    // An unlisted machine is shown in hexadecimal, as in "a PE image for machine 0x1234".
    std::snprintf(number, sizeof number, "0x%X", machine);
    return text + "machine " + number;
}

std::optional<ImageKind> IdentifyImage(std::string_view bytes) {
    try {
        // ELF is tried first; a file that is neither comes back as nullopt from IdentifyPe.
        if (auto elf = IdentifyElf(bytes)) return elf;
        return IdentifyPe(bytes);
    } catch (const Malformed&) {
        // A header that points outside the bytes is treated as no known program.
        return std::nullopt;
    }
}

std::string StripPeDebugInformation(std::string image) {
    try {
        // PeImage works on a copy, so when a header turns out malformed halfway through Strip, the
        // untouched image is still there to return.
        std::string stripped = image;
        PeImage pe(stripped);
        const std::size_t kept = pe.KeptSections();
        if (!pe.CanStrip(kept)) return image;
        pe.Strip(kept);
        return stripped;
    } catch (const Malformed&) {
        return image;
    }
}

} // namespace tw::pack
