// The engine's environment on Windows: the process environment, which Windows built from the system and
// user settings when it started the engine.
#include "platform/win32/WindowsSupport.h"

#include <cstring>

#include "platform/Environment.h"
#include "platform/WinError.h"

namespace tw::platform {

std::optional<std::string> GetEnvironmentVariable(std::string_view name) {
    const std::string key = win32::CString(name);
    // An empty value and a missing variable both read as no text; only the last error tells them apart.
    ::SetLastError(0);
    std::string value = win32::CallForString(
        [&](char* buffer, DWORD size) { return ::GetEnvironmentVariableA(key.c_str(), buffer, size); });
    if (value.empty() && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return value;
}

bool SetEnvironmentVariable(std::string_view name, const std::optional<std::string>& value) {
    const std::string key = win32::CString(name);
    return ::SetEnvironmentVariableA(key.c_str(), value ? value->c_str() : nullptr);
}

std::map<std::string, std::string, TextLess> GetEnvironmentBlock() {
    std::map<std::string, std::string, TextLess> block;
    char* strings = ::GetEnvironmentStringsA();
    if (!strings) return block;
    for (const char* entry = strings; *entry; entry += std::strlen(entry) + 1) {
        const std::string_view text(entry);
        // Entries that start with "=" ("=C:=C:\folder") hold the current folder of each drive, not variables.
        const auto equals = text.find('=', 1);
        if (text.starts_with('=') || equals == std::string_view::npos) continue;
        block.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    ::FreeEnvironmentStringsA(strings);
    return block;
}

} // namespace tw::platform
