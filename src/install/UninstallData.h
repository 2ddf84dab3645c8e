// The uninstall document: what an installed product consists of, read back from its installation log —
// the installed features, their components and, per component, one uninstall action per logged entry,
// plus the environment variables the installation changed. A run suspended for a restart saves it as the
// state document "uninstalldata".
//
// Compatibility rules of the stored format. Features and components are elements "feature" and
// "component"; each action is one element named by its kind (the names below never change) with its
// persistent properties as attributes. Programs to run and environment variables have no element: they
// are rebuilt from the log, which still lists what is not done yet.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/AsciiCase.h"
#include "project/FeatureActions.h"
#include "xml/nvXMLObjects.h"

namespace tw::project {
class TtwMainDatabase;
}

namespace tw::install {

class TUninstallRun;

// The feature that stands for all components of a project without features.
constexpr std::string_view kNoFeatures = "NoFeatures";

class TUninstallAction : public xml::TXMLObject {
    TW_XML_CLASS

public:
    using TXMLObject::TXMLObject;

    int32_t RemoveOrder = 0;
    std::string CmpID;
    bool Uninstalled = false;

    // The default RemoveOrder of the kind.
    virtual void Init() = 0;
    // Undoes the removal (what the action log does not restore by itself).
    virtual void Restore(TUninstallRun& run) = 0;
    // Carries out the removal; false makes the uninstallation fail.
    virtual bool Remove(TUninstallRun& run) = 0;
    // The log section (after the component ID and a point) and the key the action was built from.
    virtual std::string_view SectionName() const = 0;
    virtual std::string LogKey() const = 0;
    virtual std::string LogValue() const { return {}; }
    void RemoveLogEntry() const;
    void AddLogEntry() const;
};

class TUninstallShortcut : public TUninstallAction {
    TW_XML_CLASS
public:
    using TUninstallAction::TUninstallAction;
    static constexpr std::string_view Element = "shortcut";
    std::string LinkFile, Backup, Ext;
    void Init() override { RemoveOrder = 1000; }
    void Restore(TUninstallRun& run) override;
    bool Remove(TUninstallRun& run) override;
    std::string_view SectionName() const override;
    std::string LogKey() const override { return LinkFile; }
};

class TUninstallIni : public TUninstallAction {
    TW_XML_CLASS
public:
    using TUninstallAction::TUninstallAction;
    static constexpr std::string_view Element = "ini";
    std::string IniFile, Section, Param, OldValue;
    void Init() override { RemoveOrder = 1500; }
    void Restore(TUninstallRun& run) override;
    bool Remove(TUninstallRun& run) override;
    std::string_view SectionName() const override;
    std::string LogKey() const override;
};

class TUninstallReg : public TUninstallAction {
    TW_XML_CLASS
public:
    using TUninstallAction::TUninstallAction;
    static constexpr std::string_view Element = "reg";
    std::string Key, Param, Value;
    uint32_t Type = 0; // the Windows type code read by Remove
    void Init() override { RemoveOrder = 2000; }
    void Restore(TUninstallRun& run) override;
    bool Remove(TUninstallRun& run) override;
    std::string_view SectionName() const override;
    std::string LogKey() const override;
};

class TUninstallRegKey : public TUninstallAction {
    TW_XML_CLASS
public:
    using TUninstallAction::TUninstallAction;
    static constexpr std::string_view Element = "regkey";
    std::string Key;
    void Init() override { RemoveOrder = 3000; }
    void Restore(TUninstallRun& run) override;
    bool Remove(TUninstallRun& run) override;
    std::string_view SectionName() const override;
    std::string LogKey() const override { return Key; }
};

class TUninstallFont : public TUninstallAction {
    TW_XML_CLASS
public:
    using TUninstallAction::TUninstallAction;
    static constexpr std::string_view Element = "font";
    std::string FileName, FontName;
    void Init() override { RemoveOrder = 4500; }
    void Restore(TUninstallRun& run) override;
    bool Remove(TUninstallRun& run) override;
    std::string_view SectionName() const override;
    std::string LogKey() const override { return FontName; }
    std::string LogValue() const override { return FileName; }
};

class TUninstallServer : public TUninstallAction {
    TW_XML_CLASS
public:
    using TUninstallAction::TUninstallAction;
    static constexpr std::string_view Element = "server";
    std::string FileName;
    void Init() override { RemoveOrder = 4600; }
    void Restore(TUninstallRun& run) override;
    bool Remove(TUninstallRun& run) override;
    std::string_view SectionName() const override;
    std::string LogKey() const override { return FileName; }
};

class TUninstallFile : public TUninstallAction {
    TW_XML_CLASS
public:
    using TUninstallAction::TUninstallAction;
    static constexpr std::string_view Element = "file";
    std::string FileName, BackupFileName;
    void Init() override { RemoveOrder = 5000; }
    void Restore(TUninstallRun& run) override;
    bool Remove(TUninstallRun& run) override;
    std::string_view SectionName() const override;
    std::string LogKey() const override { return FileName; }
};

class TUninstallFolder : public TUninstallAction {
    TW_XML_CLASS
public:
    using TUninstallAction::TUninstallAction;
    static constexpr std::string_view Element = "folder";
    std::string Folder;
    void Init() override { RemoveOrder = 6000; }
    void Restore(TUninstallRun& run) override;
    bool Remove(TUninstallRun& run) override;
    std::string_view SectionName() const override;
    std::string LogKey() const override { return Folder; }
};

// A program to run at uninstallation; the whole logged line, read when it runs.
class TUninstallRunApp : public TUninstallAction {
    TW_XML_CLASS
public:
    using TUninstallAction::TUninstallAction;
    std::string FileName, Section;
    void Init() override {}
    // A program that ran cannot be undone.
    void Restore(TUninstallRun&) override {}
    bool Remove(TUninstallRun& run) override;
    std::string_view SectionName() const override { return Section; }
    std::string LogKey() const override { return FileName; }
};

class TUninstallComponent : public xml::TXMLObjectList {
    TW_XML_CLASS

public:
    using TXMLObjectList::TXMLObjectList;
    static constexpr std::string_view Element = "component";

