// Engine commands for the wizard's pages.
#include "EngineLink.h"

#include <map>
#include <set>
#include <stdexcept>

namespace wizard {

namespace {

// Call stores its arguments in engine variables named with this prefix and numbered from 0.
const std::string kArgumentVariable = "WizardArgument";

} // namespace

// Texts are added before numbers, so the engine sees them in that order whatever order the caller
// means.
int32_t EngineLink::Block(const std::vector<std::string>& texts, const std::vector<int32_t>& numbers) {
    const int32_t block = engine_.CreateParamsBlock();
    for (const std::string& text : texts) engine_.AddParamStr(block, text.c_str());
    for (int32_t number : numbers) engine_.AddParamInt(block, number);
    return block;
}

// Returns a default Reply when the table has no SendMessage. Every output parameter is read as a
// string, and the output block is destroyed once it has been read.
EngineLink::Reply EngineLink::Send(int32_t message, int32_t input) {
    Reply reply;
    if (!engine_.SendMessage) return reply;
    const int32_t output = engine_.CreateParamsBlock();
    reply.result = engine_.SendMessage(engine_.PluginID, message, input, output, 0, 1);
    for (int32_t i = 0; i < engine_.GetParamCount(output); ++i)
        reply.values.push_back(engine_.GetParamStr(output, i));
    engine_.DestroyParamsBlock(output);
    return reply;
}

// Returns a default Reply when the table has no CreateParamsBlock.
EngineLink::Reply EngineLink::Command(int32_t message, const std::vector<std::string>& texts,
                                      const std::vector<int32_t>& numbers) {
    if (!engine_.CreateParamsBlock) return {};
    return Send(message, Block(texts, numbers));
}

// Looks up the message number for the name, then sends it as a command.
EngineLink::Reply EngineLink::Request(const char* name, const std::vector<std::string>& texts) {
    if (!engine_.GetMessageID) return {};
    return Command(engine_.GetMessageID(engine_.PluginID, name), texts);
}

// Returns "" when the engine gives back no value.
std::string EngineLink::Variable(const std::string& name) {
    const Reply reply = Command(CM_GETVARIABLE, {name});
    return reply.values.empty() ? std::string() : reply.values[0];
}

void EngineLink::SetVariable(const std::string& name, const std::string& value) {
    Command(CM_SETVARIABLE, {name, value});
}

// Returns the text unchanged when the engine gives back no value.
std::string EngineLink::Expand(const std::string& text) {
    const Reply reply = Command(CM_PARSETEXT, {text});
    return reply.values.empty() ? text : reply.values[0];
}

// Arguments reach the expression through GetVar, so their text needs no quoting. Call("F", {"a",
// "b"}) sets WizardArgument0 and WizardArgument1 and evaluates F(GetVar("WizardArgument0"),
// GetVar("WizardArgument1")). With no arguments, the function text is sent as it stands, without
// parentheses.
std::string EngineLink::Call(const std::string& function, const std::vector<std::string>& arguments) {
    std::string expression = function + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string name = kArgumentVariable + std::to_string(i);
        SetVariable(name, arguments[i]);
        expression += (i ? ", GetVar(\"" : "GetVar(\"") + name + "\")";
    }
    if (!arguments.empty()) expression += ")";
    const Reply reply = Command(CM_CALCEXPRESSION, {arguments.empty() ? function : expression}, {0});
    return reply.values.empty() ? std::string() : reply.values[0];
}

// Starts from an empty id, and each reply's values[next] is the id to ask for next. The walk stops
// on a nonzero result, on fewer than next+1 values, on a first value already seen, or on an empty
// next id.
void EngineLink::Walk(int32_t command, std::size_t next, const std::function<void(const Values&)>& visit) {
    // An entry named twice would make the walk go round for ever.
    std::set<std::string> seen;
    std::string id;
    do {
        const Reply reply = Command(command, {id});
        if (reply.result != 0 || reply.values.size() <= next || !seen.insert(reply.values[0]).second) break;
        visit(reply.values);
        id = reply.values[next];
    } while (!id.empty());
}

// The first two values make up each language; the next id is at index 2.
std::vector<Language> EngineLink::Languages() {
    std::vector<Language> languages;
    Walk(CM_GETLANGUAGE, 2, [&](const Values& values) { languages.push_back({values[0], values[1]}); });
    return languages;
}

bool EngineLink::SetLanguage(const std::string& id) {
    return Command(CM_SETLANGUAGE, {id}).result == 0;
}

// The depth is one more than the parent's, but only when the parent came earlier in the walk;
// otherwise it is 0. With A, then B under A, then C under B, the depths are 0, 1 and 2.
std::vector<Feature> EngineLink::Features() {
    std::vector<Feature> features;
    std::map<std::string, int> depthOf;
    Walk(CM_GETFEATURE, 5, [&](const Values& values) {
        Feature feature{values[0], values[1], values[2], values[4], values[3] == "1"};
        const auto parent = depthOf.find(feature.parent);
        feature.depth = feature.parent.empty() || parent == depthOf.end() ? 0 : parent->second + 1;
        depthOf.emplace(feature.id, feature.depth);
        features.push_back(feature);
    });
    return features;
}

// The state is the command's result itself, not a returned value.
int EngineLink::FeatureState(const std::string& id) {
    return Command(CM_GETFEATURESTATE, {id}).result;
}

bool EngineLink::SetFeatureState(const std::string& id, bool selected) {
    return Command(CM_SETFEATURESTATE, {id}, {selected ? 1 : 0}).result == 0;
}

// The size is the 32-bit result widened, so it cannot exceed the int32 range.
int64_t EngineLink::FeatureSizeKB(const std::string& id) {
    return Command(CM_GETFEATURESIZE, {id}).result;
}

int64_t EngineLink::SetupSizeKB() {
    return Command(CM_GETSETUPSIZE, {}).result;
}

int64_t EngineLink::InstallTypeSizeKB(const std::string& id) {
    return Command(CM_GETINSTALLTYPESIZE, {id}).result;
}

std::vector<InstallType> EngineLink::InstallTypes() {
    std::vector<InstallType> types;
    Walk(CM_GETINSTALLTYPE, 4, [&](const Values& values) {
        types.push_back({values[0], values[1], values[2]});
    });
    return types;
}

bool EngineLink::SetInstallType(const std::string& id) {
    return Command(CM_SETINSTALLTYPE, {id}).result == 0;
}

bool EngineLink::SetPassword(const std::string& password) {
    return Command(CM_SETPASSWORD, {password}).result == 0;
}

// A zero result means the password is valid.
bool EngineLink::PasswordValid() {
    return Command(CM_ISPASSWORDVALID, {}).result == 0;
}

void EngineLink::Abort() {
    Command(CM_ABORTINSTALL, {});
}

// Returns -1 on a nonzero result, on no value, or when the text does not start with a number.
// stoll reads only the leading digits, so "12abc" gives 12.
int64_t EngineLink::FreeSpaceKB(const std::string& folder) {
    const Reply reply = Request(TW_CM_GETFREESPACE, {folder});
    if (reply.result != 0 || reply.values.empty()) return -1;
    try {
        return std::stoll(reply.values[0]);
    } catch (const std::exception&) {
        return -1;
    }
}

// Parses an empty text only so that the engine receives a call; the reply is discarded.
void EngineLink::Pump() {
    Command(CM_PARSETEXT, {""});
}

} // namespace wizard
