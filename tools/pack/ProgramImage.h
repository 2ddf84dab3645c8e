// What kind of program an engine or a plug-in library is, told by its headers, and a Windows engine's copy
// without its debug information.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tw::pack {

enum class ImageFormat { Elf, Pe };

// A program's format and the processor it runs on (ELF e_machine or the PE file header's Machine): the
// engine loads plug-ins of its own kind only.
struct ImageKind {
    ImageFormat format;
    uint16_t machine;

    bool operator==(const ImageKind&) const = default;
    std::string Describe() const; // "a PE image for x86-64"
};

// The kind of the image, or nullopt when the bytes are neither an ELF nor a PE image.
std::optional<ImageKind> IdentifyImage(std::string_view bytes);

// The PE image without the debug sections that MinGW's linker puts at its end and without the COFF symbols
// after them, its headers rewritten to match (section count, image size, symbol table, checksum); the
// string table stays with the long section names that the kept sections need. An image laid out otherwise
// (other data after the sections, a signature) comes back unchanged: what it carries at its end is not known
// to be debug information.
std::string StripPeDebugInformation(std::string image);

} // namespace tw::pack
