/*
 * Checks the sample game module: the values it registers, the fields a game built from it carries,
 * how darts fill the per-dart cells, score and stats, the back-up and debug recap at a turn's
 * first dart, which buttons end a match, the next match's order, and hooks that change nothing.
 * The fixture builds a game and its players from the module with chosen options. Throw runs
 * PreDartsChecks then PostDartsChecks for each dart, the order the match loop uses, so the
 * back-ups and stats a test reads are those a real match would leave. A last test reads the game's
 * texts in four locales.
 */
#include "games/Sample_game.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "config/GTLocale.h"
#include "support/RecordingHost.h"
#include "support/Settings.h"

namespace {

// Both game and players stay empty until a test calls Start.
class SampleGameTest : public ::testing::Test {
protected:
    // A match of `n` players with the module's default options, except those given.
    void Start(int n, GameOptions overrides = {}) {
        // Starting from the module's own options keeps every option that is not overridden at its
        // default; Set replaces an option by its key.
        GameOptions opts = Sample_game::Module().GameOpts;
        for (const auto& [k, v] : overrides) opts.Set(k, v);
        // The game is built on the recording host, so sounds, messages and their order can be read
        // back after a throw.
        game = Sample_game::Module().MakeGame(host, "Sample_game", n, opts, settings.config, settings.logs);
        // Emptying the list lets one test call Start more than once without the players of an
        // earlier match staying behind.
        players = PlayerList();
        for (int i = 0; i < n; ++i) players.Add(Sample_game::Module().MakePlayer(i, n, settings.config, Resolution{}));
    }
    // One dart as the match loop plays it: the checks before, then the hit.
    TurnResult Throw(const std::string& hit, int round, int player, int dart) {
        // The result of the checks before the dart is not used; they must still run first, because
        // they take the back-up and write the recap.
        game->PreDartsChecks(players, round, player, dart);
        return game->PostDartsChecks(hit, players, round, player, dart);
    }

    Settings settings;
    RecordingHost host;
    std::unique_ptr<CGame> game;
    PlayerList players;
};

TEST_F(SampleGameTest, ModuleValues) {
    const GameModule& m = Sample_game::Module();
    EXPECT_EQ(m.name, "Sample_game");
    EXPECT_EQ(OptionsText(m.GameOpts), "Max_Round=10|");
    ASSERT_EQ(m.GameRecords.size(), 2u);
    EXPECT_EQ(m.GameRecords.begin()->first, "Points Per Round");
    EXPECT_EQ(m.GameRecords.At("Points Per Round"), "DESC");
    EXPECT_EQ(m.GameRecords.At("Points Per Dart"), "DESC");
    EXPECT_EQ(m.nbdarts, 3);
    EXPECT_EQ(m.GameLogo, "Sample_game.png");
    // Seven headers, the numbers 1 to 6 and BULL; a built game copies all seven, as the
    // construction test checks by size.
    EXPECT_EQ(m.Headers, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "BULL"}));
    EXPECT_EQ(FindGameModule("Sample_game"), &m);
}

TEST_F(SampleGameTest, ConstructionSetsTheContractFields) {
    Start(2, {{"Max_Round", 12LL}});
    EXPECT_EQ(game->GameChoice, "Sample_game");
    EXPECT_EQ(game->nbplayers, 2);
    EXPECT_EQ(game->maxround, 12) << "an edited whole number";
    EXPECT_EQ(game->nbdarts, 3);
    EXPECT_EQ(game->GameLogo, "Sample_game.png");
    EXPECT_EQ(game->Headers.size(), 7u);
    EXPECT_EQ(game->GameRecords, Sample_game::Module().GameRecords);
    // A new game's recap holds only its header line; the pre-dart checks append to it.
    EXPECT_EQ(game->TxtRecap, "###### Your game's debug variable ######\n");
    EXPECT_FALSE(game->RandomIsFromNet);
    EXPECT_EQ(*game->ScoreMap.Find("SB"), 25);
    EXPECT_EQ(*game->ScoreMap.Find("DB"), 50);

    // The same option given as text is read as the number 4.
    Start(2, {{"Max_Round", std::string("4")}});
    EXPECT_EQ(game->maxround, 4) << "the option as text";
}

