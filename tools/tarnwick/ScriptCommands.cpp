// `tarnwick eval`, `tarnwick expand` and `tarnwick actions`: evaluate an expression, expand a text or run an
// action script in a project's main database, as the engine would, with the error box on stderr.
#include <cstdio>
#include <stdexcept>

#include "Command.h"
#include "ScriptSession.h"
#include "project/ParseText.h"
#include "script/ActionScripts.h"
#include "script/Evaluator.h"

namespace tw::tool {

namespace {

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
