// The script session of the toolbox commands that work in a project's main database.
#include "ScriptSession.h"

#include <cstdio>
#include <cstdlib>

#include "platform/AsciiCase.h"
#include "project/Variables.h"

namespace tw::tool {

// Parses a host document with the engine's dialect; false after printing the parser's message
// (XmlCommands.cpp).
bool ParseHostDocument(const std::string& path, xml::TXMLTag& tag);

bool LoadDocument(const std::string& path, const char* root, xml::TXMLTag& tag) {
    if (!ParseHostDocument(path, tag)) return false;
    if (SameText(tag.Name(), root)) return true;
    std::fprintf(stderr, "%s: the root element is \"%s\", not \"%s\"\n", path.c_str(), tag.Name().c_str(),
                 root);
    return false;
}

namespace {

bool NamesMachine(const Arguments& arguments) {
    for (const std::string& word : arguments)
        if (word == "--machine" || word.starts_with("--machine=")) return true;
    return false;
}

} // namespace

ScriptSession::ScriptSession() {
    plugins::InstallMessageFunctions(evaluator_, blocks_);
    script::SetErrorBoxSink(script::WriteErrorToStderr);
    script::InstallEvaluator(&evaluator_, &database_);
    project::ConditionsEnabled = true;
}

ScriptSession::~ScriptSession() {
    project::ConditionsEnabled = false;
    script::InstallEvaluator(nullptr, nullptr);
    script::SetErrorBoxSink(nullptr);
}

bool ScriptSession::Open(Arguments& arguments, bool needsMachine) {
    // A machine is needed only for registry and INI variables; without one they fail when read.
    if (needsMachine || std::getenv("TARNWICK_MACHINE") || NamesMachine(arguments))
        AttachMachineFrom(arguments);
    std::string project = TakeOption(arguments, "--project");
    std::vector<std::string> variables = TakeRepeatedOption(arguments, "--var");
    if (!project.empty()) {
        xml::TXMLTag tag;
        if (!LoadDocument(project, "tw2project", tag)) return false;
        database_.Assign(tag);
    }
    for (const std::string& variable : variables) {
        std::size_t equals = variable.find('=');
        if (equals == std::string::npos) throw UsageError{"--var expects NAME=VALUE, not " + variable};
        project::SetVariable(&database_, variable.substr(0, equals), variable.substr(equals + 1));
    }
    return true;
}

} // namespace tw::tool
