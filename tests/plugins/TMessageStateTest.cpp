// The message state around a dispatched message, seen from the scripts of event handlers.
#include <gtest/gtest.h>

#include "plugins/TWMessages.h"
#include "script/ScriptFixture.h"

namespace tw::plugins {
namespace {

// The script fixture supplies the blocks, the database and the Var and Eval helpers used below.
class MessageState : public test::ScriptFixture {};

// Begin publishes the input and output block numbers in EventParams and EventResult; End frees the
// blocks created since its Begin and puts both variables back.
TEST_F(MessageState, BlocksCreatedDuringAMessageGoWithItAndTheVariablesAreRestored) {
    int older = blocks.CreateBlock();
    int input = blocks.CreateBlock({"first", 2});
    int output = blocks.CreateBlock();
    TMessageState outer(blocks, database);
    outer.Begin(input, output);
    EXPECT_EQ(Var("EventParams"), std::to_string(input));
    // & joins the two values as text: "first" and 2 give "first2".
    EXPECT_EQ(Eval("GetParam(%EventParams%, 0) & GetParam(%EventParams%, 1)"), "first2");
    // The answer goes into the output block, which was created before Begin and so keeps its
    // contents after End.
    Eval("AddParam(%EventResult%, 'answer')");
    int created = std::stoi(Eval("CreateParams('a', 'b')"));
    EXPECT_EQ(Eval("GetParamCount(" + std::to_string(created) + ")"), "2");
    {
        int nestedInput = blocks.CreateBlock({"inner"});
        TMessageState nested(blocks, database);
        // The nested message has no output block, passed as 0.
        nested.Begin(nestedInput, 0);
        EXPECT_EQ(Eval("GetParam(%EventParams%, 0)"), "inner");
        int inner = std::stoi(Eval("CreateParamsBlock"));
        nested.End();
        EXPECT_FALSE(blocks.Exists(inner));
        EXPECT_TRUE(blocks.Exists(nestedInput)) << "blocks from before the nested message survive it";
    }
    // Ending the nested message restored the outer message's values.
    EXPECT_EQ(Var("EventParams"), std::to_string(input));
    EXPECT_EQ(Var("EventResult"), std::to_string(output));
    outer.End();
    EXPECT_FALSE(blocks.Exists(created));
    EXPECT_TRUE(blocks.Exists(older));
    EXPECT_TRUE(blocks.Exists(input));
    EXPECT_EQ(blocks.GetString(output, 0), "answer");
    EXPECT_EQ(Var("EventParams"), "0");
    EXPECT_EQ(Var("EventResult"), "0");
}

// The cases share one fixture and run in order, so numbering carries over: CreateParamsBlock makes
// block 1, CreateParams makes block 2, and after DestroyParamsBlock(1) the last case gets 3, not a
// reused 1.
TEST_F(MessageState, MessageFunctionsOnBlocks) {
    const struct {
        const char* expression;
        const char* result;
    } cases[] = {
        {"CreateParamsBlock", "1"},
        {"CreateParams('x', 5, 'z')", "2"},
        {"GetParamCount(2)", "3"},
        {"GetParam(2, 1)", "5"},
        {"SetParam(2, 7, 'no') & GetParamCount(2)", "3"},
        {"SetParam(2, 0, 'y') & GetParam(2, 0)", "y"},
        {"SetParamCount(2, 5) & GetParamCount(2) & GetParam(2, 4)", "5"},
        {"SetParamCount(2, -1) & GetParamCount(2)", "0"},
        {"AddParam(1, 'v') & GetParam(1, 0)", "v"},
        {"GetParam(0, 0) & GetParamCount(0) & GetParam(99, 0)", "0"},
        {"DestroyParamsBlock(1) & GetParamCount(1)", "0"},
        {"CreateParams", "3"},
    };
    // A setter yields empty text, so each & shows only the reads: SetParam at index 7 of a
    // three-entry block leaves the count at 3, and a count of -1 clamps to 0.
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
}

} // namespace
} // namespace tw::plugins
