// The engine's answers to the commands that plug-ins and scripts send (CM_ABORTINSTALL to
// CM_GETINSTALLTYPESIZE): the dispatcher offers every message to this handler first.
#pragma once

#include <cstdint>
#include <string>

#include "plugins/TWPlugins.h"
#include "tarnwick/plugin.h"

namespace tw::engine {

struct TtwRunState;

// Beyond the numbered commands the engine answers one named request, TW_CM_GETFREESPACE (plugin.h).
inline constexpr const char* kGetFreeSpace = TW_CM_GETFREESPACE;

class TtwEngineCommands : public plugins::TtwCommandHandler {
public:
    explicit TtwEngineCommands(TtwRunState& state) : state_(state) {}
    bool HandleCommand(int32_t sender, int32_t message, int32_t inputBlock, int32_t outputBlock,
                       int32_t& result) override;

private:
    // One command's arguments, its output block and the sender's context.
    struct Request {
        int32_t sender;
        int32_t input;
        int32_t output;
        project::TtwContext context;
        plugins::TPlugin* plugin; // the sending plug-in; nullptr for the engine and unknown senders
    };

    int32_t Run(int32_t message, Request& request);
    std::string Text(const Request& request, int index) const;
    int32_t Number(const Request& request, int index) const;
    void Append(const Request& request, std::string value) const;

    int32_t GetLanguage(Request& request);
    int32_t GetFreeSpace(Request& request);
    int32_t GetFeature(Request& request);
    int32_t GetInstallType(Request& request);
    int32_t GetConfigParam(Request& request);
    // The group names of the sender's configuration, or the parameter names of the group parameter 0 names.
    int32_t GetConfigNames(Request& request, bool ofGroup);
    int32_t GetCustomConfig(Request& request);
    int32_t RegisterFunction(Request& request);
    int32_t AddLogRecord(Request& request);
    int32_t DeleteLogRecord(Request& request);
    int32_t InstallTypeSize(Request& request);

    TtwRunState& state_;
};

// The handles of the engine's main icon, 16 by 16 and 32 by 32 pixels.
int32_t EngineIconHandle(bool small);

} // namespace tw::engine
