// `tarnwick project format [--root NAME] FILE`: loads a document of the project's vocabulary into its class
// and prints it saved back, so that attribute order, omitted defaults, renamed attributes and comment
// placement can be seen.
#include <cstdio>
#include <functional>
#include <memory>

#include "Command.h"
#include "platform/AsciiCase.h"
#include "project/TWClasses.h"

namespace tw::tool {

// Parses the document a file argument names; false after printing the parser's message (XmlCommands.cpp).
bool ParseDocumentFile(const std::string& path, xml::TXMLTag& tag);

namespace {

struct Document {
    const char* root;
    std::function<std::unique_ptr<xml::TXMLObject>()> create;
};

const Document documents[] = {
    {"tw2project", [] { return std::make_unique<project::TtwMainDatabase>(); }},
    {"languages", [] { return std::make_unique<project::TtwLngTables>(); }},
    {"silentsettings", [] { return std::make_unique<project::TtwSilentSettings>(); }},
    {"variables", [] { return std::make_unique<project::TtwVariables>(); }},
    {"actions", [] { return std::make_unique<project::TtwActions>(); }},
};

const Document& DocumentNamed(const std::string& root) {
    for (const Document& document : documents)
        if (SameText(document.root, root)) return document;
    throw UsageError{"unknown root '" + root +
                     "' (tw2project, languages, silentsettings, variables, actions)"};
}

int FormatProject(const Arguments& given) {
    Arguments arguments = given;
    std::string root = TakeOption(arguments, "--root");
    const Document& document = DocumentNamed(root.empty() ? "tw2project" : root);
    if (arguments.size() != 1) throw UsageError{"expects one FILE"};
    xml::TXMLTag tag;
    if (!ParseDocumentFile(arguments[0], tag)) return 1;
    if (!SameText(tag.Name(), document.root)) {
        std::fprintf(stderr, "%s: the root element is \"%s\", not \"%s\"\n", arguments[0].c_str(),
                     tag.Name().c_str(), document.root);
        return 1;
    }
    const std::unique_ptr<xml::TXMLObject> object = document.create();
    object->Assign(tag);
    const std::string saved = object->SaveToText(document.root);
    std::fwrite(saved.data(), 1, saved.size(), stdout);
    return 0;
}

const Registration projectFormat{"project format", "[--root NAME] FILE",
                                 "load FILE (root tw2project, or NAME: languages, silentsettings, variables, "
                                 "actions) and print it saved back",
                                 FormatProject};

} // namespace
} // namespace tw::tool
