// Parameter blocks, their conversions and the table of message names.
#include <gtest/gtest.h>

#include "plugins/TWMessages.h"

namespace tw::plugins {
namespace {

// Numbers are handed out from 1 and never reused, and 0 never names a block; Newest is 0 before
// the first block exists.
TEST(ParamsBlocks, NumbersStartAtOneAndAreNeverReused) {
    TtwMessageParamsBlocks blocks;
    EXPECT_EQ(blocks.Newest(), 0);
    int first = blocks.CreateBlock();
    EXPECT_EQ(first, 1);
    blocks.DestroyBlock(first);
    EXPECT_EQ(blocks.CreateBlock(), 2);
    EXPECT_FALSE(blocks.Exists(0));
    EXPECT_FALSE(blocks.Exists(first));
}

TEST(ParamsBlocks, NoBlockReadsEmptyAndIgnoresWrites) {
    TtwMessageParamsBlocks blocks;
    // Block 0, a number never created and a negative number behave alike: writes do nothing, and
    // reads give empty text, 0, false and the String kind.
    for (int block : {0, 7, -1}) {
        blocks.AddString(block, "x");
        blocks.SetCount(block, 3);
        EXPECT_EQ(blocks.GetCount(block), 0);
        EXPECT_EQ(blocks.GetString(block, 0), "");
        EXPECT_EQ(blocks.GetInteger(block, 0), 0);
        EXPECT_FALSE(blocks.GetBoolean(block, 0));
        EXPECT_EQ(blocks.GetType(block, 0), TtwParamKind::String);
    }
}

TEST(ParamsBlocks, ConversionsOnReading) {
    TtwMessageParamsBlocks blocks;
    // Index by index: 42, "12abc", "10", 2, true, false, "-7", "$1F", "", 1.
    int block = blocks.CreateBlock({42, "12abc", "10", 2, true, false, "-7", "$1F", "", int32_t(1)});
    EXPECT_EQ(blocks.GetString(block, 0), "42");
    EXPECT_EQ(blocks.GetType(block, 0), TtwParamKind::Integer);
    // Text that is not a whole number reads as 0.
    EXPECT_EQ(blocks.GetInteger(block, 1), 0);
    // The text "10" reads as true, while the integer 2 at index 3 reads as false.
    EXPECT_TRUE(blocks.GetBoolean(block, 2));
    EXPECT_FALSE(blocks.GetBoolean(block, 3)) << "an integer is true only when it is 1";
    EXPECT_EQ(blocks.GetString(block, 4), "1");
    EXPECT_EQ(blocks.GetInteger(block, 4), 1);
    EXPECT_EQ(blocks.GetString(block, 5), "0");
    // Signed text converts, and a $ prefix means hexadecimal: 1F is 31.
    EXPECT_EQ(blocks.GetInteger(block, 6), -7);
    EXPECT_EQ(blocks.GetInteger(block, 7), 31);
    EXPECT_FALSE(blocks.GetBoolean(block, 8));
    EXPECT_TRUE(blocks.GetBoolean(block, 9));
    EXPECT_EQ(blocks.GetType(block, 4), TtwParamKind::Boolean);
    // Reading past the end reports String.
    EXPECT_EQ(blocks.GetType(block, 99), TtwParamKind::String);
}

TEST(ParamsBlocks, BuildingConvertsEveryKindOfValue) {
    TtwMessageParamsBlocks blocks;
    // The small integer types become Integer, a char becomes one-character text, and floating
    // values become text: 0.25, 1E20 and 2.5.
    int block = blocks.CreateBlock(
        {int16_t(-3), uint8_t(200), 'c', std::string("s"), std::string_view("v"), 0.25, 1e20, 2.5f});
    ASSERT_EQ(blocks.GetCount(block), 8);
    EXPECT_EQ(blocks.GetType(block, 0), TtwParamKind::Integer);
    EXPECT_EQ(blocks.GetInteger(block, 0), -3);
    EXPECT_EQ(blocks.GetInteger(block, 1), 200);
    EXPECT_EQ(blocks.GetString(block, 2), "c");
    EXPECT_EQ(blocks.GetString(block, 5), "0.25");
    EXPECT_EQ(blocks.GetType(block, 5), TtwParamKind::String);
    EXPECT_EQ(blocks.GetString(block, 6), "1E20");
    EXPECT_EQ(blocks.GetString(block, 7), "2.5");
}

TEST(ParamsBlocks, SettersChangeOnlyExistingIndicesAndTakeTheNewKind) {
    TtwMessageParamsBlocks blocks;
    int block = blocks.CreateBlock({"a", "b"});
    // With two entries, indices 3 and 2 are out of range, so both setters do nothing.
    blocks.SetString(block, 3, "x");
    blocks.SetInteger(block, 2, 5);
    EXPECT_EQ(blocks.GetCount(block), 2);
    // A setter replaces the kind: the text "b" becomes the integer 9.
    blocks.SetInteger(block, 1, 9);
    EXPECT_EQ(blocks.GetType(block, 1), TtwParamKind::Integer);
    EXPECT_EQ(blocks.GetString(block, 1), "9");
    blocks.SetBoolean(block, 0, true);
    EXPECT_EQ(blocks.GetString(block, 0), "1");
    // Growing the block adds empty text of the String kind; a negative count empties the block.
    blocks.SetCount(block, 5);
    EXPECT_EQ(blocks.GetCount(block), 5);
    EXPECT_EQ(blocks.GetString(block, 4), "");
    EXPECT_EQ(blocks.GetType(block, 4), TtwParamKind::String);
    blocks.SetCount(block, -2);
    EXPECT_EQ(blocks.GetCount(block), 0);
}

// A pointer into the text of an integer entry must still read 123 after 100 appends and a shrink
// to 50.
TEST(ParamsBlocks, TextOfANumberStaysValidUntilTheParameterChanges) {
    TtwMessageParamsBlocks blocks;
    int block = blocks.CreateBlock({123});
    const char* text = blocks.GetString(block, 0).c_str();
    for (int i = 0; i < 100; ++i) blocks.AddInteger(block, i);
    blocks.SetCount(block, 50);
    EXPECT_STREQ(text, "123");
}

// Fixed names have fixed numbers, and lookups ignore case; a number with no name gives empty text
// and an unknown name gives 0. Register hands out 4096, 4097 and so on to new names, returns the
// same number for a name that differs only in case, and returns the fixed number for a fixed name.
TEST(MessageStore, HoldsTheFixedNamesAndRegistersNewOnes) {
    TMessageStore store;
    EXPECT_EQ(store.NumberOf("EV_LOAD"), 1);
    EXPECT_EQ(store.NumberOf("ev_checkglobalconditions"), 27);
    EXPECT_EQ(store.NumberOf("CM_ABORTINSTALL"), 256);
    EXPECT_EQ(store.NumberOf("CM_GETINSTALLTYPESIZE"), 284);
    EXPECT_EQ(store.NameOf(280), "CM_CALCACTIONS");
    EXPECT_EQ(store.NameOf(19), "EV_CALCFUNCTION");
    EXPECT_EQ(store.NameOf(28), "");
    EXPECT_EQ(store.NumberOf("CM_GETACTIVEWINDOW"), 0);
    EXPECT_EQ(store.Register("CM_GETACTIVEWINDOW"), 4096);
    EXPECT_EQ(store.Register("cm_getactivewindow"), 4096);
    EXPECT_EQ(store.Register("CM_SHOWSTATUSTEXT"), 4097);
    EXPECT_EQ(store.Register("EV_LOAD"), 1);
    EXPECT_EQ(store.NameOf(4097), "CM_SHOWSTATUSTEXT");
}

} // namespace
} // namespace tw::plugins
