// A test plug-in that writes down every message it receives and answers as a script tells it.
//
// Its name (PluginName and PluginTitle) is its file name without folder and extension, so copies of
// "recorder.dll" under other names serve other plug-in definitions. It reads two environment variables:
//   TW_RECORDER_LOG     the file to which one line per message is appended:
//                       "NAME NUMBER MESSAGE PARAM..." with each parameter as s:"text", i:N or b:0/1
//   TW_RECORDER_SCRIPT  a file of rules, one a line: "PLUGIN MESSAGE ACTION [ARGUMENT...]", where PLUGIN and
//                       MESSAGE may be "*"; the first rule that matches a message decides. A MESSAGE
//                       written "NAME@TEXT" matches only when TEXT appears in its logged parameters.
//                       Actions:
//                         answer N            return N
//                         throw               raise an exception from the handler
//                         hang                never return
//                         fault               write through a null pointer (a hardware fault)
//                         exit                end the process at once with exit code 0 (for timing)
//                         send NAME [TEXT...] send NAME (broadcast clear) with the texts as string parameters
//                                             through the function table; the result is logged
//                         broadcast NAME [TEXT...]  the same with the broadcast flag set
//                         commands            send the engine commands of TW_RECORDER_COMMANDS and log
//                                             each result and answer (RecorderCommands.h)
//                       and for MESSAGE "GetPluginInfo": "engine N" asks for engine version N, "fault"
//                       faults there.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "RecorderCommands.h"
#include "tarnwick/plugin.h"

namespace {

TtwStartupInfo engine{};
std::string pluginName;

struct Rule {
    std::string plugin, message, action;
    std::vector<std::string> arguments;
};

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// The file this library was loaded from, "" when unknown.
std::string OwnFile();

std::string OwnName() {
    std::string file = OwnFile();
    if (file.empty()) return "Recorder";
    file = file.substr(file.find_last_of("/\\") + 1);
    return file.substr(0, file.find('.'));
}

#ifdef _WIN32
std::string OwnFile() {
    HMODULE self = nullptr;
    char path[MAX_PATH] = "";
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&OwnName), &self) ||
        !GetModuleFileNameA(self, path, MAX_PATH))
        return "";
    return path;
}

[[noreturn]] void Hang() {
    for (;;) Sleep(INFINITE);
}
#else
std::string OwnFile() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnName), &info) || !info.dli_fname) return "";
    return info.dli_fname;
}

[[noreturn]] void Hang() {
    for (;;) pause();
}
#endif

// A plug-in's bug as the processor sees it; the sanitizers are kept out of the way of the fault.
[[gnu::no_sanitize("address", "undefined")]] void Fault() {
    *static_cast<volatile int*>(nullptr) = 0;
}

std::vector<Rule> ReadRules() {
    std::vector<Rule> rules;
    const char* path = std::getenv("TW_RECORDER_SCRIPT");
    if (!path) return rules;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Rule rule;
        if (!(words >> rule.plugin >> rule.message >> rule.action) || rule.plugin[0] == '#') continue;
        for (std::string word; words >> word;) rule.arguments.push_back(word);
        rules.push_back(rule);
    }
    return rules;
}

bool Matches(const std::string& pattern, const std::string& message, const std::string& parameters) {
    const std::size_t at = pattern.find('@');
    const std::string name = pattern.substr(0, at);
    if (name != "*" && !SameText(name, message)) return false;
    return at == std::string::npos || parameters.find(pattern.substr(at + 1)) != std::string::npos;
}

const Rule* FindRule(const std::string& message, const std::string& parameters = "") {
    static const std::vector<Rule> rules = ReadRules();
    for (const Rule& rule : rules)
        if ((rule.plugin == "*" || SameText(rule.plugin, pluginName)) &&
            Matches(rule.message, message, parameters))
            return &rule;
    return nullptr;
}

void Log(const std::string& line) {
    const char* path = std::getenv("TW_RECORDER_LOG");
    if (!path) return;
    if (FILE* file = std::fopen(path, "ab")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}

std::string Describe(int32_t block) {
    return recorder::DescribeBlock(engine, block);
}

int32_t Send(const Rule& rule, bool broadcast) {
    if (rule.arguments.empty()) return 0;
    const int32_t block = rule.arguments.size() > 1 ? engine.CreateParamsBlock() : 0;
    for (std::size_t i = 1; i < rule.arguments.size(); ++i)
        engine.AddParamStr(block, rule.arguments[i].c_str());
    const int32_t result =
        engine.SendMessageByName(engine.PluginID, rule.arguments[0].c_str(), block, 0, broadcast, block != 0);
    Log(pluginName + " sent " + rule.arguments[0] + " = " + std::to_string(result));
    return result;
}

void LogCommands() {
    std::istringstream lines(recorder::SendCommands(engine));
    for (std::string line; std::getline(lines, line);) Log(pluginName + " " + line);
}

int32_t TW_CALL HandleMessage(int32_t message, const char* name, int32_t inputBlock, int32_t) {
    const std::string parameters = Describe(inputBlock);
    Log(pluginName + " " + std::to_string(message) + " " + name + parameters);
    const Rule* rule = FindRule(name, parameters);
    if (!rule) return 0;
    if (rule->action == "answer") return rule->arguments.empty() ? 0 : std::atoi(rule->arguments[0].c_str());
    if (rule->action == "throw") throw std::runtime_error("the script asked for an exception");
    if (rule->action == "exit") _exit(0);
    if (rule->action == "hang") Hang();
    if (rule->action == "fault") Fault();
    if (rule->action == "send") Send(*rule, false);
    if (rule->action == "broadcast") Send(*rule, true);
    if (rule->action == "commands") LogCommands();
    return 0;
}

} // namespace

TW_PLUGIN_EXPORT void TW_CALL GetPluginInfo(TtwPluginInfo* info) {
    pluginName = OwnName();
    std::snprintf(info->PluginName, sizeof info->PluginName, "%s", pluginName.c_str());
    std::snprintf(info->PluginTitle, sizeof info->PluginTitle, "%s", pluginName.c_str());
    info->RequiredEngineVersion = TW_ENGINE_VERSION;
    const Rule* rule = FindRule("GetPluginInfo");
    if (rule && rule->action == "fault") Fault();
    if (rule && rule->action == "engine" && !rule->arguments.empty())
        info->RequiredEngineVersion = std::strtol(rule->arguments[0].c_str(), nullptr, 0);
    info->MessageHandler = HandleMessage;
}

TW_PLUGIN_EXPORT void TW_CALL SetStartupInfo(const TtwStartupInfo* info) {
    engine = *info;
}
