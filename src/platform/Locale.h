// Locale information of the Windows machine: the facts of each locale (names, code page, separators, date
// format), the character set of a code page, and the case rules of the user's ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tw::platform {

constexpr uint32_t LOCALE_SLANGUAGE = 0x0002;
constexpr uint32_t LOCALE_SABBREVLANGNAME = 0x0003;
constexpr uint32_t LOCALE_SDECIMAL = 0x000E;
constexpr uint32_t LOCALE_SDATE = 0x001D;
constexpr uint32_t LOCALE_SSHORTDATE = 0x001F;
constexpr uint32_t LOCALE_IDEFAULTANSICODEPAGE = 0x1004;

constexpr uint32_t DEFAULT_CHARSET = 1;

// The requested fact of an installed locale as text; "" for a locale that is not installed or a fact that is
// not known (GetLocaleInfo failing).
std::string GetLocaleInfo(uint32_t lcid, uint32_t type);
// The character set of an ANSI code page (TranslateCharsetInfo with TCI_SRCCODEPAGE); false for none.
bool TranslateCharsetInfo(uint32_t codePage, uint32_t& charset);

// Case mapping and case-insensitive comparison by the rules of the user default locale's ANSI code page
// (CharUpperBuff, CharLowerBuff, CompareString with NORM_IGNORECASE); bytes outside its letters stay as
// they are.
std::string CharUpper(std::string_view text);
std::string CharLower(std::string_view text);
int CompareTextByLocale(std::string_view a, std::string_view b);

// The number and date formats of the process. They start as the user default locale's (decimal separator,
// date separator, short date format; the time separator is ":"); without an attached machine they are ".",
// "/" and "M/d/yyyy", and the case rules above are ASCII alone. A program may fix its date and time formats.
struct FormatSettings {
    std::string decimalSeparator;
    std::string dateSeparator;
    std::string timeSeparator;
    std::string shortDateFormat;
};
FormatSettings GetFormatSettings();
// Fixes the date and time formats of the process; the decimal separator stays the user's. An empty short
// date format gives the user's formats back.
void SetDateTimeFormats(std::string shortDateFormat, std::string dateSeparator, std::string timeSeparator);

} // namespace tw::platform
