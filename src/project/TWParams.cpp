// Persistent tables and lookups of the variable lists.
#include "project/TWParams.h"

#include "project/TWMainDatabase.h"

namespace tw::project {

using xml::MakeXMLClass;
using xml::Prop;
using xml::TXMLClass;

// The list registers no properties of its own; its content is its TtwVariable items.
TW_XML_CLASS_WITHOUT_PROPERTIES(TtwVariables, xml::TXMLParamList)

const TXMLClass& TtwVariable::StaticClass() {
    // VarType is registered under the property name "VarType"; the two renames below map it to and
    // from the XML attribute "type".
    static const TXMLClass info = MakeXMLClass<TtwVariable, TtwInstallationItem>(
        "TtwVariable", {Prop("Name", &TtwVariable::Name), Prop("Value", &TtwVariable::Value),
                        Prop("DefValue", &TtwVariable::DefValue), Prop("RegKey", &TtwVariable::RegKey),
                        Prop("RegParam", &TtwVariable::RegParam), Prop("IniFile", &TtwVariable::IniFile),
                        Prop("IniSection", &TtwVariable::IniSection),
                        Prop("IniParam", &TtwVariable::IniParam), Prop("VarType", &TtwVariable::VarType)});
    return info;
}

// Only attribute names are mapped (isElement false), so a child element called "type" keeps its
// own name.
std::string TtwVariable::XMLToPropName(std::string_view name, bool isElement) const {
    return RenameWhen(!isElement, name, "type", "vartype");
}

std::string TtwVariable::PropToXMLName(std::string_view name, bool isElement) const {
    return RenameWhen(!isElement, name, "vartype", "type");
}

// The VarType values carry the prefix "vt", as in vtNormal and vtReg.
std::string_view TtwVariable::EnumPrefix(std::string_view propName) const {
    return PrefixFor(propName, "vartype", "vt");
}

// The index is rebuilt from scratch when it was never built, was invalidated, or the list's
// Rearrangements count moved since; otherwise only items appended since the last call are added,
// so with 3 indexed and 2 appended the next call indexes items 3 and 4.
const TtwVariables::NameIndex& TtwVariables::CurrentIndex() const {
    if (index_.indexed < 0 || index_.rearrangements != Rearrangements()) {
        index_.byName.clear();
        index_.indexed = 0;
        index_.rearrangements = Rearrangements();
    }
    for (; index_.indexed < Count(); ++index_.indexed) {
        TtwVariable& variable = (*this)[index_.indexed];
        // Each name's vector keeps list order, so FindVariable meets the earlier variable of a
        // duplicated name first.
        index_.byName[variable.Name].push_back(&variable);
    }
    return index_;
}

TtwVariable* TtwVariables::FindVariable(std::string_view name) const {
    const NameIndex& index = CurrentIndex();
    auto found = index.byName.find(name);
    if (found == index.byName.end()) return nullptr;
    // SameText rechecks the current name because a variable renamed in place stays filed under its
    // old name until InvalidateIndex; environment variables and disabled entries are skipped,
    // letting a later enabled duplicate win.
    for (TtwVariable* variable : found->second)
        if (variable->VarType != vtEnvVar && SameText(variable->Name, name) && variable->IsEnabled())
            return variable;
    return nullptr;
}

void TtwVariables::CreateLists() {
    TXMLListOf::CreateLists();
    // The owner may still be under construction here; its class already answers as the database's.
    if (Owner && Owner->Class().InheritsFrom(TtwMainDatabase::StaticClass())) {
        for (std::string_view name : {"EventParams", "EventResult"}) {
            SetParamInt(name, 0);
            // Each event variable is created with value 0 and then marked, so LoadChild can
            // recognise it as replaceable and a saved copy can take its place.
            static_cast<TtwVariable*>(FindByProp("Name", name, false))->CreatedByList = true;
        }
    }
}

bool TtwVariables::LoadChild(const xml::TXMLTag& tag) {
    // Comparing counts tells a loaded item, which adds one entry, apart from a property element,
    // which adds none.
    const int before = Count();
    if (!TXMLListOf::LoadChild(tag)) return false;
    if (Count() == before) return true; // a property element
    // The loaded variable is the last entry; if the list holds created EventParams and EventResult
    // and a saved "eventparams" is loaded, the created one at index 0 is deleted.
    const std::string& loaded = (*this)[Count() - 1].Name;
    // The created variables stand at the front, ahead of everything loaded.
    for (int i = 0; i < Count() - 1 && (*this)[i].CreatedByList; ++i) {
        if (SameText((*this)[i].Name, loaded)) {
            // Only the first created match is removed, and the loop stops at the first entry not
            // created by the list, so loaded variables are never deleted here.
            Delete(i);
            break;
        }
    }
    return true;
}

} // namespace tw::project
