// Language strings, the language list and the choice of a language.
#include "project/LanguageTables.h"

#include <optional>

#include "platform/AsciiCase.h"
#include "platform/Locale.h"
#include "platform/SystemInfo.h"
#include "project/FeatureSelection.h"
#include "project/ParseText.h"
#include "project/Variables.h"
#include "system/nvUtils.h"

namespace tw::project {

namespace {

// Not owned; null while no plug-in is loaded, so plug-in names come out empty and "{...}" prefixes
// stay in the name.
const TtwPluginDirectory* pluginDirectory = nullptr;

std::string PluginNameOf(uint32_t pluginKey) {
    return pluginDirectory ? pluginDirectory->PluginNameOf(pluginKey) : std::string();
}

// A leading "{PluginName}" names the plug-in whose tables to search, when such a plug-in is loaded.
void TakePluginPrefix(std::string& name, uint32_t& pluginKey) {
    // Example: "{Extra}Title" with Extra loaded sets pluginKey to its key and leaves "Title"; an
    // unknown plug-in, a missing "}" or no directory leaves both name and pluginKey untouched.
    if (name.empty() || name.front() != '{' || !pluginDirectory) return;
    const std::size_t close = name.find('}');
    if (close == std::string::npos) return;
    const uint32_t key = pluginDirectory->PluginKeyOf(std::string_view(name).substr(1, close - 1));
    if (key == 0) return;
    pluginKey = key;
    name.erase(0, close + 1);
}

// Installed by InstallLanguageStringHook so that ParseText resolves each "[name]" through
// LanguageString.
std::string LanguageStringHook(TtwContext context, uint32_t pluginKey, const std::string& name,
                               const std::string& defaultValue) {
    return LanguageString(context, pluginKey, name, defaultValue);
}

} // namespace

void SetPluginDirectory(const TtwPluginDirectory* directory) {
    pluginDirectory = directory;
}

bool LookupString(const TtwMainDatabase& database, std::string_view lngID, std::string_view pluginID,
                  std::string_view name, std::string& text) {
    const TtwLngTable* table =
        database.Languages ? database.Languages->FindLanguage(lngID, pluginID) : nullptr;
    const auto* param = table ? static_cast<const TtwParam*>(table->FindParam(name)) : nullptr;
    if (!param) return false;
    text = param->Value;
    return true;
}

std::string LanguageString(TtwContext context, uint32_t pluginKey, const std::string& name,
                           const std::string& defaultValue) {
    TtwMainDatabase& database = MainDatabaseOfContext(context);
    std::string lookedUp = name;
    TakePluginPrefix(lookedUp, pluginKey);
    const std::string pluginID = PluginNameOf(pluginKey);
    const std::string lngID = GetVariable(&database, "LangID", "");
    std::string result;
    // Order: the plug-in's table of the language, then (for a plug-in only) the main table of that
    // language, then defaultValue; without a plug-in the first lookup already searched the main
    // table.
    if (!LookupString(database, lngID, pluginID, lookedUp, result) &&
        (pluginID.empty() || !LookupString(database, lngID, "", lookedUp, result)))
        result = defaultValue;
    // ParseText passes "[name]" as the default. Expanding it would call this function again with
    // the same name, so it is returned as is, and GetLangString takes that as not found.
    if (SameText(result, "[" + name + "]")) return result;
    return ParseText(context, pluginKey, result);
}

void InstallLanguageStringHook() {
    SetLanguageStringHook(LanguageStringHook);
}

std::string GetLangString(TtwMainDatabase& database, std::string_view section, std::string_view name,
                          std::string_view defaultValue) {
    // Example: section "Strings" and name "12" give "[Strings.12]", expanded with pluginKey 0.
    const std::string reference = "[" + std::string(section) + "." + std::string(name) + "]";
    std::string text = ParseText(&database, reference);
    return SameText(text, reference) ? std::string(defaultValue) : text;
}

std::string GetEngineString(TtwMainDatabase& database, int number) {
    return GetLangString(database, "Strings", std::to_string(number));
}

uint32_t CharsetOf(std::string_view lngID) {
    // Only the first locale whose abbreviated language name matches lngID, ignoring case, counts;
    // when its ANSI code page has no character set the result is DEFAULT_CHARSET and no other
    // locale is tried.
    for (uint32_t lcid : platform::EnumSystemLocales()) {
        if (!SameText(platform::GetLocaleInfo(lcid, platform::LOCALE_SABBREVLANGNAME), lngID)) continue;
        uint32_t charset = platform::DEFAULT_CHARSET;
        const int32_t codePage =
            ReadInteger(platform::GetLocaleInfo(lcid, platform::LOCALE_IDEFAULTANSICODEPAGE));
        if (!platform::TranslateCharsetInfo(uint32_t(codePage), charset)) return platform::DEFAULT_CHARSET;
        return charset;
    }
    return platform::DEFAULT_CHARSET;
}

TtwLanguageList BuildLanguageList(TtwMainDatabase& database) {
    TtwLanguageList list;
    // Only tables without a PluginID are offered; plug-in tables never add a choice.
    for (int i = 0; i < database.Languages->Count(); ++i) {
        const TtwLngTable& table = (*database.Languages)[i];
        if (table.PluginID.empty()) list.emplace_back(table.LngID, table.InstallName);
    }
    if (GetVariableBool(&database, "DontUseWindowsLanguageNames", false)) return list;
    for (uint32_t lcid : platform::EnumSystemLocales()) {
        const std::string abbreviation =
            UpperCase(platform::GetLocaleInfo(lcid, platform::LOCALE_SABBREVLANGNAME));
        // Only the first entry with that LngID is renamed; when several locales share an
        // abbreviation, the last one enumerated names it.
        for (auto& entry : list)
            if (SameText(entry.first, abbreviation)) {
                entry.second = platform::GetLocaleInfo(lcid, platform::LOCALE_SLANGUAGE);
                break;
            }
    }
    return list;
}

TtwLanguageList ChooseLanguage(TtwMainDatabase& database) {
    TtwLanguageList list = BuildLanguageList(database);
    // A LangID already set is kept, and an empty list offers nothing to choose.
    if (list.empty() || !GetVariable(&database, "LangID", "").empty()) return list;
    auto indexOf = [&](std::string_view lngID) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (SameText(list[i].first, lngID)) return std::optional<std::size_t>(i);
        return std::optional<std::size_t>();
    };
    std::size_t index = 0;
    // Example: with list DEU, FRA and UserLangID "ITA", neither ITA nor ENU is listed, so index 0
    // picks DEU; with AutoSelectLanguage off the first entry is taken.
    if (GetVariableBool(&database, "AutoSelectLanguage", true))
        index = indexOf(GetVariable(&database, "UserLangID", "ENU")).value_or(indexOf("ENU").value_or(0));
    SetLanguage(database, list[index].first);
    return list;
}

bool SetLanguage(TtwMainDatabase& database, std::string_view lngID) {
    // Checked before any change, so an unknown language leaves every variable as it was.
    if (!database.Languages->FindLanguage(lngID, "")) return false;
    // LangID changes first, so the steps after it that read through LangID see the new language.
    SetVariable(&database, "LangID", lngID);
    SetVariableInt(&database, "Charset", int32_t(CharsetOf(lngID)));
    system::SetMessageBoxTitle(GetVariable(&database, "AppName", "Application"));
    if (database.OnLanguageChange) database.OnLanguageChange(std::string(lngID));
    SetActiveInstallType(database, database.ActiveInstallType);
    return true;
}

} // namespace tw::project
