// Reading a project folder: the documents, the plug-ins and pictures, and the payload files of each
// component, ordered by the component's file items as the engine finds them while extracting.
#include "ProjectFolder.h"

#include "FontName.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

#include "package/DatabaseCipher.h"
#include "package/Password.h"
#include "platform/AsciiCase.h"
#include "platform/VersionInfo.h"
#include "platform/Wildcards.h"
#include "project/TWMainDatabase.h"
#include "xml/nvXMLParser.h"

namespace tw::pack {

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class HostSource final : public platform::ByteSource {
public:
    explicit HostSource(const fs::path& path) : in_(path, std::ios::binary) {}
    uint64_t Size() override {
        in_.seekg(0, std::ios::end);
        return uint64_t(in_.tellg());
    }
    bool ReadAt(uint64_t offset, void* buffer, std::size_t size) override {
        in_.clear();
        in_.seekg(std::streamoff(offset));
        return bool(in_.read(static_cast<char*>(buffer), std::streamsize(size)));
    }

private:
    std::ifstream in_;
};

std::string VersionText(const fs::path& path) {
    HostSource source(path);
    const auto info = platform::ReadVersionResource(source);
    if (!info) return "";
    return std::to_string(info->fileVersionMS >> 16) + "." + std::to_string(info->fileVersionMS & 0xFFFF) +
           "." + std::to_string(info->fileVersionLS >> 16) + "." +
           std::to_string(info->fileVersionLS & 0xFFFF);
}

CabEntry FileEntry(const std::string& name, const fs::path& path) {
    CabEntry entry;
    entry.name = name;
    entry.hostPath = path.string();
    entry.size = fs::file_size(path);
    if (entry.size > 0xFFFFFFFFull) throw std::runtime_error(path.string() + " is 4 GiB or larger");
    const auto written = fs::last_write_time(path);
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
    const std::tm* local = std::localtime(&seconds);
    if (local && local->tm_year >= 80) {
        entry.date = uint16_t((local->tm_year - 80) << 9 | (local->tm_mon + 1) << 5 | local->tm_mday);
        entry.time = uint16_t(local->tm_hour << 11 | local->tm_min << 5 | local->tm_sec / 2);
    }
    const auto permissions = fs::status(path).permissions();
    entry.attributes = uint16_t(0x20 | ((permissions & fs::perms::owner_write) == fs::perms::none ? 1 : 0));
    return entry;
}

CabEntry MemoryEntry(const std::string& name, std::string bytes) {
    CabEntry entry;
    entry.name = name;
    entry.inMemory = true;
    entry.size = bytes.size();
    entry.bytes = std::move(bytes);
    entry.date = uint16_t((2024 - 1980) << 9 | 1 << 5 | 1);
    return entry;
}

std::string CabName(const fs::path& relative) {
    std::string name = relative.generic_string();
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// Every regular file below `root`, sorted by path.
std::vector<fs::path> FilesBelow(const fs::path& root) {
    std::vector<fs::path> files;
    if (!fs::is_directory(root)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root));
    std::sort(files.begin(), files.end());
    return files;
}

// The presetup pictures and the plug-in folders of a package: "plugins\<n>\...".
void AddPresetupFiles(const fs::path& folder, PackagePlan& plan) {
    for (const char* picture : {"presetup.bmp", "presetup.rgn", "splash.bmp", "splash.rgn"})
        if (fs::is_regular_file(folder / picture))
            plan.presetup.push_back(FileEntry(picture, folder / picture));
    for (const fs::path& file : FilesBelow(folder / "plugins"))
        plan.presetup.push_back(FileEntry("plugins\\" + CabName(file), folder / "plugins" / file));
}

std::string AttributeOf(const xml::TXMLTag& tag, std::string_view name) {
    for (const std::string& attribute : tag.Attributes)
        if (SameText(xml::AttributeName(attribute), name))
            return xml::UnescapeAttributeValue(xml::AttributeValue(attribute));
    return "";
}

xml::TXMLTag* ChildOf(const xml::TXMLTag& tag, std::string_view name) {
    for (const auto& child : tag.Children)
        if (child->Kind == xml::xkElement && SameText(child->Name(), name)) return child.get();
    return nullptr;
}

xml::TXMLTag& AddChildTag(xml::TXMLTag& parent, std::string_view name) {
    auto tag = std::make_unique<xml::TXMLTag>();
    tag->SetName(name);
    xml::TXMLTag& added = *tag;
    parent.Children.AddChild(std::move(tag));
    return added;
}

// A copy of `tag` in which each child is what `copyChild` makes of it (nothing drops the child).
std::unique_ptr<xml::TXMLTag>
CopyTag(const xml::TXMLTag& tag,
        const std::function<std::unique_ptr<xml::TXMLTag>(const xml::TXMLTag&)>& copyChild) {
    auto copy = std::make_unique<xml::TXMLTag>();
    copy->SetName(tag.Name());
    copy->Attributes = tag.Attributes;
    for (const auto& child : tag.Children)
        if (auto copied = copyChild(*child)) copy->Children.AddChild(std::move(copied));
    return copy;
}

std::unique_ptr<xml::TXMLTag> WholeTag(const xml::TXMLTag& tag) {
    auto copy = std::make_unique<xml::TXMLTag>();
    copy->Assign(tag);
    return copy;
}

bool IsElement(const xml::TXMLTag& tag, std::string_view name) {
    return tag.Kind == xml::xkElement && SameText(tag.Name(), name);
}

// The project document as the main database holds it. Its package list names the further packages alone,
// without their plug-in definitions: the engine makes package 0 itself, and each package's own database
// brings its plug-ins when the package is prepared. A definition in the main database would be loaded
// from a package that was never prepared (a removal prepares none) and fail.
std::string MainDatabaseText(const xml::TXMLTag& projectTag) {
    const auto packageOutline = [](const xml::TXMLTag& tag) -> std::unique_ptr<xml::TXMLTag> {
        if (!IsElement(tag, "package")) return WholeTag(tag);
        if (AttributeOf(tag, "main") == "1") return nullptr;
        return CopyTag(tag, [](const xml::TXMLTag& child) {
            return IsElement(child, "plugins") ? nullptr : WholeTag(child);
        });
    };
    const auto document = CopyTag(projectTag, [&](const xml::TXMLTag& child) {
        return IsElement(child, "packages") ? CopyTag(child, packageOutline) : WholeTag(child);
    });
    return document->GetText();
}

void AddVariableTag(xml::TXMLTag& list, const std::string& name, const std::string& value) {
    project::TtwVariable variable;
    variable.Name = name;
    variable.Value = value;
    variable.AssignTo(AddChildTag(list, project::TtwVariable::Element));
}

// The payload of one component in item order: each file item's matching files, then any other file of
// the component's folder (the engine skips entries of no item).
void AddComponentFiles(const project::TtwComponent& component, const fs::path& root, PackagePlan& plan,
                       project::TtwFileInfos& infos) {
    const fs::path folder = root / "files" / component.ID;
    std::vector<fs::path> ordered;
    std::set<fs::path> taken, fonts;
    const std::vector<fs::path> all = FilesBelow(folder);
    bool fontItem = false;
    auto take = [&](const fs::path& file) {
        if (taken.insert(file).second) ordered.push_back(file);
        if (fontItem) fonts.insert(file);
    };
    for (int i = 0; component.Files && i < component.Files->Count(); ++i) {
        const project::TtwFile& item = (*component.Files)[i];
        if (item.Flags.Contains(project::external) || item.Action != project::TtwInstallAction::add) continue;
        fontItem = item.Flags.Contains(project::reg_font);
        std::string source = item.Src;
        std::replace(source.begin(), source.end(), '\\', '/');
        const fs::path src(source);
        if (src.filename().empty()) continue; // an empty folder
        if (source.find_first_of("*?") == std::string::npos) {
            if (!fs::is_regular_file(folder / src))
                throw std::runtime_error("component \"" + component.ID + "\": the file \"" + item.Src +
                                         "\" is missing from " + folder.string());
            take(src.lexically_normal());
            continue;
        }
        const fs::path base = src.parent_path();
        for (const fs::path& file : all)
            if (file.string().starts_with(base.string()) &&
                platform::MatchesMask(file.filename().string(), src.filename().string()))
                take(file);
    }
    fontItem = false;
    for (const fs::path& file : all) take(file);
    for (const fs::path& file : ordered) {
        const std::string name = component.ID + "\\" + CabName(file);
        plan.payload.push_back(FileEntry("data\\" + name, folder / file));
        project::TtwFileInfo& info = infos.AddNew();
        info.Name = name;
        info.Size = int32_t(plan.payload.back().size);
        info.Version = VersionText(folder / file);
        // The engine installs a font under this name: its full name, or the file's name when it has none.
        if (fonts.count(file)) {
            info.FontName = FontFullName(ReadFile(folder / file));
            if (info.FontName.empty()) info.FontName = file.stem().string();
        }
    }
}

constexpr const char* kWizardID = "ConsoleWizard";

// The main package's element, created when the project names none.
xml::TXMLTag& MainPackageTag(xml::TXMLTag& projectTag) {
    xml::TXMLTag* packages = ChildOf(projectTag, "packages");
    if (!packages) packages = &AddChildTag(projectTag, "packages");
    for (const auto& tag : packages->Children)
        if (tag->Kind == xml::xkElement && AttributeOf(*tag, "main") == "1") return *tag;
    xml::TXMLTag& main = AddChildTag(*packages, "package");
    main.Attributes.push_back("main=1");
    return main;
}

// The wizard's plug-in definition in the main package; returns its position, which names its folder.
int AddWizardDefinition(xml::TXMLTag& projectTag) {
    xml::TXMLTag& package = MainPackageTag(projectTag);
    xml::TXMLTag* plugins = ChildOf(package, "plugins");
    if (!plugins) plugins = &AddChildTag(package, "plugins");
    int index = 0;
    for (const auto& tag : plugins->Children) {
        if (tag->Kind != xml::xkElement) continue;
        if (SameText(AttributeOf(*tag, "id"), kWizardID)) return index;
        ++index;
    }
    AddChildTag(*plugins, "plugin").Attributes.push_back(std::string("id=") + kWizardID);
    return index;
}

// The wizard's language tables, for each language the project does not translate the wizard into itself.
void AddWizardLanguages(xml::TXMLTag& languagesTag, const std::string& stringsFile) {
    xml::TXMLTag wizardTag;
    wizardTag.LoadFromText(ReadFile(stringsFile));
    for (const auto& table : wizardTag.Children) {
        if (table->Kind != xml::xkElement) continue;
        bool present = false;
        for (const auto& own : languagesTag.Children)
            present = present || (own->Kind == xml::xkElement &&
                                  SameText(AttributeOf(*own, "lngid"), AttributeOf(*table, "lngid")) &&
                                  SameText(AttributeOf(*own, "pluginid"), kWizardID));
        if (present) continue;
        auto copy = std::make_unique<xml::TXMLTag>();
        copy->Assign(*table);
        languagesTag.Children.AddChild(std::move(copy));
    }
}

// The libraries that the engine may try for plug-in definition `index`: the "*.dll" files right in the
// folder "plugins\<index>\" of the presetup files.
std::vector<std::string> PluginLibraries(const PackagePlan& plan, int index) {
    const std::string folder = "plugins\\" + std::to_string(index) + "\\";
    std::vector<std::string> names;
    for (const CabEntry& entry : plan.presetup) {
        if (!entry.name.starts_with(folder)) continue;
        const std::string name = entry.name.substr(folder.size());
        if (name.find('\\') == std::string::npos && platform::MatchesMask(name, "*.dll"))
            names.push_back(name);
    }
    return names;
}

std::string JoinedNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ";") + name;
    return joined;
}

