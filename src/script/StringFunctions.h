// The text, list, version and date computations behind the built-in functions that need no system service.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::script {

// Line lists: a carriage return ends a line, line feeds are ignored, a last line without a carriage
// return counts only when it is not empty.
std::vector<std::string> SplitLines(std::string_view list);
// Every line followed by CR LF, the last one included.
std::string JoinLines(const std::vector<std::string>& lines);
// -1 when no line is equal.
int FindLine(const std::vector<std::string>& lines, std::string_view text, bool ignoreCase);

// The items between the commas, empty ones included.
std::vector<std::string_view> SplitCommas(std::string_view list);
// Comma lists: the value trimmed of blanks, the item appended unless already present (ignoring case by the
// user's locale).
std::string IncludeItem(std::string_view value, std::string_view item);
// The value trimmed, every item equal to `item` (ignoring ASCII case) and every empty item left out.
std::string ExcludeItem(std::string_view value, std::string_view item);
// Whether `item` equals one of the comma-separated items (ignoring case by the user's locale; empty items
// are skipped).
bool InCommaList(std::string_view item, std::string_view list);

// 1-based positions; a start below 1 counts as 1.
std::string SubString(std::string_view text, int32_t start, int32_t count);
// The 1-based position of the first match at or after `start`, ignoring case; 0 when none.
int FindSubString(std::string_view text, std::string_view sought, int32_t start);
// Replaces every occurrence from left to right, never re-reading replaced text.
std::string ReplaceString(std::string_view text, std::string_view sought, std::string_view replacement,
                          bool ignoreCase);

// 1, 0 or -1 as the first version (up to four numbers joined by points) is above, equal to or below the
// second.
int CompareVersions(std::string_view first, std::string_view second);
// The nearest 32-bit integer, halves to the even neighbour; values beyond the range are clamped.
int32_t RoundHalfEven(double value);
// 1, 0 or -1, both read in the process's short date and time formats; raises std::runtime_error "'%s' is not a valid date and time" for a text that is none.
int CompareDateTexts(std::string_view first, std::string_view second);

// Without the blanks (codes up to 32) at both ends.
std::string_view TrimBlanks(std::string_view text);

} // namespace tw::script
