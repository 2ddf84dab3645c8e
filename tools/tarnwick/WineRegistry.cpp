// The text form that Wine's server saves the registry in: a header line, a comment naming where the keys
// belong, then "[Key\\Path] TIME" lines each followed by its values ("name"=DATA, @=DATA for the default
// value). Names and strings are UTF-8 with C escapes ("\\", "\"", "\n", "\x2603", octal); hex data may
// continue on the next line after a final backslash.
#include "WineRegistry.h"

#include <cctype>
#include <fstream>
#include <stdexcept>

namespace tw::tool {

namespace {

using platform::RegValue;

// A problem in the file: the caller adds its name and line.
struct FormatError {
    std::string problem;
};

RegistryKey& Child(RegistryKey& key, const std::string& name) {
    auto& child = key.subkeys[name];
    if (!child) child = std::make_unique<RegistryKey>();
    return *child;
}

std::vector<std::string_view> PathParts(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t end = path.find('\\');
        if (end) parts.push_back(path.substr(0, end));
        path = end == std::string_view::npos ? std::string_view{} : path.substr(end + 1);
    }
    return parts;
}

void AppendUtf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += char(c);
    } else if (c < 0x800) {
        text += char(0xC0 | (c >> 6)), text += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += char(0xE0 | (c >> 12)), text += char(0x80 | ((c >> 6) & 0x3F)),
            text += char(0x80 | (c & 0x3F));
    } else {
        text += char(0xF0 | (c >> 18)), text += char(0x80 | ((c >> 12) & 0x3F));
        text += char(0x80 | ((c >> 6) & 0x3F)), text += char(0x80 | (c & 0x3F));
    }
}

