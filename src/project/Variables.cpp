// The variables interface: lookup in a context, registry and INI variables, expansion on reading, and the
// typed and predefined setters.
#include "project/Variables.h"

#include <charconv>

#include "platform/AsciiCase.h"
#include "project/ParseText.h"
#include "project/TWClasses.h"
#include "system/nvIniFile.h"
#include "system/nvRegIni.h"

namespace tw::project {

namespace {

// The main database's list and, for a package, the package's own list (searched first).
struct ContextLists {
    TtwMainDatabase* main = nullptr;
    TtwVariables* own = nullptr;
};

// Resolves a context: null throws; the main database searches only its own list; a package adds
// its own Variables list, searched first, and needs a main database from MainDatabaseOf; any other
// class, or a package with no main database, throws "Wrong class".
ContextLists ListsOf(TtwContext context) {
    if (!context) throw TtwContextError("Package database was not assigned.");
    if (auto* main = dynamic_cast<TtwMainDatabase*>(context)) return {main, nullptr};
    auto* package = dynamic_cast<TtwPackage*>(context);
    TtwMainDatabase* main = package ? MainDatabaseOf(package) : nullptr;
    if (!main) throw TtwContextError("Wrong class has been specified.");
    return {main, package->Variables.get()};
}

// For "Dir" this gives "%Dir%", the text that refers to the variable itself; callers compare
// against it to avoid expanding a self-reference.
std::string SelfReference(std::string_view name) {
    return "%" + std::string(name) + "%";
}

// The value a registry or INI variable reads from its source, its source names expanded first.
std::string RawValue(const TtwVariable& variable, uint32_t pluginKey) {
    // The source names are expanded in the variable's own condition context, not the caller's, so
    // a package's registry variable resolves names through its own package.
    TtwContext own = ConditionContextOf(&variable);
    auto expand = [&](const std::string& text) { return ParseText(own, pluginKey, text); };
    switch (variable.VarType) {
    case vtReg:
        return system::ReadRegString(expand(variable.RegKey), expand(variable.RegParam), variable.DefValue);
    case vtIni:
        return system::ReadIniString(expand(variable.IniFile), expand(variable.IniSection),
                                     expand(variable.IniParam), variable.DefValue);
    default:
        // Normal and environment variables return their stored Value unchanged.
        return variable.Value;
    }
}

std::string_view TrimPath(std::string_view path) {
    while (!path.empty() && static_cast<unsigned char>(path.front()) <= 32) path.remove_prefix(1);
    while (!path.empty() && static_cast<unsigned char>(path.back()) <= 32) path.remove_suffix(1);
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    return path;
}

} // namespace

// Accepts an optional sign, an optional "$" for hexadecimal, then digits only; "", "-", "$" and
// "--5" fail, since from_chars into an unsigned type takes no sign of its own.
bool TryReadInteger(std::string_view text, int32_t& value) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+')) text.remove_prefix(1);
    int base = 10;
    if (!text.empty() && text[0] == '$') base = 16, text.remove_prefix(1);
    if (text.empty()) return false;
    uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    // Hexadecimal texts cover the whole 32-bit pattern, decimal ones the signed range.
    if (base == 16 && magnitude <= 0xFFFFFFFFu) {
        // The subtraction wraps in 64 bits and the cast keeps the low 32 bits, so "-$1" yields
        // 0xFFFFFFFF, which is -1, and "$FFFFFFFF" also yields -1.
        value = int32_t(uint32_t(negative ? 0 - magnitude : magnitude));
        return true;
    }
    // A hexadecimal value above 32 bits also lands here and fails, since it exceeds 2147483648;
    // "-2147483648" passes while "2147483648" fails.
    if (magnitude > (negative ? 2147483648u : 2147483647u)) return false;
    value = int32_t(negative ? -int64_t(magnitude) : int64_t(magnitude));
    return true;
}

// Any parse failure gives the fallback, so ReadInteger("12a", 7) returns 7.
int32_t ReadInteger(std::string_view text, int32_t fallback) {
    int32_t value = 0;
    return TryReadInteger(text, value) ? value : fallback;
}

