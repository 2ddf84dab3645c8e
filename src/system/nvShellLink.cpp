// The shell link (.lnk) format: a 76-byte header with the link's class identifier, the target's location
// (LinkInfo: volume and local base path), counted UTF-16 strings for the name, working folder, arguments and
// icon location, and a list of extra data blocks ended by an empty one. Texts are converted from and to the
// Windows-1252 code page. Readers of other makers accept exactly this layout, so its order is fixed.
#include "system/nvShellLink.h"

#include <array>

#include "platform/FileFind.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SystemInfo.h"
#include "system/nvFileUtils.h"

namespace tw::system {

namespace {

// The header's size is also its first field; ReadShellLink rejects a file whose first 32 bits hold
// another value.
constexpr uint32_t kHeaderSize = 0x4C;
// {00021401-0000-0000-C000-000000000046}, as stored.
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Header flag bits. FormatShellLink sets only IsUnicode, HasLinkInfo and the four text flags;
// ReadShellLink also skips a target ID list and reads, then drops, a relative path.
enum LinkFlags : uint32_t {
    HasLinkTargetIDList = 0x1,
    HasLinkInfo = 0x2,
    HasName = 0x4,
    HasRelativePath = 0x8,
    HasWorkingDir = 0x10,
    HasArguments = 0x20,
    HasIconLocation = 0x40,
    IsUnicode = 0x80,
};
constexpr uint32_t kVolumeIDAndLocalBasePath = 0x1;
// The LinkInfo header is seven 32-bit fields (28 bytes); the VolumeID follows it directly.
constexpr uint32_t kLinkInfoHeaderSize = 0x1C;
constexpr uint32_t kVolumeIDHeaderSize = 0x10;
// Counted strings carry a 16-bit count, so no text can exceed this many characters.
constexpr std::size_t kMaxCount = 0xFFFF;

// Windows-1252 characters 0x80 to 0x9F; the others are the same code points in Unicode.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Each byte maps to one UTF-16 unit: for example, byte 0xE9 stays 0x00E9, while bytes 0x80 to 0x9F
// are looked up at index byte minus 0x80.
uint16_t ToUnicode(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : byte;
}

// The reverse of ToUnicode by a linear search of the 32 entries; a unit the code page lacks
// becomes '?', so such characters are lost when a link is read.
char FromUnicode(uint16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit < 0x100)) return static_cast<char>(unit);
    for (std::size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == unit) return static_cast<char>(0x80 + i);
    return '?';
}

