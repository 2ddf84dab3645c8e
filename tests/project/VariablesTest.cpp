// Variables in their contexts, registry and INI variables, and text expansion with its state table, depth
// guard and hooks.
#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "project/ParseText.h"
#include "project/Variables.h"
#include "script/ScriptFixture.h"
#include "support/TempMachine.h"
#include "system/nvIniFile.h"

namespace tw::project {
namespace {

// Fixture helpers wrap each fragment in the tw2project root before loading, expand text in the
// main database's context, and find a package by id; the id must exist, since the found object is
// cast and dereferenced.
class Variables : public test::ScriptFixture {
protected:
    void Load(const std::string& content) {
        database.LoadFromText("<tw2project>" + content + "</tw2project>", "tw2project");
    }
    std::string Expand(const std::string& text) { return ParseText(Db(), text); }
    TtwPackage& Package(const std::string& id) {
        return *static_cast<TtwPackage*>(database.Packages->FindByID(id));
    }
};

// One row of the expansion table: the input text and what the default expansion must make of it.
struct Case {
    const char* text;
    const char* result;
};

TEST_F(Variables, ExpansionStateTable) {
    SetVar("A", "alpha");
    SetVar("Empty", "");
    // Names match without regard to case (%a% gives alpha). A percent with no closing partner
    // stays as written, %% gives one percent, and an unknown name keeps its percents. ## gives one
    // hash, and #...# is not computed here. Brackets act as language lookups: an unknown [%A%]
    // stays as written without expanding inside. Inside a bracket an escape is written out at
    // once, ahead of the rest: [a\tb] gives a tab and then [ab]. An unclosed bracket loses only
    // its opening sign.
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"%A%", "alpha"},
        {"x%a%y", "xalphay"},
        {"100%", "100%"},
        {"a%%b", "a%b"},
        {"%Unknown%", "%Unknown%"},
        {"%Empty%|", "|"},
        {"#1+1#", "#1+1#"},
        {"a##b", "a#b"},
        {"lone # hash", "lone # hash"},
        {"[%A%]", "[%A%]"},
        {"[]", ""},
        {"[\\n]", "\r\n"},
        {"[a\\tb]", "\t[ab]"},
        {"[a\\]b]", "][ab]"},
        {"[open", "open"},
        {"[open\\", "\\open"},
        {"50% of %A", "50% of %A"},
        {"#open", "#open"},
    };
    // The input is streamed with each failure so that a wrong row can be named.
    for (const Case& c : cases) EXPECT_EQ(Expand(c.text), c.result) << c.text;
    EXPECT_EQ(Expand(std::string("cut\0%A%", 7)), "cut") << "the text ends at the first NUL";
    // Read from these three calls: the first flag computes #...# (157), a clear second flag leaves
    // %...% and [...] untouched (156), and a set third flag drops a name that does not resolve
    // instead of keeping it (155).
    EXPECT_EQ(ParseText(Db(), 0, "%Unknown%[x]", false, true, true), "");
    EXPECT_EQ(ParseText(Db(), 0, "%A%[x]#1#", false, false, false), "%A%[x]#1#");
    EXPECT_EQ(ParseText(Db(), 0, "%A%#1 + 1#", true, true, false), "alpha2");
}

std::string LanguageHook(TtwContext, uint32_t pluginKey, const std::string& name,
                         const std::string& fallback) {
    return name == "Known" ? "lang" + std::to_string(pluginKey) : fallback;
}

TEST_F(Variables, LanguageStringsComeFromTheHook) {
    SetLanguageStringHook(LanguageHook);
    EXPECT_EQ(ParseText(Db(), 7, "[Known]/[Other]"), "lang7/[Other]");
    EXPECT_EQ(ParseText(Db(), 7, "[Known]/[Other]", false, true, true), "lang7/");
    // The hook is set through a free function with no context, so it is cleared here to put later
    // tests back on the default lookup; the EXPECTs above do not stop the test, so this line
    // always runs.
    SetLanguageStringHook(nullptr);
}

