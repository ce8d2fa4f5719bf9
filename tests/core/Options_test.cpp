// Option mappings, the options text that identifies "the same game", and the text form
// of column cells.
#include "core/Options.h"

#include <gtest/gtest.h>

#include "core/Cell.h"
#include "core/TurnResult.h"

namespace {

// OptionsText writes each option as name=value followed by a bar, in insertion order, so an empty
// option list gives empty text.
TEST(OptionsTest, OptionsTextListsEveryOptionInOrderWithATrailingBar) {
    GameOptions zlip{{"Max_Round", std::string("10")}, {"advanced", std::string("True")},
                     {"master", std::string("False")}};
    EXPECT_EQ(OptionsText(zlip), "Max_Round=10|advanced=True|master=False|");

    EXPECT_EQ(OptionsText(GameOptions{}), "") << "a game without options";

    GameOptions edited = zlip;
    // Setting a number over the text "10" keeps the option's place and writes the same digits, so
    // both lists give the same options text.
    edited.Set("Max_Round", 10LL);
    EXPECT_EQ(OptionsText(edited), OptionsText(zlip)) << "an edited 10 and the default \"10\" are the same game";
    EXPECT_EQ(OptionsText(edited).find("Max_Round"), 0u) << "Set keeps the option's place";

    // The same options in another order give different text.
    GameOptions reordered{{"advanced", std::string("True")}, {"Max_Round", std::string("10")},
                          {"master", std::string("False")}};
    EXPECT_NE(OptionsText(reordered), OptionsText(zlip)) << "order is part of the identity";
}

// OptInt reads an option stored as text or as a number; text that is not a number, or a missing
// option, gives the fallback. OptOn is true for "True" and false for "False" or a missing option,
// and OptText writes a number as its digits and a missing option as empty text.
TEST(OptionsTest, NumbersAndSwitchesReadAlikeInBothForms) {
    GameOptions opts{{"Max_Round", std::string("10")}, {"edited", 7LL},           {"bad", std::string("ten")},
                     {"on", std::string("True")},      {"off", std::string("False")}};
    EXPECT_EQ(OptInt(opts, "Max_Round"), 10);
    EXPECT_EQ(OptInt(opts, "edited"), 7);
    EXPECT_EQ(OptInt(opts, "bad", 5), 5) << "not a number: fallback";
    EXPECT_EQ(OptInt(opts, "missing", 3), 3);
    EXPECT_TRUE(OptOn(opts, "on"));
    EXPECT_FALSE(OptOn(opts, "off"));
    EXPECT_FALSE(OptOn(opts, "missing"));
    EXPECT_EQ(OptText(opts, "edited"), "7");
    EXPECT_EQ(OptText(opts, "missing"), "");
}

// CellText keeps at most four characters and counts UTF-8 characters, not bytes: "Zoë's" gives
// "Zoë'", whose ë takes two bytes, and 100/3 gives 33.3.
TEST(CellTest, CellTextCutsToFourCharacters) {
    struct Case {
        ColumnCell cell;
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {ColumnCell(Number(60), "txt"), "60", "short number"},
        {ColumnCell(Number(12345), "int"), "1234", "long number cut"},
        {ColumnCell(Number(45) / Number(2), "txt"), "22.5", "decimal"},
        {ColumnCell(Number(100) / Number(3), "txt"), "33.3", "long decimal cut"},
        {ColumnCell(std::string("Bullseye"), "txt"), "Bull", "text cut"},
        {ColumnCell(std::string("Zoë's"), "txt"), "Zoë'", "characters, not bytes: UTF-8 stays whole"},
        {ColumnCell(), "", "fresh cell"},
    };
    for (const auto& c : cases) EXPECT_EQ(CellText(c.cell), c.text) << c.why;
}

// NumberOf parses text into a whole Number ("12" gives 12) and treats empty text as 0.
TEST(CellTest, ValueTextAndNumberForms) {
    EXPECT_EQ(TextOf(Value(Number(115))), "115");
    EXPECT_EQ(TextOf(Value(std::string("0"))), "0");
    EXPECT_EQ(NumberOf(Value(std::string("12"))), Number(12));
    EXPECT_TRUE(NumberOf(Value(std::string("12"))).IsWhole());
    EXPECT_EQ(NumberOf(Value(std::string(""))), Number(0)) << "an empty cell counts as 0";
}

// Only 0 to 4 map to their own codes; any other integer, negative ones included, reads as
// Continue, and the numeric values of Winner and SkipPlayer are fixed at 3 and 4.
TEST(TurnResultTest, OnlyTheDocumentedIntegersAreCodes) {
    struct Case {
        int value;
        TurnResult code;
    };
    const Case cases[] = {{0, TurnResult::Continue},  {1, TurnResult::TurnOver}, {2, TurnResult::LastRound},
                          {3, TurnResult::Winner},    {4, TurnResult::SkipPlayer}, {5, TurnResult::Continue},
                          {-1, TurnResult::Continue}, {42, TurnResult::Continue}};
    for (const auto& c : cases) EXPECT_EQ(TurnResultFromInt(c.value), c.code) << c.value;
    EXPECT_EQ(static_cast<int>(TurnResult::SkipPlayer), 4);
    EXPECT_EQ(static_cast<int>(TurnResult::Winner), 3);
}

}  // namespace
