// The uninstall document's classes and its construction from the installation log.
#include "install/UninstallData.h"

#include "install/InstallLog.h"
#include "project/FeatureSelection.h"
#include "project/TWMainDatabase.h"
#include "system/nvIniFile.h"
#include "system/nvUtils.h"

namespace tw::install {

using xml::MakeXMLClass;
using xml::Prop;
using xml::TXMLClass;

// ---- Persistent tables

const TXMLClass& TUninstallAction::StaticClass() {
    // The base class is abstract: it has properties but no instances.
    static const TXMLClass info("TUninstallAction", &TXMLObject::StaticClass(),
                                [](TXMLObject*) -> std::unique_ptr<TXMLObject> { return nullptr; },
                                {Prop("RemoveOrder", &TUninstallAction::RemoveOrder),
                                 Prop("CmpID", &TUninstallAction::CmpID),
                                 Prop("Uninstalled", &TUninstallAction::Uninstalled)});
    return info;
}

const TXMLClass& TUninstallShortcut::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TUninstallShortcut, TUninstallAction>(
        "TUninstallShortcut",
        {Prop("LinkFile", &TUninstallShortcut::LinkFile), Prop("Backup", &TUninstallShortcut::Backup),
         Prop("Ext", &TUninstallShortcut::Ext)});
    return info;
}

const TXMLClass& TUninstallIni::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TUninstallIni, TUninstallAction>(
        "TUninstallIni", {Prop("IniFile", &TUninstallIni::IniFile), Prop("Section", &TUninstallIni::Section),
                          Prop("Param", &TUninstallIni::Param), Prop("OldValue", &TUninstallIni::OldValue)});
    return info;
}

const TXMLClass& TUninstallReg::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TUninstallReg, TUninstallAction>(
        "TUninstallReg", {Prop("Key", &TUninstallReg::Key), Prop("Param", &TUninstallReg::Param),
                          Prop("Value", &TUninstallReg::Value)});
    return info;
}

const TXMLClass& TUninstallRegKey::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TUninstallRegKey, TUninstallAction>(
        "TUninstallRegKey", {Prop("Key", &TUninstallRegKey::Key)});
    return info;
}

const TXMLClass& TUninstallFont::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TUninstallFont, TUninstallAction>(
        "TUninstallFont",
        {Prop("FileName", &TUninstallFont::FileName), Prop("FontName", &TUninstallFont::FontName)});
    return info;
}

const TXMLClass& TUninstallServer::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TUninstallServer, TUninstallAction>(
        "TUninstallServer", {Prop("FileName", &TUninstallServer::FileName)});
    return info;
}

const TXMLClass& TUninstallFile::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TUninstallFile, TUninstallAction>(
        "TUninstallFile", {Prop("FileName", &TUninstallFile::FileName),
                           Prop("BackupFileName", &TUninstallFile::BackupFileName)});
    return info;
}

const TXMLClass& TUninstallFolder::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TUninstallFolder, TUninstallAction>(
        "TUninstallFolder", {Prop("Folder", &TUninstallFolder::Folder)});
    return info;
}

const TXMLClass& TUninstallRunApp::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TUninstallRunApp, TUninstallAction>(
        "TUninstallRunApp",
        {Prop("FileName", &TUninstallRunApp::FileName), Prop("Section", &TUninstallRunApp::Section)});
    return info;
}

const TXMLClass& TUninstallComponent::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TUninstallComponent, xml::TXMLObjectList>(
        "TUninstallComponent", {Prop("ID", &TUninstallComponent::ID)});
    return info;
}

TW_XML_CLASS_WITHOUT_PROPERTIES(TUninstallComponents, xml::TXMLObjectList)

const TXMLClass& TUninstallFeature::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TUninstallFeature, xml::TXMLObject>(
        "TUninstallFeature",
        {Prop("ID", &TUninstallFeature::ID), Prop("Components", &TUninstallFeature::Components),
         Prop("Uninstalled", &TUninstallFeature::Uninstalled)});
    return info;
}

TW_XML_CLASS_WITHOUT_PROPERTIES(TUninstallFeatures, xml::TXMLObjectList)

