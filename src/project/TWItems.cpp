// Persistent tables and name mappings of the components and their installation items.
#include "project/TWItems.h"

namespace tw::project {

using xml::MakeXMLClass;
using xml::Prop;
using xml::TXMLClass;

const TXMLClass& TtwFile::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TtwFile, TtwInstallationItem>(
        "TtwFile", {Prop("Src", &TtwFile::Src), Prop("Dst", &TtwFile::Dst)});
    return info;
}

const TXMLClass& TtwReg::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TtwReg, TtwInstallationItem>(
        "TtwReg", {Prop("Key", &TtwReg::Key), Prop("Param", &TtwReg::Param), Prop("Value", &TtwReg::Value),
                   Prop("ParamType", &TtwReg::ParamType)});
    return info;
}

// Only attributes are renamed: attribute "type" loads into ParamType and saves back as "type". A
// child element named "type" keeps its name.
std::string TtwReg::XMLToPropName(std::string_view name, bool isElement) const {
    return RenameWhen(!isElement, name, "type", "paramtype");
}

std::string TtwReg::PropToXMLName(std::string_view name, bool isElement) const {
    return RenameWhen(!isElement, name, "paramtype", "type");
}

const TXMLClass& TtwIni::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TtwIni, TtwInstallationItem>(
        "TtwIni", {Prop("IniFile", &TtwIni::IniFile), Prop("Section", &TtwIni::Section),
                   Prop("Param", &TtwIni::Param), Prop("Value", &TtwIni::Value)});
    return info;
}

// Likewise, attribute "file" maps to IniFile and back; "Section", "Param" and "Value" keep their
// own names.
std::string TtwIni::XMLToPropName(std::string_view name, bool isElement) const {
    return RenameWhen(!isElement, name, "file", "inifile");
}

std::string TtwIni::PropToXMLName(std::string_view name, bool isElement) const {
    return RenameWhen(!isElement, name, "inifile", "file");
}

const TXMLClass& TtwShortcut::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TtwShortcut, TtwInstallationItem>(
        "TtwShortcut", {Prop("Name", &TtwShortcut::Name), Prop("CmdLine", &TtwShortcut::CmdLine),
                        Prop("Arg", &TtwShortcut::Arg), Prop("WorkDir", &TtwShortcut::WorkDir),
                        Prop("ShowCmd", &TtwShortcut::ShowCmd), Prop("IconFile", &TtwShortcut::IconFile),
                        Prop("Icon", &TtwShortcut::Icon), Prop("Hotkey", &TtwShortcut::Hotkey),
                        Prop("Description", &TtwShortcut::Description)});
    return info;
}

// ShowCmd is the only property with the "sc" prefix, the same mapping TtwRunApp uses.
std::string_view TtwShortcut::EnumPrefix(std::string_view propName) const {
    return PrefixFor(propName, "showcmd", "sc");
}

const TXMLClass& TtwRunApp::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TtwRunApp, TtwInstallationItem>(
        "TtwRunApp", {Prop("CmdLine", &TtwRunApp::CmdLine), Prop("Arg", &TtwRunApp::Arg),
                      Prop("WorkDir", &TtwRunApp::WorkDir), Prop("ShowCmd", &TtwRunApp::ShowCmd),
                      Prop("Msg", &TtwRunApp::Msg), Prop("WhenStart", &TtwRunApp::WhenStart)});
    return info;
}

std::string_view TtwRunApp::EnumPrefix(std::string_view propName) const {
    return PrefixFor(propName, "showcmd", "sc");
}

const TXMLClass& TtwComponent::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TtwComponent, TtwConditionObject>(
        "TtwComponent",
        {Prop("ID", &TtwComponent::ID, &TtwComponent::SetID), Prop("KeyItemID", &TtwComponent::KeyItemID),
         Prop("Name", &TtwComponent::Name), Prop("Dst", &TtwComponent::Dst),
         Prop("Package", &TtwComponent::Package), Prop("Size", &TtwComponent::Size),
         Prop("Files", &TtwComponent::Files), Prop("Registry", &TtwComponent::Registry),
         Prop("IniFiles", &TtwComponent::IniFiles), Prop("Shortcuts", &TtwComponent::Shortcuts),
         Prop("RunApps", &TtwComponent::RunApps)});
    return info;
}

void TtwComponent::SetID(const std::string& id) {
    ID = id;
    // Name takes the ID only while it is empty. Example: ID "core" with no name gives Name "core",
    // but a Name set before the ID is kept.
    if (Name.empty()) Name = id;
}

TW_XML_CLASS_WITHOUT_PROPERTIES(TtwFiles, xml::TXMLObjectList)
TW_XML_CLASS_WITHOUT_PROPERTIES(TtwRegistry, xml::TXMLObjectList)
TW_XML_CLASS_WITHOUT_PROPERTIES(TtwIniFiles, xml::TXMLObjectList)
TW_XML_CLASS_WITHOUT_PROPERTIES(TtwShortcuts, xml::TXMLObjectList)
TW_XML_CLASS_WITHOUT_PROPERTIES(TtwRunApps, xml::TXMLObjectList)
TW_XML_CLASS_WITHOUT_PROPERTIES(TtwComponents, xml::TXMLObjectList)

const TtwComponents::IDIndex& TtwComponents::CurrentIndex() const {
    // A negative indexed count or a changed Rearrangements() value clears the map and starts over,
    // because entries may no longer match the list. The cache is updated from const methods.
    if (index_.indexed < 0 || index_.rearrangements != Rearrangements()) {
        index_.byID.clear();
        index_.indexed = 0;
        index_.rearrangements = Rearrangements();
    }
    // Otherwise indexing resumes where it stopped, adding only the items appended since the last
    // call. Example: indexed 3 with Count() 5 adds items 3 and 4.
    for (; index_.indexed < Count(); ++index_.indexed) {
        TtwComponent& component = (*this)[index_.indexed];
        // try_emplace keeps the first component for a duplicate ID, so lookups return the earliest
        // one.
        index_.byID.try_emplace(component.ID, &component);
    }
    return index_;
}

TtwComponent* TtwComponents::FindComponent(std::string_view id) const {
    // CurrentIndex returns index_ itself, so comparing with index_.byID.end() uses the same map.
    auto found = CurrentIndex().byID.find(id);
    if (found == index_.byID.end()) return nullptr;
    // Keys are the IDs at indexing time, so the hit is confirmed against the component's current
    // ID.
    if (SameText(found->second->ID, id)) return found->second;
    // Renamed since it was indexed: index the list afresh.
    InvalidateIndex();
    // After invalidation CurrentIndex rebuilds from the current IDs. Example: a component indexed
    // as "a" and renamed "b" fails the check above, and after the rebuild "a" is absent, so the
    // result is null.
    found = CurrentIndex().byID.find(id);
    return found == index_.byID.end() ? nullptr : found->second;
}

} // namespace tw::project
