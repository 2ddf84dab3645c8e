// The components of a project and their installation items: files, registry and INI entries, shortcuts and
// programs to run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/AsciiCase.h"
#include "project/TWConditions.h"

namespace tw::project {

class TtwFile : public TtwInstallationItem {
    TW_XML_CLASS

public:
    using TtwInstallationItem::TtwInstallationItem;
    static constexpr std::string_view Element = "file";

    std::string Src;
    std::string Dst;
};

class TtwFiles : public xml::TXMLListOf<TtwFile> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;
};

// A registry value; its type is written as the attribute "type".
class TtwReg : public TtwInstallationItem {
    TW_XML_CLASS

public:
    using TtwInstallationItem::TtwInstallationItem;
    static constexpr std::string_view Element = "reg";

    std::string Key;
    std::string Param;
    std::string Value;
    TtwRegType ParamType = TtwRegType::str;

    std::string XMLToPropName(std::string_view name, bool isElement) const override;
    std::string PropToXMLName(std::string_view name, bool isElement) const override;
};

class TtwRegistry : public xml::TXMLListOf<TtwReg> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;
};

// An INI entry; its file is written as the attribute "file".
class TtwIni : public TtwInstallationItem {
    TW_XML_CLASS

public:
    using TtwInstallationItem::TtwInstallationItem;
    static constexpr std::string_view Element = "ini";

    std::string IniFile;
    std::string Section;
    std::string Param;
    std::string Value;

    std::string XMLToPropName(std::string_view name, bool isElement) const override;
    std::string PropToXMLName(std::string_view name, bool isElement) const override;
};

class TtwIniFiles : public xml::TXMLListOf<TtwIni> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;
};

class TtwShortcut : public TtwInstallationItem {
    TW_XML_CLASS

public:
    using TtwInstallationItem::TtwInstallationItem;
    static constexpr std::string_view Element = "shortcut";

    std::string Name;
    std::string CmdLine;
    std::string Arg;
    std::string WorkDir;
    TtwShowCmd ShowCmd = scNormal;
    std::string IconFile;
    int32_t Icon = 0;
    int32_t Hotkey = 0;
    std::string Description;

    std::string_view EnumPrefix(std::string_view propName) const override;
};

class TtwShortcuts : public xml::TXMLListOf<TtwShortcut> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;
};

class TtwRunApp : public TtwInstallationItem {
    TW_XML_CLASS

public:
    using TtwInstallationItem::TtwInstallationItem;
    static constexpr std::string_view Element = "runapp";

    std::string CmdLine;
    std::string Arg;
    std::string WorkDir;
    TtwShowCmd ShowCmd = scNormal;
    std::string Msg;
    TtwWhenStart WhenStart = after_install;

    std::string_view EnumPrefix(std::string_view propName) const override;
};

class TtwRunApps : public xml::TXMLListOf<TtwRunApp> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;
};

class TtwComponent : public TtwConditionObject {
    TW_XML_CLASS

public:
    explicit TtwComponent(xml::TXMLObject* owner = nullptr) : TtwConditionObject(owner) { CreateLists(); }
    static constexpr std::string_view Element = "component";

    std::string ID;
    std::string KeyItemID;
    std::string Name;
    std::string Dst;
    std::string Package; // the FileName of the package that carries the component
    int32_t Size = 0;    // kilobytes
    std::unique_ptr<TtwFiles> Files;
    std::unique_ptr<TtwRegistry> Registry;
    std::unique_ptr<TtwIniFiles> IniFiles;
    std::unique_ptr<TtwShortcuts> Shortcuts;
    std::unique_ptr<TtwRunApps> RunApps;

    // Set together by the engine for the components to install.
    bool IsNeeded = false;
    bool IsSelected = false;

    // Also names the component after its ID while it has no name.
    void SetID(const std::string& id);
};

class TtwComponents : public xml::TXMLListOf<TtwComponent> {
    TW_XML_CLASS

public:
    using TXMLListOf::TXMLListOf;

    // The first component with the ID, ignoring case, whether enabled or not. Looked up through an index of
    // the IDs that lasts while the list is only appended to; a component whose ID changes after it was
    // looked up once needs InvalidateIndex().
    TtwComponent* FindComponent(std::string_view id) const;
    void InvalidateIndex() const { index_.indexed = -1; }

private:
    // The first component of each ID for the items [0, indexed) as the list stood after `rearrangements`
    // changes; appended items are added at the next lookup.
    struct IDIndex {
        uint64_t rearrangements = 0;
        int indexed = -1;
        std::unordered_map<std::string, TtwComponent*, TextHash, TextEqual> byID;
    };
    const IDIndex& CurrentIndex() const;

    mutable IDIndex index_;
};

} // namespace tw::project
