/*
 * Exercises the Killer game module through two harnesses. Match builds players and a Killer::CGame
 * straight from the registered module and calls its hooks one at a time. ScriptedMatch plays whole
 * matches from lists of strokes and button presses. The rules checked are: the deal of distinct
 * home numbers from 1 to 20 on the first dart; how each dart moves counters, killer status and
 * deaths; how a match ends; how back-ups pass over dead players; and how a slave client takes the
 * master's numbers. Home numbers are either set before the first dart, which keeps them, or dealt
 * from the shared Rng(), which tests seed to make deals repeatable.
 */
#include "games/Killer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/RecordingHost.h"
#include "support/ScriptedMatch.h"
#include "support/Settings.h"
#include "core/Random.h"

namespace {

using Killer::CPlayerExtended;

// A Killer match as the match loop sets it up, with the home numbers given (0: deal them).
struct Match {
    // Each player comes from the module with the module's default options, only Max_Round
    // replaced. The game is made after the players, so a home number written here is already in
    // place when the first dart decides whether to deal.
    explicit Match(const std::vector<int>& homes, int maxRound = 100) {
        const GameModule& module = *FindGameModule("Killer");
        GameOptions opts = module.GameOpts;
        opts.Set("Max_Round", static_cast<long long>(maxRound));
        const int n = static_cast<int>(homes.size());
        for (int i = 0; i < n; ++i) {
            players.Add(module.MakePlayer(i, n, settings.config, Resolution{}));
            players[static_cast<std::size_t>(i)].PlayerName = "P" + std::to_string(i);
            // A zero leaves the value MakePlayer gave, which the registration test shows to be
            // Killer::NoHomeNumber, so that player is dealt a number at the first dart.
            if (homes[static_cast<std::size_t>(i)] != 0) P(i).Camembert = homes[static_cast<std::size_t>(i)];
        }
        // The module hands out a generic game; the cast gives the tests the Killer-specific hooks
        // and fields such as RandomIsFromNet.
        game.reset(dynamic_cast<Killer::CGame*>(
            module.MakeGame(host, "Killer", n, opts, settings.config, settings.logs).release()));
    }
    // The first dart of the match: dealing (unless given), intro, cells.
    void Begin() { game->PreDartsChecks(players, 1, 0, 1); }
    // Players are held in the generic list; this views one as the Killer extension that carries
    // Camembert, NbColVal, killer and alive.
    CPlayerExtended& P(int i) { return players.As<CPlayerExtended>(static_cast<std::size_t>(i)); }
    // Writes the state fields directly, without any dart and without refreshing the shown columns,
    // so a dart test can start from any counter and status.
    void Set(int i, int counter, bool killer, bool alive = true) {
        P(i).NbColVal = counter;
        P(i).killer = killer;
        P(i).alive = alive;
    }
    // Home numbers in player position order, which is how deals are compared against expected
    // lists.
    std::vector<int> Homes() {
        std::vector<int> out;
        for (int i = 0; i < players.Count(); ++i) out.push_back(P(i).Camembert);
        return out;
    }