// UTF-16 as UTF-8; a surrogate without its partner is kept as the code unit it is.
std::string Utf8(const std::u16string& units) {
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        AppendUtf8(text, c);
    }
    return text;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = AsciiLower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// One line of the file, read from left to right.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
    bool Take(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    void Expect(std::string_view word) {
        if (!Take(word)) throw FormatError{"expected '" + std::string(word) + "'"};
    }
    void SkipSpaces() {
        while (!AtEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }

    // Escaped text up to the unescaped `end`, which is consumed; with `end` NUL, the rest of the line.
    std::u16string Escaped(char end) {
        std::u16string units;
        while (!AtEnd() && text_[pos_] != end) {
            if (Take("\\")) {
                if (AtEnd()) break;
                if (Escape(units)) continue;
            }
            AppendCodePoint(units, Utf8CodePoint());
        }
        if (end && AtEnd()) throw FormatError{std::string("missing closing '") + end + "'"};
        ++pos_;
        return units;
    }

    // A hexadecimal number of at most `digits` digits; at least one is required.
    uint32_t Hex(int digits) {
        uint32_t value = 0;
        int count = 0;
        for (; count < digits && HexDigit(Peek()) >= 0; ++count) value = value * 16 + HexDigit(text_[pos_++]);
        if (!count) throw FormatError{"expected a hexadecimal number"};
        return value;
    }

    // Bytes written as "hex,hex,..." to the end of the line.
    std::string HexBytes() {
        std::string bytes;
        SkipSpaces();
        while (!AtEnd()) {
            const std::size_t start = pos_;
            const uint32_t byte = Hex(2);
            if (pos_ - start != 2) throw FormatError{"expected two hexadecimal digits per byte"};
            bytes += char(byte);
            SkipSpaces();
            if (!AtEnd()) Expect(",");
            SkipSpaces();
        }
        return bytes;
    }

private:
    // The escape after a backslash, as Wine's server reads it; false for a character that stands for itself.
    bool Escape(std::u16string& units) {
        static constexpr std::string_view kLetters = "abefnrtv", kControls = "\a\b\x1b\f\n\r\t\v";
        const char c = Peek();
        if (const std::size_t letter = kLetters.find(c); letter != std::string_view::npos) {
            ++pos_;
            units += char16_t(kControls[letter]);
        } else if (c == 'x') {
            ++pos_;
            units += HexDigit(Peek()) < 0 ? u'x' : char16_t(Hex(4));
        } else if (c >= '0' && c <= '7') {
            char16_t unit = 0;
            for (int i = 0; i < 3 && Peek() >= '0' && Peek() <= '7'; ++i)
                unit = unit * 8 + (text_[pos_++] - '0');
            units += unit;
        } else {
            return false;
        }
        return true;
    }

    char32_t Utf8CodePoint() {
        const auto lead = static_cast<unsigned char>(text_[pos_++]);
        const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (extra < 0) throw FormatError{"text that is not UTF-8"};
        char32_t c = extra ? lead & (0x3F >> extra) : lead;
        for (int i = 0; i < extra; ++i) {
            if (AtEnd() || (static_cast<unsigned char>(text_[pos_]) & 0xC0) != 0x80)
                throw FormatError{"text that is not UTF-8"};
            c = (c << 6) | (static_cast<unsigned char>(text_[pos_++]) & 0x3F);
        }
        return c;
    }

    static void AppendCodePoint(std::u16string& units, char32_t c) {
        if (c < 0x10000) return units.push_back(char16_t(c));
        c -= 0x10000;
        units.push_back(char16_t(0xD800 + (c >> 10)));
        units.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool IsStringType(uint32_t type) {
    return type == platform::REG_SZ || type == platform::REG_EXPAND_SZ || type == platform::REG_MULTI_SZ;
}

// Wine writes a string that lacks its terminator, or has an odd length, as its UTF-16 bytes: they become
// UTF-8 like a quoted string, with exactly the terminators they hold; an odd last byte stays as it is.
std::string Utf8OfUtf16Bytes(const std::string& bytes) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units += char16_t(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    std::string text = Utf8(units);
    if (bytes.size() % 2) text += bytes.back();
    return text;
}

// The data after "=": quoted strings of the string types, dword:, hex: and hex(TYPE):.
RegValue ParseData(Cursor& cursor) {
    struct StringForm {
        const char* tag;
        uint32_t type;
    };
    static constexpr StringForm kStrings[] = {{"\"", platform::REG_SZ},
                                              {"str:\"", platform::REG_SZ},
                                              {"str(2):\"", platform::REG_EXPAND_SZ},
                                              {"str(7):\"", platform::REG_MULTI_SZ}};
    for (const auto& form : kStrings)
        if (cursor.Take(form.tag)) return {form.type, Utf8(cursor.Escaped('"')) + '\0'};
    if (cursor.Take("dword:")) {
        const uint32_t number = cursor.Hex(8);
        return {platform::REG_DWORD,
                std::string{char(number), char(number >> 8), char(number >> 16), char(number >> 24)}};
    }
    if (cursor.Take("hex:")) return {platform::REG_BINARY, cursor.HexBytes()};
    if (cursor.Take("hex(")) {
        const uint32_t type = cursor.Hex(8);
        cursor.Expect("):");
        const std::string bytes = cursor.HexBytes();
        return {type, IsStringType(type) ? Utf8OfUtf16Bytes(bytes) : bytes};
    }
    throw FormatError{"unknown kind of value"};
}

std::pair<std::string, RegValue> ParseValue(std::string_view line) {
    Cursor cursor(line);
    std::string name;
    if (!cursor.Take("@")) {
        cursor.Expect("\"");
        name = Utf8(cursor.Escaped('"'));
    }
    cursor.Expect("=");
    RegValue value = ParseData(cursor);
    cursor.SkipSpaces();
    if (!cursor.AtEnd()) throw FormatError{"unexpected text after the value"};
    return {name, value};
}

// "[Key\\Path] TIME": the key's path.
std::string ParseKeyPath(std::string_view line) {
    Cursor cursor(line);
    cursor.Expect("[");
    return Utf8(cursor.Escaped(']'));
}

// The root key of ";; All keys relative to REGISTRY\\Machine" and the like.
std::string RootOf(std::string_view relativeTo) {
    std::string path = Utf8(Cursor(relativeTo).Escaped('\0'));
    if (StartsWithText(path, "REGISTRY\\")) path.erase(0, 9);
    const std::size_t end = path.find('\\');
    const std::string first = path.substr(0, end), rest = end == std::string::npos ? "" : path.substr(end);
    if (SameText(first, "Machine")) return "HKEY_LOCAL_MACHINE" + rest;
    if (SameText(first, "User")) return "HKEY_USERS" + rest;
    throw FormatError{"keys relative to an unknown root '" + path + "'"};
}

struct Line {
    std::size_t number;
    std::string text;
};

// The file's lines, a line that ends in a backslash joined with the next one, without its leading blanks.
std::vector<Line> LogicalLines(std::istream& in) {
    std::vector<Line> lines;
    bool continued = false;
    std::size_t number = 0;
    for (std::string text; std::getline(in, text);) {
        ++number;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (continued) {
            lines.back().text.pop_back();
            const std::size_t start = text.find_first_not_of(" \t");
            lines.back().text += start == std::string::npos ? "" : text.substr(start);
        } else {
            lines.push_back({number, text});
        }
        continued = !lines.back().text.empty() && lines.back().text.back() == '\\';
    }
    return lines;
}

class FileReader {
public:
    explicit FileReader(RegistryKey& registry) : registry_(registry) {}

    void Read(const std::string& line) {
        static constexpr std::string_view kRelative = ";; All keys relative to ";
        if (line.empty() || line[0] == '#') return;
        if (line.starts_with(kRelative)) {
            base_ = &registry_.Descend(RootOf(std::string_view(line).substr(kRelative.size())));
        } else if (line[0] == ';') {
            return;
        } else if (line[0] == '[') {
            if (!base_) throw FormatError{"a key before the line that says where the keys belong"};
            key_ = &base_->Descend(ParseKeyPath(line));
        } else if (line[0] == '@' || line[0] == '"') {
            if (!key_) throw FormatError{"a value before any key"};
            key_->values.push_back(ParseValue(line));
        } else {
            throw FormatError{"unexpected text"};
        }
    }

private:
    RegistryKey& registry_;
    RegistryKey* base_ = nullptr;
    RegistryKey* key_ = nullptr;
};

} // namespace

RegistryKey& RegistryKey::Descend(std::string_view path) {
    RegistryKey* key = this;
    for (const auto part : PathParts(path)) key = &Child(*key, std::string(part));
    return *key;
}

const RegistryKey* RegistryKey::Find(std::string_view path) const {
    const RegistryKey* key = this;
    for (const auto part : PathParts(path)) {
        const auto child = key->subkeys.find(part);
        if (child == key->subkeys.end()) return nullptr;
        key = child->second.get();
    }
    return key;
}

void RegistryKey::Remove(std::string_view path) {
    std::vector<std::string_view> parts = PathParts(path);
    if (parts.empty()) return;
    RegistryKey* parent = this;
    for (std::size_t i = 0; parent && i + 1 < parts.size(); ++i) {
        const auto child = parent->subkeys.find(parts[i]);
        parent = child == parent->subkeys.end() ? nullptr : child->second.get();
    }
    if (parent) parent->subkeys.erase(std::string(parts.back()));
}

void ReadWineRegistry(std::istream& in, const std::string& name, RegistryKey& registry) {
    const std::vector<Line> lines = LogicalLines(in);
    if (lines.empty() || lines[0].text != "WINE REGISTRY Version 2")
        throw std::runtime_error(name + " line 1: not a Wine registry file");
    FileReader reader(registry);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        try {
            reader.Read(lines[i].text);
        } catch (const FormatError& error) {
            throw std::runtime_error(name + " line " + std::to_string(lines[i].number) + ": " +
                                     error.problem);
        }
    }
}

void ReadWineRegistryFile(const std::string& file, RegistryKey& registry) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + file);
    ReadWineRegistry(in, file, registry);
}

} // namespace tw::tool
