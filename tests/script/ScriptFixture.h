// A main database with the engine's evaluator, the parameter blocks and the hooks installed as the engine
// installs them; the error boxes shown are recorded instead.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "plugins/TWMessages.h"
#include "project/TWClasses.h"
#include "project/Variables.h"
#include "script/Evaluator.h"

namespace tw::test {

// The constructor registers the message functions on the evaluator before installing it globally
// with the database. The destructor undoes both installs in reverse order and leaves
// ConditionsEnabled false for code outside these tests.
class ScriptFixture : public ::testing::Test {
protected:
    ScriptFixture() {
        // boxes is static and shared by every fixture, so it is emptied at each test start;
        // otherwise boxes from an earlier test would remain.
        boxes.clear();
        plugins::InstallMessageFunctions(evaluator, blocks);
        script::SetErrorBoxSink(RecordBox);
        script::InstallEvaluator(&evaluator, &database);
        project::ConditionsEnabled = true;
    }
    ~ScriptFixture() override {
        project::ConditionsEnabled = false;
        script::InstallEvaluator(nullptr, nullptr);
        script::SetErrorBoxSink(nullptr);
    }

    project::TtwContext Db() { return &database; }
    std::string Eval(const std::string& expression) {
        return evaluator.Evaluate(Db(), 0, expression, 0, true);
    }
    std::string Var(const std::string& name) { return project::GetVariable(Db(), name, ""); }
    void SetVar(const std::string& name, const std::string& value) {
        project::SetVariable(Db(), name, value);
    }

    // Static, so it can be handed to SetErrorBoxSink as a plain function.
    static void RecordBox(const std::string& caption, const std::string& text) {
        boxes.emplace_back(caption, text);
    }

    project::TtwMainDatabase database;
    script::TtwEvaluator evaluator;
    plugins::TtwMessageParamsBlocks blocks;
    // One vector for the whole program, reachable from the static RecordBox.
    static inline std::vector<std::pair<std::string, std::string>> boxes;
};

} // namespace tw::test