    // Settings and host are declared before game, so they are built before the game is made from
    // them and destroyed after it, since members are destroyed in reverse order.
    Settings settings;
    RecordingHost host;
    PlayerList players;
    std::unique_ptr<Killer::CGame> game;
};

// What the status column shows for a player.
std::string Status(const CPlayerExtended& p) {
    // Cell 2 lies under the "Kil" header; an image there is the killer or skull picture, and any
    // other cell counts as no status. at() throws if the row has fewer than three cells.
    const ColumnCell& c = p.LSTColVal.at(2);
    return c.kind == "image" ? TextOf(c.value) : "-";
}

// The module must be findable by name and announce one option, two records ranked high to low,
// seven column headers of which four are "-", and its logo.
TEST(KillerModule, IsRegisteredWithItsOptionsRecordsAndColumns) {
    const GameModule* module = FindGameModule("Killer");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(OptionsText(module->GameOpts), "Max_Round=100|");
    std::vector<std::string> records;
    for (const auto& [name, order] : module->GameRecords) records.push_back(name + ":" + order);
    EXPECT_EQ(records, (std::vector<std::string>{"Score:DESC", "Points Per Round:DESC"}));
    EXPECT_EQ(module->Headers, (std::vector<std::string>{"Hom", "Hit", "Kil", "-", "-", "-", "-"}));
    EXPECT_EQ(module->GameLogo, "Killer.png");

    // Before the first dart a new player has no home number, counter 1, no killer status and is
    // alive.
    Match m({0, 0});
    EXPECT_EQ(m.P(1).Camembert, Killer::NoHomeNumber);
    EXPECT_EQ(m.P(1).NbColVal, 1);
    EXPECT_FALSE(m.P(1).killer);
    EXPECT_TRUE(m.P(1).alive);
}

// The first dart plays the intro once and fills column 0 with the home number in red text and
// column 1 with the counter as text.
TEST(KillerDeal, FirstDartShowsHomeNumbersAndCounters) {
    Match m({4, 11, 19});
    m.Begin();
    EXPECT_EQ(m.host.sounds, std::vector<std::string>{"killerintro"});
    EXPECT_EQ(m.Homes(), (std::vector<int>{4, 11, 19}));  // given numbers are not dealt again
    EXPECT_EQ(m.P(2).LSTColVal[0], ColumnCell(Number(19), "txt", "red"));
    EXPECT_EQ(m.P(2).LSTColVal[1], ColumnCell(Number(1), "txt"));
    // A later call with another player position does not replay the intro.
    m.game->PreDartsChecks(m.players, 1, 1, 1);
    EXPECT_EQ(m.host.sounds, std::vector<std::string>{"killerintro"});
}

TEST(KillerDeal, NumbersGoToThePlayersInAscendingOrder) {
    // Find a seed whose first draws are 17, 3 and 9.
    std::uint64_t seed = 0;
    // Tries seeds in turn until three Int(1, 20) draws come out 17, 3, 9; the bound stops the
    // search, and the assert below fails if no seed matches. The test relies on the deal drawing
    // its numbers through Rng().Int(1, 20).
    for (std::uint64_t s = 1; s < 400000 && seed == 0; ++s) {
        Rng().Seed(s);
        if (Rng().Int(1, 20) == 17 && Rng().Int(1, 20) == 3 && Rng().Int(1, 20) == 9) seed = s;
    }
    ASSERT_NE(seed, 0u);
    Match m({0, 0, 0});
    Rng().Seed(seed);
    m.Begin();
    // The draws 17, 3, 9 reach the players sorted: 3 to the first, 9 to the second, 17 to the
    // third.
    EXPECT_EQ(m.Homes(), (std::vector<int>{3, 9, 17}));
}

TEST(KillerDeal, SeededDealsAreRepeatableDistinctAndCoverEveryNumber) {
    // Seeding right before Begin makes a deal depend only on the seed and the player count; a
    // fresh Match each time keeps earlier home numbers out.
    auto deal = [](std::uint64_t seed, int n) {
        Match m(std::vector<int>(static_cast<std::size_t>(n), 0));
        Rng().Seed(seed);
        m.Begin();
        return m.Homes();
    };
    EXPECT_EQ(deal(42, 6), deal(42, 6));
    std::set<int> seen;
    // Sixty five-player deals: each must be sorted, free of duplicates and within 1 to 20.
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        const std::vector<int> homes = deal(seed, 5);
        EXPECT_TRUE(std::is_sorted(homes.begin(), homes.end()));
        EXPECT_EQ(std::set<int>(homes.begin(), homes.end()).size(), 5u) << "seed " << seed;
        EXPECT_GE(homes.front(), 1);
        EXPECT_LE(homes.back(), 20);
        seen.insert(homes.begin(), homes.end());
    }
    // Over all 300 numbers dealt, every number from 1 to 20 must appear at least once, so neither
    // end of the range is left out.
    EXPECT_EQ(seen.size(), 20u);
    // Twenty players take every number once.
    std::vector<int> all(20);
    for (int i = 0; i < 20; ++i) all[static_cast<std::size_t>(i)] = i + 1;
    // With 20 players there is no choice left: the sorted deal is exactly 1 to 20.
    EXPECT_EQ(deal(7, 20), all);
}

