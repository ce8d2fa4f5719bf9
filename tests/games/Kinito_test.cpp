/*
 * Tests the Kinito dart game by driving its game object dart by dart, the way the match loop does.
 * The `Match` fixture builds the players and the game through the module registry. Each dart then
 * calls `PreDartsChecks` before `PostDartsChecks`. The tests cover the drawn first minimum, the
 * rule that each dart must reach the minimum, kinito openings and their targets, winning and the
 * master bounce, the round limit, the buttons and the stats. The global `Rng()` is reseeded
 * wherever a draw matters, so draws repeat. `NextStroke` and `State` drive and compare a master
 * and a slave `ScriptedMatch` over the network path.
 */
#include "games/Kinito.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/Random.h"
#include "support/RecordingHost.h"
#include "support/ScriptedMatch.h"
#include "support/Settings.h"

namespace {

using Kinito::CPlayerExtended;

// A Kinito match as the match loop sets it up.
struct Match {
    // The constructor only delegates to `Renew`, so a fresh match and a renewed one are built the
    // same way.
    explicit Match(int n, const std::vector<std::pair<std::string, OptionValue>>& opts = {}) {
        Renew(n, opts);
    }

    // A new match (records and game object) with the same settings.
    void Renew(int n, const std::vector<std::pair<std::string, OptionValue>>& opts = {}) {
        // Options start from the module's defaults, and each given pair then overrides one option
        // by name.
        const GameModule& module = *FindGameModule("Kinito");
        GameOptions merged = module.GameOpts;
        for (const auto& [name, value] : opts) merged.Set(name, value);
        // The list is replaced rather than appended to, so after a `Renew` the indices used by
        // `P(i)` again reach the new records.
        players = PlayerList();
        for (int i = 0; i < n; ++i) {
            players.Add(module.MakePlayer(i, n, settings.config, Resolution{}));
            // Players are named "P0", "P1" and so on.
            players[static_cast<std::size_t>(i)].PlayerName = "P" + std::to_string(i);
        }
        // The cast to `Kinito::CGame` gives the tests the Kinito members such as `maxround`,
        // `WinScore()` and `KinitoScore`. The `unique_ptr` takes ownership of the released game.
        game.reset(dynamic_cast<Kinito::CGame*>(
            module.MakeGame(host, "Kinito", n, merged, settings.config, settings.logs).release()));
    }

    struct TurnOutcome {
        TurnResult result = TurnResult::Continue;
        int darts = 0;
    };
    // One turn as the match loop plays it, up to the first result that ends it.
    TurnOutcome Turn(int round, int player, const std::vector<std::string>& darts) {
        // `darts` counts only the darts actually scored. For example, with minimum 12 and {"S12",
        // "S5", "S20"}, the S5 ends the turn, so the count is 2 and the S20 is never thrown.
        TurnOutcome out;
        // Launch numbers are 1-based, as the game expects, while the dart list is indexed from 0.
        for (int launch = 1; launch <= static_cast<int>(darts.size()); ++launch) {
            game->PreDartsChecks(players, round, player, launch);
            out.result = game->PostDartsChecks(darts[static_cast<std::size_t>(launch - 1)], players, round,
                                               player, launch);
            out.darts += 1;
            if (out.result != TurnResult::Continue) break;
        }
        return out;
    }

    // The record is viewed as the Kinito player type to reach `minscore`, `kinito` and
    // `KinitoScore`.
    CPlayerExtended& P(int i) { return players.As<CPlayerExtended>(static_cast<std::size_t>(i)); }
    // Column 1 holds the turn's running total. It keeps the sum of the darts even when a bad dart
    // takes the points back from the score.
    long long TurnTotal(int i) { return NumberOf(P(i).LSTColVal.at(1).value).Truncated(); }