    std::string ID;
    // The component's shared files that other products still use: they stay.
    std::set<std::string, TextLess> StillShared;

    TUninstallAction& operator[](int index) const { return static_cast<TUninstallAction&>(GetItem(index)); }
    // Appends a new action of the class with its default order, for this component.
    template <class Action> Action& AddAction() {
        auto action = std::make_unique<Action>(this);
        action->Init();
        action->CmpID = ID;
        Action& added = *action;
        Add(std::move(action));
        return added;
    }
    const xml::TXMLClass* ClassForElement(std::string_view name) const override;
    std::string ElementForClass(const xml::TXMLClass& itemClass) const override;
};

class TUninstallComponents : public xml::TXMLListOf<TUninstallComponent> {
    TW_XML_CLASS
public:
    using TXMLListOf::TXMLListOf;
};

class TUninstallFeature : public xml::TXMLObject {
    TW_XML_CLASS

public:
    explicit TUninstallFeature(xml::TXMLObject* owner = nullptr) : TXMLObject(owner) { CreateLists(); }
    static constexpr std::string_view Element = "feature";

    std::string ID;
    std::unique_ptr<TUninstallComponents> Components;
    bool Uninstalled = false;
};

class TUninstallFeatures : public xml::TXMLListOf<TUninstallFeature> {
    TW_XML_CLASS
public:
    using TXMLListOf::TXMLListOf;
};

class TUninstallEnvVar : public xml::TXMLObject {
    TW_XML_CLASS

public:
    using TXMLObject::TXMLObject;
    std::string Name;
    std::string Value; // the value when the document was built
    bool SysVar = false;
    std::string AddPath; // the path elements the installation added; empty when it set the whole value
    bool Removed = false;
    // Not kept in the document: whether the log records the value the installation set and the one before
    // it (older logs do not), and those values.
    bool Recorded = false;
    std::string SetValue, ValueBefore;
};

// Its entries have no element: they are not kept in the document.
class TUninstallEnvVars : public xml::TXMLObjectList {
    TW_XML_CLASS

public:
    using TXMLObjectList::TXMLObjectList;
    TUninstallEnvVar& operator[](int index) const { return static_cast<TUninstallEnvVar&>(GetItem(index)); }
    TUninstallEnvVar& AddNew() {
        auto item = std::make_unique<TUninstallEnvVar>(this);
        TUninstallEnvVar& added = *item;
        Add(std::move(item));
        return added;
    }
};

class TUninstallData : public xml::TXMLObject {
    TW_XML_CLASS

public:
    explicit TUninstallData(xml::TXMLObject* owner = nullptr) : TXMLObject(owner) { CreateLists(); }
    static constexpr std::string_view RootElement = "uninstalldata";

    std::unique_ptr<TUninstallFeatures> Features;
    std::unique_ptr<TUninstallEnvVars> EnvVars;

    // Empties the document.
    void Clear();
};

// Fills the (empty) document from the installation log: the installed features (or "NoFeatures"), the
// components of each with one action per logged entry, then the environment variables.
void BuildUninstallData(TUninstallData& data, const std::string& logFile, project::TtwMainDatabase& database);
// A document loaded from a suspended run's state lacks what has no element: the programs logged for
// uninstallation and the environment variables. Adds them from the log again, which lists only those not
// done yet (each removal deletes its key).
void AddUnsavedRecords(TUninstallData& data, const std::string& logFile, project::TtwMainDatabase& database);
// The number of actions of all features plus the number of environment variables.
int CountUninstallActions(const TUninstallData& data);
// The same for one feature; 0 when the document does not have it.
int CountFeatureActions(const TUninstallData& data, std::string_view featureID);
// Per installed feature, the IDs of its components, as the comparison of an add/remove run wants them.
project::TRecordedFeatures RecordedFeatures(const TUninstallData& data);

// The log text split at `separator`s outside single quotes, each part without its enclosing quotes.
std::vector<std::string> SplitQuoted(std::string_view text, char separator);

} // namespace tw::install
