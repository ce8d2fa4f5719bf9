/*
 * Checks the player record that games fill and score with: its fresh state, how many columns it
 * holds, the per-game record list, the averages, hit counting, the column operations by cell kind,
 * score changes, the previous-player rule and deep copying of a player list. Most records come
 * from one fixture whose Settings supplies the configuration store, so a record's Config can be
 * compared by address. Table-driven cases each build a new record, so one case's changes never
 * reach the next.
 */
#include "core/CPlayer.h"

#include <gtest/gtest.h>

#include "games/Sample_game.h"
#include "support/Settings.h"

namespace {

class CPlayerTest : public ::testing::Test {
protected:
    // Builds a plain record for four players on the fixture's configuration; the identity defaults
    // to the first player.
    CPlayer Make(int ident = 0) { return CPlayer(ident, 4, settings.config, Resolution{}); }

    Settings settings;
};

TEST_F(CPlayerTest, FreshRecord) {
    CPlayer p = Make(0);
    // Columns are indexed from 0 to nbcol inclusive, so a count of 6 holds 7 cells.
    EXPECT_EQ(p.nbcol, 6);
    ASSERT_EQ(p.LSTColVal.size(), 7u);
    for (const ColumnCell& c : p.LSTColVal) {
        EXPECT_EQ(c.value, Value(std::string()));
        EXPECT_EQ(c.kind, "txt");
        EXPECT_FALSE(c.color.has_value());
    }
    // Names count from 1 while identities count from 0: identity 0 is Player1 and identity 2 is
    // Player3.
    EXPECT_EQ(p.PlayerName, "Player1");
    EXPECT_EQ(Make(2).PlayerName, "Player3");
    EXPECT_EQ(p.ident, 0);
    EXPECT_EQ(p.score.Text(), "0");
    EXPECT_EQ(p.TotalPoints.Text(), "0");
    EXPECT_EQ(p.hits + p.roundhits + p.dartsthrown, 0);
    EXPECT_TRUE(p.Stats.empty());
    // The record keeps the address of the configuration it was built with, not a copy of it.
    EXPECT_EQ(p.Config, &settings.config);

    p.InitPlayerColor(Rgb{200, 10, 30});
    EXPECT_EQ(p.GetCouleur(), (Rgb{200, 10, 30}));
}

// Each case builds its own Settings from one command-line argument; the column count is raised to
// at least 6, capped at 64, and falls back to 6 for text or negative values, and the cell count is
// always that count plus one.
TEST(CPlayerColumnsTest, ColumnCountNeverDropsBelowWhatTheGamesWrite) {
    struct Case {
        const char* arg;
        int nbcol;
        const char* why;
    };
    const Case cases[] = {
        {"--nbcol=6", 6, "the supported value"},
        {"--nbcol=8", 8, "more columns are only left empty"},
        {"--nbcol=3", 6, "games write columns 0..6: fewer cells would fail mid-match"},
        {"--nbcol=-5", 6, "negative: no absurd cell count"},
        {"--nbcol=many", 6, "not a number: the default"},
        {"--nbcol=999999999", 64, "huge: no giant allocation"},
    };
    for (const auto& c : cases) {
        Settings s("", {c.arg});
        CPlayer p(0, 2, s.config, Resolution{});
        EXPECT_EQ(p.nbcol, c.nbcol) << c.why;
        EXPECT_EQ(p.LSTColVal.size(), static_cast<std::size_t>(c.nbcol + 1)) << c.why;
    }
}

// The sample game's own record fills Stats in a fixed order, each entry holding the text "0"
// rather than a Number.
TEST_F(CPlayerTest, PerGameRecordStartsEveryRecordAtTextZeroInOrder) {
    Sample_game::CPlayerExtended p(1, 2, settings.config, Resolution{});
    ASSERT_EQ(p.Stats.size(), 2u);
    auto it = p.Stats.begin();
    EXPECT_EQ(it->first, "Points Per Round");
    EXPECT_EQ(it->second, Value(std::string("0")));
    ++it;
    EXPECT_EQ(it->first, "Points Per Dart");
    EXPECT_EQ(it->second, Value(std::string("0")));
    EXPECT_EQ(p.PlayerName, "Player2");
}

// Each row sets the counters and checks six averages; the rows fit MPR = hits / darts x 3, PPD =
// total / darts, PPR = PPD x 3, AVG = total / round, ScorePerRound = score / round and
// HitsPerRound = hits / round, all rounded to two places. For 7 hits, 9 darts, total 100, score 60
// and round 3: MPR 7/9 x 3 = 2.33, PPD 11.11, PPR 33.33, AVG 33.33, ScorePerRound 20.0 and
// HitsPerRound 2.33.
TEST_F(CPlayerTest, AveragesBeforeAndAfterDarts) {
    struct Case {
        int hits;
        int darts;
        Number total;
        Number score;
        int round;
        const char *mpr, *ppd, *ppr, *avg, *spr, *hpr;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1, "0.0", "0.0", "0.0", "0.0", "0.0", "0.0", "no dart yet: 0.0, no division by zero"},
        {5, 3, 0, 0, 1, "5.0", "0.0", "0.0", "0.0", "0.0", "5.0", "5 marks in 3 darts"},
        {0, 2, 45, 45, 1, "0.0", "22.5", "67.5", "45.0", "45.0", "0.0", "45 in 2 darts: divide first, then x3"},
        {6, 3, 115, 115, 1, "6.0", "38.33", "115.0", "115.0", "115.0", "6.0", "T20 S5 DB"},
        {7, 9, 100, 60, 3, "2.33", "11.11", "33.33", "33.33", "20.0", "2.33", "three rounds, rounded to 2 places"},
        {1, 8, 1, 1, 8, "0.38", "0.12", "0.38", "0.12", "0.12", "0.12", "0.125 rounds to even: 0.12"},
    };
    for (const auto& c : cases) {
        CPlayer p = Make();
        p.hits = c.hits;
        p.dartsthrown = c.darts;
        p.TotalPoints = c.total;
        p.score = c.score;
        EXPECT_EQ(p.ShowMPR().Text(), c.mpr) << c.why;
        EXPECT_EQ(p.ShowPPD().Text(), c.ppd) << c.why;
        EXPECT_EQ(p.ShowPPR().Text(), c.ppr) << c.why;
        EXPECT_EQ(p.AVG(c.round).Text(), c.avg) << c.why;
        EXPECT_EQ(p.ScorePerRound(c.round).Text(), c.spr) << c.why;
        EXPECT_EQ(p.HitsPerRound(c.round).Text(), c.hpr) << c.why;
    }
}

