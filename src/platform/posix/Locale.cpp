// The locales the emulated machine knows, as Windows reports them, and the case rules of their code pages.
// The machine's user and system default locales and its installed ones come from machine.ini.
#include "platform/Locale.h"

#include <array>

#include "platform/AsciiCase.h"
#include "platform/DateTimeFormats.h"
#include "platform/posix/Machine.h"

namespace tw::platform {

namespace {

// One row per locale known to GetLocaleInfo and to the user-locale lookups.
struct LocaleFacts {
    uint32_t lcid;
    const char* abbreviation;
    const char* language;
    uint32_t codePage;
    const char* decimal;
    const char* dateSeparator;
    const char* shortDate;
};

// Searched linearly by FindLocale. Each lcid appears once.
constexpr LocaleFacts kLocales[] = {
    {1025, "ARA", "Arabic (Saudi Arabia)", 1256, ".", "/", "dd/MM/yy"},
    {1028, "CHT", "Chinese (Taiwan)", 950, ".", "/", "yyyy/M/d"},
    {1029, "CSY", "Czech", 1250, ",", ".", "d.M.yyyy"},
    {1030, "DAN", "Danish", 1252, ",", "-", "dd-MM-yyyy"},
    {1031, "DEU", "German (Germany)", 1252, ",", ".", "dd.MM.yyyy"},
    {1032, "ELL", "Greek", 1253, ",", "/", "d/M/yyyy"},
    {1033, "ENU", "English (United States)", 1252, ".", "/", "M/d/yyyy"},
    {1035, "FIN", "Finnish", 1252, ",", ".", "d.M.yyyy"},
    {1036, "FRA", "French (France)", 1252, ",", "/", "dd/MM/yyyy"},
    {1037, "HEB", "Hebrew", 1255, ".", "/", "dd/MM/yyyy"},
    {1038, "HUN", "Hungarian", 1250, ",", ".", "yyyy. MM. dd."},
    {1040, "ITA", "Italian (Italy)", 1252, ",", "/", "dd/MM/yyyy"},
    {1041, "JPN", "Japanese", 932, ".", "/", "yyyy/MM/dd"},
    {1042, "KOR", "Korean", 949, ".", "-", "yyyy-MM-dd"},
    {1043, "NLD", "Dutch (Netherlands)", 1252, ",", "-", "d-M-yyyy"},
    {1044, "NOR", "Norwegian (Bokmal)", 1252, ",", ".", "dd.MM.yyyy"},
    {1045, "PLK", "Polish", 1250, ",", "-", "yyyy-MM-dd"},
    {1046, "PTB", "Portuguese (Brazil)", 1252, ",", "/", "d/M/yyyy"},
    {1049, "RUS", "Russian", 1251, ",", ".", "dd.MM.yyyy"},
    {1053, "SVE", "Swedish", 1252, ",", "-", "yyyy-MM-dd"},
    {1055, "TRK", "Turkish", 1254, ",", ".", "dd.MM.yyyy"},
    {1058, "UKR", "Ukrainian", 1251, ",", ".", "dd.MM.yyyy"},
    {2052, "CHS", "Chinese (PRC)", 936, ".", "/", "yyyy/M/d"},
    {2057, "ENG", "English (United Kingdom)", 1252, ".", "/", "dd/MM/yyyy"},
    {2070, "PTG", "Portuguese (Portugal)", 1252, ",", "-", "dd-MM-yyyy"},
    {3082, "ESN", "Spanish (International Sort)", 1252, ",", "/", "dd/MM/yyyy"},
};

struct CharsetOfCodePage {
    uint32_t codePage;
    uint32_t charset;
};

// Searched linearly by TranslateCharsetInfo.
constexpr CharsetOfCodePage kCharsets[] = {
    {1252, 0},   {1250, 238}, {1251, 204}, {1253, 161}, {1254, 162}, {1255, 177}, {1256, 178},
    {1257, 186}, {1258, 163}, {874, 222},  {932, 128},  {936, 134},  {949, 129},  {950, 136},
};

// Returns nullptr for an lcid missing from kLocales.
const LocaleFacts* FindLocale(uint32_t lcid) {
    for (const auto& facts : kLocales)
        if (facts.lcid == lcid) return &facts;
    return nullptr;
}

// Upper-case partners of the letters above ASCII, as pairs of lower and upper byte.
struct CasePair {
    unsigned char lower, upper;
};

// Applied after the range loop in MakeTables, so these pairs override it. For code page 1252, byte
// 0xFF gets its partner only from this table, because the loop stops at 0xFE.
constexpr CasePair kWestern[] = {{0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};
constexpr CasePair kCentral[] = {{0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D}, {0x9E, 0x8E}, {0x9F, 0x8F},
                                 {0xB3, 0xA3}, {0xB9, 0xA5}, {0xBA, 0xAA}, {0xBE, 0xBC}, {0xBF, 0xAF}};
constexpr CasePair kCyrillic[] = {{0x90, 0x80}, {0x83, 0x81}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D},
                                  {0x9E, 0x8E}, {0x9F, 0x8F}, {0xA2, 0xA1}, {0xBC, 0xA3}, {0xB4, 0xA5},
                                  {0xB8, 0xA8}, {0xBA, 0xAA}, {0xBF, 0xAF}, {0xB3, 0xB2}, {0xBE, 0xBD}};

// Both directions of one code page's case mapping.
struct CaseTables {
    std::array<unsigned char, 256> upper, lower;
};

// Starts from the ASCII rules in both directions; `pair` then sets a lower byte's upper partner
// and the reverse together. Any code page other than 1252, 1250 and 1251 keeps only the ASCII
// rules. For example, under 1252, 0xE0 maps up to 0xC0 and 0xC0 maps down to 0xE0, while 0xF7 and
// 0xD7 map to themselves.
CaseTables MakeTables(uint32_t codePage) {
    CaseTables tables;
    for (int c = 0; c < 256; ++c) {
        tables.upper[c] = static_cast<unsigned char>(AsciiUpper(char(c)));
        tables.lower[c] = static_cast<unsigned char>(AsciiLower(char(c)));
    }
    auto pair = [&](unsigned char lower, unsigned char upper) {
        tables.upper[lower] = upper;
        tables.lower[upper] = lower;
    };
    auto pairs = [&](const auto& list) {
        for (const CasePair& p : list) pair(p.lower, p.upper);
    };
    // Code page 1250 takes the same range first and then its own pairs.
    if (codePage == 1252 || codePage == 1250) {
        // The Latin-1 letters, without the multiplication and division signs.
        for (int c = 0xE0; c <= 0xFE; ++c)
            if (c != 0xF7) pair(static_cast<unsigned char>(c), static_cast<unsigned char>(c - 0x20));
        if (codePage == 1252)
            pairs(kWestern);
        else
            pairs(kCentral);
    } else if (codePage == 1251) {
        // The Cyrillic range runs through 0xFF.
        for (int c = 0xE0; c <= 0xFF; ++c)
            pair(static_cast<unsigned char>(c), static_cast<unsigned char>(c - 0x20));
        pairs(kCyrillic);
    }
    return tables;
}

// The user default locale of the attached machine; none without a machine or for an unknown locale.
const LocaleFacts* UserLocale() {
    // FindCurrentMachine returns null when no machine is attached.
    const posix::Machine* machine = posix::FindCurrentMachine();
    return machine ? FindLocale(machine->Config().userLocale) : nullptr;
}

// The tables of the user default locale's code page; plain ASCII rules without a known user locale or for
// a code page without further letters.
const CaseTables& UserTables() {
    // The four tables are built once, on the first call; index 0 holds only the ASCII rules. The
    // user locale is looked up on every call, so the choice follows the machine attached at that
    // moment.
    static const std::array<CaseTables, 4> tables = {MakeTables(0), MakeTables(1252), MakeTables(1250),
                                                     MakeTables(1251)};
    const LocaleFacts* facts = UserLocale();
    switch (facts ? facts->codePage : 0) {
    case 1252:
        return tables[1];
    case 1250:
        return tables[2];
    case 1251:
        return tables[3];
    default:
        return tables[0];
    }
}

// Maps byte by byte, so a multibyte code page such as 932 falls back to the ASCII tables.
std::string Map(std::string_view text, const std::array<unsigned char, 256>& table) {
    std::string mapped(text);
    for (char& c : mapped) c = char(table[static_cast<unsigned char>(c)]);
    return mapped;
}

} // namespace

// Returns an empty string for an unknown lcid or an unsupported type.
std::string GetLocaleInfo(uint32_t lcid, uint32_t type) {
    const LocaleFacts* facts = FindLocale(lcid);
    if (!facts) return {};
    switch (type) {
    case LOCALE_SLANGUAGE:
        return facts->language;
    case LOCALE_SABBREVLANGNAME:
        return facts->abbreviation;
    case LOCALE_SDECIMAL:
        return facts->decimal;
    case LOCALE_SDATE:
        return facts->dateSeparator;
    case LOCALE_SSHORTDATE:
        return facts->shortDate;
    case LOCALE_IDEFAULTANSICODEPAGE:
        return std::to_string(facts->codePage);
    default:
        return {};
    }
}

// Leaves `charset` untouched when the code page is not listed.
bool TranslateCharsetInfo(uint32_t codePage, uint32_t& charset) {
    for (const auto& entry : kCharsets)
        if (entry.codePage == codePage) return charset = entry.charset, true;
    return false;
}

std::string CharUpper(std::string_view text) {
    return Map(text, UserTables().upper);
}

std::string CharLower(std::string_view text) {
    return Map(text, UserTables().lower);
}

// Compares the upper-case forms as unsigned bytes and returns their difference. For example, "abc"
// against "ABD" gives 0x43 - 0x44 = -1. When one string is a prefix of the other, the shorter one
// sorts first, so "ab" against "abc" gives -1.
int CompareTextByLocale(std::string_view a, std::string_view b) {
    const CaseTables& tables = UserTables();
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int x = tables.upper[static_cast<unsigned char>(a[i])];
        const int y = tables.upper[static_cast<unsigned char>(b[i])];
        if (x != y) return x - y;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Without a known user locale the defaults are ".", "/" and "M/d/yyyy". The time separator is
// always ":".
FormatSettings GetFormatSettings() {
    const LocaleFacts* facts = UserLocale();
    return WithFixedDateTimeFormats({facts ? facts->decimal : ".", facts ? facts->dateSeparator : "/", ":",
                                     facts ? facts->shortDate : "M/d/yyyy"});
}

} // namespace tw::platform
