// The engine's command handler: each command reads its arguments from the input block, appends its answer
// to the output block and returns its result code. Arguments that are missing read as the empty value.
#include "engine/PlugImpl.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "engine/MainWnd.h"
#include "engine/RunState.h"
#include "install/InstallLog.h"
#include "package/Password.h"
#include "platform/AsciiCase.h"
#include "platform/MessageQueue.h"
#include "project/FeatureSelection.h"
#include "project/ParseText.h"
#include "project/Variables.h"
#include "script/ActionScripts.h"
#include "system/nvFileUtils.h"
#include "tarnwick/plugin.h"

namespace tw::engine {

namespace {

// Command results are 32-bit, so 64-bit sizes saturate. For example, 3,000,000,000 answers
// 2147483647, and negatives stop at INT32_MIN.
int32_t Clamped(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

int32_t EngineIconHandle(bool small) {
    // The machine has no icon objects: the engine's two icons are known by two fixed handles.
    return small ? 0x7F01 : 0x7F02;
}

bool TtwEngineCommands::HandleCommand(int32_t sender, int32_t message, int32_t inputBlock,
                                      int32_t outputBlock, int32_t& result) {
    // The named request has no fixed number, so its id is recognised by comparing the name
    // registered for `message`.
    const bool freeSpace = SameText(state_.Messages.NameOf(message), kGetFreeSpace);
    // Returning false leaves the message unhandled for other handlers. Any id inside the numbered
    // range is handled here, even one without its own case.
    if ((message < CM_ABORTINSTALL || message > CM_GETINSTALLTYPESIZE) && !freeSpace) return false;
    // A wizard page that waits for its user sends commands now and then; meanwhile the main window answers
    // what waits in its queue (a session end), as the message loop of a dialog would.
    if (platform::IsMainThread()) ProcessMainWindowMessages();
    // The context is the database that the sender works on. The plug-in is looked up by the same
    // id and is null for senders that are not plug-ins.
    Request request{sender, inputBlock, outputBlock, state_.Plugins.DatabaseOf(sender),
                    state_.Plugins.FindByID(sender)};
    // The command's code goes to `result`, and true tells the dispatcher the message was handled,
    // whatever that code is.
    result = freeSpace ? GetFreeSpace(request) : Run(message, request);
    return true;
}

int32_t TtwEngineCommands::GetFreeSpace(Request& request) {
    const std::string folder = Text(request, 0);
    // An empty or nonexistent folder answers -1 and appends nothing. Otherwise the free space is
    // appended as decimal kilobytes.
    if (folder.empty() || !system::DirectoryExists(folder)) return -1;
    Append(request, std::to_string(system::GetFreeSpaceKB(folder)));
    return 0;
}

std::string TtwEngineCommands::Text(const Request& request, int index) const {
    return state_.Blocks.GetString(request.input, index);
}

int32_t TtwEngineCommands::Number(const Request& request, int index) const {
    return state_.Blocks.GetInteger(request.input, index);
}

void TtwEngineCommands::Append(const Request& request, std::string value) const {
    state_.Blocks.AddString(request.output, std::move(value));
}

// Most commands answer through the output block and return 0. The others return their answer as
// the result code itself.
int32_t TtwEngineCommands::Run(int32_t message, Request& request) {
    project::TtwMainDatabase& database = state_.Database;
    switch (message) {
    case CM_ABORTINSTALL:
        AbortInstall(state_);
        return 0;
    case CM_SUSPENDINSTALL:
        state_.InstallThread.Suspend();
        return 0;
    case CM_RESUMEINSTALL:
        state_.InstallThread.Resume();
        return 0;
    case CM_PARSETEXT:
        Append(request, project::ParseText(request.context, request.sender, Text(request, 0)));
        return 0;
    case CM_GETLANGUAGE:
        return GetLanguage(request);
    case CM_SETLANGUAGE:
        // The setter's success is turned into 0, and its failure into 1.
        return state_.Services.SetLanguage(Text(request, 0)) ? 0 : 1;
    case CM_GETVARIABLE:
        Append(request, project::GetVariable(request.context, request.sender, Text(request, 0), ""));
        return 0;
    case CM_SETVARIABLE:
        project::SetVariable(request.context, Text(request, 0), Text(request, 1));
        return 0;
    case CM_GETFEATURE:
        return GetFeature(request);
    // An empty id is never searched, and an empty or unknown id answers 0.
    case CM_GETFEATURESTATE: {
        project::TtwFeature *parent = nullptr, *next = nullptr;
        const std::string id = Text(request, 0);
        project::TtwFeature* feature =
            id.empty() ? nullptr : database.Features->FindFeature(id, parent, next);
        return feature ? project::GetState(*feature) : 0;
    }
    case CM_SETFEATURESTATE:
        // Argument 1 equal to 1 selects the feature; any other number deselects it. The result is
        // the selection's own code.
        return project::SetFeatureByPlugin(database, Text(request, 0), Number(request, 1) == 1);
    case CM_GETINSTALLTYPE:
        return GetInstallType(request);
    case CM_SETINSTALLTYPE: {
        const std::string id = Text(request, 0);
        // 0 when the type became active; -1 for an empty id or a failed change.
        return !id.empty() && project::SetActiveInstallType(database, id) ? 0 : -1;
    }
    case CM_SETPASSWORD: {
        const std::string password = Text(request, 0);
        // An invalid password leaves the stored one unchanged and answers 1.
        if (!package::IsPasswordValid(database, password)) return 1;
        database.Password = password;
        return 0;
    }
    case CM_GETPCPARAM:
        return GetConfigParam(request);
    case CM_GETPCGROUPNAMES:
        return GetConfigNames(request, false);
    case CM_GETPCPARAMNAMES:
        return GetConfigNames(request, true);
    case CM_GETPCCUSTOMCONFIG:
        return GetCustomConfig(request);
    case CM_CALCEXPRESSION:
        Append(request, script::EvaluateExpression(request.context, request.sender, Text(request, 0),
                                                   Number(request, 1)));
        return 0;
    case CM_CALCBOOLEXPRESSION:
        // The condition's truth is the result code, 1 or 0; nothing is appended.
        return script::EvaluateCondition(request.context, request.sender, Text(request, 0),
                                         Number(request, 1))
                   ? 1
                   : 0;
    case CM_REGISTERFUNCTION:
        return RegisterFunction(request);
    case CM_ADDLOGRECORD:
        return AddLogRecord(request);
    case CM_GETINSTALLICON:
        // A nonzero argument 0 asks for the small icon's handle.
        return EngineIconHandle(Number(request, 0) != 0);
    case CM_ISPASSWORDVALID:
        // Checks the password stored so far (set by CM_SETPASSWORD): 0 when valid, 1 when not.
        return package::IsPasswordValid(database, database.Password) ? 0 : 1;
    case CM_CALCACTIONS:
        Append(request, script::RunActionScript(Text(request, 0), request.context, request.sender,
                                                Number(request, 1)));
        return 0;
    case CM_GETFEATURESIZE: {
        project::TtwFeature *parent = nullptr, *next = nullptr;
        const std::string id = Text(request, 0);
        project::TtwFeature* feature =
            id.empty() ? nullptr : database.Features->FindFeature(id, parent, next);
        // An empty or unknown id answers 0. Otherwise the feature's size is clamped to 32 bits.
        return feature ? Clamped(project::GetFeatureSize(*feature, false)) : 0;
    }
    case CM_GETSETUPSIZE:
        return Clamped(project::GetSelectionSize(database));
    case CM_DELETELOGRECORD:
        return DeleteLogRecord(request);
    // Also reached by any in-range id that has no case above.
    default: // CM_GETINSTALLTYPESIZE
        return InstallTypeSize(request);
    }
}

// ---- Walking the lists

int32_t TtwEngineCommands::GetLanguage(Request& request) {
    const auto& languages = state_.LanguageList;
    const std::string id = Text(request, 0);
    // An empty id starts at the first entry. Each answer ends with the next entry's id, so a
    // plug-in walks the list by passing it back until it is empty. With entries (a, x) and (b, y),
    // "" answers a, x, b, and "b" answers b, y, "".
    auto found = id.empty() ? languages.begin()
                            : std::find_if(languages.begin(), languages.end(),
                                           [&](const auto& entry) { return SameText(entry.first, id); });
    // An unknown id, or an empty list, answers -1 with nothing appended.
    if (found == languages.end()) return -1;
    const auto next = found + 1;
    Append(request, found->first);
    Append(request, found->second);
    Append(request, next == languages.end() ? "" : next->first);
    return 0;
}

int32_t TtwEngineCommands::GetFeature(Request& request) {
    project::TtwFeature *parent = nullptr, *next = nullptr;
    // Unlike the state and size commands, the id is passed to the lookup even when empty.
    project::TtwFeature* feature = state_.Database.Features->FindFeature(Text(request, 0), parent, next);
    if (!feature) return -1;
    // Six answers in order: id, parsed name, parsed description, the required flag, then the
    // parent's and the next feature's ids, each empty when there is none.
    Append(request, feature->ID);
    Append(request, project::ParseText(request.context, request.sender, feature->Name));
    Append(request, project::ParseText(request.context, request.sender, feature->Description));
    state_.Blocks.AddBoolean(request.output, feature->Required);
    Append(request, parent ? parent->ID : "");
    Append(request, next ? next->ID : "");
    return 0;
}

int32_t TtwEngineCommands::GetInstallType(Request& request) {
    project::TtwInstallType* next = nullptr;
    project::TtwInstallType* type = state_.Database.InstallTypes->FindInstallType(Text(request, 0), next);
    if (!type) return -1;
    Append(request, type->ID);
    Append(request, project::ParseText(request.context, request.sender, type->Name));
    Append(request, project::ParseText(request.context, request.sender, type->Description));
    // Five answers: id, parsed name, parsed description, the custom flag and the next type's id,
    // which is empty after the last.
    state_.Blocks.AddBoolean(request.output, type->Custom);
    Append(request, next ? next->ID : "");
    return 0;
}

int32_t TtwEngineCommands::InstallTypeSize(Request& request) {
    project::TtwInstallType* next = nullptr;
    const std::string id = Text(request, 0);
    project::TtwInstallType* type =
        id.empty() ? nullptr : state_.Database.InstallTypes->FindInstallType(id, next);
    if (!type) return 0;
    int64_t size = 0;
    // Sums the sizes of the features that the type lists, in 64 bits before clamping. Empty and
    // unknown ids add nothing, and an id listed twice is counted twice.
    for (int i = 0; i < type->Features->Count(); ++i) {
        project::TtwFeature *parent = nullptr, *following = nullptr;
        const std::string& featureID = (*type->Features)[i].ID;
        if (featureID.empty()) continue;
        if (project::TtwFeature* feature =
                state_.Database.Features->FindFeature(featureID, parent, following))
            size += project::GetFeatureSize(*feature, false);
    }
    return Clamped(size);
}

// ---- The sending plug-in's configuration

int32_t TtwEngineCommands::GetConfigParam(Request& request) {
    // Argument 0 is the group, 1 the parameter name and 2 the fallback. A sender without a
    // configuration always gets the fallback.
    const std::string fallback = Text(request, 2);
    if (!request.plugin || !request.plugin->Config)
        Append(request, fallback);
    else
        Append(request, project::GetConfigValue(*request.plugin->Config, Text(request, 0), Text(request, 1),
                                                fallback));
    return 0;
}

int32_t TtwEngineCommands::GetConfigNames(Request& request, bool ofGroup) {
    // Without a configuration nothing is appended, but the result is still 0.
    if (!request.plugin || !request.plugin->Config) return 0;
    std::vector<std::string> names;
    if (ofGroup)
        project::GetConfigParams(*request.plugin->Config, Text(request, 0), names);
    else
        project::GetConfigGroups(*request.plugin->Config, names);
    for (std::string& name : names) Append(request, std::move(name));
    return 0;
}

int32_t TtwEngineCommands::GetCustomConfig(Request& request) {
    // Appends the custom configuration's text only when the sender has one; the result is 0 either
    // way.
    if (request.plugin && request.plugin->CustomConfig)
        Append(request, request.plugin->CustomConfig->GetText());
    return 0;
}

// ---- Functions and the install log

int32_t TtwEngineCommands::RegisterFunction(Request& request) {
    // Only a known plug-in can register a function (name in argument 0, number in argument 1).
    // Other senders get 0.
    if (!request.plugin) return 0;
    return state_.Evaluator.RegisterPluginFunction(request.plugin, Text(request, 0), Number(request, 1));
}

int32_t TtwEngineCommands::AddLogRecord(Request& request) {
    // The record is written under the main database, not the sender's context, and the result is
    // always 0.
    install::WriteLogRecord(&state_.Database, Text(request, 0), Text(request, 1));
    return 0;
}

int32_t TtwEngineCommands::DeleteLogRecord(Request& request) {
    const std::string section = Text(request, 0);
    // An empty section deletes nothing and answers 0. Otherwise 1 means the record was deleted.
    if (section.empty()) return 0;
    return install::DeleteLogRecord(section, Text(request, 1)) ? 1 : 0;
}

} // namespace tw::engine
