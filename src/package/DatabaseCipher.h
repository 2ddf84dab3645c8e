// The cipher of the database files "maindb" and "packagedb": GOST keyed with the HAVAL digest of a fixed
// text followed by the file's length.
#pragma once

#include <string>
#include <string_view>

namespace tw::package {

// The plain text of an enciphered database (same length; an empty input stays empty).
std::string DecipherDatabase(std::string_view bytes);
// The enciphered form of a database text, as the packager writes it.
std::string EncipherDatabase(std::string_view text);
// Reads the whole file and deciphers it; a file that cannot be read gives an empty text.
std::string DecryptDatabaseFile(std::string_view path);

} // namespace tw::package
