// Helpers of the system services tests: machines with changed settings, and small PE images.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/posix/Machine.h"
#include "platform/posix/MachineConfig.h"
#include "support/TempMachine.h"

namespace tw::test {

// Rewrites the attached machine's machine.ini through `change` and attaches it again.
inline void Reconfigure(const TempMachine& machine,
                        const std::function<void(platform::posix::MachineConfig&)>& change) {
    auto config = platform::posix::CurrentMachine().Config();
    change(config);
    WriteHostFile(machine.Folder() + "/machine.ini", platform::posix::FormatMachineIni(config));
    platform::posix::AttachMachine(machine.Folder());
}

// The layout of a PE image with one .rsrc section holding a version resource; tests damage single fields.
struct PeLayout {
    static constexpr uint32_t kPeOffset = 0x40;
    static constexpr uint32_t kSectionTable = kPeOffset + 24 + 224;
    static constexpr uint32_t kResources = 0x200; // file offset of the section, RVA 0x1000
    static constexpr uint32_t kRootEntry = kResources + 16;
    static constexpr uint32_t kDataEntry = kResources + 0x48;
    static constexpr uint32_t kVersionInfo = kResources + 0x58;
    static constexpr uint32_t kFixedInfo = kVersionInfo + 40;
};

inline void Put(std::string& bytes, uint32_t offset, uint64_t value, int size) {
    if (bytes.size() < offset + size) bytes.resize(offset + size, '\0');
    for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A 32-bit PE image whose version resource holds the file version ms.ls.
inline std::string BuildPeImage(uint32_t ms, uint32_t ls) {
    using L = PeLayout;
    std::string b(L::kFixedInfo + 52, '\0');
    b[0] = 'M', b[1] = 'Z';
    Put(b, 0x3C, L::kPeOffset, 4);
    b.replace(L::kPeOffset, 4, std::string("PE\0\0", 4));
    Put(b, L::kPeOffset + 4, 0x14C, 2);   // i386
    Put(b, L::kPeOffset + 6, 1, 2);       // one section
    Put(b, L::kPeOffset + 20, 224, 2);    // optional header size
    Put(b, L::kPeOffset + 22, 0x2102, 2); // a DLL
    const uint32_t optional = L::kPeOffset + 24;
    Put(b, optional, 0x10B, 2);
    Put(b, optional + 92, 16, 4);          // data directories
    Put(b, optional + 96 + 16, 0x1000, 4); // resources: RVA
    Put(b, optional + 96 + 20, 0x100, 4);  //            size
    b.replace(L::kSectionTable, 5, ".rsrc");
    Put(b, L::kSectionTable + 8, 0x200, 4);   // virtual size
    Put(b, L::kSectionTable + 12, 0x1000, 4); // virtual address
    Put(b, L::kSectionTable + 16, 0x200, 4);  // raw size
    Put(b, L::kSectionTable + 20, L::kResources, 4);
    // Type 16 -> name 1 -> language 0x409 -> data.
    const uint32_t directories[] = {0, 0x18, 0x30};
    const uint32_t ids[] = {16, 1, 0x409};
    const uint32_t targets[] = {0x80000018, 0x80000030, 0x48};
    for (int level = 0; level < 3; ++level) {
        Put(b, L::kResources + directories[level] + 14, 1, 2);
        Put(b, L::kResources + directories[level] + 16, ids[level], 4);
        Put(b, L::kResources + directories[level] + 20, targets[level], 4);
    }
    Put(b, L::kDataEntry, 0x1000 + 0x58, 4);
    Put(b, L::kDataEntry + 4, 40 + 52, 4);
    Put(b, L::kVersionInfo, 40 + 52, 2);
    Put(b, L::kVersionInfo + 2, 52, 2);
    const std::string key = "VS_VERSION_INFO";
    for (std::size_t i = 0; i < key.size(); ++i)
        Put(b, L::kVersionInfo + 6 + uint32_t(i) * 2, uint8_t(key[i]), 2);
    Put(b, L::kFixedInfo, 0xFEEF04BD, 4);
    Put(b, L::kFixedInfo + 4, 0x10000, 4);
    Put(b, L::kFixedInfo + 8, ms, 4);
    Put(b, L::kFixedInfo + 12, ls, 4);
    Put(b, L::kFixedInfo + 16, ms, 4);
    Put(b, L::kFixedInfo + 20, ls, 4);
    b.resize(L::kResources + 0x200, '\0');
    return b;
}

// A type library in the MSFT format: GUID {00112233-4455-6677-8899-AABBCCDDEEFF}, version 1.2, locale 0x409,
// the name "SampleLib", the doc string "Sample library" and the help file given.
inline std::string BuildTypeLibrary(const std::string& helpFile) {
    constexpr uint32_t kSegments = 0x54, kGuids = kSegments + 15 * 16, kNames = kGuids + 24,
                       kStrings = kNames + 24;
    std::string b(kStrings, '\0');
    const uint32_t header[] = {0x5446534D, 0x00010002, 0,          0x409, 0,    0x41,       0x00020001,
                               0,          0,          0,          0,     0,    1,          9,
                               0,          16,         0xFFFFFFFF, 0x20,  0x80, 0xFFFFFFFF, 0};
    for (uint32_t i = 0; i < std::size(header); ++i) Put(b, i * 4, header[i], 4);
    for (uint32_t i = 0; i < 15; ++i) Put(b, kSegments + i * 16, 0xFFFFFFFF, 4);
    Put(b, kSegments + 5 * 16, kGuids, 4);
    Put(b, kSegments + 7 * 16, kNames, 4);
    Put(b, kSegments + 8 * 16, kStrings, 4);
    for (uint32_t i = 0; i < 16; ++i) b[kGuids + i] = static_cast<char>(i * 0x11);
    Put(b, kNames + 8, 9, 4);
    b.replace(kNames + 12, 9, "SampleLib");
    auto addString = [&](const std::string& text) {
        Put(b, static_cast<uint32_t>(b.size()), text.size(), 2);
        b += text;
        b.resize((b.size() + 3) & ~std::size_t(3), '\0');
    };
    addString("Sample library"); // at 0 in the string table
    addString(helpFile);         // at 16
    return b;
}

} // namespace tw::test