// The engine loads each plug-in definition of a package (read from its packagedb) from the libraries that
// the definition lists, unless it names a debug library, and stops the setup with "Cannot load plug-in" when
// none is there. Each definition gets the list of its folder's libraries, so that the engine tries those
// files and no other that may lie in the folder; a definition without one is refused here, naming what would
// provide the library.
void ListPluginLibraries(xml::TXMLTag& packagedb, const PackagePlan& plan) {
    xml::TXMLTag* plugins = ChildOf(packagedb, "plugins");
    if (!plugins) return;
    int index = 0;
    for (const auto& child : plugins->Children) {
        if (!IsElement(*child, "plugin")) continue;
        const int i = index++;
        if (!AttributeOf(*child, "debugdll").empty()) continue;
        const std::vector<std::string> libraries = PluginLibraries(plan, i);
        if (!libraries.empty()) {
            std::erase_if(child->Attributes, [](const std::string& attribute) {
                return SameText(xml::AttributeName(attribute), "libraries");
            });
            child->Attributes.push_back("libraries=" + JoinedNames(libraries));
            continue;
        }
        const std::string id = AttributeOf(*child, "id");
        const std::string folder =
            (plan.main ? "" : "packages/" + plan.fileName + "/") + "plugins/" + std::to_string(i) + "/";
        std::string remedy = "put its library (*.dll) in " + folder + " of the project folder";
        if (plan.main && SameText(id, kWizardID)) remedy = "add it with --wizard console, or " + remedy;
        throw std::runtime_error("plug-in \"" + id + "\" (definition " + std::to_string(i) + " of " +
                                 (plan.main ? "the main package" : "package \"" + plan.fileName + "\"") +
                                 ") has no library, so the setup would fail with \"Cannot load \"" + id +
                                 "\" plug-in.\": " + remedy);
    }
}

} // namespace