// T20 scores 60, S5 scores 5 and DB scores 50, so score and total are 115. Hits add the
// multipliers, 3 + 1 + 2 = 6. Points per dart is 115 / 3, shown as 38.33; points per round is 115
// / 1, shown as 115.0.
TEST_F(SampleGameTest, OneTurnOfT20S5DB) {
    Start(2);
    EXPECT_EQ(Throw("T20", 1, 0, 1), TurnResult::Continue);
    EXPECT_EQ(Throw("S5", 1, 0, 2), TurnResult::Continue);
    EXPECT_EQ(Throw("DB", 1, 0, 3), TurnResult::Continue);

    const CPlayer& p = players[0];
    EXPECT_EQ(p.LSTColVal[0], ColumnCell(Number(60), "txt"));
    EXPECT_EQ(p.LSTColVal[1], ColumnCell(Number(5), "txt"));
    EXPECT_EQ(p.LSTColVal[2], ColumnCell(Number(50), "txt"));
    EXPECT_EQ(p.LSTColVal[3], ColumnCell()) << "only the thrown darts' cells";
    EXPECT_EQ(p.score.Text(), "115");
    EXPECT_EQ(p.TotalPoints.Text(), "115");
    EXPECT_EQ(p.hits, 6);
    EXPECT_EQ(p.dartsthrown, 3);
    EXPECT_EQ(TextOf(p.Stats.At("Points Per Dart")), "38.33");
    EXPECT_EQ(TextOf(p.Stats.At("Points Per Round")), "115.0");
    // Player 1 has not thrown yet still has stats, so they are refreshed for every player after a
    // dart, not only for the thrower.
    EXPECT_EQ(TextOf(players[1].Stats.At("Points Per Round")), "0.0") << "every player's stats are refreshed";
    EXPECT_EQ(players[1].score, Number(0));
    EXPECT_TRUE(host.events.empty()) << "the sample game makes no sound";
}

// The second round's first dart writes cell 0 only. The player has 60 + 5 + 50 + 1 = 116 points:
// over 2 rounds that is 58.0, and over 4 darts 29.0.
TEST_F(SampleGameTest, LaterTurnOverwritesOnlyItsOwnDarts) {
    Start(1);
    Throw("T20", 1, 0, 1);
    Throw("S5", 1, 0, 2);
    Throw("DB", 1, 0, 3);
    Throw("S1", 2, 0, 1);
    const CPlayer& p = players[0];
    EXPECT_EQ(p.LSTColVal[0], ColumnCell(Number(1), "txt"));
    EXPECT_EQ(p.LSTColVal[1], ColumnCell(Number(5), "txt")) << "cells are not cleared between turns";
    EXPECT_EQ(TextOf(p.Stats.At("Points Per Round")), "58.0") << "116 over 2 rounds";
    EXPECT_EQ(TextOf(p.Stats.At("Points Per Dart")), "29.0");
}

// Player 1's first dart of round 1 takes a back-up; the recap gains that player's header and notes
// that there was no earlier turn to keep.
TEST_F(SampleGameTest, PreDartsChecksSavesTheTurnAtTheFirstDartAndLogsTheRecap) {
    Start(2);
    EXPECT_EQ(game->PreDartsChecks(players, 1, 1, 1), TurnResult::Continue);
    EXPECT_TRUE(game->BackUpPlayer.has_value());
    EXPECT_EQ(game->TxtRecap,
              "###### Your game's debug variable ######\n###### Player 1 ######\nNo previous turn to backup.\n"
              "Score Backup.\n");
    game->PreDartsChecks(players, 1, 1, 2);
    EXPECT_FALSE(game->PreviousBackUpPlayer.has_value()) << "no back-up after the first dart of a turn";
    EXPECT_NE(settings.log.str().find("[DEBUG] " + game->TxtRecap), std::string::npos) << "the whole recap is logged";
}

