// The maintenance copy: package 0 cut after its presetup cabinet.
#include "package/MaintenanceCopy.h"

#include "package/CabinetSignature.h"
#include "package/PackageFile.h"
#include "package/PackageFormat.h"
#include "platform/EitherPath.h"

namespace tw::package {

namespace {

// The cabinet header fields the copy needs: the cabinet's size at offset 8, and the flags at offset 30,
// whose bit 2 says the cabinet continues in a further volume.
constexpr uint32_t kCabinetHeaderPrefix = 32;
constexpr uint32_t kSizeOffset = 8;
constexpr uint32_t kFlagsOffset = 30;
constexpr uint16_t kContinuesInNextVolume = 2;

bool ReadAt(platform::FileHandle& file, int64_t offset, std::string& bytes) {
    if (file.Seek(offset, platform::FILE_BEGIN) != offset) return false;
    uint32_t done = 0;
    return file.Read(bytes.data(), uint32_t(bytes.size()), done) && done == bytes.size();
}

uint32_t ReadU32(const std::string& bytes, uint32_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | uint8_t(bytes[at + i]);
    return value;
}

// The size of the cabinet whose header starts the bytes; 0 when it continues in a further volume.
uint32_t CabinetSize(std::string header, bool scrambled) {
    if (scrambled)
        for (char& c : header) c = char(uint8_t(c) ^ kScrambleKey);
    const uint16_t flags = uint16_t(uint8_t(header[kFlagsOffset]) | uint8_t(header[kFlagsOffset + 1]) << 8);
    if (flags & kContinuesInNextVolume) return 0;
    return ReadU32(header, kSizeOffset);
}

} // namespace

bool WriteMaintenanceCopy(const std::string& setupFile, const std::string& target) {
    auto source = platform::CreateEitherFile(setupFile, platform::GENERIC_READ, platform::FILE_SHARE_READ,
                                             platform::OPEN_EXISTING);
    if (!source) return false;
    const TPackageTail tail = ReadPackageTail(*source);
    if (!tail.Valid()) return false;
    const bool scrambled = tail.Flags & pfScrambled;
    const int64_t cabinetStart = FindCabinetSignature(*source, kPresetupSection, scrambled);
    std::string header(kCabinetHeaderPrefix, '\0');
    if (cabinetStart < 0 || !ReadAt(*source, cabinetStart, header)) return false;
    const uint32_t cabinetSize = CabinetSize(header, scrambled);
    const uint64_t kept = uint64_t(cabinetStart) + cabinetSize;
    const uint64_t packageSize = kept + kHeaderSize + kPackageMarker.size();
    if (cabinetSize == 0 || packageSize > tail.PackageSize) return false;
    const std::string end =
        WritePackageHeader(tail.EngineSize, uint32_t(packageSize), tail.Flags, tail.PresetupSize, 0) +
        tail.Trailer;
    auto copy = platform::CreateEitherFile(target, platform::GENERIC_WRITE, 0, platform::CREATE_ALWAYS);
    uint32_t done = 0;
    return copy && source->Seek(0, platform::FILE_BEGIN) == 0 && CopyFileBytes(*source, *copy, kept) &&
           copy->Write(end.data(), uint32_t(end.size()), done) && done == end.size();
}

} // namespace tw::package
