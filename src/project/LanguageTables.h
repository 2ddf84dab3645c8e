// Language strings: the lookup behind "[Name]" with its plug-in prefixes, the engine's numbered strings,
// the character set of a language, the languages offered at start and the choice of one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "project/TWMainDatabase.h"

namespace tw::project {

// What the string lookup needs to know of the loaded plug-ins; the engine's plug-in list answers it.
class TtwPluginDirectory {
public:
    virtual ~TtwPluginDirectory() = default;
    // The PluginName of the plug-in with this PluginID number; "" for none.
    virtual std::string PluginNameOf(uint32_t pluginKey) const = 0;
    // The PluginID number of the loaded plug-in with this name (ignoring case); 0 for none.
    virtual uint32_t PluginKeyOf(std::string_view pluginName) const = 0;
};
// nullptr: no plug-in is loaded.
void SetPluginDirectory(const TtwPluginDirectory* directory);

// The value of the first string of that name in the first table of the language and plug-in.
bool LookupString(const TtwMainDatabase& database, std::string_view lngID, std::string_view pluginID,
                  std::string_view name, std::string& text);
// The text of "[name]" in the current language, expanded; `defaultValue` when no table holds it. A name may
// begin with "{PluginName}" to look in that plug-in's tables.
std::string LanguageString(TtwContext context, uint32_t pluginKey, const std::string& name,
                           const std::string& defaultValue);
// Makes text expansion resolve "[name]" through LanguageString.
void InstallLanguageStringHook();

// "[section.name]" expanded in the main database; `defaultValue` when it stays as written.
std::string GetLangString(TtwMainDatabase& database, std::string_view section, std::string_view name,
                          std::string_view defaultValue = {});
// The engine's message with this number ("Strings.N").
std::string GetEngineString(TtwMainDatabase& database, int number);

// The character set of the first installed locale of that language; 1 (the default character set) when
// none matches.
uint32_t CharsetOf(std::string_view lngID);

// The languages of the engine's tables, each its LngID and its display name (the system's name of the
// language unless DontUseWindowsLanguageNames is set, else the table's InstallName).
using TtwLanguageList = std::vector<std::pair<std::string, std::string>>;
TtwLanguageList BuildLanguageList(TtwMainDatabase& database);
// Builds the list and, while LangID is empty, sets the language the user's locale suggests. Nothing is
// chosen from an empty list.
TtwLanguageList ChooseLanguage(TtwMainDatabase& database);

// Makes the engine's table of the language current: LangID, Charset, the message boxes' title, the
// notification, and the active install type applied again. False, changing nothing, without such a table.
bool SetLanguage(TtwMainDatabase& database, std::string_view lngID);

} // namespace tw::project