// The letter before the target gives the marks added: T adds 3, D adds 2, S adds 1, so from 10
// hits T20 gives 13 and DB gives 12.
TEST_F(CPlayerTest, IncrementHitsCountsMarksByMultiplier) {
    struct Case {
        const char* hit;
        int added;
        const char* why;
    };
    const Case cases[] = {
        {"T20", 3, "triple"}, {"D7", 2, "double"}, {"S1", 1, "single"}, {"SB", 1, "single bull"},
        {"DB", 2, "double bull"}, {"2", 2, "a number is added as it is"},
    };
    for (const auto& c : cases) {
        CPlayer p = Make();
        p.hits = 10;
        p.IncrementHits(c.hit);
        EXPECT_EQ(p.GetTotalHit(), 10 + c.added) << c.why;
    }
    // The integer form adds its argument and the argument-less form adds one, so 2 and then 1 make
    // 3.
    CPlayer p = Make();
    p.IncrementHits(2);
    p.IncrementHits();
    EXPECT_EQ(p.hits, 3) << "the number 2, then the default 1";
}

// The returned flag says whether the cell changed; IncrementCol and DecrementCol act only on "int"
// cells, IncrementColTouch adds one to "int" and "leds" cells, and every other kind is left as it
// was, colour and kind included.
TEST_F(CPlayerTest, ColumnOperationsByKind) {
    enum Op { Col, Dec, Touch };
    struct Case {
        ColumnCell before;
        Op op;
        int amount;
        bool ok;
        ColumnCell after;
        const char* why;
    };
    const Case cases[] = {
        {ColumnCell(Number(4), "int", "red"), Col, 3, true, ColumnCell(Number(7), "int", "red"),
         "int: added, kind and colour kept"},
        {ColumnCell(Number(4), "txt"), Col, 3, false, ColumnCell(Number(4), "txt"), "txt: unchanged"},
        {ColumnCell(Number(2), "leds"), Col, 1, false, ColumnCell(Number(2), "leds"), "IncrementCol is int only"},
        {ColumnCell(Number(4), "int", "red"), Dec, 3, true, ColumnCell(Number(1), "int", "red"), "int: subtracted"},
        {ColumnCell(std::string("x"), "image"), Dec, 1, false, ColumnCell(std::string("x"), "image"),
         "image: unchanged"},
        {ColumnCell(Number(2), "leds", "grey2"), Touch, 0, true, ColumnCell(Number(3), "leds", "grey2"),
         "leds: one more mark"},
        {ColumnCell(Number(0), "int"), Touch, 0, true, ColumnCell(Number(1), "int"), "int: one more"},
        {ColumnCell(Number(5), "txt"), Touch, 0, false, ColumnCell(Number(5), "txt"), "txt: unchanged"},
        {ColumnCell(std::string("Bull"), "str"), Touch, 0, false, ColumnCell(std::string("Bull"), "str"),
         "str: unchanged"},
    };
    for (const auto& c : cases) {
        CPlayer p = Make();
        p.LSTColVal[3] = c.before;
        bool ok = c.op == Col ? p.IncrementCol(c.amount, 3) : c.op == Dec ? p.DecrementCol(c.amount, 3)
                                                                           : p.IncrementColTouch(3);
        EXPECT_EQ(ok, c.ok) << c.why;
        EXPECT_EQ(p.LSTColVal[3], c.after) << c.why;
        // Cell 2 stays fresh, showing that only the addressed index is touched.
        EXPECT_EQ(p.LSTColVal[2], ColumnCell()) << c.why << ": other cells untouched";
    }
}