// dont_parse keeps the text raw. dont_parse_identifiers with calc_expression keeps %...% and [...]
// but still computes #...#, and calc_expression alone computes the sum. Self's value, which names
// the variable itself, reads back unchanged.
TEST_F(Variables, FlagsGovernHowAValueIsRead) {
    Load("<variables><var name=\"Other\" value=\"o\"/>"
         "<var name=\"Raw\" value=\"%Other%\" flags=\"dont_parse\"/>"
         "<var name=\"Ids\" value=\"%Other%[x]#1+1#\" flags=\"dont_parse_identifiers,calc_expression\"/>"
         "<var name=\"Calc\" value=\"#1+1#\" flags=\"calc_expression\"/>"
         "<var name=\"Self\" value=\"%SELF%\"/></variables>");
    EXPECT_EQ(Var("Raw"), "%Other%");
    EXPECT_EQ(Var("Ids"), "%Other%[x]2");
    EXPECT_EQ(Var("Calc"), "2");
    EXPECT_EQ(Var("Self"), "%SELF%");
    // The flags also apply when the variable is reached through a reference in other text.
    EXPECT_EQ(Expand("%Calc%"), "2");
}

// Each level turns %A% into %A%x and adds one x. At the depth limit the last reference becomes the
// guard text, which quotes the value, so 99 x's follow it.
TEST_F(Variables, SelfReferencesStopAtTheGuard) {
    SetVar("A", "%A%x");
    std::string expanded = Expand("%A%");
    const std::string guard = "***** Infinite reference in the string \"%A%x\" *****";
    EXPECT_EQ(expanded, guard + std::string(99, 'x'));
    // Two references per level would double the work at each of the hundred levels.
    SetVar("B", "%C%%C%");
    SetVar("C", "%B%%B%");
    expanded = Expand("%B%");
    EXPECT_NE(expanded.find("***** Infinite reference"), std::string::npos);
    // The size bound shows that the doubling is cut off by the guard, well short of two to the
    // hundredth power.
    EXPECT_LT(expanded.size(), 100000u);
    EXPECT_EQ(Expand("%A%"), guard + std::string(99, 'x')) << "the guard is reset after each expansion";
}

// A package variable shadows a main one of the same name. Setting Hidden after its condition
// failed adds a new entry, so it counts as one of the two created items in the total of 7.
TEST_F(Variables, ContextsAndConditions) {
    Load("<packages><package id=\"p\" filename=\"p.twp\"><variables><var name=\"Shared\" value=\"package\"/>"
         "</variables></package></packages>"
         "<variables><var name=\"Shared\" value=\"main\"/><var name=\"Hidden\" value=\"h\" condition=\"0\"/>"
         "<var name=\"Env\" value=\"e\" type=\"envvar\"/></variables>");
    TtwPackage& package = Package("p");
    EXPECT_EQ(GetVariable(&package, "Shared", ""), "package");
    EXPECT_EQ(GetVariable(Db(), "Shared", ""), "main");
    SetVariable(&package, "New", "n");
    EXPECT_EQ(GetVariable(Db(), "New", ""), "n") << "unknown names are created in the main database";
    EXPECT_EQ(GetVariable(&package, "New", ""), "n");
    EXPECT_EQ(Var("Env"), "") << "environment variables are never found";
    EXPECT_EQ(Var("Hidden"), "");
    SetVar("Hidden", "second");
    EXPECT_EQ(Var("Hidden"), "second");
    EXPECT_EQ(database.Variables->Count(), 2 + 3 + 2)
        << "EventParams, EventResult, three loaded, two created";
    EXPECT_THROW(GetVariable(nullptr, "X", ""), TtwContextError);
    EXPECT_THROW(SetVariable(database.Variables.get(), "X", ""), TtwContextError);
    // These blocks only check the message text; if nothing is thrown they pass silently, which is
    // why the EXPECT_THROW lines come first.
    try {
        GetVariable(nullptr, "X", "");
    } catch (const TtwContextError& error) {
        EXPECT_STREQ(error.what(), "Package database was not assigned.");
    }
    try {
        GetVariable(database.Variables.get(), "X", "");
    } catch (const TtwContextError& error) {
        EXPECT_STREQ(error.what(), "Wrong class has been specified.");
    }
    // An empty name yields an empty string and ignores the default.
    EXPECT_EQ(GetVariable(Db(), "", "ignored"), "");
}