// Player 0 (home 5) throws one dart at counters set beforehand; player 1 has home 10,
// player 2 home 15 at counter 2.
struct DartCase {
    // Label shown by SCOPED_TRACE when a case fails.
    const char* why;
    int counter0;
    bool killer0;
    int counter1;
    bool killer1;
    // Player 1's alive flag is given apart from his counter, so a case can start him dead with a
    // negative counter.
    bool alive1;
    // The dart as the game names it: S, D or T and a board number, or SB and DB for the bull.
    const char* hit;
    int counter0After;
    const char* status0;  // "-", "killer_santiag1" or "killer_skull1"
    int counter1After;
    const char* status1;
    // Expected score and hit count of player 0, which must be equal; events lists sounds and touch
    // marks in the order the host records them.
    int score0;
    std::vector<std::string> events;
};

// Traced from the table: a non-killer hitting his own number gains and scores its multiplier (4 +
// 3 = 7), and 5 or more makes him a killer; a killer hitting his own number loses it (5 - 1 = 4)
// and below 5 drops killer status; a non-killer hitting another's number loses the multiplier
// himself (1 - 2 = -1, dead); a killer hitting a living player takes it from him and scores it; a
// dead player's number costs the thrower; bulls and unowned numbers change nothing.
TEST(KillerPlay, CountersKillersAndDeathsFollowEachDart) {
    const DartCase cases[] = {
        {"counter 4 and his own triple: 7, a killer", 4, false, 1, false, true, "T5", 7, "killer_santiag1", 1, "-", 3,
         {"touch:T5", "sound:yiha"}},
        {"counter 3 and his own double: 5, a killer", 3, false, 1, false, true, "D5", 5, "killer_santiag1", 1, "-", 2,
         {"touch:D5", "sound:yiha"}},
        {"counter 1 and his own single: 2", 1, false, 1, false, true, "S5", 2, "-", 1, "-", 1, {"touch:S5"}},
        {"a killer at 7 and his own single: 6, still a killer, yiha again", 7, true, 1, false, true, "S5", 6,
         "killer_santiag1", 1, "-", 0, {"touch:S5", "sound:yiha"}},
        {"a killer at 5 and his own single: 4, no killer any more", 5, true, 1, false, true, "S5", 4, "-", 1, "-", 0,
         {"touch:S5", "sound:whatamess"}},
        {"no killer at 1 hits a living player's double: -1, dead", 1, false, 1, false, true, "D10", -1,
         "killer_skull1", 1, "-", 0, {"sound:whatamess", "sound:harmonica"}},
        {"no killer at 3 hits a living player's single: 2", 3, false, 4, false, true, "S10", 2, "-", 4, "-", 0,
         {"sound:whatamess"}},
        {"a killer hits a living killer's triple at 5: 2, no killer", 5, true, 5, true, true, "T10", 5,
         "killer_santiag1", 2, "-", 3, {"sound:gunshotsimple"}},
        {"a killer hits a living player's double at 1: -1, dead", 6, true, 1, false, true, "D10", 6,
         "killer_santiag1", -1, "killer_skull1", 2, {"sound:gunshotsimple", "sound:harmonica"}},
        {"a killer hits a dead player's number: it costs him", 5, true, -1, false, false, "T10", 2, "-", -1,
         "killer_skull1", 0, {"touch:T10"}},
        {"no killer hits a dead player's number: it costs him", 2, false, -2, false, false, "T10", -1,
         "killer_skull1", -2, "killer_skull1", 0, {"sound:whatamess"}},
        {"a single bull touches nobody", 3, false, 1, false, true, "SB", 3, "-", 1, "-", 0, {}},
        {"a double bull touches nobody", 6, true, 1, false, true, "DB", 6, "killer_santiag1", 1, "-", 0, {}},
        {"nobody's number changes nothing", 6, true, 1, false, true, "T20", 6, "killer_santiag1", 1, "-", 0, {}},
    };
    // Each case gets a fresh match with homes 5, 10, 15, set up by the first dart, then counters
    // forced; the host is cleared so only the tested dart's events are compared.
    for (const DartCase& c : cases) {
        SCOPED_TRACE(c.why);
        Match m({5, 10, 15});
        m.Begin();
        m.Set(0, c.counter0, c.killer0);
        m.Set(1, c.counter1, c.killer1, c.alive1);
        // Player 2 starts at 2 and must stay there: a dart only touches the thrower and the owner
        // of the number hit.
        m.Set(2, 2, false);
        m.host.Clear();
        // A single dart returns Continue in every case, even one that kills.
        EXPECT_EQ(m.game->PostDartsChecks(c.hit, m.players, 2, 0, 1), TurnResult::Continue);
        EXPECT_EQ(m.P(0).NbColVal, c.counter0After);
        EXPECT_EQ(Status(m.P(0)), c.status0);
        EXPECT_EQ(m.P(0).killer, std::string(c.status0) == "killer_santiag1");
        // Alive means a counter of zero or more: 0 still lives, -1 is dead.
        EXPECT_EQ(m.P(0).alive, c.counter0After >= 0);
        EXPECT_EQ(m.P(1).NbColVal, c.counter1After);
        EXPECT_EQ(Status(m.P(1)), c.status1);
        EXPECT_EQ(m.P(1).killer, std::string(c.status1) == "killer_santiag1");
        EXPECT_EQ(m.P(1).alive, c.counter1After >= 0);
        // Score is stored as a Number and hits as an int; both count the points the thrower earned
        // with this dart.
        EXPECT_EQ(m.P(0).score, Number(c.score0));
        EXPECT_EQ(m.P(0).hits, c.score0);
        EXPECT_EQ(m.P(2).NbColVal, 2);
        EXPECT_EQ(m.host.events, c.events);
        // Any change of a counter shows every counter as a whole number.
        if (!c.events.empty()) {
            // Cases without events leave the cell as the first dart made it, so only cases with
            // events are checked.
            EXPECT_EQ(m.P(1).LSTColVal[1], ColumnCell(Number(c.counter1After), "int"));
        }
    }
}

