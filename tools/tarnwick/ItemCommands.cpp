// `tarnwick items apply`, `tarnwick items rollback` and `tarnwick log show`: carry out the registry, INI,
// shortcut and environment items of a project on the machine as an installation run would, roll a saved
// action log back, and print an installation log.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "Command.h"
#include "ScriptSession.h"
#include "install/Actions.h"
#include "install/InstallLog.h"
#include "install/Items.h"
#include "platform/AsciiCase.h"
#include "platform/Files.h"
#include "platform/TrimText.h"
#include "platform/WinError.h"
#include "project/ParseText.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvIniFile.h"
#include "system/nvStrUtils.h"

namespace tw::tool {

namespace {

using install::TInstallActions;

bool IsMachinePath(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// A file named on the command line: a path with a drive letter is a file of the machine, anything else a
// host file.
std::string ReadFileArgument(const std::string& path) {
    if (!IsMachinePath(path)) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open " + path + ": no such file or not readable");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    if (!platform::FileExists(path)) throw std::runtime_error("cannot open " + path + ": no such file");
    return system::ReadWholeFile(path);
}

void WriteFileArgument(const std::string& path, const std::string& text) {
    if (IsMachinePath(path)) {
        if (!system::WriteWholeFile(path, text)) throw std::runtime_error("cannot write " + path);
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!(out << text)) throw std::runtime_error("cannot write " + path);
}

// The events of a run without plug-ins: every item goes ahead; progress shows on a terminal.
class ToolItemEvents : public install::TItemEvents {
public:
    int CreateBlock(const std::vector<plugins::TtwParamValue>&) override { return 0; }
    void ReleaseBlock(int) override {}
    int BeforeProcessItem(int) override { return 0; }
    void AfterProcessItem(int) override {}
    void StepProgress() override { ++items_; }
    void ReportProgress(std::string_view, std::string_view itemText) override {
        if (terminal_ && items_ % 100 == 0)
            std::fprintf(stderr, "\r%d items  %.60s\033[K", items_, std::string(itemText).c_str());
    }
    ~ToolItemEvents() override {
        if (terminal_ && items_ >= 100) std::fprintf(stderr, "\r\033[K");
    }

private:
    bool terminal_ = isatty(2);
    int items_ = 0;
};

using ComponentStep = bool (*)(project::TtwContext, project::TtwComponent&, install::TItemRun&);

// Runs one kind of item over the chosen components, as the run's ForEachComponent does.
bool ForEachComponent(project::TtwMainDatabase& database, const std::string& only, ComponentStep step,
                      install::TItemRun& run) {
    for (int i = 0; i < database.Components->Count(); ++i) {
        project::TtwComponent& component = (*database.Components)[i];
        if (!only.empty() && !SameText(component.ID, only)) continue;
        project::TtwPackage* package = database.Packages->FindByFileName(component.Package);
        project::TtwContext context = package ? static_cast<project::TtwContext>(package) : &database;
        if (!step(context, component, run)) return false;
    }
    return true;
}

// The installation log as the run starts it: the file recorded (a rollback restores or removes it) and, when
// the project asks for uninstallation, its folder recorded and its "Strings" section written.
void StartInstallLog(project::TtwMainDatabase& database, TInstallActions& actions) {
    install::InstallLog() = {};
    install::SetDefaultLogFileName(&database);
    const std::string& log = install::InstallLog().LogFileName;
    const bool uninstall = project::GetVariableBool(&database, "Uninstall", false);
    if (uninstall) actions.ForceFolders(system::ExtractFileDir(log), true, "");
    actions.RecordFile(log, {project::dont_log}, "", false);
    if (!uninstall) return;
    install::EnableLogging();
    for (const char* name : {"AppID", "AdminRights"})
        install::WriteLogValue(install::LogSection::Strings, name, project::GetVariable(&database, name, ""));
}

// The item kinds in the order of the installation run, then the installation log.
bool CarryOutItems(project::TtwMainDatabase& database, const std::string& component, TInstallActions& actions,
                   install::TItemRun& run) {
    StartInstallLog(database, actions);
    for (ComponentStep step :
         {install::InstallRegistryItems, install::InstallIniItems, install::InstallShortcutItems})
        if (!ForEachComponent(database, component, step, run)) return false;
    if (component.empty() && !install::SetEnvironmentVariables(database, run)) return false;
    actions.WriteLog();
    return true;
}

int ItemsApply(const Arguments& given) {
    Arguments arguments = given;
    const std::string logPath = TakeOption(arguments, "--log");
    const std::string component = TakeOption(arguments, "--component");
    ScriptSession session;
    if (!session.Open(arguments, true)) return 1;
    if (!arguments.empty()) throw UsageError{"unexpected '" + arguments[0] + "'"};
    project::TtwMainDatabase& database = session.MainDatabase();
    if (component.size() && !database.Components->FindByID(component))
        throw std::runtime_error("the project has no component '" + component + "'");
    // Backups go to a folder of their own in the machine's temporary folder, which a rollback empties.
    const std::string temp = system::GetTempFolder();
    database.TempBackupPath = temp + system::MakeUniqueName(temp, "tw", "", true) + "\\";

    TInstallActions actions;
    actions.Database = &database;
    ToolItemEvents events;
    install::TItemRun run{actions, events};
    // Whatever ends the run, the log of what was done is saved, so that it can be rolled back.
    bool ok = false;
    std::exception_ptr failure;
    try {
        ok = CarryOutItems(database, component, actions, run);
    } catch (const std::exception&) {
        failure = std::current_exception();
    }
    system::FlushIniFiles();

    const std::string document = actions.SaveToText(TInstallActions::RootElement);
    if (logPath.empty())
        std::fwrite(document.data(), 1, document.size(), stdout);
    else
        WriteFileArgument(logPath, document);
    if (failure) std::rethrow_exception(failure);
    if (!ok) {
        std::fprintf(stderr, "tarnwick items apply: the items failed; the action log holds what was done\n");
        return 1;
    }
    if (!logPath.empty()) std::printf("%d actions recorded in %s\n", actions.Count(), logPath.c_str());
    return 0;
}

int ItemsRollback(const Arguments& given) {
    Arguments arguments = given;
    AttachMachineFrom(arguments);
    if (arguments.size() != 1) throw UsageError{"expects one FILE.xml"};
    const std::string& path = arguments[0];
    xml::TXMLTag tag;
    try {
        tag.LoadFromText(ReadFileArgument(path));
    } catch (const xml::TXMLParserError& error) {
        std::fprintf(stderr, "tarnwick items rollback: %s: %s\n", path.c_str(), error.what());
        return 1;
    }
    if (!SameText(tag.Name(), TInstallActions::RootElement)) {
        std::fprintf(stderr,
                     "tarnwick items rollback: %s: the root element is \"%s\", not \"installactions\"\n",
                     path.c_str(), tag.Name().c_str());
        return 1;
    }
    TInstallActions actions;
    actions.Assign(tag);
    std::set<std::string, TextLess> backupFolders;
    for (int i = 0; i < actions.Count(); ++i)
        if (auto* file = dynamic_cast<install::TInstallFile*>(&actions[i]);
            file && !file->BackupFileName.empty())
            backupFolders.insert(system::ExtractFileDir(file->BackupFileName));
    const int count = actions.Count();
    actions.Rollback();
    system::FlushIniFiles();
    for (const std::string& folder : backupFolders) platform::RemoveDirectory(folder);
    std::printf("%d actions rolled back\n", count);
    return 0;
}

// "core.AddReg" is the section AddReg of the component core; a name without a point belongs to the whole
// installation.
std::pair<std::string, std::string> SplitSectionName(const std::string& name) {
    const std::size_t point = name.rfind('.');
    if (point == std::string::npos) return {"", name};
    return {name.substr(0, point), name.substr(point + 1)};
}

int LogShow(const Arguments& given) {
    Arguments arguments = given;
    if (!arguments.empty() && IsMachinePath(arguments.back())) AttachMachineFrom(arguments);
    if (arguments.size() != 1) throw UsageError{"expects one FILE"};
    // Each component's sections in file order, components in order of first appearance.
    struct Section {
        std::string name;
        std::vector<std::string> lines;
    };
    std::vector<std::string> order;
    std::map<std::string, std::vector<Section>, TextLess> components;
    std::vector<Section>* current = nullptr;
    for (const std::string& raw : system::SplitLines(ReadFileArgument(arguments[0]))) {
        const std::string line(TrimText(raw));
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            auto [component, section] = SplitSectionName(line.substr(1, line.size() - 2));
            auto [entry, added] = components.try_emplace(component);
            if (added) order.push_back(component);
            entry->second.push_back({section, {}});
            current = &entry->second;
        } else if (current) {
            current->back().lines.push_back(line.back() == '=' ? line.substr(0, line.size() - 1) : line);
        }
    }
    for (const std::string& component : order) {
        std::printf("%s\n", component.empty() ? "(installation)" : ("component " + component).c_str());
        for (const Section& section : components[component]) {
            std::printf("  %s\n", section.name.c_str());
            for (const std::string& line : section.lines) std::printf("    %s\n", line.c_str());
        }
    }
    return 0;
}

const Registration itemsApply{
    "items apply", "--project FILE [--log FILE.xml] [--component ID] [--var NAME=VALUE]...",
    "carry out the registry, INI, shortcut and environment items of a project on the "
    "machine and save the action log (printed without --log)",
    ItemsApply};
const Registration itemsRollback{"items rollback", "FILE.xml", "roll a saved action log back on the machine",
                                 ItemsRollback};
const Registration logShow{"log show", "FILE", "print an installation log grouped by component and section",
                           LogShow};

} // namespace

} // namespace tw::tool
