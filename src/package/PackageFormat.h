// The stored format of setup and package files, shared by the engine, the cabinet module and the packager.
// Changing any value here makes every setup built before unreadable, so these only ever grow.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tw::package {

// The marker between the package header and the variables trailer.
constexpr std::string_view kPackageMarker = "TWPEND";
// The header in front of the marker: EngineSize, PackageSize, Flags (u32), PresetupSize, DataSize (u64).
constexpr uint32_t kHeaderSize = 28;
// The marker is searched for in this many bytes at the end of the file, so the trailer must fit in them.
constexpr uint32_t kMarkerSearchSize = 0x10000;

// A cabinet data block expands to at most 32 KiB behind its 8-byte header, so the files of a cabinet are
// never more than this many times its size.
constexpr uint64_t kMaxCabinetExpansion = 4096;
// The most payload bytes a package header may announce (256 TiB); many packages together still add up
// within a signed 64-bit total.
constexpr uint64_t kMaxContentSize = uint64_t(1) << 48;

// Package flags.
constexpr uint32_t pfScrambled = 1;
constexpr uint32_t pfNoPreparationWindow = 2;
constexpr uint32_t pfSilentPreparation = 4;

// Every byte of a scrambled package body is XORed with this key.
constexpr uint8_t kScrambleKey = 0xA7;

// The key of the database files is the HAVAL digest of this text followed by the file's length in decimal.
constexpr std::string_view kDatabaseKeyText = "Hq3<Zu,7Ke";
// The password check value is HashText of the password framed by these letters.
constexpr std::string_view kPasswordFrame = "vbq%svbq";

// The 8 bytes that start a cabinet ("MSCF" and four zero bytes), kept under a mask of their own. The module
// counts cabinet signatures from the start of the package file, the engine included, and compares each byte
// either as read or descrambled: a copy of the signature, plain or XORed with the scrambling key, anywhere in
// a program that carries the module (its data, its code, its debug information) would be counted as the
// package's first cabinet. CabinetSignature() unmasks them at run time.
constexpr uint8_t kCabinetSignatureMask = 0x5C;
constexpr std::array<uint8_t, 8> kMaskedCabinetSignature = {
    'M' ^ kCabinetSignatureMask, 'S' ^ kCabinetSignatureMask, 'C' ^ kCabinetSignatureMask,
    'F' ^ kCabinetSignatureMask, kCabinetSignatureMask,       kCabinetSignatureMask,
    kCabinetSignatureMask,       kCabinetSignatureMask};

// Section indexes of the cabinets in a package body.
constexpr int kPresetupSection = 0;
constexpr int kPayloadSection = 1;

// Entries of the payload cabinet start with this folder.
constexpr std::string_view kPayloadPrefix = "data\\";

} // namespace tw::package