// With the dart counted in round 2, a killer's triple on a living player scores 3, and points per
// round is 3 / 2 = 1.5; a player with no score shows 0.0, with one decimal place.
TEST(KillerPlay, StatisticsAreScoreAndScorePerRound) {
    Match m({5, 10});
    m.Begin();
    m.Set(0, 6, true);
    m.game->PostDartsChecks("T10", m.players, 2, 0, 1);
    EXPECT_EQ(TextOf(m.P(0).Stats.At("Score")), "3");
    EXPECT_EQ(TextOf(m.P(0).Stats.At("Points Per Round")), "1.5");
    EXPECT_EQ(TextOf(m.P(1).Stats.At("Points Per Round")), "0.0");
}

// Options holding only the round limit, given as text.
GameOptions Rounds(int maxRound) {
    GameOptions opts;
    opts.Set("Max_Round", std::to_string(maxRound));
    return opts;
}

// Sets home numbers before any dart, so the first dart keeps them instead of dealing.
ScriptedMatch& WithHomes(ScriptedMatch& match, const std::vector<int>& homes) {
    for (std::size_t i = 0; i < homes.size(); ++i) match.P<CPlayerExtended>(static_cast<int>(i)).Camembert = homes[i];
    return match;
}

// Bob's D3 as a non-killer costs him two: 1 - 2 = -1, dead. Ann, left alone at 1, only wins once
// her counter reaches 5. Three S3 bring her to 4 in round 2, Bob's round-2 turn is skipped, and
// her first S3 of round 3 makes 5.
TEST(KillerMatch, LoneSurvivorPlaysOnUntilHeIsAKillerAndThenWins) {
    ScriptedMatch match("Killer", {"Ann", "Bob"});
    WithHomes(match, {3, 9});
    match.Play({"S20", "S20", "S20",  // Ann
                "D3", "S20", "S20",   // Bob, no killer, hits Ann's double and dies
                "S3", "S3", "S3",     // Ann at 4, alone but no killer
                "S3"});               // Bob is skipped; Ann reaches 5 and wins
    EXPECT_TRUE(match.done);
    EXPECT_EQ(match.result, TurnResult::Winner);
    EXPECT_EQ(match.winnerName, "Ann");
    EXPECT_EQ(match.actualround, 3);
    ASSERT_EQ(match.skipped.size(), 1u);
    EXPECT_EQ(match.skipped[0].round, 2);
    EXPECT_EQ(match.skipped[0].player, 1);
    // One 5000 pause after the win, and the events end with the killer sound, the win sound, then
    // the pause.
    EXPECT_EQ(match.host.pauses, std::vector<int>{5000});
    // The winner's sound comes before the pause.
    const auto& ev = match.host.events;
    EXPECT_EQ(std::vector<std::string>(ev.end() - 3, ev.end()),
              (std::vector<std::string>{"sound:yiha", "sound:harmonica", "pause:5000"}));
}

