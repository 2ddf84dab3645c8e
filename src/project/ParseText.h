// Text expansion: %Name% variable references, [Name] language strings and, when asked, #expression#.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "project/Variables.h"

namespace tw::project {

// Expansion deeper than this yields the guard message instead of expanding further.
constexpr int MaxExpansionDepth = 100;

// The two hooks that the engine installs before any expansion. Unset, an expression stays as written
// (#expression#) and a language string yields its default.
using TtwExpressionHook = std::string (*)(TtwContext context, uint32_t pluginKey,
                                          const std::string& expression, bool expandReferences);
using TtwLanguageStringHook = std::string (*)(TtwContext context, uint32_t pluginKey, const std::string& name,
                                              const std::string& defaultValue);
void SetExpressionHook(TtwExpressionHook hook);
void SetLanguageStringHook(TtwLanguageStringHook hook);

std::string ParseText(TtwContext context, uint32_t pluginKey, std::string_view text, bool evaluateExpressions,
                      bool expandReferences, bool emptyDefaults);
inline std::string ParseText(TtwContext context, uint32_t pluginKey, std::string_view text) {
    return ParseText(context, pluginKey, text, false, true, false);
}
inline std::string ParseText(TtwContext context, std::string_view text) {
    return ParseText(context, 0, text);
}

} // namespace tw::project
