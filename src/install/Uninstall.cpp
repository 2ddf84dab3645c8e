// The uninstallation run over the uninstall document: features, components, the environment, the
// engine-level entries, the product's key, the log and the maintenance copy; and its rollback.
#include "install/Uninstall.h"

#include <algorithm>

#include "install/InstallLog.h"
#include "platform/Files.h"
#include "platform/Fonts.h"
#include "platform/Registry.h"
#include "platform/TrimText.h"
#include "platform/WinError.h"
#include "project/ParseText.h"
#include "project/TWMainDatabase.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvIniFile.h"
#include "system/nvRegIni.h"
#include "system/nvRestartOps.h"
#include "system/nvStrUtils.h"
#include "system/nvUtils.h"

namespace tw::install {

namespace {

// The machine's SharedDLLs key, with its trailing backslash; its values are named by file path and
// hold each file's share count as a DWORD. CountedBeforeRestart compares recorded keys with this
// exact text, so the action log has to record the key in the same form.
constexpr std::string_view kSharedDLLs = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs\\";

// An empty list when logging is not possible, so every caller then does nothing for that section.
std::vector<std::string> SortedKeys(std::string_view section) {
    if (!LoggingPossible()) return {};
    return LogSectionKeys(InstallLog().LogFileName, section);
}

// The actions in the order of removal (a stable sort keeps the log's order among equals).
std::vector<TUninstallAction*> InRemoveOrder(TUninstallComponent& component) {
    // Pointers into the component's own actions, valid only while that list is not changed.
    std::vector<TUninstallAction*> actions;
    for (int i = 0; i < component.Count(); ++i) actions.push_back(&component[i]);
    std::stable_sort(
        actions.begin(), actions.end(),
        [](const TUninstallAction* a, const TUninstallAction* b) { return a->RemoveOrder < b->RemoveOrder; });
    return actions;
}

// The elements of a path list without those listed in `added`.
std::string WithoutElements(const std::string& value, const std::string& added) {
    // Splits at ';', trims each item and drops empty ones; "C:\A; ;C:\B;" gives "C:\A" and "C:\B".
    const auto elements = [](const std::string& list) {
        std::vector<std::string> items;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= list.size(); ++i)
            if (i == list.size() || list[i] == ';') {
                std::string item(TrimText(std::string_view(list).substr(start, i - start)));
                if (!item.empty()) items.push_back(item);
                start = i + 1;
            }
        return items;
    };
    const std::vector<std::string> remove = elements(added);
    std::string kept;
    // Compared without case, and every occurrence goes: value "C:\A;c:\b;C:\C" with added "C:\B"
    // keeps "C:\A;C:\C". The kept items are joined by a bare ';', so the old spacing and empty
    // elements are lost.
    for (const std::string& item : elements(value)) {
        if (std::any_of(remove.begin(), remove.end(),
                        [&](const std::string& r) { return SameText(r, item); }))
            continue;
        kept += (kept.empty() ? "" : ";") + item;
    }
    return kept;
}

} // namespace

std::optional<std::string> RestoredValue(const TUninstallEnvVar& variable) {
    // True only when the log recorded the variable and it held nothing before the installation.
    const bool emptyBefore = variable.Recorded && variable.ValueBefore.empty();
    if (!variable.AddPath.empty()) {
        std::string kept = WithoutElements(variable.Value, variable.AddPath);
        // Taking every element out of a non-empty value gives none unless the log shows it was
        // empty before. For example, value "C:\X" with added "C:\X" and no record leaves the
        // variable alone. An already empty value stays "".
        if (kept.empty() && !variable.Value.empty() && !emptyBefore) return std::nullopt;
        return kept;
    }
    // An empty set value, or a value changed since the installation, gives none.
    if (!variable.Recorded || variable.SetValue.empty() || variable.Value != variable.SetValue)
        return std::nullopt;
    return variable.ValueBefore;
}

std::string SilentSettingsFile(const std::string& logFileName) {
    // The dot counts only after the last backslash. "C:\Logs\app.log" gives "C:\Logs\app.sss",
    // while "C:\my.dir\log" gives "C:\my.dir\log.sss".
    const std::size_t dot = logFileName.find_last_of('.');
    const std::size_t slash = logFileName.find_last_of('\\');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? logFileName.substr(0, dot) : logFileName) + ".sss";
}

