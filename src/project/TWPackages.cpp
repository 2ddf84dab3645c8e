// Persistent tables and lookups of packages, plug-ins and plug-in configuration.
#include "project/TWPackages.h"

namespace tw::project {

using xml::MakeXMLClass;
using xml::Prop;
using xml::TXMLClass;

// The four list classes register no properties beyond those of xml::TXMLObjectList; their content
// is their items alone.
TW_XML_CLASS_WITHOUT_PROPERTIES(TtwFileInfos, xml::TXMLObjectList)
TW_XML_CLASS_WITHOUT_PROPERTIES(TtwPluginSimpleConfig, xml::TXMLObjectList)
TW_XML_CLASS_WITHOUT_PROPERTIES(TtwPlugins, xml::TXMLObjectList)
TW_XML_CLASS_WITHOUT_PROPERTIES(TtwPackages, xml::TXMLObjectList)

const TXMLClass& TtwFileInfo::StaticClass() {
    // Size is an int32_t, while the package sizes further down are int64_t.
    static const TXMLClass info = MakeXMLClass<TtwFileInfo, xml::TXMLObject>(
        "TtwFileInfo", {Prop("Name", &TtwFileInfo::Name), Prop("Size", &TtwFileInfo::Size),
                        Prop("Version", &TtwFileInfo::Version), Prop("FontName", &TtwFileInfo::FontName),
                        Prop("AssemblyData", &TtwFileInfo::AssemblyData)});
    return info;
}

const TXMLClass& TtwParamGroup::StaticClass() {
    // A group persists only its Name; its parameters are its list items.
    static const TXMLClass info = MakeXMLClass<TtwParamGroup, xml::TXMLObjectList>(
        "TtwParamGroup", {Prop("Name", &TtwParamGroup::Name)});
    return info;
}

const TXMLClass& TtwPlugin::StaticClass() {
    // The condition properties come from TtwConditionObject; Config holds the simple groups and
    // CustomConfig the raw element.
    static const TXMLClass info = MakeXMLClass<TtwPlugin, TtwConditionObject>(
        "TtwPlugin", {Prop("ID", &TtwPlugin::ID), Prop("DebugDll", &TtwPlugin::DebugDll),
                      Prop("Libraries", &TtwPlugin::Libraries), Prop("Config", &TtwPlugin::Config),
                      Prop("CustomConfig", &TtwPlugin::CustomConfig)});
    return info;
}

// EmbeddedVariables is created with no owner, so it stays outside the package's tree and its
// property list, and as a const unique_ptr it lives exactly as long as the package.
TtwPackage::TtwPackage(xml::TXMLObject* owner)
    : TXMLObject(owner), EmbeddedVariables(new TtwVariables(nullptr)) {
    // CreateLists builds the owned lists (Components, Plugins, Variables, FileInfos) before any
    // loading can fill them.
    CreateLists();
}

const TXMLClass& TtwPackage::StaticClass() {
    // EmbeddedVariables has no entry, so only the tree's own Variables list is mapped for a
    // package.
    static const TXMLClass info = MakeXMLClass<TtwPackage, xml::TXMLObject>(
        "TtwPackage",
        {Prop("ID", &TtwPackage::ID), Prop("Main", &TtwPackage::Main),
         Prop("FileName", &TtwPackage::FileName), Prop("TempPath", &TtwPackage::TempPath),
         Prop("FullFileName", &TtwPackage::FullFileName), Prop("Needed", &TtwPackage::Needed),
         Prop("Prepared", &TtwPackage::Prepared), Prop("PresetupSize", &TtwPackage::PresetupSize),
         Prop("DataSize", &TtwPackage::DataSize), Prop("Flags", &TtwPackage::Flags),
         Prop("SHA256", &TtwPackage::SHA256), Prop("Components", &TtwPackage::Components),
         Prop("Plugins", &TtwPackage::Plugins), Prop("Variables", &TtwPackage::Variables),
         Prop("FileInfos", &TtwPackage::FileInfos)});
    return info;
}

// Compares file names ignoring case and returns the first match in list order, or nullptr when
// none matches.
TtwPackage* TtwPackages::FindByFileName(std::string_view fileName) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText((*this)[i].FileName, fileName)) return &(*this)[i];
    return nullptr;
}

namespace {

// Returns the first group whose name matches ignoring case, so a later group with a duplicate name
// is never reached by the functions below.
const TtwParamGroup* FindGroup(const TtwPluginSimpleConfig& config, std::string_view group) {
    for (int i = 0; i < config.Count(); ++i)
        if (SameText(config[i].Name, group)) return &config[i];
    return nullptr;
}

} // namespace

// For a group "Main" holding Path=C:\x, GetConfigValue(cfg, "main", "PATH", "d") returns "C:\x"; a
// missing group or param returns "d", and only the first group of that name is searched.
std::string GetConfigValue(const TtwPluginSimpleConfig& config, std::string_view group,
                           std::string_view param, std::string_view defaultValue) {
    if (const TtwParamGroup* found = FindGroup(config, group))
        for (int i = 0; i < found->Count(); ++i)
            if (SameText((*found)[i].Name, param)) return (*found)[i].Value;
    return std::string(defaultValue);
}

void GetConfigGroups(const TtwPluginSimpleConfig& config, std::vector<std::string>& names) {
    // Clearing first means the vector holds only this configuration's names; duplicate group names
    // appear once each time they occur.
    names.clear();
    for (int i = 0; i < config.Count(); ++i) names.push_back(config[i].Name);
}

void GetConfigParams(const TtwPluginSimpleConfig& config, std::string_view group,
                     std::vector<std::string>& names) {
    // Cleared before the lookup, so a missing group leaves the vector empty rather than holding
    // stale names.
    names.clear();
    if (const TtwParamGroup* found = FindGroup(config, group))
        for (int i = 0; i < found->Count(); ++i) names.push_back((*found)[i].Name);
}

} // namespace tw::project
