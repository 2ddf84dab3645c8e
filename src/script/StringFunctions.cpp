// Text, list, version and date computations of the function library.
#include "script/StringFunctions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/AsciiCase.h"
#include "platform/Locale.h"
#include "script/EvaluatorValues.h"

namespace tw::script {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
    return text;
}

std::vector<std::string> SplitLines(std::string_view list) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : list) {
        // A CR ends a line and LF is dropped, so CR LF, lone CR and the CR of LF CR all end a
        // line, while a lone LF joins its neighbours.
        if (c == '\r')
            lines.push_back(std::move(line)), line.clear();
        else if (c != '\n')
            line += c;
    }
    // A trailing text without a final CR becomes a last line, but an empty tail adds nothing, so
    // "a\r\n" has one line.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string list;
    // Every line, the last included, gets CR LF, and an empty vector gives an empty string.
    for (const std::string& line : lines) list += line + "\r\n";
    return list;
}

int FindLine(const std::vector<std::string>& lines, std::string_view text, bool ignoreCase) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (ignoreCase ? SameText(lines[i], text) : lines[i] == text) return int(i);
    return -1;
}

std::vector<std::string_view> SplitCommas(std::string_view list) {
    std::vector<std::string_view> items;
    std::size_t start = 0;
    // Each comma ends an item, so "a,,b," gives "a", "", "b" and "", and an empty list gives one
    // empty item.
    for (std::size_t comma; (comma = list.find(',', start)) != std::string_view::npos; start = comma + 1)
        items.push_back(list.substr(start, comma - start));
    items.push_back(list.substr(start));
    return items;
}

bool InCommaList(std::string_view item, std::string_view list) {
    for (std::string_view candidate : SplitCommas(list))
        if (!candidate.empty() && platform::CompareTextByLocale(candidate, item) == 0) return true;
    return false;
}

std::string IncludeItem(std::string_view value, std::string_view item) {
    value = TrimBlanks(value);
    std::string result(value);
    // The list is trimmed before the check, so " a,b " with "c" gives "a,b,c". With "b" the answer
    // is the trimmed "a,b".
    if (InCommaList(item, value)) return result;
    if (!result.empty()) result += ',';
    return result.append(item);
}

std::string ExcludeItem(std::string_view value, std::string_view item) {
    std::string result;
    for (std::string_view candidate : SplitCommas(TrimBlanks(value))) {
        // Empty items are dropped too, so "a,,b,c" excluding "b" gives "a,c".
        if (candidate.empty() || SameText(candidate, item)) continue;
        if (!result.empty()) result += ',';
        result.append(candidate);
    }
    return result;
}

std::string SubString(std::string_view text, int32_t start, int32_t count) {
    // Positions are 1-based; a start below 1 counts as 1. SubString("abcdef", 2, 3) gives "bcd".
    std::size_t from = start < 1 ? 0 : std::size_t(start) - 1;
    if (count <= 0 || from >= text.size()) return {};
    // substr clips the count at the end of the text, so a count running past the end returns the
    // rest.
    return std::string(text.substr(from, std::size_t(count)));
}

namespace {

std::size_t Find(std::string_view text, std::string_view sought, std::size_t from, bool ignoreCase) {
    // Case folding here is ASCII-only, so letters outside ASCII match only when their bytes are
    // equal.
    if (!ignoreCase) return text.find(sought, from);
    auto same = [](char a, char b) { return AsciiUpper(a) == AsciiUpper(b); };
    // The start is clamped to the text length so the iterator stays valid even when `from` lies
    // past the end.
    auto found = std::search(text.begin() + std::ptrdiff_t(std::min(from, text.size())), text.end(),
                             sought.begin(), sought.end(), same);
    return found == text.end() ? std::string_view::npos : std::size_t(found - text.begin());
}

} // namespace

int FindSubString(std::string_view text, std::string_view sought, int32_t start) {
    std::size_t from = start < 1 ? 0 : std::size_t(start) - 1;
    if (sought.empty() || from >= text.size()) return 0;
    // The search is always case-insensitive. For example FindSubString("Hello", "L", 1) finds the
    // first "l" and answers 3.
    std::size_t found = Find(text, sought, from, true);
    return found == std::string_view::npos ? 0 : int(found) + 1;
}

