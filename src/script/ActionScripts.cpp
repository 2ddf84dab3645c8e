// Running action scripts and event handlers. Exit codes travel outward through every enclosing list until a
// loop consumes a break or continue, or the outermost run ends.
#include "script/ActionScripts.h"

#include "platform/AsciiCase.h"
#include "project/TWClasses.h"
#include "script/Evaluator.h"
#include "script/EvaluatorValues.h"

namespace tw::script {

namespace {

using project::TtwAction;
using project::TtwActions;
using project::TtwContext;

// The state of one run: where expressions are evaluated, and how the run ends.
struct Run {
    // The context handed to every evaluation and to every nested list this run executes.
    TtwContext database;
    int32_t pluginID;
    int32_t userData;

    // Always evaluates with reference expansion on; callers that only want an expression's side
    // effects, such as InitExpression and LoopExpression, discard the returned text.
    std::string Value(const std::string& expression) const {
        return EvaluateExpression(database, pluginID, expression, userData, true);
    }
    bool Holds(const std::string& expression) const {
        return EvaluateCondition(database, pluginID, expression, userData, true);
    }
};

// InitExpression runs once. A pre-condition loop tests Expression before each pass, and a
// post-condition loop tests it after LoopExpression. For any other LoopType, only a break or a
// return inside the body ends the loop.
void Loop(const TtwAction& action, const Run& run, std::string& result, int& exitCode) {
    run.Value(action.InitExpression);
    for (;;) {
        if (action.LoopType == project::ltPreCond && !run.Holds(action.Expression)) return;
        ExecuteActions(action, run.database, run.pluginID, result, exitCode, run.userData);
        // A return is not consumed here. ecReturn stays in exitCode and result keeps the body's
        // value, so the return travels on through the enclosing lists.
        if (exitCode == ecReturn) return;
        bool broke = exitCode == ecBreak;
        // Break and continue end here. A continue falls through to LoopExpression and the next
        // test, exactly like a normal end of the body.
        exitCode = ecNone;
        if (broke) return;
        run.Value(action.LoopExpression);
        if (action.LoopType == project::ltPostCond && !run.Holds(action.Expression)) return;
    }
}

// The case values are evaluated in order until one equals the switch value as text, character for
// character. Cases after the match are never evaluated, and items that are not cases are skipped.
void Switch(const TtwAction& action, const Run& run, std::string& result, int& exitCode) {
    std::string value = run.Value(action.Expression);
    for (int i = 0; i < action.Count(); ++i) {
        const TtwAction& item = action[i];
        if (item.Kind != project::akCase || run.Value(item.Expression) != value) continue;
        ExecuteActions(item, run.database, run.pluginID, result, exitCode, run.userData);
        return;
    }
    // When no case matches, the IfElse list runs as the default branch.
    ExecuteActions(*action.IfElse, run.database, run.pluginID, result, exitCode, run.userData);
}

} // namespace

// The entry resets result and exitCode, so any exit code the caller passes in is discarded.
void ExecuteActions(const TtwActions& actions, TtwContext database, int32_t pluginID, std::string& result,
                    int& exitCode, int32_t userData) {
    result.clear();
    exitCode = ecNone;
    for (int i = 0; i < actions.Count(); ++i) {
        TtwAction& item = actions[i];
        if (!item.IsEnabled()) continue;
        std::string itemResult;
        ExecuteAction(item, database, pluginID, itemResult, exitCode, userData);
        // Only a return hands the item's value up as the list's result. A break or continue leaves
        // result empty and stops the list, so the enclosing Loop can see the code.
        if (exitCode == ecNone) continue;
        if (exitCode == ecReturn) result = std::move(itemResult);
        return;
    }
}

void ExecuteAction(const TtwAction& action, TtwContext database, int32_t pluginID, std::string& result,
                   int& exitCode, int32_t userData) {
    const Run run{database, pluginID, userData};
    result.clear();
    switch (action.Kind) {
    case project::akReturn:
        result = run.Value(action.Expression);
        exitCode = ecReturn;
        break;
    case project::akIf:
        ExecuteActions(run.Holds(action.Expression) ? *action.IfThen : *action.IfElse, database, pluginID,
                       result, exitCode, userData);
        break;
    case project::akLoop:
        Loop(action, run, result, exitCode);
        break;
    case project::akBreak:
        exitCode = ecBreak;
        break;
    case project::akContinue:
        exitCode = ecContinue;
        break;
    case project::akSwitch:
        Switch(action, run, result, exitCode);
        break;
    case project::akCase:
        // A case that is executed directly simply runs its own items.
        ExecuteActions(action, database, pluginID, result, exitCode, userData);
        break;
    // Every other kind is evaluated only for its side effects, for example an assignment with
    // ":=".
    default:
        run.Value(action.Expression);
        break;
    }
}

// Each matching handler runs with the sender as the plug-in ID and userData 0. With results "0",
// "5", "0", a broadcast answers 0 (the last one), while a non-broadcast stops at 5.
int RunEventHandlers(const project::TtwEvents& events, TtwContext database, int32_t sender, bool broadcast,
                     int phase, std::string_view messageName) {
    int answer = 0;
    for (int i = 0; i < events.Count(); ++i) {
        project::TtwEvent& event = events[i];
        if (event.WhenHandle != phase || !SameText(event.EventID, messageName) || !event.IsEnabled())
            continue;
        std::string result;
        int exitCode = ecNone;
        ExecuteActions(event, database, sender, result, exitCode, 0);
        // The fallback is 0, so a handler whose result is not an integer answers 0, and without
        // broadcast that does not end the run.
        answer = ReadInteger(result, 0);
        if (!broadcast && answer != 0) break;
    }
    return answer;
}

std::string RunActions(TtwActions& actions, TtwContext database, int32_t pluginID, int32_t userData) {
    std::string result;
    int exitCode = ecNone;
    // The exit code is dropped, so a break or continue at the top level just ends the run with an
    // empty result.
    ExecuteActions(actions, database, pluginID, result, exitCode, userData);
    return result;
}

std::string RunActionScript(std::string_view xmlText, TtwContext database, int32_t pluginID,
                            int32_t userData) {
    TtwActions actions(nullptr);
    actions.LoadFromText(xmlText, "actions");
    return RunActions(actions, database, pluginID, userData);
}

} // namespace tw::script
