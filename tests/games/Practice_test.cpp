/*
 * Tests the Practice dart game: each player's turn gets a target on dart 1, and each dart on it
 * earns a reward. In normal mode the target is a number or the bull, and in master mode it is an
 * exact ring. The `Match` fixture builds players and game through the module registry. `StartTurn`
 * then overwrites the drawn target in column 0 with a known one, so rewards can be checked.
 * `PlayAimed` drives a `ScriptedMatch` through a whole match. The network tests check that a slave
 * fed the master's data replays the same targets, scores and stats without drawing from the global
 * `Rng()`.
 */
#include "games/Practice.h"

#include <gtest/gtest.h>

#include <set>

#include "support/RecordingHost.h"
#include "support/ScriptedMatch.h"
#include "support/Settings.h"
#include "core/Random.h"

namespace {

using Practice::CPlayerExtended;

// A Practice match as the match loop sets it up, for calling the operations one by one.
struct Match {
    // The module's defaults are kept except for `master` and `Max_Round`.
    explicit Match(int n, bool master = false, int maxRound = 10) {
        const GameModule& module = *FindGameModule("Practice");
        GameOptions opts = module.GameOpts;
        opts.Set("master", std::string(master ? "True" : "False"));
        opts.Set("Max_Round", static_cast<long long>(maxRound));
        for (int i = 0; i < n; ++i) {
            players.Add(module.MakePlayer(i, n, settings.config, Resolution{}));
            players[static_cast<std::size_t>(i)].PlayerName = "P" + std::to_string(i);
        }
        game.reset(dynamic_cast<Practice::CGame*>(
            module.MakeGame(host, "Practice", n, opts, settings.config, settings.logs).release()));
    }
    // Starts the player's turn and replaces the drawn target by a known one.
    void StartTurn(int player, const std::string& target, int round = 1) {
        game->PreDartsChecks(players, round, player, 1);
        // Later darts are judged against this cell, so the test controls the target regardless of
        // the seed.
        players[static_cast<std::size_t>(player)].LSTColVal.at(0) = ColumnCell(target, "txt");
    }
    // `Cell` returns a column's value as text, for example "+3" or "".
    std::string Cell(int player, int col) { return TextOf(players[static_cast<std::size_t>(player)].LSTColVal.at(col).value); }

