/*
 * Checks CHandicap's two calculations: X01 start scores scaled by each player's points per dart
 * against the best player and raised to a floor, and Cricket marks for the weaker of two teams,
 * picked from a threshold column by the team averages. Each case uses a fresh Calculator whose
 * CLogs writes into a string stream, so the DEBUG lines can be searched. Results are checked both
 * as returned and in the fields each call leaves behind.
 */
#include "games/CHandicap.h"

#include <gtest/gtest.h>

#include <sstream>

#include "config/CLogs.h"

namespace {

using Marks = std::vector<int>;

struct Calculator {
    std::ostringstream log;
    CLogs logs{log};  // level 1: the DEBUG lines are kept
    CHandicap handicap{"Cricket", logs};
};

struct X01Case {
    const char* why;
    std::vector<long long> ppd;
    OptionValue start;
    std::vector<long long> expected;
};

TEST(CHandicapX01, StartScoresFollowThePointsPerDartWithAFloor) {
    // Worked: with 20 as the best, 10 gives 301 × 0.5 = 150.5 → 151 and 15 gives 225.75 → 226; at
    // 501 with 30 best, 12 gives 200.4, raised to the floor 500 × 0.4 + 1 = 201.
    const X01Case cases[] = {
        {"301: 10 of 20 is half of 301, rounded; 15 is three quarters; 0 has no statistics",
         {20, 10, 0, 15},
         std::string("301"),
         {301, 151, 301, 226}},
        {"501: a second best player also starts full; the others are raised to the floor 201",
         {30, 5, 30, 12},
         std::string("501"),
         {501, 201, 501, 201}},
        {"nobody has statistics: everyone starts full and nothing is divided",
         {0, 0, 0, 0},
         std::string("301"),
         {301, 301, 301, 301}},
        {"701 floors at 281 (700 x 0.4 + 1)", {40, 1, 16, 17}, std::string("701"), {701, 281, 281, 298}},
        {"the start score as a whole number from the options menu; a half rounds up (301 x 0.5 = 150.5)",
         {2, 1},
         OptionValue(301LL),
         {301, 151}},
        {"the best player may sit anywhere; the first best is the reference",
         {5, 5, 10, 8},
         std::string("301"),
         {151, 151, 301, 241}},
    };
    for (const X01Case& c : cases) {
        SCOPED_TRACE(c.why);
        Calculator calc;
        PlayerList none;
        // An empty player list is passed; only the points per dart and the start score decide the
        // result.
        EXPECT_EQ(calc.handicap.HoOneHandicap(c.ppd, c.start, none), c.expected);
        EXPECT_EQ(calc.handicap.LSTHandiPoints, c.expected);
        // playerstartscore keeps the last player's value.
        EXPECT_EQ(calc.handicap.playerstartscore, c.expected.back());
        std::size_t lines = 0;
        for (auto pos = calc.log.str().find("[DEBUG] Handicap start score"); pos != std::string::npos;
             pos = calc.log.str().find("[DEBUG] Handicap start score", pos + 1))
            ++lines;
        // One "Handicap start score" DEBUG line per player.
        EXPECT_EQ(lines, c.ppd.size());
    }
}

TEST(CHandicapX01, EachCallStartsAfresh) {
    Calculator calc;
    PlayerList none;
    calc.handicap.HoOneHandicap({20, 10, 0, 15}, std::string("301"), none);
    // The earlier call's four results leave no trace in the second one.
    EXPECT_EQ(calc.handicap.HoOneHandicap({0, 0}, std::string("501"), none),
              (std::vector<long long>{501, 501}));
    // maxid is reset as well, to 0.
    EXPECT_EQ(calc.handicap.maxid, 0);
}

struct CricketCase {
    const char* why;
    std::vector<Value> mpr;  // players 0..3; teams are 0+2 and 1+3
    Marks expected;
    int maxid;
    const char* handicol;
    const char* diff;
};

TEST(CHandicapCricket, TeamDifferencePicksAPatternFromTheThresholdColumn) {
    const Value t23 = std::string("2.3"), t21 = std::string("2.1");
    // Each team averages its two players, 0 with 2 and 1 with 3; handicol and diff are compared as
    // text. Worked: 1.5, 2.0, 2.0, 2.5 average 1.75 and 2.25, so team 1 is stronger by 0.5.
    const CricketCase cases[] = {
        {"2.30 v 2.10: sum 2.0, column B, 0.20 reaches the first row only",
         {t23, t21, t23, t21},
         {1, 0, 0, 0, 0, 0, 0},
         0,
         "2.0",
         "0.2"},
        {"1.20 v 1.00: sum 1.0, column A, 0.20 reaches the second row",
         {Number::Decimal(1.2), Number::Decimal(1.0), Number::Decimal(1.2), Number::Decimal(1.0)},
         {1, 0, 0, 0, 0, 0, 1},
         0,
         "1.0",
         "0.2"},
        {"3.50 v 2.10: sum 2.5, column B, 1.40 reaches the ninth row",
         {Number::Decimal(3.5), Number::Decimal(2.1), Number::Decimal(3.5), Number::Decimal(2.1)},
         {2, 2, 1, 1, 1, 1, 1},
         0,
         "2.5",
         "1.4"},
        {"equal averages: team 0 counts as stronger, no marks",
         {t21, t21, t21, t21},
         {0, 0, 0, 0, 0, 0, 0},
         0,
         "2.0",
         "0.0"},
        {"team 1 stronger; averages 1.75 and 2.25 of mixed players",
         {Number::Decimal(1.5), Number::Decimal(2.0), Number::Decimal(2.0), Number::Decimal(2.5)},
         {1, 1, 0, 0, 0, 0, 1},
         1,
         "1.5",
         "0.5"},
        {"3.5 v 3.0: sum 3.0 takes column C, 0.50 reaches the second row",
         {Number::Decimal(3.5), Number::Decimal(3.0), Number::Decimal(3.5), Number::Decimal(3.0)},
         {1, 0, 0, 0, 0, 0, 1},
         0,
         "3.0",
         "0.5"},
        {"a difference beyond the last threshold keeps the last row",
         {Number::Decimal(1.99), Number(0), Number::Decimal(1.99), Number(0)},
         {2, 2, 2, 2, 2, 2, 2},
         0,
         "1.0",
         "1.99"},
        {"just under the first threshold gives nothing",
         {Number::Decimal(1.09), Number(1), Number::Decimal(1.09), Number(1)},
         {0, 0, 0, 0, 0, 0, 0},
         0,
         "1.0",
         "0.09"},
        {"texts that are no number count as 0",
         {std::string("x"), std::string("1"), std::string(""), std::string("1")},
         {2, 2, 2, 1, 1, 1, 1},
         1,
         "1.0",
         "1.0"},
    };
    for (const CricketCase& c : cases) {
        SCOPED_TRACE(c.why);
        Calculator calc;
        EXPECT_EQ(calc.handicap.FindCricketHandicap(c.mpr), c.expected);
        EXPECT_EQ(calc.handicap.ReturnMaxid(), c.maxid);
        EXPECT_EQ(calc.handicap.handicol.Text(), c.handicol);
        EXPECT_EQ(calc.handicap.diff.Text(), c.diff);
        EXPECT_EQ(calc.handicap.LSThandimarks, c.expected);
        // The chosen column is also logged as a DEBUG line.
        EXPECT_NE(calc.log.str().find(std::string("[DEBUG] Handicap col: ") + c.handicol + "\n"),
                  std::string::npos);
    }
}

TEST(CHandicapCricket, LogsTheTeamFiguresAndStartsAfreshEachCall) {
    Calculator calc;
    calc.handicap.FindCricketHandicap(
        {Number::Decimal(3.5), Number::Decimal(2.1), Number::Decimal(3.5), Number::Decimal(2.1)});
    EXPECT_NE(calc.log.str().find("[DEBUG] maxval: 3.5. minval: 2.1, maxid: 0, diff: 1.4\n"),
              std::string::npos)
        << calc.log.str();
    const Value t = std::string("2.0");
    EXPECT_EQ(calc.handicap.FindCricketHandicap({t, t, t, t}), Marks(7, 0));
    // LSTteammpr holds the two team averages of the latest call only.
    EXPECT_EQ(calc.handicap.LSTteammpr, (std::vector<Number>{Number::Decimal(2.0), Number::Decimal(2.0)}));
}

}  // namespace
