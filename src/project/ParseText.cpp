// Text expansion: one pass over the text with a state and a name buffer, a process-wide depth guard against
// references that never end, and the two hooks for expressions and language strings.
#include "project/ParseText.h"

namespace tw::project {

namespace {

TtwExpressionHook expressionHook = nullptr;
TtwLanguageStringHook languageStringHook = nullptr;

// Shared by all expansions, which run on one thread at a time.
int expansionDepth = 0;

// The depth limit alone does not stop a value that refers to itself twice ("%A%%A%"): every level would
// expand both references, 2^100 expansions in all. So once one expansion has run into the limit, or the
// expansions nested in one outermost expansion exceed a budget, every further nested expansion of that
// outermost one yields the guard message at once; the whole costs work in proportion to the depth.
constexpr long NestedExpansionBudget = 1000000;
long nestedExpansions = 0;
bool runaway = false;

class DepthGuard {
public:
    DepthGuard() {
        if (++expansionDepth > 1 && ++nestedExpansions > NestedExpansionBudget) runaway = true;
        if (expansionDepth > MaxExpansionDepth) runaway = true;
    }
    ~DepthGuard() {
        if (--expansionDepth == 0) nestedExpansions = 0, runaway = false;
    }
    bool Stopped() const { return runaway && expansionDepth > 1; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

enum class State { Plain, Percent, Hash, Bracket, Escape };

class Expansion {
public:
    Expansion(TtwContext context, uint32_t pluginKey, bool evaluateExpressions, bool expandReferences,
              bool emptyDefaults)
        : context(context), pluginKey(pluginKey), evaluateExpressions(evaluateExpressions),
          expandReferences(expandReferences), emptyDefaults(emptyDefaults) {}

    std::string Run(std::string_view text);

private:
    std::string Variable(const std::string& variable) const {
        return GetVariable(context, pluginKey, variable,
                           emptyDefaults ? std::string() : "%" + variable + "%");
    }
    std::string Expression(const std::string& expression) const {
        if (!evaluateExpressions || !expressionHook) return "#" + expression + "#";
        return expressionHook(context, pluginKey, expression, expandReferences);
    }
    std::string LanguageString(const std::string& string) const {
        std::string fallback = emptyDefaults ? std::string() : "[" + string + "]";
        return languageStringHook ? languageStringHook(context, pluginKey, string, fallback) : fallback;
    }

    // Inside a reference opened by `mark`: the closing mark resolves the name, and a doubled mark stands for
    // the mark itself.
    template <typename Resolve> void CloseReference(char c, char mark, Resolve resolve) {
        if (c != mark) {
            name += c;
            return;
        }
        result += name.empty() ? std::string(1, mark) : resolve(name);
        state = State::Plain;
    }

    TtwContext context;
    uint32_t pluginKey;
    bool evaluateExpressions;
    bool expandReferences;
    bool emptyDefaults;
    std::string result;
    std::string name;
    State state = State::Plain;
};

std::string Expansion::Run(std::string_view text) {
    for (char c : text) {
        if (c == '\0') break;
        switch (state) {
        case State::Plain:
            if (c == '#' || (expandReferences && (c == '%' || c == '['))) {
                name.clear();
                state = c == '#' ? State::Hash : c == '%' ? State::Percent : State::Bracket;
            } else {
                result += c;
            }
            break;
        case State::Percent:
            CloseReference(c, '%', [this](const std::string& n) { return Variable(n); });
            break;
        case State::Hash:
            CloseReference(c, '#', [this](const std::string& n) { return Expression(n); });
            break;
        case State::Bracket:
            if (c == '\\')
                state = State::Escape;
            else if (c != ']')
                name += c;
            else {
                if (!name.empty()) result += LanguageString(name);
                state = State::Plain;
            }
            break;
        case State::Escape:
            result += c == 'n' ? "\r\n" : c == 't' ? "\t" : std::string(1, c);
            state = State::Bracket;
            break;
        }
    }
    // An unterminated reference is copied back (the "[" of a bracket is lost).
    switch (state) {
    case State::Plain:
        break;
    case State::Percent:
        result += "%" + name;
        break;
    case State::Hash:
        result += "#" + name;
        break;
    case State::Escape:
        result += "\\" + name;
        break;
    case State::Bracket:
        result += name;
        break;
    }
    return result;
}

} // namespace

void SetExpressionHook(TtwExpressionHook hook) {
    expressionHook = hook;
}
void SetLanguageStringHook(TtwLanguageStringHook hook) {
    languageStringHook = hook;
}

std::string ParseText(TtwContext context, uint32_t pluginKey, std::string_view text, bool evaluateExpressions,
                      bool expandReferences, bool emptyDefaults) {
    if (text.empty()) return {};
    DepthGuard guard;
    if (guard.Stopped()) return "***** Infinite reference in the string \"" + std::string(text) + "\" *****";
    return Expansion(context, pluginKey, evaluateExpressions, expandReferences, emptyDefaults).Run(text);
}

} // namespace tw::project