const TXMLClass& TUninstallEnvVar::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TUninstallEnvVar, xml::TXMLObject>(
        "TUninstallEnvVar",
        {Prop("Name", &TUninstallEnvVar::Name), Prop("Value", &TUninstallEnvVar::Value),
         Prop("SysVar", &TUninstallEnvVar::SysVar), Prop("AddPath", &TUninstallEnvVar::AddPath),
         Prop("Removed", &TUninstallEnvVar::Removed)});
    return info;
}

TW_XML_CLASS_WITHOUT_PROPERTIES(TUninstallEnvVars, xml::TXMLObjectList)

const TXMLClass& TUninstallData::StaticClass() {
    static const TXMLClass info = MakeXMLClass<TUninstallData, xml::TXMLObject>(
        "TUninstallData",
        {Prop("Features", &TUninstallData::Features), Prop("EnvVars", &TUninstallData::EnvVars)});
    return info;
}

namespace {

struct ActionKind {
    std::string_view element;
    const TXMLClass& (*actionClass)();
};

// The element of each kind of action that the document keeps.
constexpr ActionKind kActionKinds[] = {
    {TUninstallShortcut::Element, &TUninstallShortcut::StaticClass},
    {TUninstallIni::Element, &TUninstallIni::StaticClass},
    {TUninstallReg::Element, &TUninstallReg::StaticClass},
    {TUninstallRegKey::Element, &TUninstallRegKey::StaticClass},
    {TUninstallFont::Element, &TUninstallFont::StaticClass},
    {TUninstallServer::Element, &TUninstallServer::StaticClass},
    {TUninstallFile::Element, &TUninstallFile::StaticClass},
    {TUninstallFolder::Element, &TUninstallFolder::StaticClass},
};

// The log's section kinds after the component ID and the first point.
enum TSectionKind {
    skOther,
    skCopyFiles,
    skAddReg,
    skAddIni,
    skShortcuts,
    skCreateDirs,
    skCreateKeys,
    skRegServers,
    skRegFonts,
    skSharedFiles,
    skPreRunApp,
    skRunApp,
    skSharedAssemblies
};

TSectionKind KindOf(std::string_view name) {
    static constexpr std::pair<std::string_view, TSectionKind> kKinds[] = {
        {LogSection::CopyFiles, skCopyFiles},     {LogSection::AddReg, skAddReg},
        {LogSection::AddIni, skAddIni},           {LogSection::Shortcuts, skShortcuts},
        {LogSection::CreateDirs, skCreateDirs},   {LogSection::CreateKeys, skCreateKeys},
        {LogSection::RegServers, skRegServers},   {LogSection::RegFonts, skRegFonts},
        {LogSection::SharedFiles, skSharedFiles}, {LogSection::PreRunApp, skPreRunApp},
        {LogSection::RunApp, skRunApp},           {LogSection::SharedAssemblies, skSharedAssemblies}};
    for (const auto& [text, kind] : kKinds)
        if (SameText(name, text)) return kind;
    return skOther;
}

// The position of the last backslash outside single quotes; npos when there is none.
std::size_t LastUnquotedBackslash(std::string_view text) {
    std::size_t last = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'')
            quoted = !quoted;
        else if (text[i] == '\\' && !quoted)
            last = i;
    }
    return last;
}