TtwMainDatabase& MainDatabaseOfContext(TtwContext context) {
    return *ListsOf(context).main;
}

// The package's own variable shadows a main-database variable with the same name.
TtwVariable* FindVariable(TtwContext context, std::string_view name) {
    ContextLists lists = ListsOf(context);
    if (lists.own)
        if (TtwVariable* found = lists.own->FindVariable(name)) return found;
    return lists.main->Variables->FindVariable(name);
}

std::string GetVariable(TtwContext context, uint32_t pluginKey, std::string_view name,
                        std::string_view defaultValue) {
    // An empty name returns an empty string, not the default.
    if (name.empty()) return {};
    const TtwVariable* variable = FindVariable(context, name);
    std::string self = SelfReference(name);
    if (!variable) {
        // A missing variable whose default is its own "%name%" returns that text unexpanded; any
        // other default is expanded as text.
        if (SameText(defaultValue, self)) return std::string(defaultValue);
        return ParseText(context, pluginKey, defaultValue);
    }
    std::string value = RawValue(*variable, pluginKey);
    // A dont_parse variable, or one whose value is just its own "%name%", is returned raw, so a
    // self-reference never recurses.
    if (variable->Flags.Contains(dont_parse) || SameText(value, self)) return value;
    return ParseText(context, pluginKey, value, variable->Flags.Contains(calc_expression),
                     !variable->Flags.Contains(dont_parse_identifiers), false);
}

int32_t GetVariableInt(TtwContext context, std::string_view name, int32_t defaultValue) {
    // The default travels as text, so a missing variable yields its number back, while a value
    // that does not parse falls back to defaultValue.
    return ReadInteger(GetVariable(context, name, std::to_string(defaultValue)), defaultValue);
}

bool GetVariableBool(TtwContext context, std::string_view name, bool defaultValue) {
    // Any nonzero integer reads as true; text that is not an integer gives the default.
    return GetVariableInt(context, name, defaultValue ? 1 : 0) != 0;
}

// An empty name is ignored; an existing match (package list first, enabled and not an environment
// variable) is overwritten in place, otherwise a new variable is appended to the main database's
// list even when the context is a package.
void SetVariable(TtwContext context, std::string_view name, std::string_view value) {
    if (name.empty()) return;
    if (TtwVariable* variable = FindVariable(context, name)) {
        variable->Value = value;
        return;
    }
    // A disabled or environment variable of the same name is not found, so a second, enabled
    // variable with that name is created here.
    TtwVariable& created = MainDatabaseOfContext(context).Variables->AddNew();
    created.Name = name;
    created.Value = value;
}

void SetVariableInt(TtwContext context, std::string_view name, int32_t value) {
    SetVariable(context, name, std::to_string(value));
}

void SetVariableBool(TtwContext context, std::string_view name, bool value) {
    SetVariable(context, name, value ? "1" : "0");
}

void SetVariablePath(TtwContext context, std::string_view name, std::string_view path) {
    SetVariable(context, name, TrimPath(path));
}

// Predefined values always go to the main database; the lookup after SetVariable is the same one
// it used, so it marks exactly the variable just written or created, and Predefined keeps it out
// of saving.
void SetPredefined(TtwContext context, std::string_view name, std::string_view value) {
    TtwMainDatabase& main = MainDatabaseOfContext(context);
    SetVariable(&main, name, value);
    if (TtwVariable* variable = main.Variables->FindVariable(name)) variable->Predefined = true;
}

void SetPredefinedPath(TtwContext context, std::string_view name, std::string_view path) {
    SetPredefined(context, name, TrimPath(path));
}

void ImportVariables(TtwMainDatabase& database, const TtwVariables& list,
                     std::vector<std::string>* setOrder) {
    // Disabled entries are skipped; each name is set through the main database, overwriting an
    // existing variable, and setOrder records names in set order, duplicates included.
    for (int i = 0; i < list.Count(); ++i) {
        if (!list[i].IsEnabled()) continue;
        SetVariable(&database, list[i].Name, list[i].Value);
        if (setOrder) setOrder->push_back(list[i].Name);
    }
}

} // namespace tw::project
