// The uninstallation's services over the run state.
#include "engine/UninstallRun.h"

#include <algorithm>

#include "engine/InstallRun.h"
#include "engine/LogDigest.h"
#include "engine/RunJournal.h"
#include "engine/RunState.h"
#include "install/InstallLog.h"
#include "install/Uninstall.h"
#include "platform/MessageQueue.h"
#include "platform/Process.h"
#include "project/PredefinedVariables.h"
#include "project/Variables.h"
#include "system/nvIniFile.h"
#include "system/nvUtils.h"
#include "tarnwick/plugin.h"

namespace tw::engine {

namespace {

// The item and component events and the progress, delivered through the dispatcher on the main thread.
class TEngineUninstallHost : public install::TUninstallHost {
public:
    explicit TEngineUninstallHost(TtwRunState& state) : state_(state) {}

    int CreateBlock(const std::vector<plugins::TtwParamValue>& values) override {
        return state_.ItemEvents.CreateBlock(values);
    }
    void ReleaseBlock(int block) override { state_.ItemEvents.ReleaseBlock(block); }
    int BeforeProcessItem(int block) override { return state_.ItemEvents.BeforeProcessItem(block); }
    void AfterProcessItem(int block) override { state_.ItemEvents.AfterProcessItem(block); }
    void StepProgress() override { state_.ItemEvents.StepProgress(); }
    void ReportProgress(std::string_view text, std::string_view item) override {
        state_.ItemEvents.ReportProgress(text, item);
    }
    bool Aborted() override {
        if (!platform::IsMainThread()) state_.InstallThread.WaitWhileSuspended();
        return state_.Aborted;
    }
    void ClearAborted() override { state_.Aborted = false; }
    bool SessionEnding() override { return state_.SessionEnding; }
    int BeforeComponentUninstall(const std::string& cmpID) override {
        return SendEvent(state_, EV_BEFORECMPUNINSTALL, {cmpID}, false, true);
    }
    void AfterComponentUninstall(const std::string& cmpID) override {
        SendEvent(state_, EV_AFTERCMPUNINSTALL, {cmpID}, false, true);
    }

private:
    TtwRunState& state_;
};

install::TUninstallRun MakeRun(TtwRunState& state, install::TUninstallHost& host) {
    install::TUninstallRun run(state.UninstallData, state.Database, state.Actions, host);
    run.UninstallKey = state.UninstallKey;
    run.RunningProgram = state.ExeName;
    run.Resumed =
        std::any_of(state.Arguments.begin(), state.Arguments.end(),
                    [](const std::string& argument) { return project::IsSwitch(argument, "resume:*"); });
    run.SilentSettings = &state.SilentSettings;
    return run;
}

// The journal goes first, as the removals are written ahead like an installation's changes; then the log as
// it was before them, so that a rollback (or a recovery) brings back every entry they deleted.
void BackUpLog(TtwRunState& state) {
    StartRunJournal(state);
    system::FlushIniFile(state.LogFileName);
    if (!state.Actions.FindFile(state.LogFileName))
        state.Actions.RecordFile(state.LogFileName, {project::dont_log}, "", false);
}

void ComputeTotals(TtwRunState& state) {
    if (state.UninstallMode) {
        state.ProgressPosition = 0;
        state.ProgressTotal = install::CountUninstallActions(state.UninstallData);
        state.ProgressStep = 1;
        return;
    }
    int extra = 0;
    for (int i = 0; i < state.FeaturesList.Count(); ++i)
        if (state.FeaturesList[i].Action == project::actRemove)
            extra += install::CountFeatureActions(state.UninstallData, state.FeaturesList[i].ID);
    ComputeDataTotal(state);
    ComputeProgressTotal(state, extra);
}

// Whether the run removes what an installation put there: the information box of a disabled rollback is
// about such removals only.
bool RemovesInstalledItems(TtwRunState& state) {
    if (state.UninstallMode) return true;
    if (!state.AddRemoveMode) return false;
    for (int i = 0; i < state.FeaturesList.Count(); ++i)
        if (state.FeaturesList[i].Action == project::actRemove) return true;
    return false;
}

} // namespace

bool LoadUninstallData(TtwRunState& state) {
    state.UninstallData.Clear();
    install::InstallLog().LogFileName = state.LogFileName;
    install::EnableLogging();
    std::string appID = project::GetVariable(&state.Database, "AppID", "App");
    if (appID.empty()) appID = "App";
    const std::string logged = system::ReadIniString(state.LogFileName, "Strings", "AppID", "");
    if (!logged.empty() && !SameText(logged, appID)) {
        system::ShowError("The installation log \"" + state.LogFileName + "\" belongs to another product.");
        return false;
    }
    if (!InstallLogUnchanged(state)) return false;
    install::BuildUninstallData(state.UninstallData, state.LogFileName, state.Database);
    return true;
}

namespace {

// A repair removes nothing, but the log it adds to must be the one the installation wrote.
bool RepairLogUnchanged(TtwRunState& state) {
    install::InstallLog().LogFileName = state.LogFileName;
    install::EnableLogging();
    return InstallLogUnchanged(state);
}

} // namespace

void ResumeUninstallData(TtwRunState& state) {
    install::InstallLog().LogFileName = state.LogFileName;
    install::EnableLogging();
    install::AddUnsavedRecords(state.UninstallData, state.LogFileName, state.Database);
}

bool RunUninstallation(TtwRunState& state) {
    if (state.Aborted) return false;
    // The continuation has reached its stage. The stage stays recorded, as it does in a run that was never
    // interrupted, so that another session end suspends this run again.
    state.Resuming = false;
    BackUpLog(state);
    TEngineUninstallHost host(state);
    install::TUninstallRun run = MakeRun(state, host);
    const bool ok = RunOnWorker(state, [&run] { return run.RunUninstallation(); });
    state.ProgressPosition = state.ProgressTotal;
    ReportProgress(state, "", "");
    system::FlushIniFiles();
    // A session end that suspended the run stops it for now: it goes on after the restart.
    return state.Suspended || (ok && !state.SessionEnding);
}

bool RemoveFeatures(TtwRunState& state) {
    if (state.Aborted) return false;
    // A continuation suspended during the removals has reached its stage, and the installation that follows
    // them runs as in a run that was never interrupted. The stage stays recorded, so that another session
    // end suspends this run again.
    if (state.Database.InstallState == project::isRunAppBeforeUninstall) state.Resuming = false;
    BackUpLog(state);
    TEngineUninstallHost host(state);
    install::TUninstallRun run = MakeRun(state, host);
    for (int i = 0; i < state.FeaturesList.Count(); ++i) {
        const project::TFeature& entry = state.FeaturesList[i];
        if (entry.Action != project::actRemove) continue;
        const std::string id = entry.ID;
        const bool removed = RunOnWorker(state, [&run, &id] { return run.RemoveFeatureNow(id); });
        // A session end that suspended the run stops it for now: it goes on after the restart.
        if (state.Suspended) return true;
        if (!removed || state.SessionEnding) return false;
    }
    return true;
}

void RollBackRun(TtwRunState& state) {
    TEngineUninstallHost host(state);
    MakeRun(state, host).RestoreUninstallData();
    state.Actions.Rollback();
}

void AddUninstallationServices(TtwEngineServices& services) {
    const auto withState = [](auto work) {
        return [work] {
            TtwRunState* state = CurrentRunState();
            return !state || work(*state);
        };
    };
    services.LoadMaintenanceData = [] {
        TtwRunState* state = CurrentRunState();
        if (!state || (!state->UninstallMode && !state->AddRemoveMode && !state->RepairMode)) return;
        if (state->Resuming) {
            if (!state->RepairMode) ResumeUninstallData(*state);
            return;
        }
        if (state->RepairMode) {
            if (!RepairLogUnchanged(*state)) AbortInstall(*state);
            return;
        }
        if (!LoadUninstallData(*state)) {
            AbortInstall(*state);
            return;
        }
        if (!state->AddRemoveMode) return;
        state->FeaturesList.Clear();
        project::BuildFeatureActions(state->FeaturesList, state->Database,
                                     project::ReadInstalledFeatures(state->LogFileName),
                                     install::RecordedFeatures(state->UninstallData));
    };
    services.ComputeProgressTotals = [] {
        if (TtwRunState* state = CurrentRunState()) ComputeTotals(*state);
    };
    services.RemoveFeatures = withState([](TtwRunState& state) { return RemoveFeatures(state); });
    services.RunUninstallation = withState([](TtwRunState& state) { return RunUninstallation(state); });
    services.Rollback = [] {
        if (TtwRunState* state = CurrentRunState()) RollBackRun(*state);
    };
    // The removal's own rollback, which with the rollback disabled only tells the user so.
    services.RollbackDisabled = [] {
        TtwRunState* state = CurrentRunState();
        if (!state || !RemovesInstalledItems(*state)) return;
        TEngineUninstallHost host(*state);
        MakeRun(*state, host).RestoreUninstallData();
    };
}

} // namespace tw::engine