std::string TUninstallRun::ProgressText(int number) const {
    if (number == 0) return {};
    const std::string reference = "[Uninstall.Strings." + std::to_string(number) + "]";
    // When the expansion, compared without case, is still the reference itself, the project has no
    // such string, and the result is empty.
    std::string text = project::ParseText(&Database, reference);
    return SameText(text, reference) ? std::string() : text;
}

void TUninstallRun::Progress(int textNumber, std::string_view item) {
    // The progress steps once per call, even when there is no text.
    Host.StepProgress();
    Host.ReportProgress(ProgressText(textNumber), item);
}

bool TUninstallRun::RunUninstallation() {
    bool ok = RemoveFeatures();
    // A session end is checked first: the run stops with false and leaves what is not yet removed,
    // and its log entries, for the continuation.
    if (Host.SessionEnding()) return false;
    if (!ok || Host.Aborted()) return false;
    if (!RemoveEnvironment() || Host.Aborted()) return false;
    // The folders that could not be removed yet come back, so RemoveSelf can try them again after
    // the maintenance copy is gone.
    const std::vector<std::string> folders = RemoveRemaining();
    // The key goes value by value through the action log, so a rollback writes it back.
    Actions.RemoveRegistryTree(UninstallKey, "");
    const std::string log = InstallLog().LogFileName;
    // The log is written out before its removal is recorded, so what is recorded holds every entry
    // made so far.
    system::FlushIniFile(log);
    DeleteRecorded(log);
    // The silent settings and the maintenance copy are the files this engine names for the product, never
    // what the product's key says: the key may name any file.
    const std::string silentSettings = SilentSettingsFile(log);
    if (IsSafeLogPath(silentSettings)) DeleteRecorded(silentSettings);
    RemoveSelf(MaintenanceCopy(), folders);
    Host.ClearAborted();
    return true;
}

std::string TUninstallRun::MaintenanceCopy() {
    // UninstallPath defaults to %InstallPath%. Quotes are stripped and a backslash added, so
    // "\"C:\App\"" gives "C:\App\Uninstall.exe".
    const std::string folder = project::GetVariable(&Database, "UninstallPath", "%InstallPath%");
    return system::AddBackslash(system::Dequote(folder)) + kMaintenanceCopyName;
}

bool TUninstallRun::RemoveFeatures() {
    if (Host.Aborted()) return false;
    // Features go from the last to the first. Features already removed are skipped, so a continued
    // run picks up where the last one stopped. The loop stops at the first failure or at a session
    // end.
    for (int i = Data.Features->Count() - 1; i >= 0; --i) {
        TUninstallFeature& feature = (*Data.Features)[i];
        if (feature.Uninstalled) continue;
        if (!UninstallFeature(feature) || Host.SessionEnding()) return false;
    }
    return true;
}

bool TUninstallRun::RemoveFeatureNow(std::string_view featureID) {
    TUninstallFeature* feature = Data.Features->FindByID(featureID);
    // A feature the document lacks, or one already removed, counts as success.
    return !feature || feature->Uninstalled || UninstallFeature(*feature);
}

bool TUninstallRun::ComponentStillUsed(const TUninstallFeature& feature, const std::string& cmpID) const {
    for (int f = 0; f < Data.Features->Count(); ++f) {
        const TUninstallFeature& other = (*Data.Features)[f];
        // A component that another installed feature also lists is kept; it goes with the last of
        // them.
        if (&other != &feature && !other.Uninstalled && other.Components->FindByID(cmpID)) return true;
    }
    return false;
}

bool TUninstallRun::UninstallFeature(TUninstallFeature& feature) {
    if (Host.Aborted()) return false;
    bool ok = true;
    for (int c = 0; c < feature.Components->Count(); ++c) {
        TUninstallComponent& component = (*feature.Components)[c];
        if (ComponentStillUsed(feature, component.ID)) continue;
        ok = UninstallComponent(component);
        // On a failure or a session end the feature is not marked, and its log record stays.
        if (!ok || Host.SessionEnding()) return ok;
    }
    DeleteLogRecord(LogSection::InstalledFeature, feature.ID);
    if (SilentSettings)
        for (int i = SilentSettings->Features->Count() - 1; i >= 0; --i)
            if (SameText((*SilentSettings->Features)[i].ID, feature.ID)) SilentSettings->Features->Delete(i);
    feature.Uninstalled = true;
    return ok;
}

