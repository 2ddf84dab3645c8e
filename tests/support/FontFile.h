// Small font files for the tests that install fonts.
#pragma once

#include <string>

namespace tw::test {

// A TrueType font file whose naming table holds the full name (Windows platform, UTF-16), as the packager
// reads a font's name from it.
std::string FontFile(const std::string& fullName);

} // namespace tw::test