// Ann's D9 costs her 2 (1 - 2 = -1), yet she throws her remaining darts; Bob's T3 on a dead
// player's number costs him 3 (1 - 3 = -2). With nobody alive the match ends with LastRound, not a
// winner, and the last three strokes are never thrown.
TEST(KillerMatch, MatchEndsWithoutWinnerWhenNobodyIsLeftAlive) {
    ScriptedMatch match("Killer", {"Ann", "Bob"});
    WithHomes(match, {3, 9});
    match.Play({"D9", "S20", "S20",      // Ann, no killer, hits Bob's double and dies
                "T3",                    // Bob, no killer, hits the dead Ann's triple and dies too
                "S20", "S20", "S20"});
    EXPECT_FALSE(match.stuck);
    EXPECT_TRUE(match.done);
    EXPECT_EQ(match.result, TurnResult::LastRound);
    EXPECT_EQ(match.thrown.size(), 4u);

    // A back-up can bring a match of dead players back to the button: it ends there too.
    auto& game = dynamic_cast<Killer::CGame&>(*match.game);
    EXPECT_EQ(game.EarlyPlayerButton(match.players, 0, 1), TurnResult::LastRound);
}

// Three players and a limit of three rounds. In each case someone dies in round 1 by hitting Ann's
// double as a non-killer, and the other two throw six darts in each later round. So 9 + 6 + 6 = 21
// darts are thrown whether the end comes at a dead last player's skipped turn or at the living
// last player's third dart.
TEST(KillerMatch, RoundLimitEndsTheMatchAlsoWhenTheLastPlayerIsDead) {
    struct Case {
        const char* why;
        std::vector<std::string> round1;  // Ann, Bob and Cy; homes 3, 9, 15
        std::vector<std::string> laterRounds;
        std::size_t thrown;
        int lastSkippedPlayer;
    } cases[] = {
        {"the last player is dead: his skipped turn in round 3 ends it",
         {"S20", "S20", "S20", "S20", "S20", "S20", "D3", "S20", "S20"},
         {"S20", "S20", "S20", "S20", "S20", "S20"}, 9 + 6 + 6, 2},
        {"a middle player is dead: the last player's third dart ends it",
         {"S20", "S20", "S20", "D3", "S20", "S20", "S20", "S20", "S20"},
         {"S20", "S20", "S20", "S20", "S20", "S20"}, 9 + 6 + 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ScriptedMatch match("Killer", {"Ann", "Bob", "Cy"}, Rounds(3));
        WithHomes(match, {3, 9, 15});
        std::vector<std::string> script = c.round1;
        for (int round = 2; round <= 3; ++round) script.insert(script.end(), c.laterRounds.begin(), c.laterRounds.end());
        // Thirty spare darts: if the round limit failed to end the match they would be thrown and
        // the count would differ.
        for (int extra = 0; extra < 30; ++extra) script.push_back("S20");
        match.Play(script);
        EXPECT_TRUE(match.done);
        EXPECT_EQ(match.result, TurnResult::LastRound);
        EXPECT_EQ(match.thrown.size(), c.thrown);
        ASSERT_FALSE(match.skipped.empty());
        // The last skip is the dead player's turn in round 3: Cy (2) when he is last, Bob (1) when
        // in the middle, where it comes before Cy finishes.
        EXPECT_EQ(match.skipped.back().round, 3);
        EXPECT_EQ(match.skipped.back().player, c.lastSkippedPlayer);
    }
}

// Limit of one round. Bob's button in round 1 while alive does not end the match, so round 2 is
// played; once he is dead after D3 (1 - 2 = -1), his button in round 2 ends it with LastRound.
TEST(KillerMatch, DeadLastPlayerPressingTheButtonPastTheLimitEndsTheMatch) {
    ScriptedMatch match("Killer", {"Ann", "Bob"}, Rounds(1));
    WithHomes(match, {3, 9});
    match.Play({"S20", "S20", "S20",  // Ann
                "PLAYERBUTTON",       // Bob ends the last round early: a living player plays on
                "S20", "S20", "S20",  // Ann, round 2
                "D3",                 // Bob hits Ann's double and dies at his first dart
                "PLAYERBUTTON"});
    EXPECT_TRUE(match.done);
    EXPECT_EQ(match.result, TurnResult::LastRound);
    EXPECT_EQ(match.thrown.back().round, 2);
    EXPECT_EQ(match.thrown.back().stroke, "PLAYERBUTTON");
}

// Round 2 trace: Ann's T3 takes her to 4 and S3 to 5 and killer. Bob, dead since his D15 in round
// 1, is skipped, so the back-up at Cy's first dart has no saved turn of Bob's to return to and
// lands on the start of Ann's turn.
TEST(KillerMatch, BackUpPassesOverADeadPlayerToTheTurnBefore) {
    ScriptedMatch match("Killer", {"Ann", "Bob", "Cy"});
    WithHomes(match, {3, 9, 15});
    match.Play({"S20", "S20", "S20",  // Ann
                "D15", "S20", "S20",  // Bob hits Cy's double and dies
                "S20", "S20", "S20",  // Cy
                "T3", "S3", "S20",    // Ann becomes a killer
                "BACKUPBUTTON"});     // Cy, at his first dart of round 2 (Bob is skipped)
    EXPECT_FALSE(match.done);
    EXPECT_EQ(match.backupFailures, 0);
    // Back at the start of Ann's round-2 turn, her darts undone.
    EXPECT_EQ(match.actualround, 2);
    EXPECT_EQ(match.actualplayer, 0);
    EXPECT_EQ(match.playerlaunch, 1);
    // Counter, killer status and score return to what they were before her round-2 turn: her
    // round-2 points (3 + 1) are gone.
    EXPECT_EQ(match.P<CPlayerExtended>(0).NbColVal, 1);
    EXPECT_FALSE(match.P<CPlayerExtended>(0).killer);
    EXPECT_EQ(match.P<CPlayerExtended>(0).score, Number(0));
    EXPECT_FALSE(match.P<CPlayerExtended>(1).alive);
    // Both passes over Bob were skips, neither saved a back-up of his turn.
    ASSERT_EQ(match.skipped.size(), 2u);
    EXPECT_EQ(match.skipped[1].stroke, "BACKUPBUTTON");
}

TEST(KillerMatch, BackUpIntoTheFirstTurnKeepsTheHomeNumbers) {
    // Seed 3 makes the deal fixed; Ann's three bulls change nothing, so only the deal has
    // happened.
    Rng().Seed(3);
    ScriptedMatch match("Killer", {"Ann", "Bob"});
    match.Play({"SB", "SB", "SB"});
    const std::vector<int> dealt{match.P<CPlayerExtended>(0).Camembert, match.P<CPlayerExtended>(1).Camembert};
    EXPECT_NE(dealt[0], Killer::NoHomeNumber);
    // Bob takes the back-up at his first dart: Ann starts her first turn again, and the
    // numbers everybody has seen stay.
    match.Play({"BACKUPBUTTON"});
    EXPECT_EQ(match.actualplayer, 0);
    EXPECT_EQ(match.actualround, 1);
    EXPECT_EQ(match.backupFailures, 0);
    // The back-up into the first turn must not deal again: the numbers and the red home cell stay
    // as they were.
    EXPECT_EQ(match.P<CPlayerExtended>(0).Camembert, dealt[0]);
    EXPECT_EQ(match.P<CPlayerExtended>(1).Camembert, dealt[1]);
    EXPECT_EQ(match.P<CPlayerExtended>(1).LSTColVal[0], ColumnCell(Number(dealt[1]), "txt", "red"));
}

// Home numbers run from 1 to 20, so 21 players cannot each get one. The first dart ends the match
// with LastRound before any stroke is thrown, shows one message and logs an error.
TEST(KillerMatch, MoreThanTwentyPlayersAreRefusedAtOnce) {
    std::vector<std::string> names;
    for (int i = 1; i <= 21; ++i) names.push_back("P" + std::to_string(i));
    ScriptedMatch match("Killer", names);
    match.Play({"S1", "S2", "S3"});
    EXPECT_TRUE(match.done);
    EXPECT_FALSE(match.stuck);
    EXPECT_EQ(match.result, TurnResult::LastRound);
    EXPECT_TRUE(match.thrown.empty());
    for (int i = 0; i < 21; ++i) EXPECT_EQ(match.P<CPlayerExtended>(i).Camembert, Killer::NoHomeNumber);
    ASSERT_EQ(match.host.messages.size(), 1u);
    EXPECT_EQ(match.host.messages[0].texts, std::vector<std::string>{"Killer: 20 players at most"});
    EXPECT_NE(match.Log().find("[ERROR] Killer is played by 20 players at most, this match has 21"),
              std::string::npos);
    auto& game = dynamic_cast<Killer::CGame&>(*match.game);
    // Asked directly, the deal for 21 players refuses, and there is nothing to send to other
    // clients.
    EXPECT_FALSE(game.DefinitCamembert(match.players, 21));
    EXPECT_TRUE(game.GetRandom(match.players, 1, 0, 1).is_null());
}

// Limit of 4 rounds, 2 players; the arguments are player, then round. Only player 1, last in
// order, in round 4 ends the match; earlier turns just report Missed!.
TEST(KillerButtons, MissButtonEndsTheLastTurnOfTheLastRound) {
    Match m({5, 10}, 4);
    EXPECT_EQ(m.game->MissButtonPressed(m.players, 1, 3), MissResult(std::string("Missed!")));
    EXPECT_EQ(m.game->MissButtonPressed(m.players, 0, 4), MissResult(std::string("Missed!")));
    EXPECT_EQ(m.game->MissButtonPressed(m.players, 1, 4), MissResult(TurnResult::LastRound));
    // A living player's button has no last-round test.
    EXPECT_EQ(m.game->EarlyPlayerButton(m.players, 1, 4), std::nullopt);
}

// Players are ordered by score, lowest first: Bob at 10 leads, and both players named Ann at 40
// remain, so equal names do not merge players.
TEST(KillerOrder, NextMatchStartsWithTheLowestScoreAndKeepsEveryPlayer) {
    Match m({1, 2, 3});
    const int scores[] = {40, 10, 40};
    for (int i = 0; i < 3; ++i) {
        m.P(i).score = scores[i];
        m.P(i).PlayerName = i == 1 ? "Bob" : "Ann";
    }
    EXPECT_EQ(m.game->DefineNextGameOrder(m.players), (std::vector<std::string>{"Bob", "Ann", "Ann"}));
}

// Plays a whole match where everybody aims at his own number until he is a killer and
// then at the next living player's number; gives the strokes.
std::vector<std::string> PlayAimed(ScriptedMatch& match, const std::vector<std::string>& strokes = {}) {
    std::vector<std::string> out;
    std::size_t next = 0;
    // Play({}) first starts the match without a stroke. The loop stops at the match's end, when
    // the harness is stuck, or after 2000 strokes, so a match that never ends cannot hang the
    // test.
    match.Play({});
    while (!match.done && !match.stuck && out.size() < 2000) {
        std::string stroke;
        if (!strokes.empty()) {
            // Given strokes are replayed in order; at() throws if the replay needs more than were
            // recorded.
            stroke = strokes.at(next++);
        } else {
            const int n = match.players.Count();
            const auto& me = match.P<CPlayerExtended>(match.actualplayer);
            int target = me.Camembert;
            // A killer aims at the first living player after himself in seat order, wrapping
            // round; if none is alive he keeps aiming at his own number.
            if (me.killer)
                for (int k = 1; k < n; ++k) {
                    const auto& other = match.P<CPlayerExtended>((match.actualplayer + k) % n);
                    if (other.alive) {
                        target = other.Camembert;
                        break;
                    }
                }
            // First and third darts are triples, the second a single.
            stroke = (match.playerlaunch == 2 ? "S" : "T") + std::to_string(target);
        }
        out.push_back(stroke);
        match.Play({stroke});
    }
    return out;
}

TEST(KillerNetwork, SlavePlaysTheMastersHomeNumbersForAWholeMatch) {
    const std::vector<std::string> names{"Ann", "Bob", "Cy", "Dee"};
    Rng().Seed(21);
    // The master, seeded with 21, deals and plays an aimed match to a winner; its strokes are kept
    // for the slave.
    ScriptedMatch master("Killer", names, {}, ScriptedMatch::Role::Master);
    const std::vector<std::string> strokes = PlayAimed(master);
    ASSERT_TRUE(master.done);
    EXPECT_EQ(master.result, TurnResult::Winner);

    // Only the first dart of the match sends something: the numbers in player order.
    std::string expected = "[";
    for (int i = 0; i < 4; ++i)
        expected += (i ? "," : "") + std::to_string(master.P<CPlayerExtended>(i).Camembert);
    EXPECT_EQ(master.randoms.at(0), expected + "]");
    // Every other entry is null: no later dart sends anything.
    EXPECT_EQ(std::count(master.randoms.begin(), master.randoms.end(), "null"),
              static_cast<long>(master.randoms.size()) - 1);

    // The slave's Rng gets a different seed, so any local draw would give other numbers. Fed the
    // master's entries and the same strokes, it must end with the same winner, skips, counters,
    // scores and columns.
    Rng().Seed(1234);
    ScriptedMatch slave("Killer", names, {}, ScriptedMatch::Role::Slave);
    slave.FeedRandoms(master.randoms);
    PlayAimed(slave, strokes);
    EXPECT_TRUE(slave.done);
    EXPECT_EQ(slave.result, master.result);
    EXPECT_EQ(slave.winnerName, master.winnerName);
    EXPECT_EQ(slave.skipped.size(), master.skipped.size());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[static_cast<std::size_t>(i)]);
        const auto& s = slave.P<CPlayerExtended>(i);
        const auto& m = master.P<CPlayerExtended>(i);
        EXPECT_EQ(s.Camembert, m.Camembert);
        EXPECT_EQ(s.NbColVal, m.NbColVal);
        EXPECT_EQ(s.score, m.score);
        EXPECT_EQ(s.LSTColVal, m.LSTColVal);
    }
    // The slave dealt nothing of its own.
    const long long after = Rng().Int(0, 1LL << 40);
    Rng().Seed(1234);
    EXPECT_EQ(after, Rng().Int(0, 1LL << 40));
}

