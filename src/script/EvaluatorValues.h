// How the expression language reads its string values as numbers and truth values, and writes them back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "project/Variables.h"

namespace tw::script {

// Optional leading spaces, an optional sign, digits, optionally "." and digits, optionally an exponent;
// nothing else. Text that breaks the rule, or whose value lies beyond the double range, reads as 0.
double ReadNumber(std::string_view text);
// The general number format: at most 15 significant digits, no trailing zeros, exponent form ("1E20",
// "1E-5") for very large or very small magnitudes, the user's decimal separator.
std::string FormatNumber(double value);
// Integers are read as the variables interface reads them.
using project::ReadInteger;
using project::TryReadInteger;
// True exactly when the first character is "1".
inline bool IsTrue(std::string_view text) {
    return !text.empty() && text.front() == '1';
}
inline std::string TruthText(bool value) {
    return value ? "1" : "0";
}

} // namespace tw::script
