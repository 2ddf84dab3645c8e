// The main database of a toolbox command with the evaluator, the parameter blocks and the hooks installed as
// the engine installs them, so that conditions, expressions and text expansion work as in a run.
#pragma once

#include <string>

#include "Command.h"
#include "plugins/TWMessages.h"
#include "project/TWClasses.h"
#include "script/Evaluator.h"
#include "xml/nvXMLParser.h"

namespace tw::tool {

// Parses a host document and checks its root element; false after printing why it does not do.
bool LoadDocument(const std::string& path, const char* root, xml::TXMLTag& tag);

class ScriptSession {
public:
    ScriptSession();
    ~ScriptSession();
    ScriptSession(const ScriptSession&) = delete;
    ScriptSession& operator=(const ScriptSession&) = delete;

    // Takes the machine, --project and --var from the arguments (the database is loaded from --project,
    // empty otherwise, then the --var values are set); false after printing why the project did not load.
    // `needsMachine` attaches the machine even when none is named, failing when there is none.
    bool Open(Arguments& arguments, bool needsMachine = false);

    project::TtwContext Database() { return &database_; }
    project::TtwMainDatabase& MainDatabase() { return database_; }

private:
    project::TtwMainDatabase database_;
    script::TtwEvaluator evaluator_;
    plugins::TtwMessageParamsBlocks blocks_;
};

} // namespace tw::tool