std::string ReplaceString(std::string_view text, std::string_view sought, std::string_view replacement,
                          bool ignoreCase) {
    // Returning early on an empty pattern keeps the loop below from matching at the same spot
    // forever.
    if (sought.empty()) return std::string(text);
    std::string result;
    std::size_t from = 0;
    for (std::size_t found; (found = Find(text, sought, from, ignoreCase)) != std::string_view::npos;
         from = found + sought.size()) {
        result.append(text.substr(from, found - from)).append(replacement);
    }
    return result.append(text.substr(from));
}

namespace {

// major = first * 65536 + second, minor = third * 65536 + fourth.
std::pair<int64_t, int64_t> VersionValues(std::string_view version) {
    int64_t parts[4] = {0, 0, 0, 0};
    std::size_t start = 0;
    for (int i = 0; i < 4 && start <= version.size(); ++i) {
        std::size_t point = version.find('.', start);
        std::string_view part =
            version.substr(start, point == std::string_view::npos ? point : point - start);
        // A part that is not an integer reads as 0, so "1.x.3" compares like "1.0.3".
        parts[i] = ReadInteger(part, 0);
        if (point == std::string_view::npos) break;
        start = point + 1;
    }
    // For example "1.2.3" gives major 1*65536+2 = 65538 and minor 3*65536+0 = 196608.
    return {parts[0] * 65536 + parts[1], parts[2] * 65536 + parts[3]};
}

int Sign(auto difference) {
    return difference > 0 ? 1 : difference < 0 ? -1 : 0;
}

} // namespace

int CompareVersions(std::string_view first, std::string_view second) {
    auto [major1, minor1] = VersionValues(first);
    auto [major2, minor2] = VersionValues(second);
    return major1 != major2 ? Sign(major1 - major2) : Sign(minor1 - minor2);
}

