// `tarnwick eval`, `tarnwick expand` and `tarnwick actions`: evaluate an expression, expand a text or run an
// action script in a project's main database, as the engine would, with the error box on stderr.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "Command.h"
#include "platform/AsciiCase.h"
#include "plugins/TWMessages.h"
#include "project/ParseText.h"
#include "project/TWClasses.h"
#include "project/Variables.h"
#include "script/ActionScripts.h"
#include "script/Evaluator.h"

namespace tw::tool {

// Parses the document a file argument names; false after printing the parser's message (XmlCommands.cpp).
bool ParseDocumentFile(const std::string& path, xml::TXMLTag& tag);

namespace {

// Parses the document and checks its root element; false after printing why it does not do.
bool LoadDocument(const std::string& path, const char* root, xml::TXMLTag& tag) {
    if (!ParseDocumentFile(path, tag)) return false;
    if (SameText(tag.Name(), root)) return true;
    std::fprintf(stderr, "%s: the root element is \"%s\", not \"%s\"\n", path.c_str(), tag.Name().c_str(),
                 root);
    return false;
}

bool NamesMachine(const Arguments& arguments) {
    for (const std::string& word : arguments)
        if (word == "--machine" || word.starts_with("--machine=")) return true;
    return false;
}

// The main database (loaded from --project, empty otherwise, then the --var values set) with the evaluator,
// the parameter blocks and the hooks installed as the engine installs them.
class ScriptSession {
public:
    ScriptSession() {
        plugins::InstallMessageFunctions(evaluator_, blocks_);
        script::SetErrorBoxSink(script::WriteErrorToStderr);
        script::InstallEvaluator(&evaluator_, &database_);
        project::ConditionsEnabled = true;
    }
    ~ScriptSession() {
        project::ConditionsEnabled = false;
        script::InstallEvaluator(nullptr, nullptr);
        script::SetErrorBoxSink(nullptr);
    }
    ScriptSession(const ScriptSession&) = delete;
    ScriptSession& operator=(const ScriptSession&) = delete;

    // Takes the machine, --project and --var from the arguments; false after printing why the project did
    // not load.
    bool Open(Arguments& arguments) {
        // A machine is needed only for registry and INI variables; without one they fail when read.
        if (std::getenv("TARNWICK_MACHINE") || NamesMachine(arguments)) AttachMachineFrom(arguments);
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

    project::TtwContext Database() { return &database_; }

private:
    project::TtwMainDatabase database_;
    script::TtwEvaluator evaluator_;
    plugins::TtwMessageParamsBlocks blocks_;
};

const std::string& OneArgument(const Arguments& arguments, const char* what) {
    if (arguments.size() != 1) throw UsageError{std::string("expects one ") + what};
    return arguments[0];
}

// Prints the result; an evaluation error has been written by the error box already.
template <typename Work> int PrintResult(Work work) {
    try {
        std::string result = work();
        std::fwrite(result.data(), 1, result.size(), stdout);
        std::fputc('\n', stdout);
        return 0;
    } catch (const script::TtwSilentAbort&) {
        return 1;
    }
}

int Eval(const Arguments& given) {
    Arguments arguments = given;
    ScriptSession session;
    if (!session.Open(arguments)) return 1;
    const std::string& expression = OneArgument(arguments, "EXPR");
    return PrintResult([&] { return script::EvaluateExpression(session.Database(), 0, expression); });
}

int Expand(const Arguments& given) {
    Arguments arguments = given;
    ScriptSession session;
    if (!session.Open(arguments)) return 1;
    const std::string& text = OneArgument(arguments, "TEXT");
    return PrintResult([&] { return project::ParseText(session.Database(), text); });
}

int Actions(const Arguments& given) {
    Arguments arguments = given;
    ScriptSession session;
    if (!session.Open(arguments)) return 1;
    xml::TXMLTag tag;
    if (!LoadDocument(OneArgument(arguments, "FILE.xml"), "actions", tag)) return 1;
    project::TtwActions actions;
    actions.Assign(tag);
    return PrintResult([&] { return script::RunActions(actions, session.Database(), 0, 0); });
}

const Registration eval{"eval", "[--project FILE] [--var NAME=VALUE]... EXPR",
                        "evaluate EXPR with text expansion in the main database and print the result", Eval};
const Registration expand{"expand", "[--project FILE] [--var NAME=VALUE]... TEXT",
                          "print TEXT with its variable and language-string references expanded", Expand};
const Registration actions{"actions", "[--project FILE] [--var NAME=VALUE]... FILE.xml",
                           "run the action script of FILE.xml (root \"actions\") and print its result",
                           Actions};

} // namespace
} // namespace tw::tool