// An "int" cell is read back as a whole Number: the text "5" becomes 5 and the decimal 4.7 becomes
// 4.
TEST_F(CPlayerTest, GetColValConvertsIntCellsToWholeNumbers) {
    CPlayer p = Make();
    p.LSTColVal[0] = ColumnCell(std::string("5"), "int");
    p.LSTColVal[1] = ColumnCell(Number::Decimal(4.7), "int");
    p.LSTColVal[2] = ColumnCell(std::string("5"), "txt");
    EXPECT_EQ(p.GetColVal(0), Value(Number(5)));
    EXPECT_EQ(TextOf(p.GetColVal(1)), "4") << "fraction dropped";
    EXPECT_EQ(p.GetColVal(2), Value(std::string("5"))) << "other kinds as stored";
}

// Both are called on the class without a record; a hit with no multiplier letter, such as
// MISSDART, keeps its own text as its type and has no unit.
TEST(CPlayerHitTextTest, TouchTypeAndUnit) {
    struct Case {
        const char* hit;
        const char* type;
        std::optional<int> unit;
    };
    const Case cases[] = {
        {"T20", "Triple 20", 3}, {"D5", "Double 5", 2}, {"S5", "Simple 5", 1},
        {"SB", "Simple Bull", 1}, {"DB", "Double Bull", 2}, {"MISSDART", "MISSDART", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CPlayer::GetTouchType(c.hit), c.type) << c.hit;
        EXPECT_EQ(CPlayer::GetTouchUnit(c.hit), c.unit) << c.hit;
    }
}

// ModifyScore adds to the score and returns the new total (0 + 40 = 40, then 40 - 15 = 25);
// SetScore keeps a decimal as given, while GetScore cuts it toward zero.
TEST_F(CPlayerTest, ScoreOperations) {
    CPlayer p = Make();
    EXPECT_EQ(p.ModifyScore(40), Number(40));
    EXPECT_EQ(p.ModifyScore(-15), Number(25));
    EXPECT_TRUE(p.score.IsWhole());
    EXPECT_EQ(p.SetScore(Number::Decimal(12.7)), Number::Decimal(12.7));
    EXPECT_EQ(p.GetScore(), 12) << "fraction dropped";
    p.SetScore(Number::Decimal(-12.7));
    EXPECT_EQ(p.GetScore(), -12) << "toward zero";
}

// The rows fit previous = (ident - 1 + players) mod players: identity 0 of 4 gives 3, and a lone
// player is its own predecessor.
TEST_F(CPlayerTest, PreviousPlayerWrapsAround) {
    struct Case {
        int ident, players, previous;
    };
    for (const Case& c : {Case{0, 4, 3}, Case{3, 4, 2}, Case{1, 2, 0}, Case{0, 1, 0}})
        EXPECT_EQ(Make(c.ident).GetPreviousPlayerId(c.players), c.previous) << c.ident << " of " << c.players;
}

// Changes made through the copy, to cells, records, name, score and hits, must leave the original
// list as it was.
TEST_F(CPlayerTest, ListCopyIsDeepAndKeepsTheGameType) {
    PlayerList players;
    for (int i = 0; i < 3; ++i) players.Add(std::make_unique<Sample_game::CPlayerExtended>(i, 3, settings.config,
                                                                                           Resolution{}));
    players[1].LSTColVal[2] = ColumnCell(Number(4), "int", "red");
    players[1].Stats.Set("Points Per Dart", Number(20));

    PlayerList copy = players;
    copy[1].LSTColVal[2] = ColumnCell(Number(9), "leds");
    copy[1].IncrementCol(1, 2);
    copy[1].Stats.Set("Points Per Dart", Number(99));
    copy[1].Stats.Set("Extra", std::string("x"));
    copy[1].PlayerName = "Changed";
    copy[1].ModifyScore(50);
    copy[0].hits = 7;

    EXPECT_EQ(players[1].LSTColVal[2], ColumnCell(Number(4), "int", "red"));
    EXPECT_EQ(players[1].Stats.At("Points Per Dart"), Value(Number(20)));
    EXPECT_FALSE(players[1].Stats.Contains("Extra"));
    EXPECT_EQ(players[1].PlayerName, "Player2");
    EXPECT_EQ(players[1].score, Number(0));
    EXPECT_EQ(players[0].hits, 0);
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_NO_THROW(copy.As<Sample_game::CPlayerExtended>(2)) << "the copy keeps the module's own record type";
    EXPECT_EQ(copy[1].Config, players[1].Config) << "the configuration store is shared, not copied";

    // Assignment over an existing list is deep too.
    PlayerList later;
    later = players;
    later[0].LSTColVal[0] = ColumnCell(Number(1), "int");
    EXPECT_EQ(players[0].LSTColVal[0], ColumnCell());
}

}  // namespace
