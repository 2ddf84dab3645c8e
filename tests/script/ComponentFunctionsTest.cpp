// Components and their files looked up from expressions.
#include <gtest/gtest.h>

#include "ScriptFixture.h"

namespace tw::script {
namespace {

class ComponentFunctions : public test::ScriptFixture {};

TEST_F(ComponentFunctions, LookupsByID) {
    database.LoadFromText(
        "<tw2project><components>"
        "<component id='Core' dst='%InstallPath%\\bin' condition='0'>"
        "<files><file id='Main' src='app.exe' dst='%Core%\\app.exe'/>"
        "<file id='Help' src='app.hlp'/></files></component>"
        "<component id='Docs'/>"
        "</components><variables><var name='Core' value='C:\\Program Files\\App'/></variables></tw2project>",
        "tw2project");
    const struct {
        const char* expression;
        const char* result;
    } cases[] = {
        {"ComponentEnabled('Core')", "1"}, // a lookup only: the condition is not asked
        {"ComponentEnabled('docs')", "1"},
        {"ComponentEnabled('Other')", "0"},
        {"ComponentEnabled('')", "0"},
        {"GetDstFileNameByID('core', 'MAIN')", "C:\\Program Files\\App\\app.exe"}, // expanded as an operand
        {"GetDstFileNameByID('Core', 'Help')", ""},
        {"GetDstFileNameByID('Core', 'None')", ""},
        {"GetDstFileNameByID('Other', 'Main')", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
    // The function gives the destination as stored.
    EXPECT_EQ(evaluator.Evaluate(Db(), 0, "GetDstFileNameByID('Core', 'Main')", 0, false), "%Core%\\app.exe");
}

} // namespace
} // namespace tw::script