// Each bad list must be refused: RandomIsFromNet stays false, an error is logged, and the first
// dart deals three distinct local numbers instead.
TEST(KillerNetwork, UnusableNumbersFromTheMasterAreRefusedAndDealtLocally) {
    struct Case {
        const char* why;
        const char* json;
    } cases[] = {
        {"one number short", "[2, 7]"},
        {"one number too many", "[2, 7, 9, 11]"},
        {"a number twice", "[2, 7, 7]"},
        {"a number off the board", "[2, 7, 21]"},
        {"no number at all", "[0, 7, 9]"},
        {"numbers as texts", "[\"2\", \"7\", \"9\"]"},
        {"not a list", "{\"0\": 2}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Match m({0, 0, 0});
        m.game->SetRandom(m.players, 1, 0, 1, RandomValue::parse(c.json));
        EXPECT_FALSE(m.game->RandomIsFromNet);
        EXPECT_NE(m.settings.log.str().find("[ERROR] Unusable home numbers from the master client"),
                  std::string::npos);
        m.Begin();
        const std::vector<int> homes = m.Homes();
        EXPECT_EQ(std::set<int>(homes.begin(), homes.end()).size(), 3u);
        EXPECT_NE(homes[0], Killer::NoHomeNumber);
    }
    // A usable list is taken as it comes, by player position.
    Match m({0, 0, 0});
    // A good list is used unsorted, by player position, while a local deal is sorted; afterwards a
    // later dart has nothing to send.
    m.game->SetRandom(m.players, 1, 0, 1, RandomValue::parse("[14, 2, 8]"));
    EXPECT_TRUE(m.game->RandomIsFromNet);
    m.Begin();
    EXPECT_EQ(m.Homes(), (std::vector<int>{14, 2, 8}));
    EXPECT_TRUE(m.game->GetRandom(m.players, 1, 1, 1).is_null());
}

}  // namespace
