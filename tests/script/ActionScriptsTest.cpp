// Action scripts and event handlers, given as the XML that projects and plug-ins hand to the engine.
#include <gtest/gtest.h>

#include "ScriptFixture.h"
#include "script/ActionScripts.h"
#include "script/Evaluator.h"

namespace tw::script {
namespace {

// Run wraps a body in <actions> and runs it in the main database with both numeric arguments 0.
// Handle runs the handlers of the loaded events for one message, in one phase, optionally
// broadcast.
class ActionScripts : public test::ScriptFixture {
protected:
    std::string Run(const std::string& body) {
        return RunActionScript("<actions>" + body + "</actions>", Db(), 0, 0);
    }
    void LoadEvents(const std::string& events) {
        database.LoadFromText("<tw2project><events>" + events + "</events></tw2project>", "tw2project");
    }
    int Handle(bool broadcast, int phase, const std::string& message) {
        return RunEventHandlers(*database.Events, Db(), 0, broadcast, phase, message);
    }
};

TEST_F(ActionScripts, ReturnEndsTheScriptWithItsValue) {
    // The return stops the script, so the later X := 5 never runs and X stays 1.
    EXPECT_EQ(Run("<action expression=\"X := 1\"/><return expression=\"%X% + 1\"/>"
                  "<action expression=\"X := 5\"/>"),
              "2");
    EXPECT_EQ(Var("X"), "1");
    EXPECT_EQ(Run("<return expression=\"X + 1\"/>"), "1") << "a bare word is its own text";
    EXPECT_EQ(Run("<action expression=\"1 + 1\"/>"), "") << "an action's value is discarded";
    EXPECT_EQ(Run(""), "");
}

TEST_F(ActionScripts, IfTakesThenOrElse) {
    const char* script = "<if expression=\"%C%\"><then><return expression=\"'yes'\"/></then>"
                         "<else><return expression=\"'no'\"/></else></if>";
    SetVar("C", "1");
    EXPECT_EQ(Run(script), "yes");
    SetVar("C", "0");
    EXPECT_EQ(Run(script), "no");
    EXPECT_EQ(
        Run("<if><then><return expression=\"'yes'\"/></then><else><return expression=\"'no'\"/></else></if>"),
        "no")
        << "an empty condition is false";
}

// At I = 3 the return leaves the loop and the script together, so 'after' is never reached; &#x26;
// is an escaped &, the concatenation operator.
TEST_F(ActionScripts, ReturnInsideALoopEndsEverything) {
    EXPECT_EQ(
        Run("<loop initexpression=\"I := 0\" expression=\"%I% < 10\" loopexpression=\"I := %I% + 1\">"
            "<if expression=\"%I% = 3\"><then><return expression=\"'at ' &#x26; %I%\"/></then></if></loop>"
            "<return expression=\"'after'\"/>"),
        "at 3");
}

TEST_F(ActionScripts, LoopKinds) {
    // Pre-condition: the body may run zero times.
    Run("<loop initexpression=\"N := 0\" expression=\"0\" loopexpression=\"L := 'x'\">"
        "<action expression=\"N := %N% + 1\"/></loop>");
    EXPECT_EQ(Var("N"), "0");
    EXPECT_EQ(Var("L"), "");
    // Post-condition with a false condition: the body and the loop expression run once.
    Run("<loop looptype=\"postcond\" initexpression=\"N := 0\" expression=\"0\" loopexpression=\"M := %M% + "
        "1\">"
        "<action expression=\"N := %N% + 1\"/></loop>");
    EXPECT_EQ(Var("N"), "1");
    EXPECT_EQ(Var("M"), "1");
    // Continue skips the rest of the body, break ends the loop.
    SetVar("S", "");
    Run("<loop initexpression=\"I := 0\" expression=\"1\" loopexpression=\"I := %I% + 1\">"
        "<if expression=\"%I% = 5\"><then><break/></then></if>"
        "<if expression=\"%I% = 2\"><then><continue/></then></if>"
        "<action expression=\"S := %S% &#x26; %I%\"/></loop>");
    EXPECT_EQ(Var("S"), "0134");
}

TEST_F(ActionScripts, SwitchComparesExactlyAndBreakEndsTheEnclosingLoop) {
    SetVar("V", "A");
    // The comparison is case-sensitive: A skips 'a' and matches 'A', giving 2.
    EXPECT_EQ(Run("<switch expression=\"%V%\"><case expression=\"'a'\"><return expression=\"1\"/></case>"
                  "<case expression=\"'A'\"><return expression=\"2\"/></case>"
                  "<else><return expression=\"3\"/></else></switch>"),
              "2");
    SetVar("V", "b");
    EXPECT_EQ(Run("<switch expression=\"%V%\"><case expression=\"'a'\"><return expression=\"1\"/></case>"
                  "<else><return expression=\"3\"/></else></switch>"),
              "3");
    // Cases before the match are evaluated with their side effects, those after it are not; a case's own
    // condition is not consulted.
    Run("<switch expression=\"'b'\"><case expression=\"SetVar('P', 'a')\"/>"
        "<case condition=\"0\" expression=\"SetVar('Q', 'b')\"><action expression=\"R := 1\"/></case>"
        "<case expression=\"SetVar('T', 'b')\"/></switch>");
    EXPECT_EQ(Var("P"), "a");
    EXPECT_EQ(Var("Q"), "b");
    EXPECT_EQ(Var("R"), "1");
    EXPECT_EQ(Var("T"), "");
    Run("<loop initexpression=\"I := 0\" expression=\"%I% < 10\" loopexpression=\"I := %I% + 1\">"
        "<switch expression=\"%I%\"><case expression=\"4\"><break/></case></switch></loop>");
    EXPECT_EQ(Var("I"), "4");
}

TEST_F(ActionScripts, ConditionsOfItemsAreHonoured) {
    EXPECT_EQ(Run("<return condition=\"0\" expression=\"'skipped'\"/><return expression=\"'taken'\"/>"),
              "taken");
}

TEST_F(ActionScripts, BreakOutsideALoopEndsTheScript) {
    // A break with no loop around it ends the script with an empty result, so Z := 2 never runs.
    EXPECT_EQ(Run("<action expression=\"Z := 1\"/><break/><action expression=\"Z := 2\"/>"), "");
    EXPECT_EQ(Var("Z"), "1");
}

// The incomplete 1 + raises one message box and then TtwSilentAbort, which leaves both the loop
// and the script, so K stays 1. The box text starts with the 20-character message followed by a
// carriage return.
TEST_F(ActionScripts, AnErrorShowsTheBoxAndEndsEveryEnclosingRun) {
    EXPECT_THROW(
        Run("<loop expression=\"1\"><action expression=\"K := 1\"/><action expression=\"1 +\"/></loop>"
            "<action expression=\"K := 2\"/>"),
        TtwSilentAbort);
    EXPECT_EQ(Var("K"), "1");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].second.substr(0, 21), "Expression expected.\r");
}

