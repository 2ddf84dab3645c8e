// The packages of a project (the setup file and its further package files) with their plug-ins, file
// information and plug-in configuration.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "project/TWItems.h"
#include "project/TWParams.h"

namespace tw::project {

class TtwFileInfo : public xml::TXMLObject {
    TW_XML_CLASS

public:
    using TXMLObject::TXMLObject;
    static constexpr std::string_view Element = "fileinfo";

    std::string Name;
    int32_t Size = 0;
    std::string Version;
    std::string FontName;
    std::string AssemblyData;
};

class TtwFileInfos : public xml::TXMLListOf<TtwFileInfo> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;
};

// A named group of plug-in parameters.
class TtwParamGroup : public xml::TXMLListOf<TtwParam> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;
    static constexpr std::string_view Element = "paramgroup";

    std::string Name;
};

// The simple configuration of a plug-in: groups of named values.
class TtwPluginSimpleConfig : public xml::TXMLListOf<TtwParamGroup> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;
};

class TtwPlugin : public TtwConditionObject {
    TW_XML_CLASS

public:
    explicit TtwPlugin(xml::TXMLObject* owner = nullptr) : TtwConditionObject(owner) { CreateLists(); }
    static constexpr std::string_view Element = "plugin";

    std::string ID;
    std::string DebugDll;
    // The libraries the packager put in the plug-in's folder, separated by ";": the only ones tried.
    // Empty in a package of an older packager, whose folder is searched for "*.dll".
    std::string Libraries;
    std::unique_ptr<TtwPluginSimpleConfig> Config;
    std::unique_ptr<xml::TXMLTag> CustomConfig; // the whole "customconfig" element
};

class TtwPlugins : public xml::TXMLListOf<TtwPlugin> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;
};

class TtwPackage : public xml::TXMLObject {
    TW_XML_CLASS

public:
    explicit TtwPackage(xml::TXMLObject* owner = nullptr);
    static constexpr std::string_view Element = "package";

    std::string ID;
    bool Main = false;
    std::string FileName;
    std::string TempPath;
    std::string FullFileName;
    bool Needed = false;
    bool Prepared = false;
    int64_t PresetupSize = 0;
    int64_t DataSize = 0;
    int32_t Flags = 0;
    // The SHA-256 of a further package's file (hex digits) as the packager wrote it; empty from packagers
    // that recorded none.
    std::string SHA256;
    std::unique_ptr<TtwComponents> Components;
    std::unique_ptr<TtwPlugins> Plugins;
    std::unique_ptr<TtwVariables> Variables;
    std::unique_ptr<TtwFileInfos> FileInfos;

    // The variables of the package's trailer in the setup file; not owned by the package's tree.
    const std::unique_ptr<TtwVariables> EmbeddedVariables;
};

class TtwPackages : public xml::TXMLListOf<TtwPackage> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;

    TtwPackage* FindByFileName(std::string_view fileName) const;
};

// The Value of the param `param` in the group `group` of a plug-in configuration, else `defaultValue`.
std::string GetConfigValue(const TtwPluginSimpleConfig& config, std::string_view group,
                           std::string_view param, std::string_view defaultValue);
// The names of all groups, in order.
void GetConfigGroups(const TtwPluginSimpleConfig& config, std::vector<std::string>& names);
// The names of the params of a group; none when the group is missing.
void GetConfigParams(const TtwPluginSimpleConfig& config, std::string_view group,
                     std::vector<std::string>& names);

} // namespace tw::project
