// Locale information and case rules from the Windows locale functions.
#include "platform/win32/WindowsSupport.h"

#include "platform/DateTimeFormats.h"
#include "platform/Locale.h"

namespace tw::platform {

namespace {

// Windows' values of names that the header leaves undefined.
constexpr DWORD kCharsetFromCodePage = 2; // TCI_SRCCODEPAGE
constexpr DWORD kIgnoreCase = 1;          // NORM_IGNORECASE

using CaseMapping = DWORD(WINAPI*)(LPSTR, DWORD);

// The copy is mapped in place, so the caller's text never changes; an empty text skips the call.
std::string MapCase(std::string_view text, CaseMapping map) {
    std::string mapped(text);
    if (!mapped.empty()) map(mapped.data(), DWORD(mapped.size()));
    return mapped;
}

// GetLocaleInfoA's text, "" when it fails.
std::string LocaleText(LCID lcid, uint32_t type) {
    // The first call, with no buffer, asks for the size including the terminator: a decimal
    // separator "." gives 2, the second call writes 2 characters, and the text is cut back to 1.
    const int size = ::GetLocaleInfoA(lcid, type, nullptr, 0);
    if (size <= 0) return {};
    std::string text(std::size_t(size), '\0');
    const int written = ::GetLocaleInfoA(lcid, type, text.data(), size);
    text.resize(written > 0 ? std::size_t(written - 1) : 0); // without the terminator
    return text;
}

} // namespace

std::string GetLocaleInfo(uint32_t lcid, uint32_t type) {
    // A locale id that is not installed answers "" without asking GetLocaleInfoA.
    return ::IsValidLocale(lcid, LCID_INSTALLED) ? LocaleText(lcid, type) : std::string();
}

bool TranslateCharsetInfo(uint32_t codePage, uint32_t& charset) {
    CHARSETINFO info{};
    // With TCI_SRCCODEPAGE the first argument carries the code page itself, widened to pointer
    // size, not an address.
    if (!::TranslateCharsetInfo(reinterpret_cast<DWORD*>(uintptr_t(codePage)), &info, kCharsetFromCodePage))
        return false;
    charset = info.ciCharset;
    return true;
}

std::string CharUpper(std::string_view text) {
    return MapCase(text, ::CharUpperBuffA);
}

std::string CharLower(std::string_view text) {
    return MapCase(text, ::CharLowerBuffA);
}

// For example, "abc" against "ABD" ignores case, so it compares as less: CompareStringA answers 1,
// and the result is -1.
int CompareTextByLocale(std::string_view a, std::string_view b) {
    // CompareStringA answers 1, 2 or 3 for less, equal and greater.
    return ::CompareStringA(LOCALE_USER_DEFAULT, kIgnoreCase, a.data(), int(a.size()), b.data(),
                            int(b.size())) -
           2;
}

FormatSettings GetFormatSettings() {
    // Only the time separator is fixed, at ":"; the others come from the user's default locale,
    // each "" when its lookup fails.
    return WithFixedDateTimeFormats({LocaleText(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL),
                                     LocaleText(LOCALE_USER_DEFAULT, LOCALE_SDATE), ":",
                                     LocaleText(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE)});
}

} // namespace tw::platform