std::vector<PackagePlan> ReadProjectFolder(const PackOptions& options) {
    const fs::path root(options.projectFolder);
    if (!fs::is_directory(root)) throw std::runtime_error(options.projectFolder + " is not a folder");
    std::string projectText = ReadFile(root / "project.xml");
    std::string languagesText = ReadFile(root / "languages.xml");
    xml::TXMLTag projectTag, languagesTag;
    projectTag.LoadFromText(projectText);
    languagesTag.LoadFromText(languagesText);
    if (!SameText(projectTag.Name(), "tw2project"))
        throw std::runtime_error("project.xml: the root element is not tw2project");
    if (!SameText(languagesTag.Name(), "languages"))
        throw std::runtime_error("languages.xml: the root element is not languages");
    int wizardIndex = -1;
    if (!options.wizardLibrary.empty()) {
        wizardIndex = AddWizardDefinition(projectTag);
        AddWizardLanguages(languagesTag, options.wizardStrings);
        projectText = projectTag.GetText();
        languagesText = languagesTag.GetText();
    }
    project::TtwMainDatabase database;
    database.LoadFromText(projectText, "tw2project");

    // The packages: the main one, then one per further FileName named by a package or a component.
    std::vector<PackagePlan> plans(1);
    plans[0].main = true;
    std::map<std::string, const xml::TXMLTag*, TextLess> packageTags;
    if (const xml::TXMLTag* packages = ChildOf(projectTag, "packages"))
        for (const auto& tag : packages->Children) {
            if (tag->Kind != xml::xkElement) continue;
            const bool main = AttributeOf(*tag, "main") == "1";
            packageTags[main ? "" : AttributeOf(*tag, "filename")] = tag.get();
        }
    auto planFor = [&](const std::string& fileName) -> PackagePlan& {
        for (PackagePlan& plan : plans)
            if (SameText(plan.fileName, fileName)) return plan;
        PackagePlan& plan = plans.emplace_back();
        plan.fileName = fileName;
        return plan;
    };
    for (const auto& [fileName, tag] : packageTags) planFor(fileName);
    std::map<const PackagePlan*, std::vector<const project::TtwComponent*>> componentsOf;
    const std::string mainFileName = packageTags.count("") ? AttributeOf(*packageTags[""], "filename") : "";
    for (int i = 0; i < database.Components->Count(); ++i) {
        const project::TtwComponent& component = (*database.Components)[i];
        const bool main = component.Package.empty() || SameText(component.Package, mainFileName);
        componentsOf[&planFor(main ? "" : component.Package)].push_back(&component);
    }

    // maindb: the project document, with the password's check value when there is one.
    if (!options.password.empty()) {
        xml::TXMLTag* variables = ChildOf(projectTag, "variables");
        if (!variables) variables = &AddChildTag(projectTag, "variables");
        AddVariableTag(*variables, "PswCheckHash", package::PasswordCheckHash(options.password));
    }
    const std::string maindb = MainDatabaseText(projectTag);

    for (PackagePlan& plan : plans) {
        const fs::path folder = plan.main ? root : root / "packages" / plan.fileName;
        project::TtwFileInfos infos;
        for (const project::TtwComponent* component : componentsOf[&plan])
            AddComponentFiles(*component, root, plan, infos);
        // packagedb: the package element of the project with its components and file information.
        xml::TXMLTag packagedb;
        const auto tag = packageTags.find(plan.fileName);
        if (tag != packageTags.end()) packagedb.Assign(*tag->second);
        packagedb.SetName("package");
        if (plan.main && tag == packageTags.end()) packagedb.Attributes.push_back("main=1");
        xml::TXMLTag& components = AddChildTag(packagedb, "components");
        if (const xml::TXMLTag* list = ChildOf(projectTag, "components"))
            for (const auto& child : list->Children)
                for (const project::TtwComponent* component : componentsOf[&plan])
                    if (child->Kind == xml::xkElement && SameText(AttributeOf(*child, "id"), component->ID)) {
                        auto copy = std::make_unique<xml::TXMLTag>();
                        copy->Assign(*child);
                        components.Children.AddChild(std::move(copy));
                    }
        infos.AssignTo(AddChildTag(packagedb, "fileinfos"));
        if (plan.main) {
            plan.projectDatabase = maindb;
            plan.presetup.push_back(MemoryEntry("maindb", package::EncipherDatabase(maindb)));
            plan.presetup.push_back(MemoryEntry("languages", languagesText));
        }
        // The package database goes before the plug-in files, and lists them.
        const std::size_t databaseAt = plan.presetup.size();
        AddPresetupFiles(folder, plan);
        if (plan.main && wizardIndex >= 0 &&
            FilesBelow(folder / "plugins" / std::to_string(wizardIndex)).empty())
            plan.presetup.push_back(FileEntry(
                "plugins\\" + std::to_string(wizardIndex) + "\\consolewizard.dll", options.wizardLibrary));
        ListPluginLibraries(packagedb, plan);
        plan.presetup.insert(plan.presetup.begin() + std::ptrdiff_t(databaseAt),
                             MemoryEntry("packagedb", package::EncipherDatabase(packagedb.GetText())));
        for (const CabEntry& entry : plan.presetup) plan.presetupSize += entry.size;
        for (const CabEntry& entry : plan.payload) plan.dataSize += entry.size;
    }
    return plans;
}

void RecordPackageDigests(PackagePlan& main, const std::map<std::string, std::string, TextLess>& digests) {
    xml::TXMLTag document;
    document.LoadFromText(main.projectDatabase);
    if (xml::TXMLTag* packages = ChildOf(document, "packages"))
        for (const auto& tag : packages->Children) {
            if (tag->Kind != xml::xkElement) continue;
            const auto digest = digests.find(AttributeOf(*tag, "filename"));
            if (digest == digests.end()) continue;
            std::erase_if(tag->Attributes, [](const std::string& attribute) {
                return SameText(xml::AttributeName(attribute), "sha256");
            });
            tag->Attributes.push_back("sha256=" + digest->second);
        }
    main.projectDatabase = document.GetText();
    for (CabEntry& entry : main.presetup)
        if (entry.name == "maindb") {
            main.presetupSize -= entry.size;
            entry = MemoryEntry(entry.name, package::EncipherDatabase(main.projectDatabase));
            main.presetupSize += entry.size;
        }
}

} // namespace tw::pack
