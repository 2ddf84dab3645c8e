// The variables that have a meaning to the engine itself: the project sets or the engine computes them, and
// nothing from outside the project (such as the process environment) may give them a value.
#pragma once

#include <string_view>

namespace tw::project {

// Whether the engine gives the variable a meaning; names compare ignoring case.
bool IsEngineVariable(std::string_view name);

} // namespace tw::project