std::string Unquoted(std::string_view text, char quote = '\'') {
    if (text.size() >= 2 && text.front() == quote && text.back() == quote)
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// The components of each installed feature (the first one in tree order that lists it) and of a project
// without features.
class TComponentOwners {
public:
    TComponentOwners(TUninstallData& data, project::TtwMainDatabase& database)
        : data_(data), database_(database) {}

    TUninstallFeature* FeatureOf(const std::string& cmpID) {
        // When the log named no installed feature, the only entry is the kNoFeatures placeholder,
        // and every component the database knows goes to it; a component the database lacks gets
        // nullptr, so its log sections are dropped.
        if (data_.Features->Count() == 1 && SameText((*data_.Features)[0].ID, kNoFeatures))
            return database_.Components->FindByID(cmpID) ? &(*data_.Features)[0] : nullptr;
        TUninstallFeature* found = nullptr;
        // The lambda cannot break out of ForEachFeature, so it returns early once found is set. A
        // listing feature that is not in data_.Features leaves found null and the walk goes on, so
        // the result is the first feature in tree order that both lists the component and was
        // installed.
        project::ForEachFeature(*database_.Features, [&](project::TtwFeature& feature, int) {
            if (found || !feature.Components || !feature.Components->FindByID(cmpID)) return;
            found = data_.Features->FindByID(feature.ID);
        });
        return found;
    }

private:
    // Both references are held, not copied, so an owner object must not outlive the data or the
    // database it was built with.
    TUninstallData& data_;
    project::TtwMainDatabase& database_;
};

// Find-or-create: every log section of one component, whatever its kind, ends up in a single
// TUninstallComponent within the feature.
TUninstallComponent& ComponentOf(TUninstallFeature& feature, const std::string& cmpID) {
    if (TUninstallComponent* component = feature.Components->FindByID(cmpID)) return *component;
    TUninstallComponent& added = feature.Components->AddNew();
    added.ID = cmpID;
    return added;
}

void AddAction(TUninstallComponent& component, TSectionKind kind, std::string_view sectionName,
               const std::string& key, const std::string& value, int position) {
    // The count is taken before the new action is added. Folders and registry keys raise their
    // RemoveOrder by it: a folder added to a component that already holds 2 actions gets 2 more
    // than its starting RemoveOrder.
    const int existing = component.Count();
    switch (kind) {
    case skCopyFiles:
        component.AddAction<TUninstallFile>().FileName = key;
        break;
    case skAddReg: {
        TUninstallReg& action = component.AddAction<TUninstallReg>();
        // Key and value name are split at the last backslash outside single quotes. For
        // HKLM\Software\'a\b' the key becomes HKLM\Software and the parameter 'a\b', unquoted to
        // a\b. With no such backslash, the key is empty and the whole text is the parameter.
        const std::size_t split = LastUnquotedBackslash(key);
        action.Key = split == std::string::npos ? std::string() : key.substr(0, split);
        action.Param = Unquoted(split == std::string::npos ? key : key.substr(split + 1));
        break;
    }
    case skAddIni: {
        TUninstallIni& action = component.AddAction<TUninstallIni>();
        // The log key holds file, section and parameter separated by commas; missing parts become
        // empty.
        const std::vector<std::string> parts = SplitQuoted(key, ',');
        action.IniFile = parts.size() > 0 ? parts[0] : "";
        action.Section = parts.size() > 1 ? parts[1] : "";
        action.Param = parts.size() > 2 ? parts[2] : "";
        // OldValue is the value the ini file holds now, when the document is built, with an empty
        // default.
        action.OldValue = system::ReadIniString(action.IniFile, action.Section, action.Param, "");
        break;
    }
    case skShortcuts:
        component.AddAction<TUninstallShortcut>().LinkFile = key;
        break;
    case skCreateDirs: {
        TUninstallFolder& action = component.AddAction<TUninstallFolder>();
        action.Folder = key;
        action.RemoveOrder += existing;
        break;
    }
    case skCreateKeys: {
        TUninstallRegKey& action = component.AddAction<TUninstallRegKey>();
        action.Key = key;
        action.RemoveOrder += existing;
        break;
    }
    case skRegServers:
        component.AddAction<TUninstallServer>().FileName = key;
        // The last item is the server just added. It is raised by the key's index in its log
        // section.
        component[component.Count() - 1].RemoveOrder += position;
        break;
    case skRegFonts: {
        TUninstallFont& action = component.AddAction<TUninstallFont>();
        action.FontName = key;
        action.FileName = value;
        break;
    }
    case skPreRunApp:
    case skRunApp: {
        TUninstallRunApp& action = component.AddAction<TUninstallRunApp>();
        action.FileName = key;
        action.Section = std::string(sectionName);
        // Program entries get an absolute RemoveOrder rather than an increment. The key at index 3
        // gets 13 in a PreRunApp section and 60003 in a RunApp one, so RunApp values stay above
        // PreRunApp values while a section has fewer than 59990 keys.
        action.RemoveOrder = position + (kind == skPreRunApp ? 10 : 60000);
        break;
    }
    // skOther, skSharedFiles and skSharedAssemblies never reach this point with work to do;
    // AddComponentSection returns for them first.
    default:
        break;
    }
}

void AddComponentSection(TUninstallFeature& feature, const std::string& logFile, const std::string& section,
                         const std::string& cmpID, std::string_view kindName) {
    const TSectionKind kind = KindOf(kindName);
    // A section of an unknown kind adds no action but still records the component under the
    // feature, so RecordedFeatures lists it.
    if (kind == skOther) {
        ComponentOf(feature, cmpID);
        return;
    }
    // Shared-file and shared-assembly sections neither add actions nor create the component.
    if (kind == skSharedFiles || kind == skSharedAssemblies) return;
    const std::vector<std::string> keys = LogSectionKeys(logFile, section);
    // An empty section creates no component either.
    if (keys.empty()) return;
    TUninstallComponent& component = ComponentOf(feature, cmpID);
    // Keys are walked from last to first, so actions sit in reverse log order. i still passes each
    // key's original index as its position.
    for (int i = int(keys.size()) - 1; i >= 0; --i) {
        // For fonts the key is the font name and its value in the log is the font file.
        const std::string value =
            kind == skRegFonts ? system::ReadIniString(logFile, section, keys[i], "") : std::string();
        AddAction(component, kind, kindName, keys[i], value, i);
    }
}

} // namespace

