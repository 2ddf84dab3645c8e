// The setup password check.
#include "package/Password.h"

#include "package/PackageFormat.h"
#include "project/TWMainDatabase.h"
#include "project/Variables.h"

namespace tw::package {

namespace {

// PswCheckHash reads as empty when the variable is missing, and both checks below treat that as no
// password.
std::string CheckHashOf(project::TtwMainDatabase& database) {
    return project::GetVariable(&database, "PswCheckHash", "");
}

} // namespace

// The first "%s" of the frame is replaced by the password, and the framed text is hashed into 64
// hex digits.
std::string PasswordCheckHash(std::string_view password) {
    std::string framed(kPasswordFrame);
    framed.replace(framed.find("%s"), 2, password);
    return HashText(framed);
}

bool IsPasswordProtected(project::TtwMainDatabase& database) {
    return !CheckHashOf(database).empty();
}

// An empty PswCheckHash accepts any password; otherwise the hex texts must match exactly, case
// included.
bool IsPasswordValid(project::TtwMainDatabase& database, std::string_view password) {
    const std::string check = CheckHashOf(database);
    return check.empty() || PasswordCheckHash(password) == check;
}

bool RevealsPassword(std::string_view text, std::string_view password) {
    return !password.empty() && text.find(password) != std::string_view::npos;
}

} // namespace tw::package
