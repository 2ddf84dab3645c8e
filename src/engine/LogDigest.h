// The digest of the installation log in the product's key: written by every run that rewrites the log,
// checked by every maintenance run before it changes anything, so that a log edited or cut short after the
// installation never steers what a later run removes.
#pragma once

#include <string_view>

namespace tw::engine {

struct TtwRunState;

// The value of the product's key that holds the SHA-256 of the log (64 lower-case hexadecimal digits).
constexpr std::string_view kLogDigestValue = "InstallLogDigest";

// Writes the end record and the log, then the log's digest into the product's key (when the key exists).
void SealInstallLog(TtwRunState& state);
// Whether the log is the one the last run wrote. A log of an older engine (no digest recorded, no end
// record) is taken as it is. Otherwise shows the box that the log was changed and answers false.
bool InstallLogUnchanged(TtwRunState& state);

} // namespace tw::engine
