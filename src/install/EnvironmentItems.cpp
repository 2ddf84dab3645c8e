// The environment variables of a project: set for the user or the system (NT through the registry, Windows
// 9x through autoexec.bat), each recorded before it is set.
#include <unordered_set>

#include "install/Items.h"
#include "platform/AsciiCase.h"
#include "platform/Fonts.h"
#include "platform/TrimText.h"
#include "project/ParseText.h"
#include "project/TWMainDatabase.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvUtils.h"

namespace tw::install {

namespace {

// Where Windows 9x keeps the variables that hold after a restart.
constexpr const char* kAutoexec = "C:\\autoexec.bat";

// Calls `use` with each trimmed, non-empty element of a ";"-separated list.
template <class Use> void ForEachPathElement(std::string_view list, Use use) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view element = TrimText(list.substr(start, end - start));
        start = end + 1;
        if (!element.empty()) use(std::string(element));
    }
}

using TPathSet = std::unordered_set<std::string, TextHash, TextEqual>;

// The elements of a list that the current value does not hold yet (as they are or in short form): the
// variable records only what it adds, so an uninstallation removes nothing that was there before.
std::string NewPathElements(const std::string& list, const std::string& current) {
    TPathSet present;
    ForEachPathElement(current, [&](const std::string& element) {
        present.insert(element);
        present.insert(system::GetShortPath(element));
    });
    std::string added;
    ForEachPathElement(list, [&](const std::string& element) {
        if (present.count(element) || present.count(system::GetShortPath(element))) return;
        added += (added.empty() ? "" : ";") + element;
    });
    return added;
}

bool SetVariables(project::TtwContext context, const project::TtwVariables& variables, TItemRun& run) {
    bool setAny = false;
    for (int i = 0; i < variables.Count(); ++i) {
        project::TtwVariable& variable = variables[i];
        if (variable.VarType != project::vtEnvVar || !variable.IsEnabled()) continue;
        const std::string name = project::ParseText(context, variable.Name);
        std::string value = project::ParseText(context, variable.Value);
        const bool system = variable.Flags.Contains(project::sys_envvar);
        const bool addPath = variable.Flags.Contains(project::add_path);
        const std::string current = system::GetEnvVar(name, system);
        if (variable.Flags.Contains(project::dont_overwrite) && !current.empty()) continue;
        if (addPath) {
            value = NewPathElements(NormalizePathList(value, true), current);
            if (value.empty()) continue;
        }
        // On Windows 9x the variable lives in autoexec.bat, whose other lines and very existence a rollback
        // must give back exactly: the file is backed up once, like an INI file.
        if (!system::IsWindowsNT() && !run.Actions.FindFile(kAutoexec))
            run.Actions.RecordFile(kAutoexec, {project::dont_log}, "", false);
        TInstallEnvVar& action = run.Actions.AddAction<TInstallEnvVar>("");
        action.Flags = variable.Flags;
        action.Log = !variable.Flags.Contains(project::dont_log);
        action.Name = name;
        action.Value = value;
        action.OldValue = current;
        action.AddPath = addPath;
        action.SysVar = system;
        run.Actions.WriteAhead(action);
        if (addPath) {
            const bool separate = !current.empty() && current.back() != ';';
            value = NormalizePathList(current + (separate ? ";" : "") + value, false);
        }
        if (system::SetEnvVar(name, value, system))
            setAny = true;
        else
            ShowItemError("Error setting environment variable \"" + name + "\".");
    }
    return setAny;
}

} // namespace

bool SetEnvironmentVariables(project::TtwMainDatabase& database, TItemRun& run) {
    bool setAny = SetVariables(&database, *database.Variables, run);
    for (int i = 0; i < database.Packages->Count(); ++i) {
        project::TtwPackage& package = (*database.Packages)[i];
        if (package.Variables) setAny = SetVariables(&package, *package.Variables, run) || setAny;
    }
    if (!setAny) return true;
    if (system::IsWindowsNT())
        platform::BroadcastMessage(platform::WM_WININICHANGE, 0, "Environment", 5000);
    else
        project::SetVariableBool(&database, "Reboot", true); // the change holds only after a restart
    return true;
}

std::string NormalizePathList(std::string_view list, bool shortForm) {
    const bool useShortForm = shortForm && !system::IsWindowsNT();
    std::string result;
    TPathSet kept;
    ForEachPathElement(list, [&](const std::string& element) {
        const std::string shortPath = system::GetShortPath(element);
        if (kept.count(element) || kept.count(shortPath)) return;
        const std::string& added = useShortForm ? shortPath : element;
        kept.insert(added);
        result += (result.empty() ? "" : ";") + added;
    });
    return result;
}

} // namespace tw::install
