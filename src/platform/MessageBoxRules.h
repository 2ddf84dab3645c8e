// The parts of message boxes that every host shares: the buttons of each kind of box, the declining
// default, the rules of an answers file and the transcript's line format.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MessageBox.h"

namespace tw::platform::boxes {

// The button codes of a box, in the order they are shown.
std::vector<int> ButtonsOf(uint32_t flags);
std::string ButtonsText(uint32_t flags);
std::string IconText(uint32_t flags);
int DecliningAnswer(uint32_t flags);
// The button a reply names, by its name or its first letter, ignoring case; nullopt when it names none of
// the box's buttons.
std::optional<int> ParseAnswer(std::string_view reply, uint32_t flags);
// The answer of the first rule of an answers file's text that matches the box.
std::optional<int> AnswerFromRules(std::string_view rules, std::string_view text, uint32_t flags);

// A transcript line (without its line feed) and back; tabs, line breaks and backslashes are escaped.
std::string FormatRecord(const MessageBoxRecord& record);
std::optional<MessageBoxRecord> ParseRecord(std::string_view line);

} // namespace tw::platform::boxes
