// The variables of the project database read and written by name in a context (the main database or a
// package): typed getters and setters, registry and INI variables read at every call, predefined values.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "project/TWConditions.h"

namespace tw::project {

class TtwVariable;
class TtwVariables;

// "Package database was not assigned." or "Wrong class has been specified.".
class TtwContextError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The context is the main database or a package; anything else is refused with TtwContextError.
// The variable a name means in a context: the package's own first, then the main database's.
TtwVariable* FindVariable(TtwContext context, std::string_view name);

std::string GetVariable(TtwContext context, uint32_t pluginKey, std::string_view name,
                        std::string_view defaultValue);
inline std::string GetVariable(TtwContext context, std::string_view name, std::string_view defaultValue) {
    return GetVariable(context, 0, name, defaultValue);
}
int32_t GetVariableInt(TtwContext context, std::string_view name, int32_t defaultValue);
bool GetVariableBool(TtwContext context, std::string_view name, bool defaultValue);

// Updates the variable found in the context; an unknown name is appended to the main database's list.
void SetVariable(TtwContext context, std::string_view name, std::string_view value);
void SetVariableInt(TtwContext context, std::string_view name, int32_t value);
void SetVariableBool(TtwContext context, std::string_view name, bool value);
// The path without surrounding blanks and without one trailing backslash.
void SetVariablePath(TtwContext context, std::string_view name, std::string_view path);
// As SetVariable on the main database, marking the variable so that it is never saved.
void SetPredefined(TtwContext context, std::string_view name, std::string_view value);
void SetPredefinedPath(TtwContext context, std::string_view name, std::string_view path);
// SetVariable on the main database for every item of the list whose condition holds; `setOrder`, when
// given, receives each name as it is set.
void ImportVariables(TtwMainDatabase& database, const TtwVariables& list,
                     std::vector<std::string>* setOrder = nullptr);

// A decimal integer ("$" introduces a hexadecimal one); false when the text is none or out of range.
bool TryReadInteger(std::string_view text, int32_t& value);
int32_t ReadInteger(std::string_view text, int32_t fallback = 0);

// The main database that a context belongs to; raises TtwContextError for a wrong context.
TtwMainDatabase& MainDatabaseOfContext(TtwContext context);

} // namespace tw::project