// Shared files whose count stays above one are kept; the others lose their count and are removed.
void TUninstallRun::SharedFilesOf(TUninstallComponent& component) {
    component.StillShared.clear();
    // Starts from every file the log marks shared for the component. Each one that the component
    // copied then has its count lowered, and leaves this set once the count is gone.
    for (const std::string& file : SortedKeys(ComponentSection(component.ID, LogSection::SharedFiles)))
        component.StillShared.insert(file);
    if (component.StillShared.empty()) return;
    const std::vector<std::string> copied = SortedKeys(ComponentSection(component.ID, LogSection::CopyFiles));
    for (const std::string& file : copied) {
        if (!component.StillShared.contains(file)) continue;
        // A continued run must not lower a count twice.
        if (CountedBeforeRestart(component.ID, file)) {
            // The run lowered this count before the restart: what it left says whether the file stays.
            if (!system::RegValueExists(kSharedDLLs, file)) component.StillShared.erase(file);
            continue;
        }
        // A missing value reads as 1, so the file counts as having no other user.
        const uint32_t count = system::ReadRegDWord(kSharedDLLs, file, 1);
        Host.ReportProgress(ProgressText(18), file);
        // The old count is recorded before either change, so a rollback writes it back.
        Actions.RecordRegValue(kSharedDLLs, file, {project::dont_log}, component.ID);
        // A count of 3 becomes 2 and the file stays; a count of 1 or 0 deletes the value and the
        // file is removed.
        if (count <= 1) {
            system::RegDeleteValue(kSharedDLLs, file);
            component.StillShared.erase(file);
        } else {
            system::WriteRegDWord(kSharedDLLs, file, count - 1);
        }
    }
}

bool TUninstallRun::CountedBeforeRestart(const std::string& cmpID, const std::string& file) {
    if (!Resumed) return false;
    // The set is built on the first call from the action log's registry entries under the
    // SharedDLLs key, as "component\nvalue name". Later calls only look it up.
    if (!countedBefore_) {
        countedBefore_.emplace();
        for (int i = 0; i < Actions.Count(); ++i)
            if (const auto* reg = dynamic_cast<const TInstallReg*>(&Actions[i]);
                reg && reg->Key == kSharedDLLs)
                countedBefore_->insert(reg->CmpID + '\n' + reg->Param);
    }
    return countedBefore_->contains(cmpID + '\n' + file);
}

bool TUninstallRun::RemoveActions(TUninstallComponent& component) {
    for (TUninstallAction* action : InRemoveOrder(component)) {
        // Actions removed in an earlier pass are skipped. A session end returns true, and the
        // caller's own check stops the run.
        if (action->Uninstalled) continue;
        if (!action->Remove(*this)) return false;
        if (Host.SessionEnding()) return true;
    }
    return true;
}

bool TUninstallRun::UninstallComponent(TUninstallComponent& component) {
    // A non-zero answer from the event fails the run before anything is touched.
    if (Host.Aborted() || Host.BeforeComponentUninstall(component.ID) != 0) return false;
    bool ok = false;
    // While the component is being removed, the actions reach it here to see its StillShared
    // files.
    CurrentComponent = &component;
    try {
        SharedFilesOf(component);
        ok = RemoveActions(component);
        Actions.FlushRemovals();
    } catch (...) {
        ok = false;
    }
    CurrentComponent = nullptr;
    // A session end stops the run for now: the component's entries stay in the log for the continuation.
    if (Host.SessionEnding()) return ok;
    // Every log section named "<component ID>.<something>" is deleted, with the ID compared
    // without case. A section without a dot is never taken.
    if (LoggingPossible()) {
        std::vector<std::string> sections;
        system::ReadIniSections(InstallLog().LogFileName, sections);
        for (const std::string& section : sections)
            if (SameText(std::string_view(section).substr(0, section.find('.')), component.ID) &&
                section.find('.') != std::string::npos)
                DeleteLogRecord(section, "");
    }
    Host.AfterComponentUninstall(component.ID);
    return ok;
}

bool TUninstallRun::RemoveEnvironment() {
    for (int i = 0; i < Data.EnvVars->Count(); ++i) {
        if (Host.Aborted()) return false;
        TUninstallEnvVar& variable = (*Data.EnvVars)[i];
        if (variable.Removed) continue;
        // The variable is marked before its value is set, so a continued run does not set it
        // again, even after the warning.
        variable.Removed = true;
        if (const std::optional<std::string> value = RestoredValue(variable))
            SetRecorded(variable, *value);
        else
            system::ShowWarning("The installation log does not show how to give the environment variable \"" +
                                variable.Name + "\" back. It is left as it is.");
        DeleteLogRecord(LogSection::EnvVars, variable.Name);
        Progress(20, variable.Name);
    }
    return true;
}

