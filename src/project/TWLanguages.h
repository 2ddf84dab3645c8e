// The language tables of a project: per language and plug-in, the named strings.
#pragma once

#include <string>

#include "project/TWConditions.h"

namespace tw::project {

class TtwLngTable : public xml::TXMLListOf<TtwParam, xml::TXMLParamList> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;
    static constexpr std::string_view Element = "language";

    std::string ID;
    std::string LngID;
    std::string PluginID;
    std::string Name;
    std::string InstallName;
    std::string Description;

    const xml::TXMLClass& ParamClass() const override { return TtwParam::StaticClass(); }
};

// The tables of all languages; also the root ("languages") of the languages document.
class TtwLngTables : public xml::TXMLListOf<TtwLngTable> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;

    // The first table for the language and plug-in.
    TtwLngTable* FindLanguage(std::string_view lngID, std::string_view pluginID) const;
};

} // namespace tw::project
