// The system font table (AddFontResource, RemoveFontResource) and the broadcasts that tell every top-level
// window of a changed setting (SendMessageTimeout to HWND_BROADCAST).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::platform {

constexpr uint32_t WM_WININICHANGE = 0x001A;
constexpr uint32_t WM_FONTCHANGE = 0x001D;

// Adds the fonts of a file to the table; the number added, 0 when the file holds none or is missing.
int AddFontResource(std::string_view path);
// False when the file's fonts are not in the table.
bool RemoveFontResource(std::string_view path);
// The font files in the table, in the order they were added. Windows cannot list its table: there it is the
// fonts registered under the fonts key (loaded at logon), then those that this process added.
std::vector<std::string> FontResources();

// Sends the message to every top-level window, giving up on hung ones after `timeoutMs` (SMTO_ABORTIFHUNG);
// `text` is the string that lParam points to ("" for an lParam of 0).
void BroadcastMessage(uint32_t message, uintptr_t wParam, std::string_view text, uint32_t timeoutMs);
// The broadcasts sent on the machine, oldest first, each "0xMMMM wParam text"; Windows keeps no such record,
// so there it is empty.
std::vector<std::string> BroadcastTranscript();

} // namespace tw::platform