    Settings settings;
    RecordingHost host;
    PlayerList players;
    std::unique_ptr<Practice::CGame> game;
};

TEST(PracticeModule, IsRegisteredWithItsOptionsRecordsAndColumns) {
    const GameModule* module = FindGameModule("Practice");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(OptionsText(module->GameOpts), "Max_Round=10|master=False|");
    std::vector<std::string> records;
    for (const auto& [name, order] : module->GameRecords) records.push_back(name + ":" + order);
    EXPECT_EQ(records, (std::vector<std::string>{"Hits per round:DESC", "MPR:DESC"}));
    EXPECT_EQ(module->Headers, (std::vector<std::string>{"Try", "-", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(module->GameLogo, "Practice.png");
}

TEST(PracticePlay, DartsOnTheTargetEarnTheirRewardInTheDartsCell) {
    struct Case {
        const char* why;
        bool master;
        const char* target;
        const char* hit;
        // The reward is 0 when the dart missed the target.
        int reward;  // 0: the dart missed the target
        int hits;
    } cases[] = {
        {"normal: any ring of the number, triple worth 3", false, "5", "T5", 3, 3},
        {"normal: double worth 2", false, "5", "D5", 2, 2},
        {"normal: single worth 1", false, "5", "S5", 1, 1},
        {"normal: another number is a miss", false, "5", "S15", 0, 0},
        {"normal: single bull on the bull worth 1", false, "B", "SB", 1, 1},
        {"normal: double bull on the bull worth 1 too, counted as 2 hits", false, "B", "DB", 1, 2},
        {"normal: a bull is no number", false, "20", "SB", 0, 0},
        {"master: the exact double worth 3", true, "D20", "D20", 3, 2},
        {"master: single of the number is a miss", true, "D20", "S20", 0, 0},
        {"master: triple of the number is a miss", true, "D20", "T20", 0, 0},
        {"master: the exact triple worth 6", true, "T3", "T3", 6, 3},
        {"master: the exact single worth 1", true, "S7", "S7", 1, 1},
        {"master: single bull worth 5", true, "SB", "SB", 5, 1},
        {"master: double bull worth 10", true, "DB", "DB", 10, 2},
        {"master: single bull on a double bull target is a miss", true, "DB", "SB", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(2, c.master);
        m.StartTurn(0, c.target);
        m.host.Clear();
        // Launch 2 is used so that the reward lands in cell 2, since each launch writes the cell
        // of its own number.
        EXPECT_EQ(m.game->PostDartsChecks(c.hit, m.players, 1, 0, 2), TurnResult::Continue);
        EXPECT_EQ(m.players[0].score, Number(c.reward));
        EXPECT_EQ(m.players[0].hits, c.hits);
        EXPECT_EQ(m.players[0].dartsthrown, 1);
        EXPECT_EQ(m.Cell(0, 2), c.reward ? "+" + std::to_string(c.reward) : "");
        // The host is touched with the hit only when the dart earns a reward.
        EXPECT_EQ(m.host.touches, c.reward ? std::vector<std::string>{c.hit} : std::vector<std::string>{});
        EXPECT_EQ(m.Cell(0, 0), c.target);
    }
}

TEST(PracticePlay, NewTurnEmptiesThePlayersCellsBeforeTheNewTarget) {
    Match m(2);
    m.StartTurn(0, "9");
    EXPECT_EQ(m.host.sounds, std::vector<std::string>{"practice_intro"});
    // Three S9 darts fill cells 1, 2 and 3 with "+1".
    for (int launch = 1; launch <= 3; ++launch) m.game->PostDartsChecks("S9", m.players, 1, 0, launch);
    EXPECT_EQ((std::vector<std::string>{m.Cell(0, 1), m.Cell(0, 2), m.Cell(0, 3)}),
              (std::vector<std::string>{"+1", "+1", "+1"}));
    m.game->PreDartsChecks(m.players, 1, 1, 1);
    EXPECT_EQ(m.Cell(0, 1), "+1");  // another player's turn leaves them
    // Only the same player's next turn empties cells 1 to 6 and draws a new target.
    m.game->PreDartsChecks(m.players, 2, 0, 1);
    EXPECT_FALSE(m.Cell(0, 0).empty());
    for (int col = 1; col <= 6; ++col) EXPECT_EQ(m.players[0].LSTColVal.at(col), ColumnCell());
    // The intro plays at the very first dart only; the turn back-ups shift at every dart 1.
    EXPECT_EQ(m.host.sounds, std::vector<std::string>{"practice_intro"});
    ASSERT_TRUE(m.game->PreviousBackUpPlayer.has_value());
    // The back-up taken at the latest dart 1 still holds player 0's cells from before they were
    // emptied.
    EXPECT_EQ(TextOf((*m.game->PreviousBackUpPlayer)[0].LSTColVal.at(3).value), "+1");
}

TEST(PracticeEnd, LastDartOfTheLastRoundGivesTheHighestScoreTheWin) {
    struct Case {
        const char* why;
        std::vector<int> scores;
        int winner;
    } cases[] = {
        {"highest score", {4, 9, 7}, 1},
        {"tie: the first in playing order", {6, 9, 9}, 1},
        {"nobody scored: player 0", {0, 0, 0}, 0},
        {"last player ahead", {1, 2, 3}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(3);
        // The S20 darts below miss target "1", so these scores decide the winner.
        for (int i = 0; i < 3; ++i) m.players[static_cast<std::size_t>(i)].score = c.scores[static_cast<std::size_t>(i)];
        m.StartTurn(2, "1", 10);
        EXPECT_EQ(m.game->PostDartsChecks("S20", m.players, 10, 2, 2), TurnResult::Continue);  // dart 2
        EXPECT_EQ(m.game->PostDartsChecks("S20", m.players, 10, 1, 3), TurnResult::Continue);  // not the last player
        EXPECT_EQ(m.game->PostDartsChecks("S20", m.players, 11, 2, 3), TurnResult::Continue);  // past the last round
        // Only dart 3 of the last player (2 of 3) in round 10 ends the match. The highest score
        // wins, a tie goes to the earlier player, and all zeros give player 0.
        EXPECT_EQ(m.game->PostDartsChecks("S20", m.players, 10, 2, 3), TurnResult::Winner);
        EXPECT_EQ(m.game->winner, c.winner);
    }
}

TEST(PracticeEnd, ButtonsEndTheLastTurnWithoutAWinner) {
    // With `Max_Round` 4, only player 1's buttons in round 4 end the match.
    Match m(2, false, 4);
    EXPECT_EQ(m.game->EarlyPlayerButton(m.players, 1, 3), TurnResult::Continue);
    EXPECT_EQ(m.game->EarlyPlayerButton(m.players, 0, 4), TurnResult::Continue);
    EXPECT_EQ(m.game->EarlyPlayerButton(m.players, 1, 4), TurnResult::LastRound);
    EXPECT_EQ(m.game->MissButtonPressed(m.players, 0, 4), MissResult(std::string("Missed!")));
    EXPECT_EQ(m.game->MissButtonPressed(m.players, 1, 4), MissResult(TurnResult::LastRound));
    EXPECT_NE(m.settings.log.str().find("[DEBUG] Pneu func."), std::string::npos);
    EXPECT_NE(m.settings.log.str().find("[DEBUG] You missed the dart and pressed the miss button"),
              std::string::npos);
}

TEST(PracticeStats, HitsPerRoundAndMarksPerRound) {
    Match m(2);
    m.StartTurn(0, "5", 2);
    m.game->PostDartsChecks("T5", m.players, 2, 0, 1);
    // MPR is marks per three darts: 3 marks in 1 dart give 3 × 3 / 1 = 9.0.
    EXPECT_EQ(TextOf(m.players[0].Stats.At("MPR")), "9.0");  // 3 hits in 1 dart
    m.game->PostDartsChecks("T5", m.players, 2, 0, 2);
    m.game->PostDartsChecks("S1", m.players, 2, 0, 3);
    // The rate is divided by the round number: 6 hits / round 2 = 3.0. MPR is 6 × 3 / 3 darts =
    // 6.0.
    EXPECT_EQ(TextOf(m.players[0].Stats.At("Hits per round")), "3.0");  // 6 hits in round 2
    EXPECT_EQ(TextOf(m.players[0].Stats.At("MPR")), "6.0");
    EXPECT_EQ(TextOf(m.players[1].Stats.At("MPR")), "0.0");  // no dart yet
    EXPECT_EQ(TextOf(m.players[1].Stats.At("Hits per round")), "0.0");
}

TEST(PracticeOrder, NextMatchStartsWithTheLowestScoreAndKeepsEveryPlayer) {
    Match m(3);
    const int scores[] = {40, 10, 40};
    for (int i = 0; i < 3; ++i) {
        m.players[static_cast<std::size_t>(i)].score = scores[i];
        m.players[static_cast<std::size_t>(i)].PlayerName = i == 1 ? "Bob" : "Ann";
    }
    // Lowest score first; Ann and Ann tie at 40 and keep their order, and both are kept.
    EXPECT_EQ(m.game->DefineNextGameOrder(m.players), (std::vector<std::string>{"Bob", "Ann", "Ann"}));
}

// Every target a turn can be given, over many seeds, one draw each.
std::set<std::string> TargetsOverSeeds(bool master, int seeds) {
    Match m(1, master);
    std::set<std::string> seen;
    for (int seed = 1; seed <= seeds; ++seed) {
        Rng().Seed(static_cast<std::uint64_t>(seed));
        m.game->PreDartsChecks(m.players, 1, 0, 1);
        seen.insert(m.Cell(0, 0));
    }
    return seen;
}

TEST(PracticeTargets, DifferentSeedsCoverEveryNumberAndTheBull) {
    std::set<std::string> expected{"B"};
    for (int n = 1; n <= 20; ++n) expected.insert(std::to_string(n));
    // Normal mode draws from the 20 numbers and "B", 21 targets. Master mode draws from 60 ringed
    // numbers plus SB and DB, 62 targets, so it needs more seeds.
    EXPECT_EQ(TargetsOverSeeds(false, 400), expected);

    std::set<std::string> exact{"SB", "DB"};
    for (int n = 1; n <= 20; ++n)
        for (const char* ring : {"S", "D", "T"}) exact.insert(ring + std::to_string(n));
    EXPECT_EQ(TargetsOverSeeds(true, 2000), exact);
}

// Plays a whole match aiming at each turn's target with the first two darts; the third
// is the missed-dart button, but in the last round (4) it aims too, so the match has a
// winner. Gives the strokes and the targets met.
struct AimedMatch {
    std::vector<std::string> strokes;
    std::vector<std::string> targets;
};

// Before round 4, dart 3 is the miss button. In master mode the target is thrown exactly. In
// normal mode a number is hit as a triple then a single, and the bull as DB then SB.
std::string Aim(const std::string& target, bool master, int round, int launch) {
    if (launch == 3 && round < 4) return "MISSDART";
    if (master) return target;
    if (target == "B") return launch == 1 ? "DB" : "SB";
    return (launch == 1 ? "T" : "S") + target;
}

// The empty `Play` starts the match. Each target is recorded at dart 1, and given strokes are
// replayed in order instead of aimed.
AimedMatch PlayAimed(ScriptedMatch& match, bool master, const std::vector<std::string>& strokes = {}) {
    AimedMatch out;
    std::size_t next = 0;
    match.Play({});
    while (!match.done && !match.stuck) {
        const std::string target = TextOf(match.players[static_cast<std::size_t>(match.actualplayer)].LSTColVal[0].value);
        if (match.playerlaunch == 1) out.targets.push_back(target);
        const std::string stroke = strokes.empty() ? Aim(target, master, match.actualround, match.playerlaunch) : strokes.at(next++);
        out.strokes.push_back(stroke);
        match.Play({stroke});
    }
    return out;
}

GameOptions PracticeOpts(bool master) {
    GameOptions opts;
    // `Max_Round` is given as text here, unlike the fixture's whole number.
    opts.Set("Max_Round", std::string("4"));
    opts.Set("master", std::string(master ? "True" : "False"));
    return opts;
}

// Each player's line includes name, score, hits, darts, every cell and every stat, so two matches
// can be compared line by line.
std::string Summary(const PlayerList& players) {
    std::string out;
    for (const CPlayer& p : players) {
        out += p.PlayerName + " " + p.score.Text() + " " + std::to_string(p.hits) + " " +
               std::to_string(p.dartsthrown) + ":";
        for (const ColumnCell& c : p.LSTColVal) out += " " + TextOf(c.value);
        for (const auto& [name, value] : p.Stats) out += " " + name + "=" + TextOf(value);
        out += "\n";
    }
    return out;
}

TEST(PracticeNetwork, SlavePlaysTheMastersTargetsAndDrawsNoneOfItsOwn) {
    for (bool master : {false, true}) {
        SCOPED_TRACE(master ? "master mode" : "normal mode");
        Rng().Seed(11);
        ScriptedMatch sender("Practice", {"Ann", "Bob", "Cy"}, PracticeOpts(master), ScriptedMatch::Role::Master);
        const AimedMatch played = PlayAimed(sender, master);
        ASSERT_TRUE(sender.done);
        EXPECT_EQ(sender.result, TurnResult::Winner);
        // 3 players × 4 rounds = 12 turns, each with one target.
        EXPECT_EQ(played.targets.size(), 12u);

        // Every dart 1 sends the target as JSON text, the other darts send null.
        for (std::size_t step = 0; step < sender.randoms.size(); ++step)
            EXPECT_EQ(sender.randoms[step] == "null", step % 3 != 0) << sender.randoms[step];

        Rng().Seed(99);
        ScriptedMatch slave("Practice", {"Ann", "Bob", "Cy"}, PracticeOpts(master), ScriptedMatch::Role::Slave);
        slave.FeedRandoms(sender.randoms);
        // The slave replays the master's strokes with the master's data and its own seed 99.
        const AimedMatch replayed = PlayAimed(slave, master, played.strokes);
        EXPECT_EQ(replayed.targets, played.targets);
        EXPECT_EQ(slave.result, sender.result);
        EXPECT_EQ(slave.winnerName, sender.winnerName);
        EXPECT_EQ(Summary(slave.players), Summary(sender.players));
        EXPECT_NE(slave.Log().find("[DEBUG] Setting random value for player 2 to " + played.targets.back()),
                  std::string::npos);

        // The slave's source was never drawn from.
        const long long after = Rng().Int(0, 1LL << 40);
        Rng().Seed(99);
        EXPECT_EQ(after, Rng().Int(0, 1LL << 40));
    }
}

TEST(PracticeNetwork, SameSeedGivesTheSameTargetsAndOtherSeedsOthers) {
    auto targets = [](std::uint64_t seed) {
        Rng().Seed(seed);
        ScriptedMatch match("Practice", {"Ann", "Bob"}, PracticeOpts(false));
        return PlayAimed(match, false).targets;
    };
    const auto first = targets(5);
    // 2 players × 4 rounds = 8 targets.
    EXPECT_EQ(first.size(), 8u);
    EXPECT_EQ(targets(5), first);
    EXPECT_NE(targets(6), first);
}

TEST(PracticeNetwork, SlaveIgnoresATargetThatIsNoText) {
    Match m(2);
    m.StartTurn(0, "7");
    // A list is no text: the game still counts as fed from the net, but the target set by
    // `StartTurn` stays in column 0 and an error is logged.
    m.game->SetRandom(m.players, 1, 0, 1, RandomValue::parse("[1, 2]"));
    EXPECT_TRUE(m.game->RandomIsFromNet);
    EXPECT_EQ(m.Cell(0, 0), "7");
    EXPECT_NE(m.settings.log.str().find("[ERROR] "), std::string::npos);
}

}  // namespace