// Builds the file by appending little-endian numbers and raw bytes, so the order of calls is the
// order of fields in the file.
class Writer {
public:
    void U16(uint32_t value) { Bytes(value, 2); }
    void U32(uint32_t value) { Bytes(value, 4); }
    void U64(uint64_t value) { Bytes(value, 8); }
    void Raw(std::string_view bytes) { out_ += bytes; }
    // The count is the number of characters, equal to the number of UTF-16 units written, and only
    // its low 16 bits are stored; callers keep texts within kMaxCount.
    void Text(std::string_view text) { // counted UTF-16
        U16(static_cast<uint32_t>(text.size()));
        for (char c : text) U16(ToUnicode(c));
    }
    std::string& Out() { return out_; }

private:
    // Least significant byte first: 0x4C with count 4 appends 4C 00 00 00.
    void Bytes(uint64_t value, int count) {
        for (int i = 0; i < count; ++i) out_ += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    std::string out_;
};

// A cursor over the bytes: `at_` never passes the end, so Has never underflows.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool Has(std::size_t count) const { return count <= bytes_.size() - at_; }
    uint32_t U16() { return static_cast<uint32_t>(Number(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Number(4)); }
    // On failure the position stays where it was.
    bool Skip(std::size_t count) { return Has(count) ? (at_ += count, true) : false; }
    std::size_t Position() const { return at_; }
    // Unicode texts take two bytes per character and are converted through FromUnicode; otherwise
    // each byte is copied unconverted.
    std::optional<std::string> Text(bool unicode) {
        if (!Has(2)) return std::nullopt;
        const std::size_t count = U16();
        if (!Has(count * (unicode ? 2 : 1))) return std::nullopt;
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += unicode ? FromUnicode(static_cast<uint16_t>(U16())) : bytes_[at_++];
        return text;
    }

private:
    // On short data the cursor jumps to the end and 0 is returned, so every later read fails too
    // and a caller can detect truncation from Position. Bytes 4C 00 00 00 give 0x4C.
    uint64_t Number(int count) {
        if (!Has(count)) return at_ = bytes_.size(), 0;
        uint64_t value = 0;
        for (int i = count; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes_[at_ + i]);
        at_ += count;
        return value;
    }
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// LinkInfo with a VolumeID (the drive's type, no serial number or label) and the local base path.
std::string FormatLinkInfo(const std::string& target) {
    // The 16-byte VolumeID header plus one NUL for the empty label: 17 bytes.
    const uint32_t volumeSize = kVolumeIDHeaderSize + 1;
    const uint32_t basePathOffset = kLinkInfoHeaderSize + volumeSize;
    // Example target "C:\a.txt" (8 characters): the base path starts at 28 + 17 = 45, the suffix
    // at 45 + 8 + 1 = 54, and the structure's size is 55.
    const uint32_t suffixOffset = basePathOffset + static_cast<uint32_t>(target.size()) + 1;
    Writer info;
    // The total size counts the suffix's single NUL byte.
    info.U32(suffixOffset + 1);
    info.U32(kLinkInfoHeaderSize);
    info.U32(kVolumeIDAndLocalBasePath);
    info.U32(kLinkInfoHeaderSize);
    info.U32(basePathOffset);
    info.U32(0); // no network location
    info.U32(suffixOffset);
    info.U32(volumeSize);
    // The drive type of the target's root, such as "C:\".
    info.U32(platform::GetDriveType(target.substr(0, 2) + "\\"));
    info.U32(0); // serial number
    info.U32(kVolumeIDHeaderSize);
    info.Raw(std::string_view("\0", 1)); // empty volume label
    info.Raw(target);
    info.Raw(std::string_view("\0\0", 2)); // the base path's end and the empty common suffix
    return std::move(info.Out());
}

// The local path in a LinkInfo structure, bounded by its own size.
std::optional<std::string> ParseLinkInfo(std::string_view info) {
    // Reads the flags at offset 8, the base path's offset at 16 and the suffix's offset at 24.
    Reader reader(info);
    reader.Skip(8);
    const uint32_t flags = reader.U32();
    reader.Skip(4);
    const uint32_t basePath = reader.U32();
    reader.Skip(4);
    const uint32_t suffix = reader.U32();
    // The position is 28 only when all seven fields were read; a short structure leaves it at its
    // end.
    if (!reader.Has(0) || reader.Position() != 28) return std::nullopt;
    // Without a local base path the target is empty, not an error.
    if (!(flags & kVolumeIDAndLocalBasePath)) return std::string();
    auto stringAt = [&](uint32_t offset) -> std::optional<std::string> {
        // Offsets are relative to the structure's start, and each string must end with a NUL
        // inside it.
        if (offset >= info.size()) return std::nullopt;
        const auto end = info.find('\0', offset);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(info.substr(offset, end - offset));
    };
    // A suffix offset of 0 means no suffix. For what FormatLinkInfo writes, the base path is
    // joined with the empty suffix at 54, giving back the target unchanged.
    auto base = stringAt(basePath), tail = suffix ? stringAt(suffix) : std::string();
    if (!base || !tail) return std::nullopt;
    return *base + *tail;
}

// Maps ShowCmd 0, 1 or 2 to a window show command; any other value shows normally.
uint32_t ShowCommandOf(uint8_t code) {
    return code == 1   ? platform::SW_SHOWMINNOACTIVE
           : code == 2 ? platform::SW_SHOWMAXIMIZED
                       : platform::SW_SHOWNORMAL;
}

} // namespace

std::optional<std::string> FormatShellLink(const TShellLinkData& link, uint64_t creationTime,
                                           uint64_t accessTime, uint64_t writeTime) {
    // The four counted texts must fit a 16-bit count. The target is not limited, as it is held in
    // LinkInfo, which uses 32-bit offsets.
    const std::string* texts[] = {&link.Description, &link.WorkDir, &link.Arguments, &link.IconFile};
    for (const std::string* text : texts)
        if (text->size() > kMaxCount) return std::nullopt;
    // LinkInfo is written only for a drive-letter path such as "C:\x"; any other target is not
    // stored at all.
    const bool hasInfo = link.Target.size() >= 3 && link.Target[1] == ':';
    uint32_t flags = IsUnicode;
    if (hasInfo) flags |= HasLinkInfo;
    if (!link.Description.empty()) flags |= HasName;
    if (!link.WorkDir.empty()) flags |= HasWorkingDir;
    if (!link.Arguments.empty()) flags |= HasArguments;
    if (!link.IconFile.empty()) flags |= HasIconLocation;
    Writer out;
    // Size, class identifier, flags, attributes, three 8-byte times, file size, icon index, show
    // command, hotkey and 10 reserved bytes make 76 bytes.
    out.U32(kHeaderSize);
    out.Raw(std::string_view(reinterpret_cast<const char*>(kLinkClsid), sizeof kLinkClsid));
    out.U32(flags);
    out.U32(link.FileAttributes);
    out.U64(creationTime), out.U64(accessTime), out.U64(writeTime);
    out.U32(link.FileSize);
    out.U32(static_cast<uint32_t>(link.IconIndex));
    out.U32(link.ShowCommand);
    out.U16(link.Hotkey);
    out.U16(0), out.U32(0), out.U32(0); // reserved
    // After the header the parts must follow the flag order: LinkInfo, then name, working folder,
    // arguments and icon location.
    if (hasInfo) out.Raw(FormatLinkInfo(link.Target));
    if (flags & HasName) out.Text(link.Description);
    if (flags & HasWorkingDir) out.Text(link.WorkDir);
    if (flags & HasArguments) out.Text(link.Arguments);
    if (flags & HasIconLocation) out.Text(link.IconFile);
    // A 32-bit zero is the empty block that ends the extra data list.
    out.U32(0); // no extra data blocks
    return std::move(out.Out());
}

std::optional<TShellLinkData> ReadShellLink(std::string_view bytes) {
    Reader reader(bytes);
    // Checks the header size field and the class identifier at bytes 4 to 19 before reading any
    // further.
    if (!reader.Has(kHeaderSize) || reader.U32() != kHeaderSize ||
        bytes.substr(4, 16) != std::string_view(reinterpret_cast<const char*>(kLinkClsid), 16))
        return std::nullopt;
    reader.Skip(16);
    TShellLinkData link;
    const uint32_t flags = reader.U32();
    link.FileAttributes = reader.U32();
    // The three 8-byte times are not returned.
    reader.Skip(24);
    link.FileSize = reader.U32();
    link.IconIndex = static_cast<int32_t>(reader.U32());
    link.ShowCommand = reader.U32();
    link.Hotkey = static_cast<uint16_t>(reader.U16());
    reader.Skip(10);
    // A 16-bit size, then an ID list that is skipped undecoded.
    if ((flags & HasLinkTargetIDList) && !reader.Skip(reader.U16())) return std::nullopt;
    if (flags & HasLinkInfo) {
        const std::size_t start = reader.Position();
        const uint32_t size = reader.U32();
        // The size counts its own 4 bytes, which are already read, and must cover at least the
        // 28-byte header; ParseLinkInfo sees only these `size` bytes.
        if (size < 28 || !reader.Skip(size - 4)) return std::nullopt;
        auto target = ParseLinkInfo(bytes.substr(start, size));
        if (!target) return std::nullopt;
        link.Target = *target;
    }
    const bool unicode = flags & IsUnicode;
    // Listed in file order; the relative path is read into no field so that the cursor passes it.
    const std::pair<uint32_t, std::string*> strings[] = {{HasName, &link.Description},
                                                         {HasRelativePath, nullptr},
                                                         {HasWorkingDir, &link.WorkDir},
                                                         {HasArguments, &link.Arguments},
                                                         {HasIconLocation, &link.IconFile}};
    for (const auto& [flag, field] : strings) {
        if (!(flags & flag)) continue;
        auto text = reader.Text(unicode);
        if (!text) return std::nullopt;
        if (field) *field = *text;
    }
    // Any extra data blocks after the strings are left unread.
    return link;
}

bool TnvShellLink::SaveTo(std::string_view path) {
    LinkFile = std::string(path);
    return Save();
}

bool TnvShellLink::Save() {
    // The path fields lose their quotes; Arguments keep theirs.
    LinkFile = Dequote(LinkFile), Target = Dequote(Target), WorkDir = Dequote(WorkDir);
    Description = Dequote(Description), IconFile = Dequote(IconFile);
    TShellLinkData link{Target, Arguments, WorkDir, Description, IconFile, IconIndex, ShowCommandOf(ShowCmd),
                        Hotkey, 0,         0};
    // The target's path is kept in its full form, with the facts the shell records about it.
    if (!Target.empty()) {
        const std::string full = platform::GetFullPathName(Target);
        // A target with no full form writes nothing and answers false.
        if (full.empty()) return false;
        link.Target = full;
    }
    platform::FindData target;
    // A target that cannot be found still gets a link, with zero attributes, size and times.
    const bool found = !link.Target.empty() && platform::FindFirstFile(link.Target, target);
    if (found) link.FileAttributes = target.attributes, link.FileSize = static_cast<uint32_t>(target.size);
    const auto bytes =
        found ? FormatShellLink(link, target.creationTime, target.lastAccessTime, target.lastWriteTime)
              : FormatShellLink(link, 0, 0, 0);
    // False when a text is too long for the format or the file cannot be written.
    return bytes && WriteWholeFile(LinkFile, *bytes);
}

} // namespace tw::system