// With two players and the default of 10 rounds, only player 1 in round 10 ends the match; in
// every other case the player button gives no result and the miss button gives the text "Missed!".
TEST_F(SampleGameTest, ButtonsEndTheMatchOnlyForTheLastPlayerOfTheLastRound) {
    struct Case {
        int round;
        int player;
        bool ends;
        const char* why;
    };
    const Case cases[] = {
        {10, 1, true, "last player, last round"},
        {9, 1, false, "last player, earlier round: only the turn ends"},
        {10, 0, false, "first player, last round"},
        {11, 1, false, "after the last round only the game button ends the match"},
    };
    for (const auto& c : cases) {
        Start(2);
        // EarlyPlayerButton gives an empty result while the match goes on; MissButtonPressed gives
        // either a turn result or a text.
        ButtonResult early = game->EarlyPlayerButton(players, c.player, c.round);
        MissResult miss = game->MissButtonPressed(players, c.player, c.round);
        if (c.ends) {
            EXPECT_EQ(early, TurnResult::LastRound) << c.why;
            EXPECT_EQ(miss, MissResult(TurnResult::LastRound)) << c.why;
        } else {
            EXPECT_FALSE(early.has_value()) << c.why;
            EXPECT_EQ(miss, MissResult(std::string("Missed!"))) << c.why;
        }
    }
    EXPECT_NE(settings.log.str().find("[DEBUG] Pneu func.\n"), std::string::npos);
    EXPECT_NE(settings.log.str().find("[DEBUG] You missed the dart and pressed the miss button\n"), std::string::npos);
}

// After S20, the miss button leaves one dart counted, the score at 20 and the second dart's cell
// empty.
TEST_F(SampleGameTest, MissedDartScoresNothingAndCountsNoDart) {
    Start(2);
    Throw("S20", 1, 0, 1);
    game->MissButtonPressed(players, 0, 1);
    EXPECT_EQ(players[0].dartsthrown, 1);
    EXPECT_EQ(players[0].score, Number(20));
    EXPECT_EQ(players[0].LSTColVal[1], ColumnCell());
}

// The order is by rising score, equal scores keep their places, and players with the same name are
// not merged. In the second case Sam with 10, Jo with 20 and Sam with 30 give Sam, Jo, Sam.
TEST_F(SampleGameTest, NextGameOrderSortsByScoreAndKeepsEveryPlayer) {
    struct Case {
        std::vector<std::pair<const char*, int>> players;
        std::vector<std::string> order;
        const char* why;
    };
    const Case cases[] = {
        {{{"A", 40}, {"B", 10}, {"C", 40}}, {"B", "A", "C"}, "lowest first, equal scores keep their order"},
        {{{"Sam", 30}, {"Sam", 10}, {"Jo", 20}}, {"Sam", "Jo", "Sam"}, "two players of the same name both stay"},
        {{{"Sam", 10}, {"Sam", 10}}, {"Sam", "Sam"}, "same name and same score"},
        {{{"Solo", 5}}, {"Solo"}, "one player"},
    };
    for (const auto& c : cases) {
        const int n = static_cast<int>(c.players.size());
        Start(n);
        for (std::size_t i = 0; i < c.players.size(); ++i) {
            players[i].PlayerName = c.players[i].first;
            players[i].SetScore(c.players[i].second);
        }
        EXPECT_EQ(game->DefineNextGameOrder(players), c.order) << c.why;
    }
}

// Compared with a copy taken after one T20, the random-value hooks and the handicap check leave
// score and cells as they were.
TEST_F(SampleGameTest, NetworkAndHandicapHooksDoNothing) {
    Start(2);
    Throw("T20", 1, 0, 1);
    PlayerList before = players;
    EXPECT_TRUE(game->GetRandom(players, 1, 0, 2).is_null());
    game->SetRandom(players, 1, 0, 2, RandomValue::array({1, 2}));
    game->CheckHandicap(players);
    EXPECT_FALSE(game->RandomIsFromNet);
    EXPECT_EQ(players[0].score, before[0].score);
    EXPECT_EQ(players[0].LSTColVal, before[0].LSTColVal);
}

// The test treats a lookup that returns the key itself as a missing text, so in each locale the
// description, the option label and every record name must come back as something else.
TEST(SampleGameTexts, EveryLanguageDescribesTheGameAndLabelsItsOptionAndRecords) {
    for (const char* locale : {"en_GB", "fr_FR", "de_DE", "es_ES"}) {
        SCOPED_TRACE(locale);
        Settings s("[SectionGlobals]\nlocale=" + std::string(locale) + "\n");
        GTLocale gt(s.logs, s.config);
        const std::string description = gt.lang("Description-Sample_game");
        EXPECT_NE(description, "Description-Sample_game");
        EXPECT_GE(std::count(description.begin(), description.end(), '\n'), 3) << "several lines";
        EXPECT_NE(gt.lang("Sample_game-Max_Round"), "Sample_game-Max_Round");
        for (const auto& [record, order] : Sample_game::Module().GameRecords) EXPECT_NE(gt.lang(record), record);
    }
}

}  // namespace
