// Reading and writing numbers and truth values of the expression language.
#include "script/EvaluatorValues.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/Locale.h"

namespace tw::script {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the run of digits at `at`.
std::size_t Digits(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && IsDigit(text[end])) ++end;
    return end - at;
}

// Checks the number rule; on success `text` is cut to what from_chars accepts (no spaces, no "+").
bool MatchNumber(std::string_view& text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') ++at;
    text.remove_prefix(at);
    at = 0;
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    else if (!text.empty() && text[0] == '-')
        at = 1;
    std::size_t digits = Digits(text, at);
    if (digits == 0) return false;
    at += digits;
    if (at < text.size() && text[at] == '.') {
        std::size_t fraction = Digits(text, at + 1);
        if (fraction == 0) return false;
        at += 1 + fraction;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
        std::size_t exponent = Digits(text, at);
        if (exponent == 0) return false;
        at += exponent;
    }
    return at == text.size();
}

} // namespace

double ReadNumber(std::string_view text) {
    if (!MatchNumber(text)) return 0;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Underflow reads as 0 like everything out of range; the rule accepts no infinite value.
        return 0;
    }
    return error == std::errc() ? value : 0;
}

std::string FormatNumber(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    if (value == 0) return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15G", value);
    std::string text(buffer);
    if (std::size_t point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, platform::GetFormatSettings().decimalSeparator);
    // "1E+20" and "1.5E-05" become "1E20" and "1.5E-5".
    std::size_t e = text.find('E');
    if (e == std::string::npos) return text;
    std::string mantissa = text.substr(0, e);
    std::string sign = text[e + 1] == '-' ? "-" : "";
    std::size_t digits = text.find_first_not_of("+-0", e + 1);
    return mantissa + "E" + sign + (digits == std::string::npos ? "0" : text.substr(digits));
}

} // namespace tw::script
