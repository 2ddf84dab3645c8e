// The defaults of the engine's services: what a setup does while a subsystem is not part of the build. The
// installation and uninstallation runs do nothing and succeed; there is no module to extract packages with.
#include "engine/EngineServices.h"

#include "engine/InstallRun.h"
#include "engine/Resume.h"
#include "engine/RunState.h"
#include "engine/UninstallRun.h"
#include "package/DatabaseCipher.h"
#include "package/MaintenanceCopy.h"
#include "package/Packages.h"
#include "package/SetupIdentity.h"
#include "package/UnpackModule.h"
#include "project/LanguageTables.h"
#include "project/StartVariables.h"
#include "project/Variables.h"
#include "system/nvFileUtils.h"
#include "system/nvUtils.h"
#include "tarnwick/plugin.h"

namespace tw::engine {

namespace {

// Succeeds and Nothing are the defaults for a service with no subsystem behind it: report success,
// or do nothing.
bool Succeeds() {
    return true;
}

void Nothing() {}

// Looks the feature up in the current run's per-feature list. It returns -1 both when there is no
// run state and when the list has no entry for the ID.
int FeatureAction(const std::string& id) {
    TtwRunState* state = CurrentRunState();
    const project::TFeature* entry = state ? state->FeaturesList.FindByID(id) : nullptr;
    return entry ? int(entry->Action) : -1;
}

} // namespace

// Each lambda fetches CurrentRunState when it is called, not when the table is built. With no run,
// the lambda returns false or does nothing.
TtwEngineServices DefaultEngineServices() {
    TtwEngineServices services;
    services.WriteUnpackModule = [](const std::string& path) { return package::WriteUnpackModule(path); };
    services.PreparePackage = [](project::TtwPackage& package) {
        TtwRunState* state = CurrentRunState();
        // Synced refreshes the host's paths first, so the step sees the run's current temporary
        // folder and unpack module.
        return state && package::PreparePackage(state->PackageHost.Synced(), package);
    };
    services.ExtractPackages = [] {
        TtwRunState* state = CurrentRunState();
        return state && package::ExtractPackages(state->PackageHost.Synced(), state->Database);
    };
    services.LoadPackageDatabase = [](project::TtwPackage& package) {
        return package::LoadPackageDatabase(package);
    };
    services.LocatePackageFile = [](const std::string& file, std::string& folder) {
        TtwRunState* state = CurrentRunState();
        return state && package::LocatePackageFile(state->PackageHost.Synced(), file, folder);
    };
    services.IsProductSetup = [](const std::string& file) {
        TtwRunState* state = CurrentRunState();
        if (!state) return false;
        // Each call builds a new scratch folder path: the temporary folder, then a unique name
        // from MakeUniqueName, then a trailing backslash.
        const std::string scratch =
            state->TempFolder + system::MakeUniqueName(state->TempFolder, "", "", true) + "\\";
        // The product is matched on the AppID variable of the App section of the main database.
        return package::IsSetupOfProduct(file, project::GetVariable(&state->Database, "AppID", "App"),
                                         state->UnpackModulePath, scratch);
    };
    services.WriteMaintenanceCopy = [](const std::string& path) {
        TtwRunState* state = CurrentRunState();
        return state && package::WriteMaintenanceCopy(state->ExeName, path);
    };
    services.ReadDatabaseFile = [](const std::string& path) { return package::DecryptDatabaseFile(path); };
    services.DefineStartVariables = [] {
        TtwRunState* state = CurrentRunState();
        if (!state) return;
        const project::TtwMaintenanceFlags flags = project::DefineStartVariables(
            state->Database, {state->ExeName, state->Arguments}, !state->Resuming);
        state->AllowAddRemove = flags.AllowAddRemove;
        state->AllowRepair = flags.AllowRepair;
    };
    services.SetLanguage = [](const std::string& lngID) {
        TtwRunState* state = CurrentRunState();
        return state && project::SetLanguage(state->Database, lngID);
    };
    services.PreselectFresh = [](const std::string& installType) {
        if (TtwRunState* state = CurrentRunState()) project::PreselectFresh(state->Database, installType);
    };
    services.PreselectResumed = [] {
        if (TtwRunState* state = CurrentRunState()) project::PreselectResumed(state->Database);
    };
    services.FeatureAction = FeatureAction;
    services.SetFeature = [](const std::string& id, bool select) {
        if (TtwRunState* state = CurrentRunState()) project::SetFeature(state->Database, id, select);
    };
    // The stage number is ignored, and every stage reports success.
    services.RunApplications = [](int) { return Succeeds(); };
    services.StartInstallLog = Nothing;
    services.LoadMaintenanceData = Nothing;
    services.ComputeProgressTotals = Nothing;
    services.RemoveFeatures = Succeeds;
    services.RunInstallation = Succeeds;
    services.RunUninstallation = Succeeds;
    services.FinishRun = Succeeds;
    services.Rollback = Nothing;
    services.RollbackDisabled = Nothing;
    // The Add calls come after the defaults, so any service they set replaces the default above.
    // LoadStateFiles and SuspendForResume are not given a default in this function.
    AddInstallationServices(services);
    AddUninstallationServices(services);
    AddResumeServices(services);
    return services;
}

} // namespace tw::engine
