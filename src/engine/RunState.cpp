// The run state's life and the helpers that every part of the engine uses on it.
#include "engine/RunState.h"

#include <cmath>

#include "platform/MessageQueue.h"

#include "tarnwick/plugin.h"

namespace tw::engine {

namespace {

// Set by the constructor and cleared by the destructor. CurrentRunState hands it to code that gets
// no run state passed in, such as the service callbacks. Constructing a second run state makes it
// the current one.
TtwRunState* current = nullptr;

} // namespace

// Members hold pointers into this same object, such as Actions.Database, the command handler and
// the messenger, so copying is deleted. The destructor sets the plug-in list, plug-in directory,
// evaluator and notification hooks back to null.
TtwRunState::TtwRunState() : Services(DefaultEngineServices()) {
    current = this;
    Actions.Database = &Database;
    plugins::InstallMessageFunctions(Evaluator, Blocks);
    plugins::InstallSendMessageFunction(Evaluator, Plugins);
    Evaluator.SetMessenger(&Plugins);
    script::InstallEvaluator(&Evaluator, &Database);
    plugins::SetActivePluginList(&Plugins);
    project::InstallLanguageStringHook();
    project::SetPluginDirectory(&PluginNames);
    Plugins.SetCommandHandler(&Commands);
    InstallControlFunctions(*this);
    project::InstallProjectNotifications(Database, &FeatureEvents);
}

void TtwFeatureEvents::FeatureStateChanged(const std::string& featureID, int state) {
    SendEvent(state_, EV_FEATURESTATECHANGED, {featureID, int32_t(state)}, true, true);
}

void TtwFeatureEvents::InstallTypeChanged(const std::string& installTypeID) {
    SendEvent(state_, EV_INSTALLTYPECHANGED, {installTypeID}, true, true);
}

void TtwFeatureEvents::LanguageChanged(const std::string& lngID) {
    SendEvent(state_, EV_LANGUAGECHANGED, {lngID}, true, true);
}

TtwRunState::~TtwRunState() {
    // Plug-ins unload first, while the hooks that the constructor set still point at this object's
    // members.
    Plugins.UnloadAll();
    project::InstallProjectNotifications(Database, nullptr);
    plugins::SetActivePluginList(nullptr);
    project::SetPluginDirectory(nullptr);
    script::InstallEvaluator(nullptr, nullptr);
    project::ConditionsEnabled = false;
    current = nullptr;
}

std::string TtwPluginNames::PluginNameOf(uint32_t pluginKey) const {
    // The key is cast to the plug-in's signed ID. A key that no loaded plug-in has gives an empty
    // name.
    const plugins::TPlugin* plugin = plugins_.FindByID(static_cast<int32_t>(pluginKey));
    return plugin ? plugin->Name() : std::string();
}

uint32_t TtwPluginNames::PluginKeyOf(std::string_view pluginName) const {
    const plugins::TPlugin* plugin = plugins_.FindByName(pluginName);
    // An unknown name gives key 0.
    return plugin ? static_cast<uint32_t>(plugin->PluginID) : 0;
}

TtwRunState* CurrentRunState() {
    return current;
}

int32_t SendEvent(TtwRunState& state, int32_t message, const std::vector<plugins::TtwParamValue>& values,
                  bool broadcast, bool freeInput) {
    // Between the steps of the run the main window answers what waits in its queue.
    if (platform::IsMainThread()) platform::ProcessMessages();
    // Block 0 stands for no block. Dispatch takes freeInput before broadcast, the reverse of this
    // function's parameter order.
    const int block = values.empty() ? 0 : state.Blocks.CreateBlock(values);
    return state.Plugins.Dispatch(0, message, block, 0, freeInput, broadcast);
}

void AbortInstall(TtwRunState& state) {
    // Set before the event, so plug-ins that handle EV_ABORTINSTALL already see the run as
    // aborted.
    state.Aborted = true;
    SendEvent(state, EV_ABORTINSTALL, {}, true, false);
}

void ReportProgress(TtwRunState& state, const std::string& text, const std::string& itemText) {
    // A run with nothing to count (an uninstallation without recorded actions) reports 0 percent.
    const int32_t percent = state.ProgressTotal > 0
                                ? static_cast<int32_t>(std::nearbyint(double(state.ProgressPosition) /
                                                                      double(state.ProgressTotal) * 100))
                                : 0;
    // LastPercent starts at -1, so the first report is always sent. At ProgressPosition 37 of 120
    // the percent is 30.83, rounded to 31; a later call at 37 with the same texts sends nothing.
    if (percent == state.LastPercent && text == state.LastText && itemText == state.LastItemText) return;
    state.LastPercent = percent, state.LastText = text, state.LastItemText = itemText;
    SendEvent(state, EV_INSTALLPROGRESS, {text, itemText, percent}, true, true);
}

bool ForEachComponent(TtwRunState& state, const ComponentCallback& callback, int data) {
    project::TtwComponents& components = *state.Database.Components;
    for (int i = 0; i < components.Count(); ++i) {
        // Checked before each component. A suspension ends the walk with true, which the caller
        // reads as success.
        if (state.Suspended) return true;
        project::TtwComponent& component = components[i];
        // The package is null when no package has the component's file name.
        if (!callback(state.Database.Packages->FindByFileName(component.Package), component, data))
            return false;
    }
    return true;
}

bool ForEachMainPackageComponent(TtwRunState& state, const ComponentCallback& callback, int data) {
    // With no packages there is no package 0 to index, so the walk returns true at once.
    if (state.Database.Packages->Count() == 0) return true;
    project::TtwPackage& main = (*state.Database.Packages)[0];
    for (int i = 0; i < main.Components->Count(); ++i) {
        if (state.Suspended) return true;
        if (!callback(&main, (*main.Components)[i], data)) return false;
    }
    return true;
}

} // namespace tw::engine
