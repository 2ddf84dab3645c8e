// The loaded plug-ins and the one dispatcher through which every event and command travels: to the
// engine's command handler, the project's event handlers and the plug-ins, on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "project/TWConditions.h"
#include "script/Evaluator.h"
#include "tarnwick/plugin.h"

namespace tw::project {
class TtwMainDatabase;
class TtwPackage;
class TtwPlugin;
class TtwPluginSimpleConfig;
} // namespace tw::project

namespace tw::plugins {

class TtwMessageParamsBlocks;
class TMessageStore;

// The engine's answers to its commands; the dispatcher offers it every message first.
class TtwCommandHandler {
public:
    virtual ~TtwCommandHandler() = default;
    // True when the message is one of the engine's commands; `result` is then its answer.
    virtual bool HandleCommand(int32_t sender, int32_t message, int32_t inputBlock, int32_t outputBlock,
                               int32_t& result) = 0;
};

struct TPlugin {
    TtwGetPluginInfoProc GetPluginInfo = nullptr;
    TtwSetStartupInfoProc SetStartupInfo = nullptr;
    std::string LibraryFile;
    std::unique_ptr<platform::DynamicLibrary> Library;
    TtwPluginInfo Info{};
    const project::TtwPluginSimpleConfig* Config = nullptr;
    const xml::TXMLTag* CustomConfig = nullptr;
    int32_t PluginID = 0;
    project::TtwPackage* Database = nullptr;

    std::string Name() const;
    std::string Title() const;
};

// Also the evaluator's way to the plug-ins: EV_FUNCTIONREGISTERED and the plug-ins' own functions.
class TPluginList : public script::TtwPluginMessenger {
public:
    TPluginList(TtwMessageParamsBlocks& blocks, TMessageStore& messages, project::TtwMainDatabase& database);
    // Frees the libraries still loaded, last first, without events.
    ~TPluginList() override;
    TPluginList(const TPluginList&) = delete;
    TPluginList& operator=(const TPluginList&) = delete;

    // Loads the plug-ins of a package's definitions; false after the "Cannot load" box.
    bool LoadPackagePlugins(project::TtwPackage& package);
    // Whether the library served a definition of the package (also when it was not kept).
    bool LoadPlugin(project::TtwPackage& package, const std::string& libraryFile);
    // EV_UNLOAD to each plug-in alone, then its library is freed; last loaded first.
    void UnloadAll();

    int Count() const { return static_cast<int>(plugins_.size()); }
    TPlugin& operator[](int index) const { return *plugins_[index]; }
    TPlugin* FindByID(int32_t pluginID) const;
    TPlugin* FindByName(std::string_view pluginName) const;
    // The package database of a plug-in; the main database for any other sender.
    project::TtwContext DatabaseOf(int32_t pluginID) const;

    // Sends a message to the command handler, the project's event handlers and every plug-in but the
    // sender. From another thread the call is carried to the main thread, and the caller waits.
    int32_t Dispatch(int32_t sender, int32_t message, int32_t inputBlock, int32_t outputBlock, bool freeInput,
                     bool broadcast);
    // Sends a message to one plug-in's handler alone, on the calling thread.
    int32_t SendToPlugin(TPlugin& plugin, int32_t message, int32_t inputBlock, bool freeInput,
                         int32_t outputBlock);

    void FunctionRegistered(const std::string& name, int32_t paramCount) override;
    bool CalcFunction(void* plugin, int32_t functionID, const std::string& name,
                      const script::TnvArguments& arguments, int32_t userData, std::string& result) override;

    void SetCommandHandler(TtwCommandHandler* handler) { commandHandler_ = handler; }
    TtwMessageParamsBlocks& Blocks() const { return blocks_; }
    TMessageStore& Messages() const { return messages_; }
    project::TtwMainDatabase& Database() const { return database_; }

private:
    std::unique_ptr<TPlugin> OpenLibrary(const std::string& libraryFile);
    const project::TtwPlugin* DefinitionOf(const project::TtwPackage& package, const TPlugin& plugin) const;
    void Discard(TPlugin* plugin);
    int32_t DispatchHere(int32_t sender, int32_t message, int32_t inputBlock, int32_t outputBlock,
                         bool broadcast);
    int32_t OfferToPlugins(int32_t sender, int32_t message, const std::string& name, int32_t inputBlock,
                           int32_t outputBlock, bool broadcast, bool& stopped);
    int32_t CallHandler(TPlugin& plugin, int32_t message, const std::string& name, int32_t inputBlock,
                        int32_t outputBlock, bool& raised);
    int32_t RunEventHandlers(int32_t sender, const std::string& name, bool broadcast, int phase);

    TtwMessageParamsBlocks& blocks_;
    TMessageStore& messages_;
    project::TtwMainDatabase& database_;
    TtwCommandHandler* commandHandler_ = nullptr;
    std::vector<std::unique_ptr<TPlugin>> plugins_;
};

// The engine's function table for plug-ins (PluginID 0); its entries work on the active list.
TtwStartupInfo EngineStartupInfo();
// The list that the function table reaches; nullptr for none.
void SetActivePluginList(TPluginList* list);
TPluginList* ActivePluginList();

// Gives the evaluator's "SendMessage" its handler: a dispatch through `list` with the engine as sender.
void InstallSendMessageFunction(script::TtwEvaluator& evaluator, TPluginList& list);

} // namespace tw::plugins
