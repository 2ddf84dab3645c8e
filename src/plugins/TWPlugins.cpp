// Loading the plug-ins of a package, unloading them, and dispatching messages to them.
#include "plugins/TWPlugins.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/FileFind.h"
#include "platform/GuardedCall.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "plugins/TWMessages.h"
#include "project/TWClasses.h"
#include "project/Variables.h"
#include "script/ActionScripts.h"
#include "system/nvUtils.h"

namespace tw::plugins {

namespace {

// Runs `action` when the scope ends, however it ends.
template <class Action> class AtExit {
public:
    explicit AtExit(Action action) : action_(std::move(action)) {}
    ~AtExit() { action_(); }
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;

private:
    Action action_;
};

// strnlen bounds the read, so a name that fills the whole field with no terminator is still read
// only up to TW_PLUGIN_NAME_SIZE characters.
std::string FixedText(const char* text) {
    return std::string(text, strnlen(text, TW_PLUGIN_NAME_SIZE));
}

void ShowPluginException(const TPlugin& plugin, const std::string& messageName) {
    system::ShowMessageBox("Warning!", plugin.Title() + " plugin raised exception on event " + messageName,
                           platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// Runs a call into a plug-in with its hardware faults caught, as the plug-in's exceptions are: false when
// it faulted. C++ exceptions pass through.
template <class Call> bool CallPlugin(Call call) {
    // The callable's address is passed as the context, and a capture-free lambda turns it back
    // into the callable, so any lambda can go through the plain function pointer that CallGuarded
    // takes.
    return platform::CallGuarded([](void* context) { (*static_cast<Call*>(context))(); }, &call);
}

// The "*.dll" files of a folder in the order the file search gives them.
std::vector<std::string> LibrariesIn(const std::string& folder) {
    // `folder` must already end with a separator, because names are appended to it directly.
    std::vector<std::string> files;
    platform::FindData data;
    auto search = platform::FindFirstFile(folder + "*.dll", data);
    if (!search) return files;
    do {
        // Directories that match the pattern are skipped.
        if (!(data.attributes & platform::FILE_ATTRIBUTE_DIRECTORY)) files.push_back(folder + data.fileName);
    } while (search->FindNext(data));
    return files;
}

// The libraries that the definition lists in its folder: bare file names only, so that a list cannot lead
// out of the folder.
std::vector<std::string> ListedLibraries(const std::string& folder, const std::string& list) {
    std::vector<std::string> files;
    // `at <= size` makes the loop visit the piece after the last ';'. For "a.dll;;b.dll": at=0
    // gives "a.dll", at=6 gives "" (skipped), at=7 gives "b.dll" (end=12), then at=13 ends the
    // loop. For "a.dll;", the last pass at=6 yields an empty name, which is skipped.
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t end = std::min(list.find(';', at), list.size());
        const std::string name = list.substr(at, end - at);
        if (!name.empty() && name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..")
            files.push_back(folder + name);
        at = end + 1;
    }
    return files;
}

} // namespace

std::string TPlugin::Name() const {
    return FixedText(Info.PluginName);
}

std::string TPlugin::Title() const {
    return FixedText(Info.PluginTitle);
}

TPluginList::TPluginList(TtwMessageParamsBlocks& blocks, TMessageStore& messages,
                         project::TtwMainDatabase& database)
    : blocks_(blocks), messages_(messages), database_(database) {}

TPluginList::~TPluginList() {
    while (!plugins_.empty()) plugins_.pop_back();
}

bool TPluginList::LoadPackagePlugins(project::TtwPackage& package) {
    // A package without a plug-in list has nothing to load and counts as success.
    if (!package.Plugins) return true;
    for (int i = 0; i < package.Plugins->Count(); ++i) {
        const project::TtwPlugin& definition = (*package.Plugins)[i];
        bool served = false;
        // A debug library replaces the folder search entirely.
        if (!definition.DebugDll.empty()) {
            served = LoadPlugin(package, definition.DebugDll);
        } else {
            // The folder is named after the definition's position in the list; the third
            // definition, for example, is looked up under "plugins\2\".
            const std::string folder = package.TempPath + "plugins\\" + std::to_string(i) + "\\";
            const std::vector<std::string> files = definition.Libraries.empty()
                                                       ? LibrariesIn(folder)
                                                       : ListedLibraries(folder, definition.Libraries);
            for (const std::string& file : files)
                if ((served = LoadPlugin(package, file))) break;
        }
        // One unserved definition stops the whole package. The plug-ins already loaded stay in the
        // list.
        if (!served) {
            system::ShowMessageBox("Error", "Cannot load \"" + definition.ID + "\" plug-in.",
                                   platform::MB_OK | platform::MB_ICONHAND);
            return false;
        }
    }
    return true;
}

std::unique_ptr<TPlugin> TPluginList::OpenLibrary(const std::string& libraryFile) {
    // On any failure the unique_ptr destroys the partly built plug-in, together with whatever
    // library it holds.
    auto plugin = std::make_unique<TPlugin>();
    plugin->LibraryFile = libraryFile;
    // The libraries a plug-in needs come from its own folder or the System folder, never the setup's.
    plugin->Library = platform::LoadLibraryEx(libraryFile, platform::LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!plugin->Library) return nullptr;
    plugin->GetPluginInfo =
        reinterpret_cast<TtwGetPluginInfoProc>(plugin->Library->GetProcAddress("GetPluginInfo"));
    plugin->SetStartupInfo =
        reinterpret_cast<TtwSetStartupInfoProc>(plugin->Library->GetProcAddress("SetStartupInfo"));
    if (!plugin->GetPluginInfo || !plugin->SetStartupInfo) return nullptr;
    // Zeroing Info first means any field the plug-in does not fill, MessageHandler among them,
    // stays null; CallHandler relies on that null check.
    std::memset(&plugin->Info, 0, sizeof plugin->Info);
    plugin->Info.InterfaceVersion = TW_INTERFACE_VERSION;
    try {
        // Both a hardware fault and a C++ exception from GetPluginInfo make the library unusable,
        // not fatal.
        if (!CallPlugin([&] { plugin->GetPluginInfo(&plugin->Info); })) return nullptr;
    } catch (...) {
        return nullptr;
    }
    return plugin;
}

const project::TtwPlugin* TPluginList::DefinitionOf(const project::TtwPackage& package,
                                                    const TPlugin& plugin) const {
    if (!package.Plugins) return nullptr;
    return package.Plugins->FindByID(plugin.Name());
}

bool TPluginList::LoadPlugin(project::TtwPackage& package, const std::string& libraryFile) {
    std::unique_ptr<TPlugin> opened = OpenLibrary(libraryFile);
    if (!opened) return false;
    // The ID comes from the current count: with two plug-ins loaded, the new one gets 3.
    opened->PluginID = Count() + 1;
    opened->Database = &package;
    // The definition is matched by the name the library reports, not by the folder it came from. A
    // name that matches no definition, or a required engine version above this one, returns false
    // so the caller tries the next file.
    const project::TtwPlugin* definition = DefinitionOf(package, *opened);
    if (opened->Info.RequiredEngineVersion > TW_ENGINE_VERSION || !definition) return false;
    opened->Config = definition->Config.get();
    opened->CustomConfig = definition->CustomConfig.get();
    // A disabled plug-in counts as served but is not kept; `opened` is destroyed on return.
    if (!const_cast<project::TtwPlugin*>(definition)->IsEnabled()) return true;

    // The plug-in joins the list before its startup call and EV_LOAD. Messages it sends meanwhile
    // therefore find it through FindByID as the sender, are not offered back to it, and run the
    // event handlers in its package's context.
    plugins_.push_back(std::move(opened));
    TPlugin& plugin = *plugins_.back();
    // Each plug-in gets its own copy of the function table, differing only in PluginID.
    TtwStartupInfo startup = EngineStartupInfo();
    startup.PluginID = plugin.PluginID;
    bool started = false;
    try {
        started = CallPlugin([&] { plugin.SetStartupInfo(&startup); });
    } catch (...) {
    }
    // A failed startup call removes the plug-in and reports the library as not serving, so the
    // next file is tried.
    if (!started) {
        Discard(&plugin);
        return false;
    }
    // A non-zero answer to EV_LOAD removes the plug-in but still counts as served, so no "Cannot
    // load" box appears.
    if (SendToPlugin(plugin, EV_LOAD, 0, false, 0) != 0) {
        Discard(&plugin);
        return true;
    }
    const std::string language = project::GetVariable(&database_, "LangID", "ENU");
    // The language comes from LangID, defaulting to "ENU". The block holds it as one string
    // parameter and is freed by SendToPlugin.
    SendToPlugin(plugin, EV_LANGUAGECHANGED, blocks_.CreateBlock({language}), true, 0);
    return true;
}

void TPluginList::Discard(TPlugin* plugin) {
    for (auto it = plugins_.begin(); it != plugins_.end(); ++it)
        if (it->get() == plugin) {
            // Erasing destroys the TPlugin, and with it its library handle.
            plugins_.erase(it);
            return;
        }
}

void TPluginList::UnloadAll() {
    while (!plugins_.empty()) {
        // Each plug-in gets EV_UNLOAD alone, not through Dispatch, while every plug-in loaded
        // before it is still in the list.
        SendToPlugin(*plugins_.back(), EV_UNLOAD, 0, false, 0);
        plugins_.pop_back();
    }
}

TPlugin* TPluginList::FindByID(int32_t pluginID) const {
    for (const auto& plugin : plugins_)
        if (plugin->PluginID == pluginID) return plugin.get();
    return nullptr;
}

TPlugin* TPluginList::FindByName(std::string_view pluginName) const {
    for (const auto& plugin : plugins_)
        if (SameText(plugin->Name(), pluginName)) return plugin.get();
    return nullptr;
}

project::TtwContext TPluginList::DatabaseOf(int32_t pluginID) const {
    if (TPlugin* plugin = FindByID(pluginID)) return plugin->Database;
    return &database_;
}

int32_t TPluginList::Dispatch(int32_t sender, int32_t message, int32_t inputBlock, int32_t outputBlock,
                              bool freeInput, bool broadcast) {
    // Off the main thread, the call is repeated on the main thread while this thread waits. An
    // exception from there is carried back and rethrown here. This branch returns before
    // `freeBlock` exists, so only the main-thread call frees the input block, and it does so
    // exactly once.
    if (!platform::IsMainThread()) {
        int32_t result = 0;
        std::exception_ptr error;
        platform::SendToMainThread([&] {
            try {
                result = Dispatch(sender, message, inputBlock, outputBlock, freeInput, broadcast);
            } catch (...) {
                error = std::current_exception();
            }
        });
        if (error) std::rethrow_exception(error);
        return result;
    }
    // Freeing the input on every way out, including the command handler's, makes freeInput a
    // promise the caller can rely on.
    AtExit freeBlock([&] {
        if (freeInput) blocks_.DestroyBlock(inputBlock);
    });
    int32_t result = 0;
    if (commandHandler_ && commandHandler_->HandleCommand(sender, message, inputBlock, outputBlock, result))
        return result;
    return DispatchHere(sender, message, inputBlock, outputBlock, broadcast);
}

int32_t TPluginList::DispatchHere(int32_t sender, int32_t message, int32_t inputBlock, int32_t outputBlock,
                                  bool broadcast) {
    // An unknown number gives an empty name. The event handlers then do nothing, but plug-ins are
    // still offered the message, with "" as its name.
    const std::string name = messages_.NameOf(message);
    TMessageState state(blocks_, database_);
    // Blocks created after this point are destroyed by End. An input block made before the call,
    // like FunctionRegistered's, is older than the mark and is left for freeInput, which runs
    // later because Dispatch's guard outlives this one.
    state.Begin(inputBlock, outputBlock);
    AtExit endState([&] { state.End(); });
    int32_t result = RunEventHandlers(sender, name, broadcast, project::before_plugins);
    // Without broadcast, the first non-zero answer ends the dispatch. With broadcast, the answers
    // of the before-phase and of the plug-ins are discarded, and the after-phase answer is
    // returned.
    if (!broadcast && result != 0) return result;
    bool stopped = false;
    result = OfferToPlugins(sender, message, name, inputBlock, outputBlock, broadcast, stopped);
    if (stopped) return result;
    return RunEventHandlers(sender, name, broadcast, project::after_plugins);
}

int32_t TPluginList::OfferToPlugins(int32_t sender, int32_t message, const std::string& name,
                                    int32_t inputBlock, int32_t outputBlock, bool broadcast, bool& stopped) {
    for (int i = 0; i < Count(); ++i) {
        TPlugin& plugin = *plugins_[i];
        // The sender is never offered its own message.
        if (plugin.PluginID == sender) continue;
        bool raised = false;
        int32_t answer = CallHandler(plugin, message, name, inputBlock, outputBlock, raised);
        // A plug-in that raised stops the message for everyone after it. The message answers 1 and
        // a warning box is shown.
        if (raised) {
            stopped = true;
            ShowPluginException(plugin, name);
            return 1;
        }
        if (!broadcast && answer != 0) {
            stopped = true;
            return answer;
        }
    }
    return 0;
}

namespace {
// An exception that reached a function-table entry while a plug-in's handler ran: the handler's call
// counts as raising it, as it would when the exception unwound through the plug-in.
thread_local bool pendingPluginException = false;
} // namespace

int32_t TPluginList::CallHandler(TPlugin& plugin, int32_t message, const std::string& name,
                                 int32_t inputBlock, int32_t outputBlock, bool& raised) {
    // A handler can send messages that call other handlers. Saving the outer flag and restoring it
    // afterwards keeps an exception raised in the inner call from being charged to the outer
    // handler, and the reverse.
    const bool outerPending = pendingPluginException;
    pendingPluginException = false;
    int32_t answer = 0;
    try {
        // A plug-in without a MessageHandler answers 0 and never raises.
        if (plugin.Info.MessageHandler)
            raised = !CallPlugin(
                [&] { answer = plugin.Info.MessageHandler(message, name.c_str(), inputBlock, outputBlock); });
    } catch (...) {
        raised = true;
    }
    raised = raised || pendingPluginException;
    pendingPluginException = outerPending;
    // A raising handler always answers 1, whatever it returned.
    return raised ? 1 : answer;
}

int32_t TPluginList::SendToPlugin(TPlugin& plugin, int32_t message, int32_t inputBlock, bool freeInput,
                                  int32_t outputBlock) {
    AtExit freeBlock([&] {
        if (freeInput) blocks_.DestroyBlock(inputBlock);
    });
    const std::string name = messages_.NameOf(message);
    // An unknown message is never delivered; the answer is 0 and the input block is still freed.
    if (name.empty()) return 0;
    TMessageState state(blocks_, database_);
    state.Begin(inputBlock, outputBlock);
    bool raised = false;
    int32_t answer = CallHandler(plugin, message, name, inputBlock, outputBlock, raised);
    // The state ends before the warning box, so EventParams and EventResult are already restored
    // while it shows.
    state.End();
    if (raised) ShowPluginException(plugin, name);
    return answer;
}

int32_t TPluginList::RunEventHandlers(int32_t sender, const std::string& name, bool broadcast, int phase) {
    if (!database_.Events || database_.Events->Count() == 0 || name.empty()) return 0;
    // The event handlers run in the sending plug-in's package. For any other sender, the first
    // package is used if there is one, and the main database otherwise.
    project::TtwContext context = &database_;
    if (TPlugin* plugin = FindByID(sender))
        context = plugin->Database;
    else if (database_.Packages && database_.Packages->Count() > 0)
        context = &(*database_.Packages)[0];
    return script::RunEventHandlers(*database_.Events, context, sender, broadcast, phase, name);
}

void TPluginList::FunctionRegistered(const std::string& name, int32_t paramCount) {
    // The broadcast carries the name and the parameter count as a string and an integer, and frees
    // that block afterwards.
    Dispatch(0, EV_FUNCTIONREGISTERED, blocks_.CreateBlock({name, paramCount}), 0, true, true);
}

bool TPluginList::CalcFunction(void* owner, int32_t functionID, const std::string& name,
                               const script::TnvArguments& arguments, int32_t userData, std::string& result) {
    TPlugin* plugin = nullptr;
    // `owner` is matched by address against the loaded plug-ins. A plug-in that is no longer
    // loaded leaves the function unanswered.
    for (const auto& loaded : plugins_)
        if (loaded.get() == owner) plugin = loaded.get();
    if (!plugin) return false;
    // The layout is the function ID, the name, the argument count and userData, followed by every
    // argument as a string; with two arguments the block holds six parameters.
    const int input = blocks_.CreateBlock({functionID, name, int32_t(arguments.size()), userData});
    for (const std::string& argument : arguments) blocks_.AddString(input, argument);
    const int output = blocks_.CreateBlock();
    AtExit freeOutput([&] { blocks_.DestroyBlock(output); });
    // A zero answer means the plug-in did not calculate the function, and `result` is left
    // untouched. The input block is freed by SendToPlugin and the output block by `freeOutput`.
    if (SendToPlugin(*plugin, EV_CALCFUNCTION, input, true, output) == 0) return false;
    result = blocks_.GetString(output, 0);
    return true;
}

// ---- The function table

namespace {

// Shared by every entry of the function table. Set through SetActivePluginList.
TPluginList* activeList = nullptr;

// Runs a function-table entry for a plug-in: without an active list it answers the empty value, and an
// exception is kept for the plug-in call that is running instead of unwinding through the plug-in.
template <class Result, class Body> Result Guarded(Result empty, Body body) {
    if (!activeList) return empty;
    try {
        return body(*activeList);
    } catch (...) {
        pendingPluginException = true;
        return empty;
    }
}

template <class Body> void GuardedVoid(Body body) {
    Guarded(0, [&](TPluginList& list) {
        body(list);
        return 0;
    });
}

// The first parameter is ignored, and a null name is treated as empty text. Like every name lookup
// here, an unknown name is registered.
int32_t TW_CALL GetMessageID(int32_t, const char* name) {
    return Guarded(0, [&](TPluginList& list) { return list.Messages().Register(name ? name : ""); });
}

// The table passes broadcast before freeInput, which is the opposite of Dispatch's order. Any
// non-zero value counts as true.
int32_t TW_CALL SendMessage(int32_t sender, int32_t message, int32_t inputBlock, int32_t outputBlock,
                            int32_t broadcast, int32_t freeInput) {
    return Guarded(0, [&](TPluginList& list) {
        return list.Dispatch(sender, message, inputBlock, outputBlock, freeInput != 0, broadcast != 0);
    });
}

int32_t TW_CALL SendMessageByName(int32_t sender, const char* name, int32_t inputBlock, int32_t outputBlock,
                                  int32_t broadcast, int32_t freeInput) {
    return Guarded(0, [&](TPluginList& list) {
        int32_t message = list.Messages().Register(name ? name : "");
        return list.Dispatch(sender, message, inputBlock, outputBlock, freeInput != 0, broadcast != 0);
    });
}

int32_t TW_CALL SendPluginMessage(int32_t target, int32_t message, int32_t inputBlock, int32_t outputBlock,
                                  int32_t freeInput) {
    return Guarded(0, [&](TPluginList& list) {
        TPlugin* plugin = list.FindByID(target);
        if (plugin) return list.SendToPlugin(*plugin, message, inputBlock, freeInput != 0, outputBlock);
        // Even when the target is unknown, the input block is freed if asked, so it is not left
        // behind.
        if (freeInput) list.Blocks().DestroyBlock(inputBlock);
        return 0;
    });
}

int32_t TW_CALL SendPluginMessageByName(int32_t target, const char* name, int32_t inputBlock,
                                        int32_t outputBlock, int32_t freeInput) {
    int32_t message = GetMessageID(0, name);
    return SendPluginMessage(target, message, inputBlock, outputBlock, freeInput);
}

int32_t TW_CALL CreateParamsBlock() {
    return Guarded(0, [](TPluginList& list) { return list.Blocks().CreateBlock(); });
}

void TW_CALL DestroyParamsBlock(int32_t block) {
    GuardedVoid([&](TPluginList& list) { list.Blocks().DestroyBlock(block); });
}

int32_t TW_CALL GetParamCount(int32_t block) {
    return Guarded(0, [&](TPluginList& list) { return list.Blocks().GetCount(block); });
}

void TW_CALL SetParamCount(int32_t block, int32_t count) {
    GuardedVoid([&](TPluginList& list) { list.Blocks().SetCount(block, count); });
}

int32_t TW_CALL GetParamType(int32_t block, int32_t index) {
    return Guarded(0, [&](TPluginList& list) { return int32_t(list.Blocks().GetType(block, index)); });
}

// The pointer refers to the registry's stored text. It stays valid until the parameter changes or
// the block is destroyed, and "" is returned when there is no active list or an exception occurs.
const char* TW_CALL GetParamStr(int32_t block, int32_t index) {
    return Guarded<const char*>(
        "", [&](TPluginList& list) { return list.Blocks().GetString(block, index).c_str(); });
}

int32_t TW_CALL GetParamInt(int32_t block, int32_t index) {
    return Guarded(0, [&](TPluginList& list) { return list.Blocks().GetInteger(block, index); });
}

int32_t TW_CALL GetParamBool(int32_t block, int32_t index) {
    // True is reported as -1 and false as 0.
    return Guarded(0, [&](TPluginList& list) { return list.Blocks().GetBoolean(block, index) ? -1 : 0; });
}

void TW_CALL SetParamStr(int32_t block, int32_t index, const char* value) {
    GuardedVoid([&](TPluginList& list) { list.Blocks().SetString(block, index, value ? value : ""); });
}

void TW_CALL SetParamInt(int32_t block, int32_t index, int32_t value) {
    GuardedVoid([&](TPluginList& list) { list.Blocks().SetInteger(block, index, value); });
}

void TW_CALL SetParamBool(int32_t block, int32_t index, int32_t value) {
    GuardedVoid([&](TPluginList& list) { list.Blocks().SetBoolean(block, index, value != 0); });
}

void TW_CALL AddParamStr(int32_t block, const char* value) {
    GuardedVoid([&](TPluginList& list) { list.Blocks().AddString(block, value ? value : ""); });
}

void TW_CALL AddParamInt(int32_t block, int32_t value) {
    GuardedVoid([&](TPluginList& list) { list.Blocks().AddInteger(block, value); });
}

void TW_CALL AddParamBool(int32_t block, int32_t value) {
    GuardedVoid([&](TPluginList& list) { list.Blocks().AddBoolean(block, value != 0); });
}

} // namespace

TtwStartupInfo EngineStartupInfo() {
    TtwStartupInfo info;
    // Zeroing first leaves any field not set below null. PluginID 0 stands for the engine and is
    // overwritten for each plug-in in LoadPlugin.
    std::memset(&info, 0, sizeof info);
    info.InterfaceVersion = TW_INTERFACE_VERSION;
    info.EngineVersion = TW_ENGINE_VERSION;
    info.PluginID = 0;
    info.GetMessageID = GetMessageID;
    info.SendMessage = SendMessage;
    info.SendMessageByName = SendMessageByName;
    info.SendPluginMessage = SendPluginMessage;
    info.SendPluginMessageByName = SendPluginMessageByName;
    info.CreateParamsBlock = CreateParamsBlock;
    info.DestroyParamsBlock = DestroyParamsBlock;
    info.GetParamCount = GetParamCount;
    info.SetParamCount = SetParamCount;
    info.GetParamType = GetParamType;
    info.GetParamStr = GetParamStr;
    info.GetParamInt = GetParamInt;
    info.GetParamBool = GetParamBool;
    info.SetParamStr = SetParamStr;
    info.SetParamInt = SetParamInt;
    info.SetParamBool = SetParamBool;
    info.AddParamStr = AddParamStr;
    info.AddParamInt = AddParamInt;
    info.AddParamBool = AddParamBool;
    return info;
}

void SetActivePluginList(TPluginList* list) {
    // While this is null, every table entry answers its empty value and does nothing.
    activeList = list;
}

TPluginList* ActivePluginList() {
    return activeList;
}

} // namespace tw::plugins
