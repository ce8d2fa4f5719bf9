/*
 * Checks the Shanghai game, where only the current target number scores and each scoring dart
 * moves the target on from 1 through 20 to the bull. The tests cover the module's registration,
 * scoring, the win on the bull, the highest score still within reach and its column, what a turn's
 * first dart saves, the end of the last round with its tie-breaks, the stats and the next match's
 * order, then play a scripted match. Match sets up players and a game as the match loop does. Its
 * Dart runs the pre-dart checks before the post-dart checks, P gives a player as Shanghai's player
 * type, and Set puts a player on any target and score mid-match.
 */
#include "games/Shanghai.h"

#include <gtest/gtest.h>

#include "support/RecordingHost.h"
#include "support/ScriptedMatch.h"
#include "support/Settings.h"

namespace {

using Shanghai::CPlayerExtended;

// A Shanghai match as the match loop sets it up, for calling the operations one by one.
struct Match {
    // maxRound defaults to 7, the module's own default.
    explicit Match(int n, int maxRound = 7) {
        const GameModule& module = *FindGameModule("Shanghai");
        GameOptions opts = module.GameOpts;
        // The round count is passed as a whole number.
        opts.Set("Max_Round", static_cast<long long>(maxRound));  // as the options menu hands it over
        for (int i = 0; i < n; ++i) {
            players.Add(module.MakePlayer(i, n, settings.config, Resolution{}));
            players[static_cast<std::size_t>(i)].PlayerName = "P" + std::to_string(i);
        }
        // MakeGame gives the general game type; the cast reaches Shanghai's own members, such as
        // winner and CheckMaxPossibleScore.
        game.reset(dynamic_cast<Shanghai::CGame*>(
            module.MakeGame(host, "Shanghai", n, opts, settings.config, settings.logs).release()));
    }
    TurnResult Dart(const std::string& hit, int round, int player, int launch) {
        game->PreDartsChecks(players, round, player, launch);
        return game->PostDartsChecks(hit, players, round, player, launch);
    }
    CPlayerExtended& P(int i) { return players.As<CPlayerExtended>(static_cast<std::size_t>(i)); }
    // Setting target and score directly lets a case start mid-match without throwing every dart
    // before it.
    void Set(int i, int target, int score) {
        P(i).ActualHit = Shanghai::TargetValue(target);
        P(i).score = score;
    }

