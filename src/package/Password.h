// The setup password: its check value, the check itself, and the key of the enciphered payload.
#pragma once

#include <string>
#include <string_view>

#include "package/Haval.h"

namespace tw::project {
class TtwMainDatabase;
}

namespace tw::package {

// The value the packager stores in PswCheckHash for a password.
std::string PasswordCheckHash(std::string_view password);
// The project has a password: its variable PswCheckHash is not empty.
bool IsPasswordProtected(project::TtwMainDatabase& database);
// True without a password; otherwise the password's check value equals PswCheckHash exactly.
bool IsPasswordValid(project::TtwMainDatabase& database, std::string_view password);
// Whether a text gives the password away: it holds the password anywhere in it (a wizard may keep it in a
// variable of its own, alone or inside a longer text). Nothing gives an empty password away.
bool RevealsPassword(std::string_view text, std::string_view password);
// The 32-byte key of the enciphered payload.
inline THavalDigest PasswordKey(std::string_view password) {
    return HavalDigest(password);
}

} // namespace tw::package