// Phase numbers for Handle: an event with no whenhandle runs in phase 0, and before_plugins runs
// in phase 1.
constexpr int kAfterPlugins = 0;
constexpr int kBeforePlugins = 1;

TEST_F(ActionScripts, EventHandlersOfAPhase) {
    const std::string events =
        "<event eventid=\"EV_TEST\" whenhandle=\"before_plugins\"><action expression=\"X := 1\"/>"
        "<return expression=\"%X% + 1\"/></event>"
        "<event eventid=\"ev_test\" whenhandle=\"before_plugins\"><action expression=\"Second := 1\"/>"
        "<return expression=\"7\"/></event>"
        "<event eventid=\"EV_TEST\"><return expression=\"'text'\"/></event>"
        "<event eventid=\"EV_TEST\" condition=\"0\"><return expression=\"9\"/></event>"
        "<event eventid=\"EV_OTHER\" whenhandle=\"before_plugins\"><return expression=\"5\"/></event>";
    LoadEvents(events);
    // Without broadcast, the first matching handler gives 2 and the rest do not run, so Second
    // stays unset. With broadcast, the lower-case ev_test also matches and runs, and the result is
    // its 7. The handler whose condition fails never runs.
    EXPECT_EQ(Handle(false, kBeforePlugins, "EV_TEST"), 2);
    EXPECT_EQ(Var("Second"), "");
    EXPECT_EQ(Handle(true, kBeforePlugins, "EV_TEST"), 7);
    EXPECT_EQ(Var("Second"), "1");
    EXPECT_EQ(Handle(false, kAfterPlugins, "EV_TEST"), 0) << "a result that is no number reads as 0";
    EXPECT_EQ(Handle(false, kAfterPlugins, "EV_NONE"), 0);
}

} // namespace
} // namespace tw::script