    Settings settings;
    RecordingHost host;
    PlayerList players;
    std::unique_ptr<Shanghai::CGame> game;
};

TEST(ShanghaiModule, IsRegisteredWithItsOptionsRecordsAndColumns) {
    const GameModule* module = FindGameModule("Shanghai");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(OptionsText(module->GameOpts), "Max_Round=7|");
    std::vector<std::string> records;
    for (const auto& [name, order] : module->GameRecords) records.push_back(name + ":" + order);
    // The records are walked in this order: Score, Reached Score, Hits.
    EXPECT_EQ(records, (std::vector<std::string>{"Score:DESC", "Reached Score:DESC", "Hits:DESC"}));
    EXPECT_EQ(module->Headers, (std::vector<std::string>{"HIT", "MAX", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(module->GameLogo, "Shanghai.png");

    Match m(1);
    // A new player aims at 1 and has reached nothing.
    EXPECT_EQ(TextOf(m.P(0).ActualHit), "1");
    EXPECT_EQ(TextOf(m.P(0).Stats.At("Reached Score")), "0");
    EXPECT_EQ(m.game->maxround, 7);
}

// One turn of darts from a given target and score.
struct ScoringCase {
    const char* why;
    int target;  // 21 = bull
    int score;
    std::vector<std::string> darts;
    const char* targetAfter;
    int scoreAfter;
    int hitsAfter;
    // The darts that scored, in the order the host recorded their touches.
    std::vector<std::string> touches;
};

TEST(ShanghaiPlay, OnlyTheTargetNumberScoresAndMovesTheTargetOn) {
    // Traces: on target 1, T1 scores 3 with 3 hits and moves to 2, then S2 scores 2 with 1 hit,
    // giving 5 points, 4 hits and target 3. On target 3 with 10 points, S1 and T2 miss and D3 adds
    // 6 for 16. D20 at 100 makes 140 and the target "B". S7, D8 and T9 score 7 + 16 + 27 = 50 with
    // 6 hits.
    const ScoringCase cases[] = {
        {"triple 1 scores 3, then single 2 scores 2", 1, 0, {"T1", "S2"}, "3", 5, 4, {"T1", "S2"}},
        {"another number scores nothing", 1, 0, {"S5", "T20"}, "1", 0, 0, {}},
        {"a number already passed scores nothing", 3, 10, {"S1", "T2", "D3"}, "4", 16, 2, {"D3"}},
        {"double 20 scores 40 and the target becomes the bull", 20, 100, {"D20"}, "B", 140, 2, {"D20"}},
        {"a bull before 20 is no target", 5, 0, {"DB", "SB"}, "5", 0, 0, {}},
        {"three darts in a row move three targets", 7, 0, {"S7", "D8", "T9"}, "10", 7 + 16 + 27, 6, {"S7", "D8", "T9"}},
    };
    for (const ScoringCase& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(2);
        m.Set(0, c.target, c.score);
        int launch = 1;
        for (const auto& d : c.darts) EXPECT_EQ(m.Dart(d, 1, 0, launch++), TurnResult::Continue);
        EXPECT_EQ(TextOf(m.P(0).ActualHit), c.targetAfter);
        EXPECT_EQ(m.P(0).score, Number(c.scoreAfter));
        EXPECT_EQ(m.P(0).hits, c.hitsAfter);
        EXPECT_EQ(m.P(0).dartsthrown, static_cast<int>(c.darts.size()));
        EXPECT_EQ(m.host.touches, c.touches);
        EXPECT_EQ(TextOf(m.P(0).LSTColVal[0].value), c.targetAfter);
        // Only the thrower's target moves.
        EXPECT_EQ(TextOf(m.P(1).ActualHit), "1");
    }
}

// Player 1 is on the bull with 10 points; SB adds 25 for 35 and DB adds 50 for 60. That player
// wins at once in round 2, although player 0 has 500.
TEST(ShanghaiPlay, BullAfterTwentyWinsAtOnceWhateverTheOtherScores) {
    for (const char* bull : {"SB", "DB"}) {
        SCOPED_TRACE(bull);
        Match m(3);
        m.Set(0, 15, 500);
        m.Set(1, Shanghai::BullTarget, 10);
        m.Set(2, 20, 400);
        EXPECT_EQ(m.Dart(bull, 2, 1, 2), TurnResult::Winner);
        EXPECT_EQ(m.game->winner, 1);
        EXPECT_EQ(m.P(1).score, Number(std::string(bull) == "SB" ? 35 : 60));
        ASSERT_EQ(m.host.messages.size(), 1u);
        EXPECT_EQ(m.host.messages[0].texts, std::vector<std::string>{"Game Over !"});
        EXPECT_EQ(m.host.messages[0].waitMs, 3000);
        EXPECT_EQ(m.host.messages[0].position, "middle");
        EXPECT_EQ(m.host.messages[0].size, "big");
        // The message comes after the hit sound and after the dart is counted.
        EXPECT_EQ(m.host.events.back(), "message:Game Over !");
        EXPECT_EQ(m.P(1).dartsthrown, 1);
    }
}

// Darts left times the target, tripled, stopping after the bull. Round 1, dart 1 of 7 rounds
// leaves 21 darts for targets 1 to 20 and the bull: 3 x 210 + 50 = 680. With 9 rounds the same
// 680, since no target follows the bull. With two darts from 10 and 12 points: 12 + 30 + 33 = 75.
// Round 1, dart 2 leaves 20 darts, for targets 2 to 20 and the bull: 3 x 209 = 627, plus 3 and 50.
TEST(ShanghaiMax, HighestReachableScoreCountsTheDartsLeftAndStopsAtTheBull) {
    struct Case {
        const char* why;
        int maxRound, round, launch, target, score;
        long long max;
    } cases[] = {
        {"round 1 dart 1, 7 rounds: 3 x (1 + ... + 20) + 50", 7, 1, 1, 1, 0, 680},
        {"9 rounds: 27 darts but the count stops after the bull", 9, 1, 1, 1, 0, 680},
        {"last dart of round 7: score plus 3 x target", 7, 7, 3, 5, 30, 45},
        {"last dart on the bull: score plus 50", 7, 7, 3, Shanghai::BullTarget, 200, 250},
        {"three darts from 19: 57 + 60 + 50", 7, 7, 1, 19, 0, 167},
        {"two darts from 10 in round 7: 30 + 33", 7, 7, 2, 10, 12, 75},
        {"no dart left after the last round", 7, 8, 1, 3, 42, 42},
        {"round 1 dart 2, 20 darts from target 2: 3 x (2 + ... + 20) + 50", 7, 1, 2, 2, 3, 3 + 627 + 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(1, c.maxRound);
        // The arguments are dart, round, target and score, in that order.
        EXPECT_EQ(m.game->CheckMaxPossibleScore(c.launch, c.round, Shanghai::TargetValue(c.target), c.score), c.max);
    }
}

// Column 1 holds the reachable maximum as an "int" in green; column 0 holds the target.
TEST(ShanghaiMax, ColumnShowsTheMaximumBeforeAndAfterEachDart) {
    Match m(2);
    m.game->PreDartsChecks(m.players, 1, 0, 1);
    EXPECT_EQ(m.P(0).LSTColVal[1], ColumnCell(Number(680), "int", "green"));
    // Every player's target is shown at the start of a turn; only the thrower's maximum.
    EXPECT_EQ(m.P(1).LSTColVal[0], ColumnCell(Number(1), "int"));
    EXPECT_EQ(m.P(1).LSTColVal[1], ColumnCell());
    m.game->PostDartsChecks("T1", m.players, 1, 0, 1);
    // 3 scored, target 2, 20 darts left: 3 + 3 x (2 + ... + 20) + 50.
    EXPECT_EQ(m.P(0).LSTColVal[1], ColumnCell(Number(3 + 627 + 50), "int", "green"));
    m.game->PostDartsChecks("S9", m.players, 1, 0, 2);
    // A miss costs the last possible dart: 19 darts from target 2 reach 20, not the bull.
    EXPECT_EQ(m.P(0).LSTColVal[1], ColumnCell(Number(3 + 627), "int", "green"));
}

// Player 1 is set on the bull, so its target cell shows the text "B".
TEST(ShanghaiPlay, StartOfTurnPlaysIntroOnceSavesTheTurnAndShowsEveryTarget) {
    Match m(2);
    m.P(1).ActualHit = Shanghai::TargetValue(Shanghai::BullTarget);
    // The first dart of the match plays the intro sound and takes a back-up; there is no earlier
    // turn, so the previous back-up stays empty.
    EXPECT_EQ(m.game->PreDartsChecks(m.players, 1, 0, 1), TurnResult::Continue);
    EXPECT_EQ(m.host.sounds, std::vector<std::string>{"shanghai_intro"});
    ASSERT_TRUE(m.game->BackUpPlayer.has_value());
    EXPECT_FALSE(m.game->PreviousBackUpPlayer.has_value());
    EXPECT_EQ(m.P(1).LSTColVal[0], ColumnCell(std::string("B"), "int"));

    // Player 0 scores 1 with S1 on target 1.
    m.game->PostDartsChecks("S1", m.players, 1, 0, 1);
    m.game->PreDartsChecks(m.players, 1, 0, 2);  // no back-up in the middle of a turn
    EXPECT_EQ(m.game->BackUpPlayer->As<CPlayerExtended>(0).score, Number(0));
    m.game->PreDartsChecks(m.players, 1, 1, 1);
    ASSERT_TRUE(m.game->PreviousBackUpPlayer.has_value());
    // Player 1's first dart takes a new back-up, which holds player 0's 1 point, and moves the old
    // one to the previous back-up; the intro does not play again.
    EXPECT_EQ(m.game->BackUpPlayer->As<CPlayerExtended>(0).score, Number(1));
    EXPECT_EQ(m.host.sounds, std::vector<std::string>{"shanghai_intro"});
}

// The last player's last dart of the last round: score first, then the target.
struct EndCase {
    const char* why;
    int score0, target0, score1, target1;
    TurnResult result;
    int winner;
};

// Each case sets both players' score and target. Equal scores are broken by the further target,
// with the bull beyond 20; equal scores and targets give LastRound and winner -1.
const EndCase kEndCases[] = {
    {"higher score wins", 50, 8, 40, 12, TurnResult::Winner, 0},
    {"tie on score: the further target wins", 40, 8, 40, 12, TurnResult::Winner, 1},
    {"tie on score and target: no winner", 40, 8, 40, 8, TurnResult::LastRound, -1},
    {"tie on score: the bull beats target 20", 90, Shanghai::BullTarget, 90, 20, TurnResult::Winner, 0},
};

// S3 matches none of the targets in the cases, so the scores stay as set. Only the third dart,
// thrown by player 1 (the last player) in round 7, decides the result.
TEST(ShanghaiEnd, LastDartOfTheLastRoundNamesTheLeader) {
    for (const EndCase& c : kEndCases) {
        SCOPED_TRACE(c.why);
        Match m(2);
        m.Set(0, c.target0, c.score0);
        m.Set(1, c.target1, c.score1);
        EXPECT_EQ(m.Dart("S3", 7, 1, 1), TurnResult::Continue);  // not the last dart yet
        EXPECT_EQ(m.Dart("S3", 7, 0, 3), TurnResult::Continue);  // not the last player
        EXPECT_EQ(m.Dart("S3", 7, 1, 3), c.result);
        EXPECT_EQ(m.game->winner, c.winner);
        // CheckWinner, asked afterwards, names the same player.
        EXPECT_EQ(m.game->CheckWinner(m.players), c.winner);
    }
}

// The player button gives Continue in round 6 and for player 0 in round 7; only player 1 in round
// 7 gets the end-of-match result and a winner.
TEST(ShanghaiEnd, PlayerButtonEndsTheLastTurnOfTheLastRoundOnly) {
    for (const EndCase& c : kEndCases) {
        SCOPED_TRACE(c.why);
        Match m(2);
        m.Set(0, c.target0, c.score0);
        m.Set(1, c.target1, c.score1);
        EXPECT_EQ(m.game->EarlyPlayerButton(m.players, 1, 6), TurnResult::Continue);
        EXPECT_EQ(m.game->EarlyPlayerButton(m.players, 0, 7), TurnResult::Continue);
        EXPECT_EQ(m.game->EarlyPlayerButton(m.players, 1, 7), c.result);
        EXPECT_EQ(m.game->winner, c.winner);
    }
}

// Player 0 leads 100 to 0, yet the miss button on the last turn gives LastRound without naming a
// winner.
TEST(ShanghaiEnd, MissButtonEndsTheLastTurnWithoutLookingForALeader) {
    Match m(2);
    m.Set(0, 9, 100);
    EXPECT_EQ(m.game->MissButtonPressed(m.players, 1, 6), MissResult(std::string("Missed!")));
    EXPECT_EQ(m.game->MissButtonPressed(m.players, 0, 7), MissResult(std::string("Missed!")));
    EXPECT_EQ(m.game->MissButtonPressed(m.players, 1, 7), MissResult(TurnResult::LastRound));
    EXPECT_NE(m.settings.log.str().find("[DEBUG] You missed the dart and pressed the miss button"),
              std::string::npos);
}

// On target 20 with 100 points, T20 makes 160, moves the target to "B" and counts 3 hits; player
// 1's stats show target 1 without a dart.
TEST(ShanghaiStats, RecordsFollowScoreTargetAndHits) {
    Match m(2);
    m.Set(0, 20, 100);
    m.Dart("T20", 5, 0, 1);
    const auto& s = m.P(0).Stats;
    EXPECT_EQ(TextOf(s.At("Score")), "160");
    EXPECT_EQ(TextOf(s.At("Reached Score")), "B");
    EXPECT_EQ(TextOf(s.At("Hits")), "3");
    EXPECT_EQ(TextOf(m.P(1).Stats.At("Reached Score")), "1");
}

// Bob and Cy, the two with 10, come first in their own order, then both players named Ann.
TEST(ShanghaiOrder, NextMatchStartsWithTheLowestScoreAndKeepsEveryPlayer) {
    Match m(4);
    const int scores[] = {40, 10, 40, 10};
    const char* names[] = {"Ann", "Bob", "Ann", "Cy"};
    for (int i = 0; i < 4; ++i) {
        m.P(i).score = scores[i];
        m.P(i).PlayerName = names[i];
    }
    EXPECT_EQ(m.game->DefineNextGameOrder(m.players), (std::vector<std::string>{"Bob", "Cy", "Ann", "Ann"}));
}

// Trace: Ann scores 1 + 2 + 3 = 6 and Bob 3 in round 1. In round 2 Ann's S4 makes 10 and Bob's S2
// and D3 make 11, and his miss button shows "Missed!". In round 3 Ann's player button ends her
// turn, then Bob's S4 makes 15 and his two S9 miss, so his third dart ends the match with 15
// against 10.
TEST(ShanghaiMatch, ScriptedMatchEndsAfterTheLastDartOfTheLastRound) {
    // Two players, three rounds; Bob overtakes Ann with his last turn.
    GameOptions opts;
    opts.Set("Max_Round", std::string("3"));
    ScriptedMatch match("Shanghai", {"Ann", "Bob"}, opts);
    match.Play({"S1", "S2", "S3",     // Ann: 6, target 4
                "T1", "S5", "S20",    // Bob: 3, target 2
                "S4", "S9", "S9",     // Ann: 10, target 5
                "S2", "D3", "MISSDART",  // Bob: 11, target 4
                "PLAYERBUTTON",       // Ann ends her last turn early
                "S4", "S9", "S9", "S9"});
    EXPECT_TRUE(match.done);
    EXPECT_EQ(match.result, TurnResult::Winner);
    EXPECT_EQ(match.winnerName, "Bob");
    EXPECT_EQ(match.actualround, 3);
    EXPECT_EQ(match.thrown.size(), 16u);  // the last stroke of the script is never asked for
    EXPECT_EQ(match.shown, std::vector<std::string>{"Missed!"});
    EXPECT_EQ(TextOf(match.P<CPlayerExtended>(1).Stats.At("Score")), "15");
}

}  // namespace
