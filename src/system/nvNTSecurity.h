// Security identifiers: whether the user has administrative rights.
#pragma once

#include <stdexcept>

namespace tw::system {

// The administrators group, S-1-5-32-544: authority 5, sub-authorities 32 and 544.
constexpr const char* kAdministratorsSid = "S-1-5-32-544";

class ESecurityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Always true on Windows 9x; on NT whether the process token's groups hold the administrators group
// (false when the token cannot be examined).
bool IsAdmin();

} // namespace tw::system
