// Persistent tables and lookup of the language tables.
#include "project/TWLanguages.h"

namespace tw::project {

using xml::MakeXMLClass;
using xml::Prop;
using xml::TXMLClass;

// TtwLngTables adds no persisted properties of its own over xml::TXMLObjectList; its only content
// is its list of language tables.
TW_XML_CLASS_WITHOUT_PROPERTIES(TtwLngTables, xml::TXMLObjectList)

const TXMLClass& TtwLngTable::StaticClass() {
    // The table's six string properties are registered once, on the first call, in a
    // function-local static; the named strings themselves are the list's TtwParam items.
    static const TXMLClass info = MakeXMLClass<TtwLngTable, xml::TXMLParamList>(
        "TtwLngTable",
        {Prop("ID", &TtwLngTable::ID), Prop("LngID", &TtwLngTable::LngID),
         Prop("PluginID", &TtwLngTable::PluginID), Prop("Name", &TtwLngTable::Name),
         Prop("InstallName", &TtwLngTable::InstallName), Prop("Description", &TtwLngTable::Description)});
    return info;
}

// A linear scan that compares both IDs ignoring case and returns the first table in list order
// that matches both, or nullptr; for tables (en, A) and (EN, B), FindLanguage("en", "b") returns
// the second.
TtwLngTable* TtwLngTables::FindLanguage(std::string_view lngID, std::string_view pluginID) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText((*this)[i].LngID, lngID) && SameText((*this)[i].PluginID, pluginID)) return &(*this)[i];
    return nullptr;
}

} // namespace tw::project