    Settings settings;
    RecordingHost host;
    PlayerList players;
    std::unique_ptr<Kinito::CGame> game;
};

// The target shows as "" when none is set and as "K'to" for the player who opened the kinito.
std::string Target(const CPlayerExtended& p) {
    return TextOf(p.KinitoScore);
}

TEST(KinitoModule, RegisteredWithItsOptionsRecordAndColumns) {
    const GameModule* module = FindGameModule("Kinito");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(OptionsText(module->GameOpts), "Max_Round=10|winscore=210|kinito=21|master=False|");
    EXPECT_EQ(module->GameRecords.size(), 1u);
    EXPECT_EQ(module->GameRecords.At("Points Per Round"), "DESC");
    EXPECT_EQ(module->Headers, (std::vector<std::string>{"Min", "Total", "K'to", "", "", "", ""}));
    EXPECT_EQ(module->GameLogo, "Kinito.png");
    // A fresh player has no minimum, no open kinito and no target.
    Match m(2);
    EXPECT_FALSE(m.P(1).minscore.has_value());
    EXPECT_FALSE(m.P(1).kinito);
    EXPECT_EQ(Target(m.P(1)), "");
    EXPECT_EQ(m.P(1).Headers, module->Headers);
    EXPECT_EQ(m.game->maxround, 10);
    EXPECT_EQ(m.game->ScoreMap.At("SB"), 25);
}

TEST(KinitoModule, OptionsEditedAsWholeNumbersReadLikeTheirTexts) {
    // Whole-number values must act the same as the texts the options normally hold.
    Match m(2, {{"Max_Round", 4LL}, {"winscore", 100LL}, {"kinito", 18LL}, {"master", std::string("True")}});
    EXPECT_EQ(m.game->maxround, 4);
    EXPECT_EQ(m.game->WinScore(), 100);
    EXPECT_EQ(m.game->KinitoValue(), 18);
    EXPECT_TRUE(m.game->MasterMode());
}

TEST(KinitoStart, FirstDartDrawsTheFirstMinimumAndSetsTheColumns) {
    // The seed makes the drawn minimum repeatable.
    Rng().Seed(7);
    Match m(3);
    m.game->PreDartsChecks(m.players, 1, 0, 1);
    // The intro sound plays on the very first dart of the match only.
    EXPECT_EQ(m.host.sounds, std::vector<std::string>{"kinitintro"});
    ASSERT_TRUE(m.P(0).minscore.has_value());
    const int first = *m.P(0).minscore;
    EXPECT_GE(first, 1);
    EXPECT_LE(first, 20);
    EXPECT_EQ(m.P(0).LSTColVal[0], ColumnCell(Number(first), "int"));
    // The other players' column 0 shows 0 in green, and column 2 is an empty red cell.
    EXPECT_EQ(m.P(1).LSTColVal[0], ColumnCell(Number(0), "int", "green"));
    EXPECT_EQ(m.P(0).LSTColVal[1], ColumnCell(Number(0), "int"));
    EXPECT_EQ(m.P(2).LSTColVal[2], ColumnCell(std::string(), "int", "red"));
    EXPECT_NE(m.settings.log.str().find(fmt::format("You had to reach at least score {}", first)),
              std::string::npos);

    // The next player starts with no minimum of his own until the first dart sets one: 0.
    m.host.Clear();
    // The second player's first dart plays no sound and draws nothing. His minimum is 0 rather
    // than absent.
    m.game->PreDartsChecks(m.players, 1, 1, 1);
    EXPECT_TRUE(m.host.sounds.empty());
    EXPECT_EQ(m.P(1).minscore, 0);
    EXPECT_EQ(*m.P(0).minscore, first) << "drawn once";
}

TEST(KinitoStart, SeedsRepeatTheMinimumAndCoverOneToTwenty) {
    Match m(2);
    // `Renew` is needed because the first minimum is drawn only once per match.
    auto firstMinimum = [&m](std::uint64_t seed) {
        Rng().Seed(seed);
        m.Renew(2);
        m.game->PreDartsChecks(m.players, 1, 0, 1);
        return *m.P(0).minscore;
    };
    std::set<int> seen;
    // 400 seeds must reach every value from 1 to 20, and the same seed must give the same value.
    for (std::uint64_t seed = 1; seed <= 400; ++seed) seen.insert(firstMinimum(seed));
    std::set<int> all;
    for (int v = 1; v <= 20; ++v) all.insert(v);
    EXPECT_EQ(seen, all);
    EXPECT_EQ(firstMinimum(12345), firstMinimum(12345));
}

// One turn of player 0 of three, in round 2 (the first minimum is no longer drawn).
struct TurnCase {
    const char* why;
    int minimum;
    int start;
    std::vector<std::string> darts;
    long long score;
    long long turnTotal;  // column 1 after the turn
    int dartsScored;
    TurnResult result;
    // This is player 1's minimum after the turn, for example 5 / 2 cut to 2, or 40 / 2 = 20.
    int nextMinimum;
    const char* lastEvent;  // what the host heard last
};

// In the second row, S20 reaches 0 and T20 (60) reaches 20, but D20 (40) is below 60. The score
// falls back to the start of 0, column 1 still shows 80, and the next minimum is 40 / 2 = 20.
TEST(KinitoTurns, EveryDartMustReachTheMinimum) {
    // clang-format off
    const TurnCase cases[] = {
        {"S12 reaches 12, then S5 is below it: the 12 is lost", 12, 50, {"S12", "S5", "S20"}, 50, 12, 2,
         TurnResult::TurnOver, 2, "sound:whatamess"},
        {"20 and 60 are good, the 40 after the 60 takes all 80 back", 0, 0, {"S20", "T20", "D20"}, 0, 80, 3,
         TurnResult::TurnOver, 20, "sound:whatamess"},
        {"three T20s: each reaches the one before", 0, 0, {"T20", "T20", "T20"}, 180, 180, 3, TurnResult::Continue, 30,
         "touch:T20"},
        {"equal to the minimum is good", 20, 5, {"S20", "D10", "S20"}, 65, 60, 3, TurnResult::Continue, 10,
         "touch:S20"},
        {"below the minimum on the first dart: nothing to lose", 30, 40, {"S5"}, 40, 0, 1, TurnResult::TurnOver, 2,
         "sound:whatamess"},
        {"T7 as third dart is an ordinary good dart of 21", 0, 0, {"S20", "S20", "T7"}, 61, 61, 3,
         TurnResult::Continue, 10, "touch:T7"},
        {"T7 as third dart below the minimum is a bad dart", 0, 0, {"S20", "T20", "T7"}, 0, 80, 3,
         TurnResult::TurnOver, 10, "sound:whatamess"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(3);
        // Setting the minimum by hand and playing round 2 keeps the first-minimum draw out of the
        // case.
        m.P(0).minscore = c.minimum;
        m.P(0).score = c.start;
        const auto out = m.Turn(2, 0, c.darts);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.darts, c.dartsScored);
        EXPECT_EQ(m.P(0).score, Number(c.score));
        EXPECT_EQ(m.P(0).TotalPoints, Number(c.score - c.start)) << "the lost points leave TotalPoints too";
        EXPECT_EQ(m.TurnTotal(0), c.turnTotal);
        EXPECT_EQ(m.P(1).minscore, c.nextMinimum) << "half the last dart, cut to a whole number";
        EXPECT_EQ(m.host.events.back(), c.lastEvent);
        EXPECT_FALSE(m.P(0).kinito);
        EXPECT_EQ(m.P(0).dartsthrown, c.dartsScored);
    }
}

// With one player, the minimum written after the turn lands on the thrower himself.
TEST(KinitoTurns, ASinglePlayerSetsHisOwnNextMinimum) {
    Match m(1);
    m.P(0).minscore = 0;
    m.Turn(2, 0, {"T20", "S5"});
    EXPECT_EQ(m.P(0).minscore, 5) << "a bad dart still sets the next minimum";
    EXPECT_EQ(m.P(0).score, Number(0));
}

TEST(KinitoKinito, T7OnTheFirstOrSecondDartOpensAKinito) {
    // Dart 2 is reached through S1 with minimum 0. On dart 1 the minimum 40 would make a T7 bad if
    // it were judged.
    for (int dart : {1, 2}) {
        SCOPED_TRACE(dart);
        Rng().Seed(static_cast<std::uint64_t>(dart));
        Match m(4);
        m.P(0).minscore = 40;  // far above 21: the T7 is not judged
        m.P(0).score = 100;
        std::vector<std::string> darts{"T7"};
        if (dart == 2) {
            m.P(0).minscore = 0;
            darts = {"S1", "T7"};
        }
        const auto out = m.Turn(2, 0, darts);
        EXPECT_EQ(out.result, TurnResult::Continue);
        // The expected score is 100 plus the T7's 21, plus 1 for the S1 in the dart-2 case.
        EXPECT_EQ(m.P(0).score, Number(100 + 21 + (dart == 2 ? 1 : 0)));
        EXPECT_TRUE(m.P(0).kinito);
        EXPECT_EQ(Target(m.P(0)), "K'to");
        EXPECT_EQ(m.P(0).LSTColVal[2], ColumnCell(std::string("K'to"), "int", "red"));
        // Every other player gets a numeric target of at least 1 and below the kinito value 21,
        // shown red in column 2.
        for (int p = 1; p < 4; ++p) {
            const Number* t = std::get_if<Number>(&m.P(p).KinitoScore);
            ASSERT_NE(t, nullptr);
            EXPECT_GE(t->Value(), 1);
            EXPECT_LT(t->Value(), 21);
            EXPECT_EQ(m.P(p).LSTColVal[2], ColumnCell(m.P(p).KinitoScore, "int", "red"));
        }
        ASSERT_EQ(m.host.messages.size(), 1u);
        EXPECT_EQ(m.host.messages[0].texts, std::vector<std::string>{"Kinito !"});
        EXPECT_EQ(m.host.messages[0].waitMs, 1000);
        EXPECT_EQ(m.host.messages[0].position, "middle");
        EXPECT_EQ(m.host.messages[0].size, "big");
        EXPECT_EQ(m.host.sounds.back(), "kinito");
    }
}

TEST(KinitoKinito, HittingAnotherPlayersTargetScoresAndHalvesHim) {
    Match m(3);
    m.P(0).minscore = 40;
    m.P(1).score = 95;
    m.P(2).score = 60;
    // The T7 opens the kinito. The targets are then overwritten with known values, 12 for player 1
    // and 5 for player 2.
    m.game->PreDartsChecks(m.players, 2, 0, 1);
    m.game->PostDartsChecks("T7", m.players, 2, 0, 1);
    m.P(1).KinitoScore = Number(12);
    m.P(2).KinitoScore = Number(5);
    m.host.Clear();
    // S12 and then D6 are both worth 12: each scores 12 and halves player 1 again.
    m.game->PreDartsChecks(m.players, 2, 0, 2);
    EXPECT_EQ(m.game->PostDartsChecks("S12", m.players, 2, 0, 2), TurnResult::Continue);
    // Player 1's score is halved and cut to a whole number: 95 → 47, and after the D6, 47 → 23.
    EXPECT_EQ(m.P(1).score, Number(47));
    EXPECT_EQ(m.P(0).score, Number(21 + 12));
    m.game->PreDartsChecks(m.players, 2, 0, 3);
    EXPECT_EQ(m.game->PostDartsChecks("D6", m.players, 2, 0, 3), TurnResult::Continue);
    EXPECT_EQ(m.P(1).score, Number(23));
    EXPECT_EQ(m.P(0).score, Number(21 + 12 + 12));
    EXPECT_EQ(m.P(0).TotalPoints, Number(45));
    EXPECT_EQ(m.P(2).score, Number(60)) << "another target is not touched";
    EXPECT_EQ(m.host.sounds, (std::vector<std::string>{"kinito", "kinito"}));
    EXPECT_NE(m.settings.log.str().find("You hit the Kinito score of player 1 !"), std::string::npos);

    // No minimum while the kinito is open: the 12 after the 21 was no bad dart. The next
    // turn closes the kinito and hides the targets.
    m.game->PreDartsChecks(m.players, 2, 1, 1);
    for (int p = 0; p < 3; ++p) {
        EXPECT_FALSE(m.P(p).kinito);
        EXPECT_EQ(Target(m.P(p)), "");
    }
    EXPECT_EQ(m.P(1).minscore, 6) << "half the kinito thrower's last dart";
}

TEST(KinitoKinito, AnotherKinitoValueLeavesT7AnOrdinaryDart) {
    // With kinito value 18, a T7 is worth 21 but opens nothing and is judged against the minimum
    // like any dart.
    Match m(2, {{"kinito", std::string("18")}});
    m.P(0).minscore = 30;
    const auto out = m.Turn(2, 0, {"T7"});
    EXPECT_EQ(out.result, TurnResult::TurnOver) << "21 is below the minimum 30";
    EXPECT_FALSE(m.P(0).kinito);

    Match good(2, {{"kinito", std::string("18")}});
    good.P(0).minscore = 0;
    good.Turn(2, 0, {"T7"});
    EXPECT_EQ(good.P(0).score, Number(21));
    // The thrower's own minimum becomes his good dart's value, 21.
    EXPECT_EQ(good.P(0).minscore, 21);
}

// A kinito value no point value lies below used to make the target draw loop for ever.
TEST(KinitoKinito, KinitoValueOneOpensAKinitoWithoutTargets) {
    // S1 is worth the kinito value 1, so it opens the kinito, but no value lies below 1 to draw
    // targets from.
    Match m(3, {{"kinito", 1LL}});
    m.P(0).minscore = 0;
    m.game->PreDartsChecks(m.players, 2, 0, 1);
    EXPECT_EQ(m.game->PostDartsChecks("S1", m.players, 2, 0, 1), TurnResult::Continue);
    EXPECT_TRUE(m.P(0).kinito);
    EXPECT_EQ(Target(m.P(1)), "");
    EXPECT_NE(m.settings.log.str().find("[WARNING] No point value is below the kinito value 1"),
              std::string::npos);
}

TEST(KinitoKinito, TargetsFollowTheWeightOfEveryHitCode) {
    Rng().Seed(2024);
    // Eleven players give ten target holders per draw, and 10 000 draws give about 100 000
    // samples.
    Match m(11);
    m.P(0).kinito = true;
    std::map<int, int> count;
    for (int i = 0; i < 10000; ++i) {
        m.game->KinitoScore(m.players);
        // Each call redraws every target, so the counts add up over all draws.
        for (int p = 1; p < 11; ++p) count[static_cast<int>(NumberOf(m.P(p).KinitoScore).Truncated())] += 1;
    }
    EXPECT_EQ(Target(m.P(0)), "") << "the opener gets no target";
    // Exactly the values 1 to 20 occur, all below the kinito value 21.
    ASSERT_EQ(count.size(), 20u);
    EXPECT_EQ(count.begin()->first, 1);
    EXPECT_EQ(count.rbegin()->first, 20);
    // S6, D3 and T2 against S19 alone; S20 and D10 against S19.
    const double six = static_cast<double>(count[6]) / count[19];
    const double twenty = static_cast<double>(count[20]) / count[19];
    EXPECT_GT(six, 2.7);
    EXPECT_LT(six, 3.3);
    EXPECT_GT(twenty, 1.8);
    EXPECT_LT(twenty, 2.2);
}

// The winning score is 210. In master mode an overshoot bounces back: 200 + T5 = 215, which is 5
// over, so the score becomes 210 − 5 = 205 and the turn ends. Without master, 200 + SB = 225 wins.
TEST(KinitoWin, WinningScoreAndMasterBounce) {
    struct WinCase {
        const char* why;
        bool master;
        int start;
        std::string dart;
        long long score;
        TurnResult result;
        bool bounced;
    };
    // clang-format off
    const WinCase cases[] = {
        {"master: 215 bounces back to 205 and ends the turn", true, 200, "T5", 205, TurnResult::TurnOver, true},
        {"master: exactly 210 wins", true, 200, "S10", 210, TurnResult::Winner, false},
        {"master: below 210 plays on", true, 200, "S9", 209, TurnResult::Continue, false},
        {"without master 225 wins", false, 200, "SB", 225, TurnResult::Winner, false},
        {"without master exactly 210 wins", false, 200, "S10", 210, TurnResult::Winner, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(2, {{"master", std::string(c.master ? "True" : "False")}});
        // Minimum 5 keeps every dart in the table a good dart, so only the winning rule decides
        // the result.
        m.P(0).minscore = 5;
        m.P(0).score = c.start;
        m.game->PreDartsChecks(m.players, 2, 0, 1);
        EXPECT_EQ(m.game->PostDartsChecks(c.dart, m.players, 2, 0, 1), c.result);
        EXPECT_EQ(m.P(0).score, Number(c.score));
        if (c.result == TurnResult::Winner) {
            // `winner` holds the index of the winning player.
            EXPECT_EQ(m.game->winner, 0);
        }
        EXPECT_EQ(!m.host.sounds.empty() && m.host.sounds.back() == "toohigh", c.bounced);
        if (c.bounced) {
            EXPECT_EQ(m.host.sounds.back(), "toohigh");
            ASSERT_FALSE(m.host.messages.empty());
            EXPECT_EQ(m.host.messages.back().texts, std::vector<std::string>{"Too high !"});
            EXPECT_EQ(m.host.messages.back().waitMs, 1000);
        }
    }
}

// Round 10 is the default `Max_Round`. The last player's turn ending, by three darts or by a bad
// first dart, gives LastRound. A win takes precedence: 40 + 180 = 220 reaches 210.
TEST(KinitoEnd, LastTurnOfTheLastRoundEndsTheMatchUnlessItWins) {
    struct EndCase {
        const char* why;
        int player;
        std::vector<std::string> darts;
        int start;
        TurnResult result;
    };
    // clang-format off
    const EndCase cases[] = {
        {"last player's third dart in round 10", 2, {"T20", "T20", "T20"}, 0, TurnResult::LastRound},
        {"last player's bad first dart in round 10", 2, {"S1"}, 0, TurnResult::LastRound},
        {"the third dart wins: a winner, not the round limit", 2, {"T20", "T20", "T20"}, 40, TurnResult::Winner},
        {"an earlier player's turn", 1, {"T20", "T20", "T20"}, 0, TurnResult::Continue},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(3);
        // Minimum 10 makes T20 good and S1 bad.
        m.P(c.player).minscore = 10;
        m.P(c.player).score = c.start;
        EXPECT_EQ(m.Turn(10, c.player, c.darts).result, c.result);
    }
}

TEST(KinitoButtons, EarlyButtonCostsTheTurnInMasterModeAndEndsTheLastTurn) {
    for (bool master : {false, true}) {
        SCOPED_TRACE(master);
        Match m(2, {{"master", std::string(master ? "True" : "False")}});
        m.P(0).minscore = 0;
        m.P(0).score = 50;
        // S20 then T20 adds 80 to the start of 50.
        m.Turn(3, 0, {"S20", "T20"});
        const ButtonResult r = m.game->EarlyPlayerButton(m.players, 0, 3);
        EXPECT_FALSE(r.has_value());
        // Pressed early, the button takes back the turn's 80 only in master mode. Without master
        // the 130 stays.
        EXPECT_EQ(m.P(0).score, Number(master ? 50 : 130));
    }
    Match m(2);
    // In the last round the last player's buttons end the match, whereas player 0's early button
    // and a miss in round 9 do not.
    m.game->PreDartsChecks(m.players, 10, 1, 1);
    EXPECT_EQ(m.game->EarlyPlayerButton(m.players, 1, 10), TurnResult::LastRound);
    EXPECT_FALSE(m.game->EarlyPlayerButton(m.players, 0, 10).has_value());
    EXPECT_EQ(std::get<TurnResult>(m.game->MissButtonPressed(m.players, 1, 10)), TurnResult::LastRound);
    EXPECT_EQ(std::get<std::string>(m.game->MissButtonPressed(m.players, 1, 9)), "Missed!");
}

TEST(KinitoStats, PointsPerRoundAndNextOrder) {
    Match m(3);
    m.P(0).minscore = 0;
    // A comment is already present here; P0 ends round 2 with 0 points.
    m.Turn(2, 0, {"T20", "T20", "S5"});  // 120, then the S5 takes it back
    m.P(1).minscore = 0;
    // P1 scores 20 + 20 + 40 = 80 in round 2, which is 40.0 per round.
    m.Turn(2, 1, {"S20", "S20", "D20"});
    EXPECT_EQ(TextOf(m.P(0).Stats.At("Points Per Round")), "0.0");
    EXPECT_EQ(TextOf(m.P(1).Stats.At("Points Per Round")), "40.0");
    m.P(0).PlayerName = "Ann";
    m.P(1).PlayerName = "Ann";
    m.P(2).PlayerName = "Bob";
    m.P(2).score = 10;
    // The order runs from lowest to highest score, 0, 10 and then 80, and a repeated name keeps
    // both entries.
    EXPECT_EQ(m.game->DefineNextGameOrder(m.players), (std::vector<std::string>{"Ann", "Bob", "Ann"}));
}

// --- Network play -----------------------------------------------------------------

// The stroke a scripted player throws: a kinito every other turn, then the first target
// he can see; otherwise a fixed round of darts, some of them below the minimum.
std::string NextStroke(ScriptedMatch& m, int step) {
    // When his kinito is open, the scripted player aims at the first other player who holds a
    // numeric target.
    auto& me = m.P<CPlayerExtended>(m.actualplayer);
    if (me.kinito) {
        for (int i = 0; i < m.players.Count(); ++i) {
            const Number* t = std::get_if<Number>(&m.P<CPlayerExtended>(i).KinitoScore);
            if (i != m.actualplayer && t != nullptr) return "S" + std::to_string(t->Truncated());
        }
    }
    // A T7 is thrown as dart 1 when round plus player is even, which opens a kinito on those
    // turns.
    if (m.playerlaunch == 1 && (m.actualround + m.actualplayer) % 2 == 0) return "T7";
    // The cycle mixes high and low darts, so some darts fall below the running minimum.
    static const char* cycle[] = {"T20", "S3", "D10", "T19", "SB", "S1", "T17"};
    return cycle[step % 7];
}

// Everything the players see; `targets` adds the kinito targets (and their column).
std::string State(ScriptedMatch& m, bool targets) {
    std::string out;
    for (int i = 0; i < m.players.Count(); ++i) {
        const auto& p = m.P<CPlayerExtended>(i);
        out +=
            fmt::format("{}: score={} total={} min={} kinito={} target={} cells=", p.PlayerName,
                        p.score.Text(), p.TotalPoints.Text(), p.minscore ? std::to_string(*p.minscore) : "-",
                        p.kinito, targets ? TextOf(p.KinitoScore) : "?");
        for (std::size_t col = 0; col < p.LSTColVal.size(); ++col) {
            const ColumnCell& c = p.LSTColVal[col];
            if (col == 2 && !targets) continue;
            out += TextOf(c.value) + "/" + c.kind + "/" + c.color.value_or("") + ",";
        }
        out += "\n";
    }
    return out;
}

TEST(KinitoNetwork, SlavePlaysTheMastersMinimumAndTargetsForAWholeMatch) {
    const std::vector<std::string> names{"Ann", "Bob", "Cy"};
    Rng().Seed(31);
    ScriptedMatch master("Kinito", names, {}, ScriptedMatch::Role::Master);
    ScriptedMatch slave("Kinito", names, {}, ScriptedMatch::Role::Slave);
    // `targetsSent` counts the master's data texts that carry a target list.
    int targetsSent = 0;
    for (int step = 0; step < 400 && !master.done; ++step) {
        const std::string stroke = NextStroke(master, step);
        // The targets of a kinito reach the slave with the next dart.
        const bool opensKinito = stroke == "T7" && master.playerlaunch < 3;
        master.Play({stroke}, 1);
        const std::string text = master.randoms.back();
        if (text.find("KINITOSCORES") != std::string::npos) targetsSent += 1;
        // The master's data for this dart is fed to the slave before the slave plays the same
        // stroke.
        slave.FeedRandoms({text});
        // The slave draws nothing itself: its source is where the seed left it.
        const std::uint64_t seed = 1000 + static_cast<std::uint64_t>(step);
        Rng().Seed(seed);
        slave.Play({stroke}, 1);
        // After the slave's dart, the reseeded source must give the same number as an untouched
        // source with that seed. Any draw by the slave would shift it.
        ASSERT_EQ(Rng().Int(0, 1LL << 40), RandomSource(seed).Int(0, 1LL << 40))
            << "slave drew at step " << step;
        // The whole visible state, minimum, scores and cells, must match after every dart.
        ASSERT_EQ(State(slave, !opensKinito), State(master, !opensKinito))
            << "after step " << step << " (" << stroke << "), data " << text;
    }
    EXPECT_TRUE(master.done);
    ASSERT_TRUE(master.result.has_value());
    EXPECT_EQ(slave.result, master.result);
    EXPECT_EQ(slave.winnerName, master.winnerName);
    EXPECT_GT(targetsSent, 3);
    const auto hits = [](const std::string& log) {
        int n = 0;
        for (std::size_t at = log.find("You hit the Kinito score"); at != std::string::npos;
             at = log.find("You hit the Kinito score", at + 1))
            ++n;
        return n;
    };
    EXPECT_GT(hits(master.Log()), 0) << "the script hits targets";
    EXPECT_EQ(hits(slave.Log()), hits(master.Log()));

    // What travels: the minimum with the first dart, then nothing until a kinito is open.
    const auto first = RandomValue::parse(master.randoms.front());
    EXPECT_TRUE(first["MINSCORE"].is_number_integer());
    EXPECT_TRUE(first["PLAYERKINITO"].is_null());
    EXPECT_TRUE(first["KINITOSCORE"].is_null());
    EXPECT_TRUE(RandomValue::parse(master.randoms.at(1))["MINSCORE"].is_null());
}

TEST(KinitoNetwork, TargetsTravelAsAListWithTheOpenersMark) {
    Rng().Seed(5);
    Match m(3);
    m.P(1).minscore = 0;
    m.game->PreDartsChecks(m.players, 2, 1, 1);
    m.game->PostDartsChecks("T7", m.players, 2, 1, 1);
    m.game->PreDartsChecks(m.players, 2, 1, 2);
    // This is dart 2, after the T7 on dart 1, so the data now carries the open kinito.
    const RandomValue data = m.game->GetRandom(m.players, 2, 1, 2);
    // `PLAYERKINITO` is the opener's index, and `KINITOSCORES` lists one entry per player with
    // "K'to" at the opener's place.
    EXPECT_EQ(data["PLAYERKINITO"], 1);
    ASSERT_EQ(data["KINITOSCORES"].size(), 3u);
    EXPECT_EQ(data["KINITOSCORES"][1], "K'to");
    EXPECT_EQ(data["KINITOSCORES"][0], NumberOf(m.P(0).KinitoScore).Truncated());
    EXPECT_EQ(data["KINITOSCORES"][2], NumberOf(m.P(2).KinitoScore).Truncated());
}

TEST(KinitoNetwork, UnusableDataIsLoggedAndDrawsNothing) {
    const char* bad[] = {
        R"({"PLAYERKINITO": 0, "KINITOSCORES": "12"})",
        R"({"PLAYERKINITO": 0, "KINITOSCORES": ["K'to", "twelve", 7]})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        Match m(3);
        m.P(0).minscore = 0;
        // Setting an empty random value marks the game as fed from the net, so it draws nothing of
        // its own.
        m.game->SetRandom(m.players, 2, 0, 1, RandomValue());
        m.game->PreDartsChecks(m.players, 2, 0, 1);
        m.game->PostDartsChecks("T7", m.players, 2, 0, 1);
        EXPECT_EQ(Target(m.P(1)), "") << "a slave draws no targets of its own";
        // The first payload has text instead of a list, and the second has a non-number entry.
        // Both must be logged and ignored without throwing.
        EXPECT_NO_THROW(m.game->SetRandom(m.players, 2, 0, 2, RandomValue::parse(text)));
        EXPECT_EQ(Target(m.P(1)), "");
        EXPECT_NE(m.settings.log.str().find("[ERROR] Unusable kinito targets"), std::string::npos);
    }
    Match m(2);
    // A minimum given as text is rejected, and the first dart then leaves the minimum at 0 instead
    // of drawing one.
    EXPECT_NO_THROW(m.game->SetRandom(m.players, 1, 0, 1, RandomValue::parse(R"({"MINSCORE": "7"})")));
    m.game->PreDartsChecks(m.players, 1, 0, 1);
    EXPECT_EQ(m.P(0).minscore, 0) << "no minimum arrived and none is drawn";
    EXPECT_NE(m.settings.log.str().find("[ERROR] Unusable minimum"), std::string::npos);
}

TEST(KinitoNetwork, SameSeedGivesTheSameDrawsForAScriptedMatch) {
    // The master's data texts over up to 90 darts must repeat for the same seed and differ for
    // another one.
    auto draws = [](std::uint64_t seed) {
        Rng().Seed(seed);
        ScriptedMatch master("Kinito", {"Ann", "Bob"}, {}, ScriptedMatch::Role::Master);
        for (int step = 0; step < 90 && !master.done; ++step) master.Play({NextStroke(master, step)}, 1);
        return master.randoms;
    };
    const auto a = draws(77);
    EXPECT_EQ(a, draws(77));
    EXPECT_NE(a, draws(78));
}

}  // namespace
