// Conversions between the engine's 8-bit text (the ANSI code page, as the A functions take it) and the
// UTF-16 text of the W-only interfaces (COM, OLE automation, ntdll). Include WindowsSupport.h first.
#pragma once

#include <string>
#include <string_view>

namespace tw::platform::win32 {

inline std::wstring WideText(std::string_view text) {
    if (text.empty()) return {};
    const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

inline std::string NarrowText(std::wstring_view text) {
    if (text.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(std::size_t(size), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

} // namespace tw::platform::win32