void TUninstallRun::SetRecorded(const TUninstallEnvVar& variable, const std::string& value) {
    // Kept out of the installation log. The current value is stored as the old one and written
    // ahead of the change, so a rollback gives it back.
    TInstallEnvVar& action = Actions.AddAction<TInstallEnvVar>("");
    action.Log = false;
    action.Name = variable.Name;
    action.SysVar = variable.SysVar;
    action.OldValue = system::GetEnvVar(variable.Name, variable.SysVar);
    action.Value = value;
    Actions.WriteAhead(action);
    system::SetEnvVar(variable.Name, value, variable.SysVar);
    // On NT the change is broadcast with a 5000 timeout; otherwise the Reboot variable asks for a
    // restart.
    if (system::IsWindowsNT())
        platform::BroadcastMessage(platform::WM_WININICHANGE, 0, "Environment", 5000);
    else
        project::SetVariableBool(&Database, "Reboot", true);
}

std::vector<std::string> TUninstallRun::RemoveRemaining() {
    // Only paths that UsableLogPath accepts are deleted, but the whole section goes, skipped paths
    // included.
    for (const std::string& file : SortedKeys(LogSection::CopyFiles))
        if (UsableLogPath(file)) DeleteRecorded(file);
    DeleteLogRecord(LogSection::CopyFiles, "");
    std::vector<std::string> left;
    const std::vector<std::string> folders = SortedKeys(LogSection::CreateDirs);
    // Walked backwards, so a folder listed after its parent (C:\A\B after C:\A) is tried first.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        if (UsableLogPath(*folder) && platform::DirectoryExists(*folder) &&
            !Actions.RemoveFolder(*folder, ""))
            left.push_back(*folder);
    DeleteLogRecord(LogSection::CreateDirs, "");
    const std::vector<std::string> keys = SortedKeys(LogSection::CreateKeys);
    // A key that still holds values keeps them: nothing goes that the log does not name.
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        if (system::RegKeyExists(*key) && !system::RegKeyHasValues(*key))
            Actions.RemoveRegistryKey(*key, false, "");
    DeleteLogRecord(LogSection::CreateKeys, "");
    return left;
}

// The maintenance copy goes from where the installation wrote it, then the created folders that are empty
// after it; a running copy deletes itself once it has ended.
void TUninstallRun::RemoveSelf(const std::string& exe, const std::vector<std::string>& folders) {
    if (!IsSafeLogPath(exe)) return;
    // With a restart pending, the copy is deleted at the restart and the folders stay.
    if (project::GetVariableBool(&Database, "Reboot", false)) {
        system::DeleteAtRestart(exe);
        return;
    }
    // A program cannot delete itself while running: DeleteSelfLater receives the folders to remove
    // after it.
    if (SameText(exe, RunningProgram) && !Resumed) {
        system::DeleteSelfLater(folders);
        return;
    }
    DeleteRecorded(exe);
    for (const std::string& folder : folders) Actions.RemoveFolder(folder, "");
}

void TUninstallRun::DeleteRecorded(const std::string& path) {
    // A file that is not there records nothing.
    if (platform::FileExists(path)) Actions.RecordFile(path, {project::dont_log}, "", true);
}

void TUninstallRun::RestoreUninstallData() {
    if (project::GetVariableBool(&Database, "DisableRollback", false)) {
        system::ShowInfo("There was a problem during deinstallation. Unable to perform rollback due to "
                         "installation package's limitations.");
        return;
    }
    // Only features marked removed are restored. Each component's actions, removed or not, are
    // restored in the reverse of their removal order.
    for (int f = 0; f < Data.Features->Count(); ++f) {
        TUninstallFeature& feature = (*Data.Features)[f];
        if (!feature.Uninstalled) continue;
        for (int c = 0; c < feature.Components->Count(); ++c) {
            std::vector<TUninstallAction*> actions = InRemoveOrder((*feature.Components)[c]);
            for (auto action = actions.rbegin(); action != actions.rend(); ++action)
                (*action)->Restore(*this);
        }
    }
}

} // namespace tw::install