int32_t RoundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    double rounded = std::nearbyint(value); // the default rounding mode rounds halves to even
    // Values beyond the 32-bit range saturate, so 1e10 gives 2147483647. Halves go to even, so
    // -2.5 gives -2.
    if (rounded <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (rounded >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return int32_t(rounded);
}

namespace {

// The order of day, month and year in a short date format such as "dd.MM.yyyy": the letters 'd', 'm' and
// 'y' by their first appearance; month, day, year when the format names them not all.
std::array<char, 3> DateFieldOrder(std::string_view format) {
    std::array<char, 3> order{};
    std::size_t count = 0;
    for (char c : format) {
        const char field = AsciiLower(c);
        // Case is ignored and only first appearances count, so "dd.MM.yyyy" gives d, m, y and
        // "yyyy-MM-dd" gives y, m, d.
        if ((field == 'd' || field == 'm' || field == 'y') &&
            std::find(order.begin(), order.end(), field) == order.end() && count < 3)
            order[count++] = field;
    }
    return count == 3 ? order : std::array<char, 3>{'m', 'd', 'y'};
}

// A date and time as the process's short formats write them: the date's three numbers in the order of the
// short date format, joined by the date separator (blanks after it allowed), "h:mm[:ss]" with the time
// separator and an optional AM or PM; either part alone or both separated by blanks. Answers seconds since
// day zero (12/30/1899).
class DateTimeReader {
public:
    DateTimeReader(std::string_view text, const platform::FormatSettings& settings)
        : text_(TrimBlanks(text)), order_(DateFieldOrder(settings.shortDateFormat)),
          dateSeparator_(settings.dateSeparator), timeSeparator_(settings.timeSeparator) {}

    bool Read(double& seconds) {
        double days = 0, time = 0;
        bool haveDate = ReadDate(days);
        SkipBlanks();
        bool haveTime = ReadTime(time);
        SkipBlanks();
        // Blanks between and after the parts are skipped. Any other text left over makes the whole
        // reading fail.
        if (!(haveDate || haveTime) || at_ != text_.size()) return false;
        // A time alone counts from day zero. A date alone is midnight of that day.
        seconds = days * 86400 + time;
        return true;
    }

private:
    bool Number(int& value, std::size_t maxDigits) {
        std::size_t start = at_;
        value = 0;
        // The digit cap stops at 2 or 4 digits, so a day written "123" reads 12 and the separator
        // check then fails.
        while (at_ < text_.size() && at_ - start < maxDigits && text_[at_] >= '0' && text_[at_] <= '9')
            value = value * 10 + (text_[at_++] - '0');
        return at_ > start;
    }
    bool Accept(std::string_view separator) {
        // An empty separator never matches, so with no date separator a date with three fields
        // cannot be read.
        if (separator.empty() || text_.substr(at_, separator.size()) != separator) return false;
        at_ += separator.size();
        return true;
    }
    void SkipBlanks() {
        while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    }

    bool ReadDate(double& days) {
        std::size_t start = at_;
        int month = 0, day = 0, year = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            // On failure the cursor goes back to where the date began, so ReadTime can try the
            // same text.
            if (i > 0 && !Accept(dateSeparator_)) return at_ = start, false;
            if (i > 0) SkipBlanks();
            int& field = order_[i] == 'd' ? day : order_[i] == 'm' ? month : year;
            if (!Number(field, order_[i] == 'y' ? 4 : 2)) return at_ = start, false;
        }
        // The trailing separator is optional and its absence is not an error.
        Accept(dateSeparator_); // a format such as "yyyy. MM. dd." ends with the separator
        // Years below 100 use a window: 49 becomes 2049 and 50 becomes 1950.
        if (year < 100) year += year < 50 ? 2000 : 1900;
        static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        // Days are checked against the month length, with February allowing 29 only in leap years,
        // so 2/29/1900 is rejected.
        if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1] + (month == 2 && leap))
            return at_ = start, false;
        // Subtracting day zero's count makes the epoch of DaysFromCivil cancel out, so 12/31/1899
        // reads as 1 day.
        days = double(DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30));
        return true;
    }

    bool ReadTime(double& seconds) {
        int hour, minute, second = 0;
        std::size_t start = at_;
        // Hours and minutes are required, with one or two digits each; seconds are optional after
        // a second separator.
        if (!(Number(hour, 2) && Accept(timeSeparator_) && Number(minute, 2))) return at_ = start, false;
        if (Accept(timeSeparator_) && !Number(second, 2)) return at_ = start, false;
        SkipBlanks();
        int ampm = ReadAmPm();
        // With AM or PM the hour must lie between 1 and 12. Without them, a 24-hour hour up to 23
        // is accepted.
        if (ampm && (hour < 1 || hour > 12)) return at_ = start, false;
        // 12 AM becomes hour 0 and 12 PM stays 12, so "12:30 PM" gives 45000 seconds.
        if (ampm) hour = hour % 12 + (ampm == 2 ? 12 : 0);
        if (hour > 23 || minute > 59 || second > 59) return at_ = start, false;
        seconds = hour * 3600.0 + minute * 60.0 + second;
        return true;
    }

    // 0 none, 1 AM, 2 PM.
    int ReadAmPm() {
        std::string_view rest = text_.substr(at_);
        // Only two letters are consumed, such as "AM" or "pm". Any text after them is left for
        // Read, which then fails.
        if (rest.size() < 2 || AsciiUpper(rest[1]) != 'M') return 0;
        char first = AsciiUpper(rest[0]);
        if (first != 'A' && first != 'P') return 0;
        at_ += 2;
        return first == 'A' ? 1 : 2;
    }

    static int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
        // Counting years from March puts the leap day at the end of each year.
        year -= month <= 2;
        // Each 400-year era has 146097 days. Shifting negative years down before the division
        // makes it round toward minus infinity.
        int64_t era = (year >= 0 ? year : year - 399) / 400;
        int64_t yearOfEra = year - era * 400;
        // This maps March to 0 and February to 11. For a March date it gives day - 1.
        int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
        int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
        return era * 146097 + dayOfEra;
    }

    // This view into the caller's text stays valid only while the text it views does; ReadDateTime
    // uses the reader within a single expression.
    std::string_view text_;
    std::array<char, 3> order_;
    std::string dateSeparator_, timeSeparator_;
    // The read position only moves forward, except where a failed date or time resets it to where
    // that part started.
    std::size_t at_ = 0;
};

double ReadDateTime(std::string_view text, const platform::FormatSettings& settings) {
    double seconds = 0;
    if (!DateTimeReader(text, settings).Read(seconds))
        throw std::runtime_error("'" + std::string(text) + "' is not a valid date and time");
    return seconds;
}

} // namespace

int CompareDateTexts(std::string_view first, std::string_view second) {
    // The settings are taken once, so both texts are read with the same separators and field
    // order.
    const platform::FormatSettings settings = platform::GetFormatSettings();
    double a = ReadDateTime(first, settings);
    double b = ReadDateTime(second, settings);
    // Only the sign of the difference in seconds is returned.
    return Sign(a - b);
}

} // namespace tw::script