// The match is exact and case-sensitive. An unknown element name gives nullptr.
const TXMLClass* TUninstallComponent::ClassForElement(std::string_view name) const {
    for (const ActionKind& kind : kActionKinds)
        if (name == kind.element) return &kind.actionClass();
    return nullptr;
}

// Class info is matched by address, which works because each StaticClass returns one
// function-local static. An unlisted class gives an empty string.
std::string TUninstallComponent::ElementForClass(const TXMLClass& itemClass) const {
    for (const ActionKind& kind : kActionKinds)
        if (&itemClass == &kind.actionClass()) return std::string(kind.element);
    return {};
}

void TUninstallData::Clear() {
    Features->Clear();
    EnvVars->Clear();
}

// The loop runs one step past the end so that the last part is flushed. At i == size, the
// short-circuit keeps text[i] from being read. Separators inside single quotes do not split, and
// each part loses its enclosing quotes: a,'b,c',d gives a, b,c and d. Empty text gives one empty
// part, and a trailing comma gives a trailing empty part.
std::vector<std::string> SplitQuoted(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '\'') quoted = !quoted;
        if (i == text.size() || (text[i] == separator && !quoted)) {
            parts.push_back(Unquoted(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

// data is not cleared first, so the function adds to what it holds. Feature IDs already present
// are not added twice.
void BuildUninstallData(TUninstallData& data, const std::string& logFile,
                        project::TtwMainDatabase& database) {
    std::vector<std::string> features;
    system::ReadIniSection(logFile, LogSection::InstalledFeature, features);
    for (const std::string& id : features)
        if (!data.Features->FindByID(id)) data.Features->AddNew().ID = id;
    // The placeholder feature stands in for a project without features, so components can still be
    // owned.
    if (features.empty()) data.Features->AddNew().ID = std::string(kNoFeatures);

    std::vector<std::string> sections;
    system::ReadIniSections(logFile, sections);
    TComponentOwners owners(data, database);
    // Sections are visited from last to first, which sets the order in which components and their
    // actions are appended.
    for (auto section = sections.rbegin(); section != sections.rend(); ++section) {
        const std::size_t point = section->find('.');
        // The component ID is the text before the first point and the kind is everything after it.
        // Sections with no point, or with one at the start, are skipped.
        if (point == std::string::npos || point == 0) continue; // engine-level sections have no component
        const std::string cmpID = section->substr(0, point);
        // Sections whose component has no installed owner are dropped.
        if (TUninstallFeature* feature = owners.FeatureOf(cmpID))
            AddComponentSection(*feature, logFile, *section, cmpID,
                                std::string_view(*section).substr(point + 1));
    }

    std::vector<std::string> names;
    system::ReadIniSection(logFile, LogSection::EnvVars, names);
    for (const std::string& name : names) {
        TUninstallEnvVar& variable = data.EnvVars->AddNew();
        variable.Name = name;
        // Each log value reads "sys,addpath,set,before". For instance, 1,1,new,old gives SysVar
        // true, AddPath 1, SetValue new and ValueBefore old.
        const std::vector<std::string> parts =
            SplitQuoted(system::ReadIniString(logFile, LogSection::EnvVars, name, ""), ',');
        // atoi returns 0 for non-numeric text, so anything other than a non-zero number leaves
        // SysVar false.
        variable.SysVar = !parts.empty() && std::atoi(parts[0].c_str()) != 0;
        variable.AddPath = parts.size() > 1 ? parts[1] : "";
        // The set and previous values are kept only when all four parts are present; with three
        // parts both stay empty.
        variable.Recorded = parts.size() > 3;
        variable.SetValue = variable.Recorded ? parts[2] : "";
        variable.ValueBefore = variable.Recorded ? parts[3] : "";
        // Value is the variable's current environment value when the document is built, not a
        // logged one.
        variable.Value = system::GetEnvVar(name, variable.SysVar);
    }
}

// A fresh document is built from the log. Only its program-run actions are appended to data's
// matching features, and its environment variables replace data's entirely.
void AddUnsavedRecords(TUninstallData& data, const std::string& logFile, project::TtwMainDatabase& database) {
    TUninstallData logged;
    BuildUninstallData(logged, logFile, database);
    for (int f = 0; f < logged.Features->Count(); ++f) {
        const TUninstallFeature& feature = (*logged.Features)[f];
        TUninstallFeature* into = data.Features->FindByID(feature.ID);
        // Features that data does not have are skipped along with their programs.
        if (!into) continue;
        for (int c = 0; c < feature.Components->Count(); ++c) {
            const TUninstallComponent& component = (*feature.Components)[c];
            for (int a = 0; a < component.Count(); ++a) {
                // Among all action types, only TUninstallRunApp entries are carried over. Each one
                // is appended to data, creating the component if needed, with its file, section
                // and RemoveOrder copied.
                const auto* program = dynamic_cast<const TUninstallRunApp*>(&component[a]);
                if (!program) continue;
                TUninstallRunApp& added = ComponentOf(*into, component.ID).AddAction<TUninstallRunApp>();
                added.FileName = program->FileName;
                added.Section = program->Section;
                added.RemoveOrder = program->RemoveOrder;
            }
        }
    }
    // Existing variables are discarded rather than merged. Each logged variable is copied field by
    // field into data.
    data.EnvVars->Clear();
    for (int i = 0; i < logged.EnvVars->Count(); ++i) {
        const TUninstallEnvVar& variable = (*logged.EnvVars)[i];
        TUninstallEnvVar& added = data.EnvVars->AddNew();
        added.Name = variable.Name;
        added.Value = variable.Value;
        added.SysVar = variable.SysVar;
        added.AddPath = variable.AddPath;
        added.Recorded = variable.Recorded;
        added.SetValue = variable.SetValue;
        added.ValueBefore = variable.ValueBefore;
    }
}

// The total counts the actions of every component in the feature; a feature ID that is not found
// gives 0.
int CountFeatureActions(const TUninstallData& data, std::string_view featureID) {
    const TUninstallFeature* feature = data.Features->FindByID(featureID);
    if (!feature) return 0;
    int count = 0;
    for (int c = 0; c < feature->Components->Count(); ++c) count += (*feature->Components)[c].Count();
    return count;
}

int CountUninstallActions(const TUninstallData& data) {
    // Each environment variable counts as one action, added to the actions of every feature.
    int count = data.EnvVars->Count();
    for (int f = 0; f < data.Features->Count(); ++f)
        count += CountFeatureActions(data, (*data.Features)[f].ID);
    return count;
}

project::TRecordedFeatures RecordedFeatures(const TUninstallData& data) {
    project::TRecordedFeatures recorded;
    for (int f = 0; f < data.Features->Count(); ++f) {
        const TUninstallFeature& feature = (*data.Features)[f];
        // operator[] creates an entry even for a feature with no components, so every feature in
        // the document gets a key, possibly with an empty list.
        std::vector<std::string>& ids = recorded[feature.ID];
        for (int c = 0; c < feature.Components->Count(); ++c) ids.push_back((*feature.Components)[c].ID);
    }
    return recorded;
}

} // namespace tw::install
