// The plug-in's exports: "ConsoleWizard" serves the project's plug-in definition of that ID. Every message
// goes to the wizard; nothing thrown inside it reaches the engine, and a failure gives the terminal back.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "EngineLink.h"
#include "Wizard.h"
#include "tarnwick/plugin.h"

namespace {

constexpr const char* kPluginName = "ConsoleWizard";

TtwStartupInfo engineTable{};
wizard::EngineLink engineLink;
std::unique_ptr<wizard::Wizard> theWizard;

std::vector<std::string> Parameters(int32_t block) {
    std::vector<std::string> parameters;
    if (!block || !engineTable.GetParamCount) return parameters;
    for (int32_t i = 0; i < engineTable.GetParamCount(block); ++i) {
        const char* text = engineTable.GetParamStr(block, i);
        parameters.emplace_back(text ? text : "");
    }
    return parameters;
}

int32_t TW_CALL HandleMessage(int32_t message, const char* name, int32_t inputBlock, int32_t) {
    const std::string messageName = name ? name : "";
    try {
        if (!theWizard) theWizard = std::make_unique<wizard::Wizard>(engineLink);
        const int32_t answer = theWizard->Handle(messageName, Parameters(inputBlock));
        if (message == EV_UNLOAD) theWizard.reset();
        return answer;
    } catch (const std::exception& error) {
        if (theWizard) theWizard->Shutdown();
        std::fprintf(stderr, "%s: %s\n", kPluginName, error.what());
    } catch (...) {
        if (theWizard) theWizard->Shutdown();
    }
    // A wizard that failed cannot ask anything: the setup does not go on.
    return message == EV_SHOWDIALOGS || message == EV_SELECTINSTALLMODE ? 1 : 0;
}

} // namespace

TW_PLUGIN_EXPORT void TW_CALL GetPluginInfo(TtwPluginInfo* info) {
    std::snprintf(info->PluginName, sizeof info->PluginName, "%s", kPluginName);
    std::snprintf(info->PluginTitle, sizeof info->PluginTitle, "%s", "Console wizard");
    info->RequiredEngineVersion = TW_ENGINE_VERSION;
    info->MessageHandler = HandleMessage;
}

TW_PLUGIN_EXPORT void TW_CALL SetStartupInfo(const TtwStartupInfo* info) {
    engineTable = *info;
    engineLink.Attach(engineTable);
}
