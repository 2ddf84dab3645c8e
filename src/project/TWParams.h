// The variable lists of the project: the main database's and each package's variables.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/AsciiCase.h"

#include "project/TWConditions.h"

namespace tw::project {

class TtwVariable : public TtwInstallationItem {
    TW_XML_CLASS

public:
    using TtwInstallationItem::TtwInstallationItem;
    static constexpr std::string_view Element = "var";

    std::string Name;
    std::string Value;
    std::string DefValue;
    std::string RegKey;
    std::string RegParam;
    std::string IniFile;
    std::string IniSection;
    std::string IniParam;
    TtwVarType VarType = vtNormal; // attribute "type"

    // Set for the values the engine computes itself; such variables are never saved.
    bool Predefined = false;
    // Set for the event variables that the main list creates itself; a loaded copy replaces them.
    bool CreatedByList = false;

    std::string XMLToPropName(std::string_view name, bool isElement) const override;
    std::string PropToXMLName(std::string_view name, bool isElement) const override;
    std::string_view EnumPrefix(std::string_view propName) const override;
    bool AcceptSave(const xml::TXMLTag&) const override { return !Predefined; }
};

class TtwVariables : public xml::TXMLListOf<TtwVariable, xml::TXMLParamList> {
    TW_XML_CLASS

public:
    explicit TtwVariables(xml::TXMLObject* owner = nullptr) : TXMLListOf(owner) { CreateLists(); }

    // The first variable (not an environment variable) with the name, ignoring case, whose condition holds.
    // Looked up through an index of the names; a variable renamed in place after it was looked up once
    // needs InvalidateIndex().
    TtwVariable* FindVariable(std::string_view name) const;
    void InvalidateIndex() const { index_.indexed = -1; }

    // The main database's list always holds EventParams and EventResult.
    void CreateLists() override;
    // A saved main database holds the event variables already: its copies take the place of those the list
    // created, so they exist once however often a document is saved and loaded.
    bool LoadChild(const xml::TXMLTag& tag) override;
    const xml::TXMLClass& ParamClass() const override { return TtwVariable::StaticClass(); }
    xml::TXMLObject* FindParam(std::string_view name) const override { return FindVariable(name); }

private:
    // The variables of each name in list order, for the items [0, indexed) as the list stood after
    // `rearrangements` changes; appended items are added at the next lookup.
    struct NameIndex {
        uint64_t rearrangements = 0;
        int indexed = -1;
        std::unordered_map<std::string, std::vector<TtwVariable*>, TextHash, TextEqual> byName;
    };
    const NameIndex& CurrentIndex() const;

    mutable NameIndex index_;
};

} // namespace tw::project
