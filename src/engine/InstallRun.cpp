// The installation run over the engine's run state: the checks before anything changes, the groups of
// items with their events, the worker thread of the file phase, the closing actions, and the progress.
#include "engine/InstallRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "engine/InstallProgress.h"
#include "engine/RegisterForMaintenance.h"
#include "engine/RunJournal.h"
#include "engine/RunState.h"
#include "install/DispatchItemEvents.h"
#include "install/FileInstall.h"
#include "install/InstallLog.h"
#include "install/Items.h"
#include "install/Uninstall.h"
#include "package/Password.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/Shell.h"
#include "project/FeatureSelection.h"
#include "project/ParseText.h"
#include "project/PredefinedVariables.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvIniFile.h"
#include "system/nvRegIni.h"
#include "system/nvShell.h"
#include "system/nvStrUtils.h"
#include "system/nvUtils.h"
#include "tarnwick/plugin.h"

namespace tw::engine {

using project::GetVariable;
using project::GetVariableBool;
using project::TtwComponent;
using project::TtwPackage;

namespace {

// Looks up "[Strings.N]". When ParseText returns the reference unchanged (compared without case),
// there is no such string and the result is empty.
std::string EngineText(TtwRunState& state, int number) {
    const std::string reference = "[Strings." + std::to_string(number) + "]";
    std::string text = project::ParseText(&state.Database, reference);
    return SameText(text, reference) ? std::string() : text;
}

// Only the first "%s" is replaced; text without one comes back unchanged.
std::string Format(std::string text, std::string_view value) {
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// A folder variable without enclosing quotes and with a trailing backslash.
std::string FolderVariable(TtwRunState& state, std::string_view name, std::string_view defaultValue) {
    return system::AddBackslash(system::Dequote(GetVariable(&state.Database, name, defaultValue)));
}

// The item events and the file phase's questions, delivered through the dispatcher on the main thread.
class TEngineFileHost : public install::TFileHost {
public:
    // Members are built in declaration order, so console_ exists before events_ can call the
    // report callback. The step callback adds ProgressStep to ProgressPosition; the report
    // callback redraws the console bar and then forwards the text to the engine's ReportProgress.
    explicit TEngineFileHost(TtwRunState& state)
        : state_(state),
          events_(
              state.Plugins, [&state] { state.ProgressPosition += state.ProgressStep; },
              [this, &state](std::string_view text, std::string_view item) {
                  console_.Show(state.ProgressPosition, state.ProgressTotal, std::string(item));
                  engine::ReportProgress(state, std::string(text), std::string(item));
              }) {}

    int CreateBlock(const std::vector<plugins::TtwParamValue>& values) override {
        return events_.CreateBlock(values);
    }
    void ReleaseBlock(int block) override { events_.ReleaseBlock(block); }
    int BeforeProcessItem(int block) override { return events_.BeforeProcessItem(block); }
    void AfterProcessItem(int block) override { events_.AfterProcessItem(block); }
    void StepProgress() override { events_.StepProgress(); }
    void ReportProgress(std::string_view text, std::string_view item) override {
        events_.ReportProgress(text, item);
    }
    // The worker's check between files and blocks is also where a suspended installation waits.
    bool Aborted() override {
        // Only the worker thread waits here, so the main thread, which processes the queued
        // messages, never blocks on a suspension.
        if (!platform::IsMainThread()) state_.InstallThread.WaitWhileSuspended();
        return state_.Aborted;
    }
    void SetAborted(bool aborted) override { state_.Aborted = aborted; }
    void AbortInstall() override { engine::AbortInstall(state_); }
    void AddProgress(int64_t bytes) override { state_.ProgressPosition += bytes; }
    int VersionConflict(const std::string& path) override {
        return SendEvent(state_, EV_FILEVERSIONCONFLICT, {path}, false, true);
    }
    bool IsProtectedFile(const std::string& path) override {
        using Check = int32_t (*)(void*, const char*);
        // The stored function is called with a null first argument and the path. Without the
        // pointer, no file counts as protected.
        return state_.SfcIsFileProtected &&
               reinterpret_cast<Check>(state_.SfcIsFileProtected)(nullptr, path.c_str());
    }
    bool LocateVolume(const std::string& volume, std::string& folder) override {
        // Without a LocatePackageFile service, no volume can be found.
        return state_.Services.LocatePackageFile && state_.Services.LocatePackageFile(volume, folder);
    }

private:
    TtwRunState& state_;
    // A wizard plug-in that shows the progress itself on the terminal sets ConsoleProgress to 0.
    TInstallProgress console_{platform::ErrorOutputIsTerminal() &&
                                  GetVariableBool(&state_.Database, "ConsoleProgress", true),
                              GetVariableBool(&state_.Database, "LogProgress", false)};
    install::TDispatchItemEvents events_;
};

// EV_BEFOREPROCESSITEMS; the group runs when it answers 0, and EV_AFTERPROCESSITEMS follows it.
template <class Group> bool RunGroup(TtwRunState& state, install::TItemKind kind, Group group) {
    // A nonzero answer skips the group but still counts as success, so the run goes on. The after
    // event is sent only when the group succeeded and the run is not suspended.
    if (SendEvent(state, EV_BEFOREPROCESSITEMS, {int32_t(kind)}, false, true) != 0) return true;
    const bool ok = group();
    if (ok && !state.Suspended) SendEvent(state, EV_AFTERPROCESSITEMS, {int32_t(kind)}, true, true);
    return ok;
}

bool InstallFilesOnWorker(TtwRunState& state, TEngineFileHost& host) {
    // The phase borrows the host and the run state. InstallFiles runs on the worker while the main
    // thread handles the worker's queued calls.
    install::TFilePhase phase(state.Database, state.Actions, host, state.UnpackModulePath, state.RepairMode);
    return RunOnWorker(state, [&phase] { return phase.InstallFiles(); });
}

int ShowCode(project::TtwShowCmd show) {
    // Indexed by the show command. The resulting code is written into the uninstall log line of an
    // application.
    static constexpr int kCodes[] = {1, 3, 2, 0}; // normal, minimised, maximised, hidden
    return kCodes[show];
}

int ShowMode(project::TtwShowCmd show) {
    // The mode passed to ShellExecute and RunAndWait, indexed in the same order as ShowCode.
    static constexpr int kModes[] = {1, 7, 3, 0};
    return kModes[show];
}

// The start time as the application block numbers it.
int32_t BlockStartTime(int whenStart) {
    // Indexed by whenStart. The first two stages swap numbers; the rest keep theirs.
    static constexpr int32_t kTimes[] = {1, 0, 2, 3, 4};
    return kTimes[whenStart];
}

project::TtwInstallState StageOf(int whenStart) {
    // Recorded in InstallState while an application runs, so a resumed run knows its stage. Any
    // other stage is treated as before-dialogs.
    if (whenStart == project::after_install) return project::isRunAppAfterInstall;
    if (whenStart == project::before_install) return project::isRunAppBeforeInstall;
    return project::isRunAppBeforeDialogs;
}

void ResetStage(TtwRunState& state) {
    // A suspended run keeps its stage and its "ID,index" data, so resuming can continue after the
    // application that was running.
    if (state.Suspended) return;
    state.Database.InstallState = project::isUnknown;
    state.Database.InstallStateData.clear();
}

// Applications of a stage, run before or after the items; false when one with check_exitcode failed.
bool RunApplicationsOfStage(TtwRunState& state, int whenStart) {
    // Clearing Resuming lets every later stage of Run execute normally. A failed check_exitcode
    // application is reported through ok, while the group itself returns true, so
    // EV_AFTERPROCESSITEMS is still sent.
    state.Database.InstallState = project::isUnknown;
    state.Resuming = false;
    bool ok = true;
    RunGroup(state, install::ikApplications, [&] {
        ok = ForEachComponent(
            state,
            [&](TtwPackage* package, TtwComponent& component, int when) {
                return RunApplications(state, package, component, when);
            },
            whenStart);
        return true;
    });
    return ok;
}

} // namespace

bool RunOnWorker(TtwRunState& state, const std::function<bool()>& work) {
    state.WorkerRunning = true;
    std::atomic<bool> done = false;
    bool result = false;
    // The worker captures locals by reference; the join below keeps them alive until it ends. An
    // exception from the work counts as failure.
    std::thread worker([&] {
        try {
            result = work();
        } catch (...) {
            result = false;
        }
        done = true;
        // Posting an empty call wakes WaitForMessages, so the loop sees done without waiting out
        // its bound.
        platform::PostToMainThread([] {}); // ends the main thread's wait below
    });
    // Every call the worker queues, and its end, wake the main thread, so it does not wake to poll: a
    // wake per millisecond would cost as much as the events of the files. The bound is a safety net.
    constexpr uint32_t kIdleWaitMilliseconds = 100;
    // Pumping messages here is what runs the worker's queued events and questions on the main
    // thread.
    while (!done) {
        platform::ProcessMessages();
        platform::WaitForMessages(kIdleWaitMilliseconds);
    }
    worker.join();
    // Handles calls queued between the last wait and the join.
    platform::ProcessMessages();
    state.WorkerRunning = false;
    // A suspension requested during the worker is applied only after the worker has ended.
    // std::exchange clears the request, so it is applied once.
    if (const auto stage = std::exchange(state.SuspensionAfterWorker, std::nullopt);
        stage && state.Services.SuspendForResume)
        state.Services.SuspendForResume(stage->first, stage->second);
    return result;
}

namespace {

// Adds a byte count to a total that stays within half the int64_t range: sizes from a damaged state file
// (negative, or near 2^63) can neither wrap the total nor the progress that is computed from it.
int64_t AddBytes(int64_t total, int64_t bytes) {
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 2;
    bytes = std::clamp<int64_t>(bytes, 0, kLimit);
    // With total = kLimit - 10 and bytes = 100, the result saturates at kLimit; negative bytes
    // count as 0.
    return total > kLimit - bytes ? kLimit : total + bytes;
}

} // namespace

void ComputeDataTotal(TtwRunState& state) {
    // The data total sums each package's DataSize and the sizes of the enabled external files. The
    // source of each file is parsed in its package's context, or the database's when there is no
    // package.
    state.DataTotal = 0;
    for (int i = 0; i < state.Database.Packages->Count(); ++i)
        state.DataTotal = AddBytes(state.DataTotal, (*state.Database.Packages)[i].DataSize);
    ForEachComponent(
        state,
        [&state](TtwPackage* package, TtwComponent& component, int) {
            project::TtwContext context =
                package ? static_cast<project::TtwContext>(package) : &state.Database;
            for (int i = 0; i < component.Files->Count(); ++i) {
                project::TtwFile& item = (*component.Files)[i];
                if (item.Flags.Contains(project::external) && item.IsEnabled())
                    state.DataTotal = AddBytes(state.DataTotal,
                                               system::MaskSize(project::ParseText(context, item.Src), true));
            }
            return true;
        },
        0);
}

int64_t ProgressStepFor(int64_t progressTotal, int64_t count) {
    // Both roundings go to the nearest integer, halves to even (the default rounding mode).
    const int64_t quarter = std::llrint(double(progressTotal) * 0.0125 * 20);
    return std::llrint(double(std::max(quarter, count)) / double(count));
}

void ComputeProgressTotal(TtwRunState& state, int extraItems) {
    state.ProgressPosition = 0;
    // The extra 1 keeps the total above zero even when there is no data.
    state.ProgressTotal = state.DataTotal + 1;
    // Only after-install and before-install applications are counted, because only those advance
    // the position in RunApplications.
    int64_t count = extraItems;
    for (int i = 0; i < state.Database.Components->Count(); ++i) {
        TtwComponent& component = (*state.Database.Components)[i];
        count += component.Registry->Count() + component.IniFiles->Count() + component.Shortcuts->Count();
        for (int a = 0; a < component.RunApps->Count(); ++a) {
            const auto when = (*component.RunApps)[a].WhenStart;
            if (when == project::after_install || when == project::before_install) ++count;
        }
    }
    // With no items, ProgressStep keeps its earlier value and the total stays at data + 1.
    if (count == 0) return;
    state.ProgressStep = ProgressStepFor(state.ProgressTotal, count);
    state.ProgressTotal += count * state.ProgressStep;
}

bool RunApplications(TtwRunState& state, TtwPackage* package, TtwComponent& component, int whenStart) {
    project::TtwContext context = package ? static_cast<project::TtwContext>(package) : &state.Database;
    int passOver = -1;
    // On a resume, InstallStateData holds "ID,index". Components other than that ID are skipped
    // entirely. In the named component, applications up to and including the index are passed
    // over, and the data is cleared at the index so later components run. A missing or unreadable
    // index counts as 0. For example, "C1,2" passes over applications 0 to 2.
    if (!state.Database.InstallStateData.empty()) {
        const std::string& data = state.Database.InstallStateData;
        const size_t comma = data.find(',');
        if (data.substr(0, comma) != component.ID) return true;
        int32_t index = 0;
        if (comma == std::string::npos || !project::TryReadInteger(data.substr(comma + 1), index)) index = 0;
        passOver = index;
    }
    for (int i = 0; i < component.RunApps->Count(); ++i) {
        if (i <= passOver) {
            if (i == passOver) state.Database.InstallStateData.clear();
            continue;
        }
        project::TtwRunApp& app = (*component.RunApps)[i];
        if (app.WhenStart != whenStart || !app.IsEnabled()) continue;
        const std::string cmdLine = project::ParseText(context, app.CmdLine);
        const std::string arg = project::ParseText(context, app.Arg);
        const std::string workDir = project::ParseText(context, app.WorkDir);
        const std::string msg = project::ParseText(context, app.Msg);
        // The block carries the parsed values; Release destroys it on every exit, including
        // continue, return and a throw.
        const int block = state.Blocks.CreateBlock(
            {cmdLine, arg, workDir, int32_t(app.ShowCmd), msg, BlockStartTime(whenStart)});
        struct Release {
            TtwRunState& state;
            int block;
            ~Release() { state.Blocks.DestroyBlock(block); }
        } release{state, block};
        // A nonzero answer skips the application, and EV_AFTERPROCESSITEM is not sent for it.
        if (state.Plugins.Dispatch(0, EV_BEFOREPROCESSITEM, block, 0, false, false) != 0) continue;
        const bool dontWait = app.Flags.Contains(project::dont_wait);
        // Uninstall-stage applications are not run here. A line of the form
        // 'cmd','arg','dir',show,'msg',wait,check is appended to the component's log section. Wait
        // is 1 unless dont_wait is set; check is 1 with check_exitcode.
        if (whenStart == project::before_uninstall || whenStart == project::after_uninstall) {
            const std::string line = "'" + cmdLine + "','" + arg + "','" + workDir + "'," +
                                     std::to_string(ShowCode(app.ShowCmd)) + ",'" + msg + "'," +
                                     (dontWait ? "0" : "1") + "," +
                                     (app.Flags.Contains(project::check_exitcode) ? "1" : "0");
            install::AppendLogValue(
                install::ComponentSection(component.ID, whenStart == project::before_uninstall
                                                            ? install::LogSection::PreRunApp
                                                            : install::LogSection::RunApp),
                line, "");
        } else {
            // Before-dialogs applications are not counted in ComputeProgressTotal, so they do not
            // advance the position.
            if (whenStart != project::before_dialogs) {
                state.ProgressPosition += state.ProgressStep;
                ReportProgress(state, "", msg);
            }
            // The stage is written before launching, so a suspension during the application
            // resumes just after it.
            state.Database.InstallState = StageOf(whenStart);
            state.Database.InstallStateData = component.ID + "," + std::to_string(i);
            try {
                if (dontWait) {
                    platform::ShellExecute(cmdLine, arg, workDir, ShowMode(app.ShowCmd));
                } else {
                    // The exit code is only known when waiting. A nonzero code with check_exitcode
                    // ends this component's applications with false.
                    const int32_t code = system::RunAndWait(cmdLine, arg, ShowMode(app.ShowCmd), workDir);
                    if (app.Flags.Contains(project::check_exitcode) && code != 0) {
                        ResetStage(state);
                        return false;
                    }
                }
            } catch (...) {
                ResetStage(state);
                throw;
            }
            ResetStage(state);
            if (state.Suspended) return true;
            if (system::DirectoryExists(cmdLine)) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        state.Plugins.Dispatch(0, EV_AFTERPROCESSITEM, block, 0, false, true);
    }
    return true;
}

namespace {

// Steps 9 to 17 of the run, after the checks; `ok` is the run's result so far.
class TInstallationRun {
public:
    TInstallationRun(TtwRunState& state, bool uninstallWanted, std::string uninstallDir)
        : state_(state), host_(state), uninstallWanted_(uninstallWanted),
          uninstallDir_(std::move(uninstallDir)) {}

    // The stages run in this order: before-install applications, files, servers, items,
    // after-install applications, maintenance. During a resume, each stage runs only when
    // InstallState names it. Once one runs, Resuming is cleared, so every later stage runs too.
    bool Run() {
        bool ok = true;
        if (!state_.Resuming || database().InstallState == project::isRunAppBeforeInstall) {
            ok = RunApplicationsOfStage(state_, project::before_install);
            if (state_.Suspended) return ok;
            // Only here: a run resumed at a later stage still needs its position there.
            database().InstallStateData.clear();
        }
        if (ok && !state_.Resuming) {
            ClearOldReferences();
            // A cancelled request for the setup file ends the run without any group events.
            if (!SourcePresent()) return false;
            ok = RunGroup(state_, install::ikFiles, [this] { return Files(); });
            if (ok && GetVariableBool(&database(), "Reboot", false)) {
                // Suspends so that the resumed run starts at server registration.
                state_.Services.SuspendForResume(project::isRegServers, "");
                return ok;
            }
        }
        if (ok && (!state_.Resuming || database().InstallState == project::isRegServers)) {
            database().InstallState = project::isUnknown;
            state_.Resuming = false;
            ok = RunGroup(state_, install::ikServers,
                          [this] { return install::RegisterServers(state_.Actions, host_, &database()); });
        }
        // A run resumed at after-install applications skips the items, because Resuming is still
        // set here.
        if (!state_.Resuming) ok = ok && Items();
        if (ok && (!state_.Resuming || database().InstallState == project::isRunAppAfterInstall)) {
            ok = RunApplicationsOfStage(state_, project::after_install);
            if (state_.Suspended) return ok;
        }
        if (ok && uninstallWanted_ && install::LoggingPossible()) RegisterForMaintenance();
        return ok;
    }

private:
    project::TtwMainDatabase& database() { return state_.Database; }

    bool Files() {
        // Files marked for removal are removed component by component before the worker installs
        // any file; one failure stops the phase.
        bool ok = ForEachComponent(
            state_,
            [this](TtwPackage* package, TtwComponent& component, int) {
                project::TtwContext context =
                    package ? static_cast<project::TtwContext>(package) : &database();
                return install::RemoveMarkedFiles(context, component, state_.Actions, host_);
            },
            0);
        if (ok) ok = InstallFilesOnWorker(state_, host_);
        if (ok && uninstallWanted_ && install::LoggingPossible()) ok = CopyMaintenanceCopy();
        return ok;
    }

    bool Items() {
        install::TItemRun run{state_.Actions, host_};
        // Runs a per-component callback with the package's context (or the database's) and the
        // shared item run.
        const auto each = [&](auto callback) {
            return ForEachComponent(
                state_,
                [&](TtwPackage* package, TtwComponent& component, int) {
                    project::TtwContext context =
                        package ? static_cast<project::TtwContext>(package) : &database();
                    return callback(context, component, run);
                },
                0);
        };
        // The && chain skips the remaining groups and their events after the first failure.
        // Environment variables are set outside any group, with no events.
        bool ok = RunGroup(state_, install::ikRegistry, [&] { return each(install::InstallRegistryItems); });
        ok = ok && RunGroup(state_, install::ikIni, [&] { return each(install::InstallIniItems); });
        ok = ok && RunGroup(state_, install::ikFonts, [&] {
                 return install::InstallFonts(state_.Actions, host_, &database(), state_.RepairMode);
             });
        ok =
            ok && RunGroup(state_, install::ikShortcuts, [&] { return each(install::InstallShortcutItems); });
        ok = ok && install::SetEnvironmentVariables(database(), run);
        return ok;
    }

    // "Uninstall.exe": the engine with the project and without the payload, so that removing the product
    // never needs the setup file.
    bool CopyMaintenanceCopy() {
        // The copy is written to the temporary folder first, then placed through CopySystemFile,
        // so Actions records it.
        const std::string copy = state_.TempFolder + install::kMaintenanceCopyName;
        const std::string target = uninstallDir_ + install::kMaintenanceCopyName;
        if (!state_.Services.WriteMaintenanceCopy(copy)) {
            install::ShowItemError("Cannot copy system file \"" + target + "\".");
            return false;
        }
        return install::CopySystemFile(state_.Actions, copy, target, false);
    }

    // What an earlier installation's log names that a new one replaces: its shortcuts on the Start Menu and
    // the Desktop, its empty created folders and the product's own Uninstall key. The log may be of
    // another version and is not trusted beyond that; every removal is recorded for the rollback.
    void ClearOldReferences() {
        const std::string& log = state_.LogFileName;
        // Runs only when RemoveOldReferences is set, an earlier log exists and the run is not in
        // add/remove mode.
        if (!GetVariableBool(&database(), "RemoveOldReferences", false) || !platform::FileExists(log) ||
            state_.AddRemoveMode)
            return;
        const int32_t show = state_.Messages.Register("CM_SHOWSTATUSTEXT");
        const int32_t hide = state_.Messages.Register("CM_HIDESTATUSTEXT");
        state_.Plugins.Dispatch(0, show, state_.Blocks.CreateBlock({EngineText(state_, 16), 750, ""}), 0,
                                true, false);
        for (const std::string& link : install::LogSectionKeys(log, install::LogSection::Shortcuts))
            if (IsOldShortcut(link))
                for (const char* extension : {".lnk", ".pif"})
                    state_.Actions.RecordFile(link.substr(0, link.size() - 4) + extension,
                                              {project::dont_log}, "", true);
        const auto dirs = install::LogSectionKeys(log, install::LogSection::CreateDirs);
        // Folders are walked from the last logged to the first.
        for (auto it = dirs.rbegin(); it != dirs.rend(); ++it)
            if (install::UsableLogPath(*it)) state_.Actions.RemoveFolder(*it, "");
        const std::string productKey = project::ProductKey(database());
        for (const std::string& key : install::LogSectionKeys(log, install::LogSection::CreateKeys))
            if (IsProductKey(key, productKey)) state_.Actions.RemoveRegistryTree(key, "");
        state_.Plugins.Dispatch(0, hide, 0, 0, false, false);
    }

    // A link file (".lnk") in a Start Menu or on a Desktop, of the user or of all users.
    static bool IsOldShortcut(const std::string& link) {
        if (!install::UsableLogPath(link)) return false;
        // A path that is not usable returns false with no warning. A usable one must end in ".lnk"
        // (compared without case) and lie under one of the four folders.
        if (link.size() > 4 && SameText(std::string_view(link).substr(link.size() - 4), ".lnk"))
            for (int folder :
                 {system::sfStartMenu, system::sfCommonStartMenu, system::sfDesktop, system::sfCommonDesktop})
                if (StartsWithText(link, system::AddBackslash(system::GetSpecialFolder(folder)))) return true;
        system::ShowWarning("The installation log names the shortcut \"" + link +
                            "\", which is no link on the Start Menu or the Desktop. It is left as it is.");
        return false;
    }

    // The product's key of installed programs, of the machine or of the user.
    static bool IsProductKey(std::string_view key, const std::string& productKey) {
        // A trailing backslash is dropped. Both root prefixes are five characters, so the
        // comparison starts at the backslash and ignores the root on both sides. For example,
        // "HKCU\Software\X\" matches a product key of "HKLM\Software\X".
        key = key.substr(0, key.size() - (!key.empty() && key.back() == '\\' ? 1 : 0));
        return (StartsWithText(key, "HKLM\\") || StartsWithText(key, "HKCU\\")) &&
               SameText(key.substr(4), std::string_view(productKey).substr(4));
    }

    // While the setup file is missing, the user may insert the medium again or cancel.
    bool SourcePresent() {
        // The file is checked again after every OK; any other answer gives up.
        while (!platform::FileExists(state_.ExeName)) {
            const int answer = platform::MessageBox(
                GetVariable(&database(), "AppName", ""), Format(EngineText(state_, 19), state_.ExeName),
                platform::MB_OKCANCEL | platform::MB_ICONEXCLAMATION | platform::MB_TASKMODAL);
            if (answer != platform::IDOK) return false;
        }
        return true;
    }

    void RegisterForMaintenance() {
        // For uninstall stages, RunApplications only writes log lines. Their results are ignored,
        // and registration and the log write follow in any case.
        for (int when : {project::before_uninstall, project::after_uninstall})
            RunGroup(state_, install::ikApplications, [&] {
                ForEachComponent(
                    state_,
                    [&](TtwPackage* package, TtwComponent& component, int stage) {
                        return RunApplications(state_, package, component, stage);
                    },
                    when);
                return true;
            });
        engine::RegisterForMaintenance(state_, uninstallDir_);
        state_.Actions.WriteLog();
    }

    TtwRunState& state_;
    TEngineFileHost host_;
    bool uninstallWanted_;
    std::string uninstallDir_;
};

// Step 18: the progress reaches 100 percent and the cached INI files, the installation log among them, are
// written.
void CloseRun(TtwRunState& state) {
    // Forces a final report at 100 percent.
    state.ProgressPosition = state.ProgressTotal;
    ReportProgress(state, "", "");
    system::FlushIniFiles();
}

} // namespace

bool RunInstallation(TtwRunState& state) {
    project::TtwMainDatabase& database = state.Database;
    // A run resumed after its files needs neither the password (which the state does not keep) nor the
    // space its files already take.
    const bool filesAhead = !state.Resuming || database.InstallState == project::isRunAppBeforeInstall;
    if (filesAhead && package::IsPasswordProtected(database) &&
        !package::IsPasswordValid(database, database.Password)) {
        install::ShowItemError("Incorrect password has been specified!");
        return false;
    }
    const std::string installDir = FolderVariable(state, "InstallPath", "%Windows%");
    const std::string uninstallDir = FolderVariable(state, "UninstallPath", "%InstallPath%");
    // The first three characters give the drive root, such as "C:\". Free space equal to the
    // selection size already fails.
    const int64_t freeKB = system::GetFreeSpaceKB(installDir.substr(0, 3));
    if (filesAhead && freeKB <= project::GetSelectionSize(database)) {
        install::ShowItemError(EngineText(state, 4));
        return false;
    }
    const bool uninstallWanted = GetVariableBool(&database, "Uninstall", false);
    // The log is reset at the start of each run.
    install::InstallLog() = {};
    if (GetVariable(&database, "LogFile", "").empty())
        project::SetVariable(&database, "LogFile", install::DefaultLogFileName(&database));
    state.LogFileName = GetVariable(&database, "LogFile", "");
    install::InstallLog().LogFileName = state.LogFileName;
    StartRunJournal(state);
    if (!state.Resuming) {
        // On a fresh run, the log's folder is created and the log file is recorded with dont_log.
        if (uninstallWanted) state.Actions.ForceFolders(system::ExtractFileDir(state.LogFileName), true, "");
        state.Actions.RecordFile(state.LogFileName, {project::dont_log}, "", false);
    }
    if (uninstallWanted) install::EnableLogging();
    if (uninstallWanted && install::LoggingPossible() && !state.Resuming) {
        install::WriteLogValue(install::LogSection::Strings, "AppID", GetVariable(&database, "AppID", ""));
        install::WriteLogValue(install::LogSection::Strings, "AdminRights",
                               GetVariable(&database, "AdminRights", ""));
        if (project::GetVariableInt(&database, "InstallMode", 0) == 0)
            install::WriteLogValue(install::LogSection::InstallLanguage, "LangID",
                                   GetVariable(&database, "LangID", ""));
    }
    bool ok = false;
    try {
        // CloseRun runs on both paths; after an exception, the progress and INI files are
        // completed before it is rethrown.
        ok = TInstallationRun(state, uninstallWanted, uninstallDir).Run();
    } catch (...) {
        CloseRun(state);
        throw;
    }
    CloseRun(state);
    return ok;
}

void AddInstallationServices(TtwEngineServices& services) {
    services.ComputeProgressTotals = [] {
        TtwRunState* state = CurrentRunState();
        // Without a run state, or in uninstall mode, the totals are left alone. RunApplications
        // and RunInstallation report success when there is no state.
        if (!state || state->UninstallMode) return;
        ComputeDataTotal(*state);
        ComputeProgressTotal(*state, 0);
    };
    services.RunApplications = [](int whenStart) {
        TtwRunState* state = CurrentRunState();
        return !state || ForEachMainPackageComponent(
                             *state,
                             [state](TtwPackage* package, TtwComponent& component, int when) {
                                 return RunApplications(*state, package, component, when);
                             },
                             whenStart);
    };
    services.RunInstallation = [] {
        TtwRunState* state = CurrentRunState();
        return !state || RunInstallation(*state);
    };
    services.FinishRun = [] {
        TtwRunState* state = CurrentRunState();
        // FinishRun schedules the replacements when there is a state and always reports success.
        if (state) state->Actions.ScheduleReplacements();
        return true;
    };
    services.Rollback = [] {
        if (TtwRunState* state = CurrentRunState()) state->Actions.Rollback();
    };
}

} // namespace tw::engine