TEST_F(Variables, TypedGettersAndSetters) {
    const struct {
        const char* value;
        int number;
        bool flag;
    } cases[] = {{"1", 1, true}, {"0", 0, false}, {"yes", 5, true}, {"$10", 16, true}, {"-3", -3, true}};
    for (const auto& c : cases) {
        SetVar("N", c.value);
        EXPECT_EQ(GetVariableInt(Db(), "N", 5), c.number) << c.value;
        EXPECT_EQ(GetVariableBool(Db(), "N", true), c.flag) << c.value;
    }
    EXPECT_FALSE(GetVariableBool(Db(), "Missing", false));
    EXPECT_EQ(GetVariableInt(Db(), "Missing", 42), 42);
    SetVariableInt(Db(), "I", -17);
    EXPECT_EQ(Var("I"), "-17");
    SetVariableBool(Db(), "B", true);
    EXPECT_EQ(Var("B"), "1");
    // Surrounding blanks, tabs and line breaks are trimmed, and the doubled trailing backslash
    // shrinks to one that is kept.
    SetVariablePath(Db(), "P", " \tC:\\Program Files\\App\\\\ \r\n");
    EXPECT_EQ(Var("P"), "C:\\Program Files\\App\\");
    SetVariable(Db(), "", "nothing");
    EXPECT_EQ(Var(""), "");
}

TEST_F(Variables, PredefinedVariablesAreNotSaved) {
    SetPredefined(Db(), "Pre", "v");
    SetPredefinedPath(Db(), "PrePath", "C:\\x\\");
    SetVar("Kept", "k");
    EXPECT_EQ(Var("PrePath"), "C:\\x");
    std::string saved = database.SaveToText("tw2project");
    // Searching for Pre also covers PrePath.
    EXPECT_EQ(saved.find("Pre"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Kept"), std::string::npos) << saved;
}

TEST_F(Variables, ImportVariablesTakesTheItemsWhoseConditionHolds) {
    // The list has no owner. The item at index 1 (B) is reloaded from XML so that it carries a
    // failing condition and is skipped on import.
    TtwVariables list(nullptr);
    list.SetParam("A", "a");
    list.SetParam("B", "b");
    static_cast<xml::TXMLObject&>(list.GetItem(1))
        .LoadFromText("<var name=\"B\" value=\"b\" condition=\"0\"/>", "var");
    ImportVariables(database, list);
    EXPECT_EQ(Var("A"), "a");
    EXPECT_EQ(Var("B"), "");
}

TEST_F(Variables, RegistryAndIniVariablesAreReadAtEveryCall) {
    test::TempMachine machine;
    Load("<variables><var name=\"Key\" value=\"Software\\Tarnwick\"/>"
         "<var name=\"R\" type=\"reg\" regkey=\"HKLM\\%Key%\" regparam=\"Version\" defvalue=\"none\"/>"
         "<var name=\"I\" type=\"ini\" inifile=\"C:\\app.ini\" inisection=\"S\" iniparam=\"K\" "
         "defvalue=\"d\"/>"
         "</variables>");
    // Nothing exists yet, so each variable falls back to its defvalue. The registry key includes
    // %Key%, which is expanded before the lookup.
    EXPECT_EQ(Var("R"), "none");
    EXPECT_EQ(Var("I"), "d");
    // The stored string ends in a NUL, and the read value of 2.0 shows that it is not included.
    platform::RegSetValue(platform::RegRoot::LocalMachine, "Software\\Tarnwick", "Version",
                          {platform::REG_SZ, std::string("2.0\0", 4)});
    system::WriteIniString("C:\\app.ini", "S", "K", "%Key%");
    EXPECT_EQ(Var("R"), "2.0");
    EXPECT_EQ(Var("I"), "Software\\Tarnwick") << "the value read is expanded";
    SetVar("R", "stored");
    EXPECT_EQ(Var("R"), "2.0") << "setting a registry variable changes only its stored value";
}

} // namespace
} // namespace tw::project
