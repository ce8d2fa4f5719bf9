/*
 * Checks the 321 Zlip game module through a Match harness that builds players and the game from
 * the registered module, with the two modes passed as "True"/"False" text. Each dart goes through
 * PreDartsChecks and then PostDartsChecks, and the tests read scores, zlip counts, column cells,
 * host events and messages afterwards. Table-driven cases cover bounces past 321, zlips of players
 * on the landing score, the coloured hints shown before a dart, SearchZap's suggestions for every
 * total, the end of the last round, the buttons and the next match order. A scripted match plays a
 * whole game through to a win.
 */
#include "games/321_Zlip.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/RecordingHost.h"
#include "support/ScriptedMatch.h"
#include "support/Settings.h"

namespace {

using Zlip321::CPlayerExtended;

// The defaults match the module's own options (advanced=True, master=False), so Match(n) plays the
// game as configured out of the box.
struct Modes {
    bool advanced = true;
    bool master = false;
};

// A 321 Zlip match as the match loop sets it up.
struct Match {
    // Options are set the way the menu hands them over: Max_Round as a whole number, the two modes
    // as text. Players are named P0, P1 and so on, which the win message quotes ("P0 won with 1
    // zap !").
    explicit Match(int n, Modes modes = {}, int maxRound = 10) {
        const GameModule& module = *FindGameModule("321_Zlip");
        GameOptions opts = module.GameOpts;
        opts.Set("Max_Round", static_cast<long long>(maxRound));
        opts.Set("advanced", std::string(modes.advanced ? "True" : "False"));
        opts.Set("master", std::string(modes.master ? "True" : "False"));
        for (int i = 0; i < n; ++i) {
            players.Add(module.MakePlayer(i, n, settings.config, Resolution{}));
            players[static_cast<std::size_t>(i)].PlayerName = "P" + std::to_string(i);
        }
        // MakeGame returns the base game type; the cast gives the tests the Zlip fields such as
        // ScoreMap, maxround, winner and the two back-ups.
        game.reset(dynamic_cast<Zlip321::CGame*>(
            module.MakeGame(host, "321_Zlip", n, opts, settings.config, settings.logs).release()));
    }

    // One dart in the match loop's order: PreDartsChecks prepares the turn and the hints, then
    // PostDartsChecks scores the hit and returns the turn result.
    TurnResult Dart(int round, int player, int launch, const std::string& hit) {
        game->PreDartsChecks(players, round, player, launch);
        return game->PostDartsChecks(hit, players, round, player, launch);
    }
    CPlayerExtended& P(int i) { return players.As<CPlayerExtended>(static_cast<std::size_t>(i)); }
    // Columns 0 to 2 as "code/colour" ("-" for an empty cell).
    std::vector<std::string> Hints(int i) {
        std::vector<std::string> out;
        for (std::size_t c = 0; c <= 2; ++c) {
            const ColumnCell& cell = P(i).LSTColVal[c];
            // An empty text cell reads "-"; any other cell reads text/kind/colour, with "" for no
            // colour, so an earlier dart's points read "7/int/".
            out.push_back(cell.kind == "txt" && TextOf(cell.value).empty()
                              ? "-"
                              : TextOf(cell.value) + "/" + cell.kind + "/" + cell.color.value_or(""));
        }
        return out;
    }

    Settings settings;
    RecordingHost host;
    PlayerList players;
    std::unique_ptr<Zlip321::CGame> game;
};

// True only when the last column (index 6) holds the zlip picture as an image cell.
bool ShowsZlip(const CPlayerExtended& p) {
    return p.LSTColVal[6] == ColumnCell(std::string("321Zap_zlip"), "image");
}

TEST(ZlipModule, RegisteredWithItsOptionsRecordsAndColumns) {
    const GameModule* module = FindGameModule("321_Zlip");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(OptionsText(module->GameOpts), "Max_Round=10|advanced=True|master=False|");
    std::vector<std::string> records;
    for (const auto& [name, order] : module->GameRecords) records.push_back(name + ":" + order);
    EXPECT_EQ(records, (std::vector<std::string>{"Zlips:DESC", "Zlipped:ASC", "Points Per Round:DESC"}));
    EXPECT_EQ(module->Headers, (std::vector<std::string>{"D1", "D2", "D3", "", "", "", ""}));
    EXPECT_EQ(module->GameLogo, "321_Zlip.png");
    // A fresh match starts every player with no zlips made and none taken.
    Match m(3);
    EXPECT_EQ(m.P(2).x, 2);
    EXPECT_EQ(m.P(2).GetZap(), 0);
    EXPECT_EQ(m.P(2).GetZapped(), 0);
    EXPECT_EQ(m.game->maxround, 10);
    EXPECT_EQ(m.game->ScoreMap.At("SB"), 50) << "the single bull is worth 50 here";
    EXPECT_EQ(m.game->ScoreMap.At("DB"), 50);
    EXPECT_EQ(m.game->ScoreMap.begin()->first, "SB") << "the order of the board's point table";
}

// One dart of player 0 against player 1, in round 2.
struct DartCase {
    const char* why;
    Modes modes;
    // start and other are the scores of players 0 and 1 before the dart; zlipsBefore is written to
    // player 0's havezapped.
    int start, zlipsBefore, other;
    const char* hit;
    // The expected values afterwards: player 0's score, player 1's score, the zlips player 0 has
    // made and the zlips player 1 has taken.
    int score, otherAfter, zlips, otherZlipped;
    TurnResult result;
    std::vector<std::string> events;  // sounds and hit sounds, in order
    const char* message;              // "" for none
    bool picture;                     // the zlip picture in the last column
    int totalPoints;
};

// Worked bounce: 300 + 60 = 360 is 39 over 321, so the score falls to 321 - 39 = 282, and a player
// already on 282 is zlipped. Exactly 321 depends on the modes: advanced without a zlip gives a
// free zlip and 0, master without a zlip gives 0 and nothing, and a zlip already made, or neither
// mode, wins.
TEST(ZlipDarts, BounceZlipsAndTheWayTo321) {
    const Modes byDefault{true, false};
    const Modes master{true, true};
    const Modes masterOnly{false, true};
    const Modes plain{false, false};
    // clang-format off
    const DartCase cases[] = {
        {"300 + T20 = 360 bounces back to 282", byDefault, 300, 0, 0, "T20", 282, 0, 0, 0, TurnResult::TurnOver,
         {"sound:toohigh"}, "Damn, you get too high !", false, 0},
        {"a bounce onto the other's score zlips him", byDefault, 300, 0, 282, "T20", 282, 0, 1, 1,
         TurnResult::TurnOver, {"sound:toohigh", "sound:zapdamn"}, "Zapped!", true, 0},
        {"321 before any zlip: a free zlip and back to 0", byDefault, 300, 0, 0, "T7", 0, 0, 1, 0,
         TurnResult::TurnOver, {"sound:zapdamn"}, "Gosh ! You picked up a free Zlip !", true, 0},
        {"321 with a zlip made wins", byDefault, 300, 1, 0, "T7", 321, 0, 1, 0, TurnResult::Winner,
         {"sound:zapdamn"}, "P0 won with 1 zap !", false, 21},
        {"master, no zlip: back to 0 with nothing", master, 300, 0, 0, "T7", 0, 0, 0, 0, TurnResult::TurnOver,
         {"sound:whatamess"}, "Ho Dear ! You have to Zlip first !", false, 0},
        {"master alone acts the same", masterOnly, 300, 0, 0, "T7", 0, 0, 0, 0, TurnResult::TurnOver,
         {"sound:whatamess"}, "Ho Dear ! You have to Zlip first !", false, 0},
        {"master with a zlip made wins", master, 300, 2, 0, "T7", 321, 0, 2, 0, TurnResult::Winner,
         {"sound:zapdamn"}, "P0 won with 2 zap !", false, 21},
        {"neither mode: 321 wins at once", plain, 300, 0, 0, "T7", 321, 0, 0, 0, TurnResult::Winner,
         {"sound:zapdamn"}, "P0 won with 0 zap !", false, 21},
        {"landing on 150 zlips the player on 150", byDefault, 100, 0, 150, "SB", 150, 0, 1, 1, TurnResult::Continue,
         {"touch:SB", "sound:zapdamn"}, "Zapped!", true, 50},
        {"a zlip without a mode shows no picture", plain, 100, 0, 150, "DB", 150, 0, 1, 1, TurnResult::Continue,
         {"touch:DB", "sound:zapdamn"}, "Zapped!", false, 50},
        {"a player at 0 is never zlipped by a player back at 0", master, 300, 0, 0, "T7", 0, 0, 0, 0,
         TurnResult::TurnOver, {"sound:whatamess"}, "Ho Dear ! You have to Zlip first !", false, 0},
        {"an ordinary dart: its own sound, no message", byDefault, 0, 0, 10, "SB", 50, 10, 0, 0, TurnResult::Continue,
         {"touch:SB"}, "", false, 50},
        {"exactly 321 - 1 is still ordinary", byDefault, 300, 0, 0, "S20", 320, 0, 0, 0, TurnResult::Continue,
         {"touch:S20"}, "", false, 20},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new two-player match for each case, so no score, sound or message carries over from
        // one case to the next.
        Match m(2, c.modes);
        m.P(0).score = c.start;
        m.P(0).havezapped = c.zlipsBefore;
        m.P(1).score = c.other;
        const std::string hit = c.hit;
        // Round 2 keeps the round-1 intro sound out, and clearing the host after the pre-dart step
        // leaves only the dart's own events to count.
        m.game->PreDartsChecks(m.players, 2, 0, 1);
        m.host.Clear();
        EXPECT_EQ(m.game->PostDartsChecks(hit, m.players, 2, 0, 1), c.result);
        EXPECT_EQ(m.P(0).score, Number(c.score));
        EXPECT_EQ(m.P(1).score, Number(c.otherAfter));
        EXPECT_EQ(m.P(0).GetZap(), c.zlips);
        EXPECT_EQ(m.P(1).GetZapped(), c.otherZlipped);
        // A message is also logged as an event with a "message:" prefix, hence one extra event
        // when a message is expected; the loop below drops those so only sounds and hit sounds are
        // compared.
        EXPECT_EQ(m.host.events.size(), c.events.size() + (std::string(c.message).empty() ? 0 : 1));
        std::vector<std::string> heard;
        for (const auto& e : m.host.events)
            if (e.rfind("message:", 0) != 0) heard.push_back(e);
        EXPECT_EQ(heard, c.events);
        if (std::string(c.message).empty()) {
            EXPECT_TRUE(m.host.messages.empty());
        } else {
            ASSERT_EQ(m.host.messages.size(), 1u) << "one message, the last one set";
            EXPECT_EQ(m.host.messages[0].texts, std::vector<std::string>{c.message});
            EXPECT_EQ(m.host.messages[0].waitMs, 3000);
            EXPECT_EQ(m.host.messages[0].position, "middle");
            EXPECT_EQ(m.host.messages[0].size, "big");
        }
        EXPECT_EQ(ShowsZlip(m.P(0)), c.picture);
        EXPECT_EQ(m.P(0).TotalPoints, Number(c.totalPoints)) << "bounces and returns to 0 add no points";
        // With launch 1 the dart's own points land in column 0, even when the score bounced or
        // went back to 0.
        EXPECT_EQ(m.P(0).LSTColVal[0], ColumnCell(Number(m.game->ScoreMap.At(hit)), "int"));
        EXPECT_EQ(m.P(0).dartsthrown, 1);
        if (c.result == TurnResult::Winner) {
            // On a win the game records player 0's index as the winner.
            EXPECT_EQ(m.game->winner, 0);
            EXPECT_EQ(m.P(0).hits, Multiplier(hit)) << "the winning dart's hits count";
        }
    }
}

TEST(ZlipDarts, OneDartCanZlipEveryPlayerOnTheSameScore) {
    Match m(4);
    m.P(0).score = 40;
    m.P(1).score = 100;
    m.P(2).score = 80;
    m.P(3).score = 100;
    // Player 0 goes 40 + 60 = 100: both players on 100 fall to 0 and player 0 makes two zlips,
    // while player 2 on 80 is untouched. Points per round is the 60 points over 3 rounds, 20.0.
    m.Dart(3, 0, 1, "T20");
    EXPECT_EQ(m.P(1).score, Number(0));
    EXPECT_EQ(m.P(3).score, Number(0));
    EXPECT_EQ(m.P(2).score, Number(80));
    EXPECT_EQ(m.P(0).GetZap(), 2);
    EXPECT_EQ(m.P(1).GetZapped() + m.P(3).GetZapped(), 2);
    // Stats hold their values as text, so the counts are compared as strings.
    EXPECT_EQ(TextOf(m.P(0).Stats.At("Zlips")), "2");
    EXPECT_EQ(TextOf(m.P(3).Stats.At("Zlipped")), "1");
    EXPECT_EQ(TextOf(m.P(0).Stats.At("Points Per Round")), "20.0");
    EXPECT_NE(m.settings.log.str().find("The player 3 has been zlipped !"), std::string::npos);
}

// Before a dart of player 0 in round 2: the hints in every player's first three columns.
struct HintCase {
    const char* why;
    Modes modes;
    // zlips is written to player 0's havezapped; launch is the dart number about to be thrown.
    int zlips;
    int launch;
    std::vector<int> scores;  // player 0 first
    // One entry per player, each holding the three first columns as Hints returns them.
    std::vector<std::vector<std::string>> hints;
};

// Red darts finish player 0 on 321 and sit in his own row; green darts land him on another
// player's score and purple ones bounce back onto it, both in that player's row. Worked: 200
// leaves 121 = 50 + 50 + 21, and from 300 a player on 290 needs 52 = 20 + 32, since 352 bounces to
// 321 - 31 = 290.
TEST(ZlipHints, RedFinishesGreenZlipsPurpleBounces) {
    const Modes plain{false, false};
    const Modes byDefault{true, false};
    const std::vector<std::string> none{"-", "-", "-"};
    // clang-format off
    const HintCase cases[] = {
        {"121 to go: SB, SB, T7", plain, 0, 1, {200, 0}, {{"SB/int/red", "SB/int/red", "T7/int/red"}, none}},
        {"100 to go: SB, SB", plain, 0, 1, {221, 0}, {{"SB/int/red", "SB/int/red", "-"}, none}},
        {"60 to go: T20", plain, 0, 1, {261, 0}, {{"T20/int/red", "-", "-"}, none}},
        {"41 to go at the third dart: nothing", plain, 0, 3, {280, 0}, {{"-", "-", "-"}, none}},
        {"43 to go at dart 2: the S20 has no partner, D20 and S3 do", plain, 0, 2, {278, 0},
         {{"-", "D20/int/red", "S3/int/red"}, none}},
        {"advanced mode before the first zlip: no finish shown", byDefault, 0, 1, {261, 0}, {none, none}},
        {"advanced mode after a zlip: the finish is shown", byDefault, 1, 1, {261, 0}, {{"T20/int/red", "-", "-"}, none}},
        {"a player 60 ahead: T20 in green", byDefault, 0, 1, {100, 160},
         {none, {"T20/int/green", "-", "-"}}},
        {"a player 10 behind: S20 then D16 bounce onto him", byDefault, 0, 1, {300, 290},
         {none, {"S20/int/purple", "D16/int/purple", "-"}}},
        {"a player on the same score: one T14 bounces back onto it", byDefault, 0, 1, {300, 300},
         {none, {"T14/int/purple", "-", "-"}}},
        {"a player far behind: no bounce reaches him", byDefault, 0, 1, {100, 50}, {none, none}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(static_cast<int>(c.scores.size()), c.modes);
        for (std::size_t i = 0; i < c.scores.size(); ++i) m.P(static_cast<int>(i)).score = c.scores[i];
        m.P(0).havezapped = c.zlips;
        // Earlier darts of the turn leave their points in the columns before this dart.
        for (int d = 0; d < c.launch - 1; ++d)
            m.P(0).LSTColVal[static_cast<std::size_t>(d)] = ColumnCell(Number(7), "int");
        // Every hint case is checked before the dart, so the turn always goes on.
        EXPECT_EQ(m.game->PreDartsChecks(m.players, 2, 0, c.launch), TurnResult::Continue);
        for (std::size_t i = 0; i < c.hints.size(); ++i) {
            std::vector<std::string> expected = c.hints[i];
            // Player 0's earlier columns keep the 7 written above instead of a hint.
            for (int d = 0; i == 0 && d < c.launch - 1; ++d) expected[static_cast<std::size_t>(d)] = "7/int/";
            EXPECT_EQ(m.Hints(static_cast<int>(i)), expected) << "player " << i;
        }
    }
}

TEST(ZlipHints, FirstDartOfTheMatchPlaysTheIntroAndSavesTheTurn) {
    Match m(2);
    // Round 1, player 0, dart 1 is the first dart of the match: the intro plays once and the turn
    // is saved.
    m.game->PreDartsChecks(m.players, 1, 0, 1);
    EXPECT_EQ(m.host.sounds, std::vector<std::string>{"321Zlip_intro"});
    EXPECT_TRUE(m.game->BackUpPlayer.has_value());
    // Player 0's S5 puts him on 5, which the next player's hints aim at.
    m.game->PostDartsChecks("S5", m.players, 1, 0, 1);
    m.host.Clear();
    m.game->PreDartsChecks(m.players, 1, 0, 2);
    EXPECT_TRUE(m.host.sounds.empty());
    EXPECT_FALSE(m.game->PreviousBackUpPlayer.has_value()) << "no back-up within a turn";
    // A new player's first dart moves the saved turn into the previous back-up.
    m.game->PreDartsChecks(m.players, 1, 1, 1);
    EXPECT_TRUE(m.game->PreviousBackUpPlayer.has_value());
    // The previous player's dart (5) gives way to the S5 that would zlip him.
    EXPECT_EQ(m.Hints(0), (std::vector<std::string>{"S5/int/green", "-", "-"}));
}

// For every remaining total and dart number: every suggestion adds up exactly, has no more
// darts than remain, keeps every dart before the last below 321, and one is found whenever
// such darts exist (the search goes on past a first dart that has no partner).
TEST(ZlipHints, SearchZapSuggestionsAlwaysAddUpAndStayBelow321BeforeTheLastDart) {
    Match m(2);
    std::vector<int> values;  // every point value once
    // One flag per point value from 0 to 399, set for the values the board can score.
    std::vector<bool> isValue(400, false);
    for (const auto& [code, points] : m.game->ScoreMap) {
        if (!isValue[static_cast<std::size_t>(points)]) values.push_back(points);
        isValue[static_cast<std::size_t>(points)] = true;
    }
    auto is = [&](int v) { return v > 0 && v < 400 && isValue[static_cast<std::size_t>(v)]; };
    // The reference search: one dart scoring t, or two or three darts whose sums before the last
    // stay below both t and up, with the total exactly t.
    auto exists = [&](int up, int t, int darts) {
        if (is(t)) return true;
        for (int a : values) {
            if (a >= t || a >= up) continue;
            if (darts >= 2 && is(t - a)) return true;
            for (int b : values)
                if (darts >= 3 && b < t - a && a + b < up && is(t - a - b)) return true;
        }
        return false;
    };
    int found = 0;
    for (int launch = 1; launch <= 3; ++launch) {
        // SearchZap reads the dart number from the game, so it is set before each search.
        m.game->playerlaunch = launch;
        for (int up = 1; up <= Zlip321::WinTotal; ++up) {
            // Without ScoreDown a finish; with it a bounce, which three darts reach only up to 180.
            std::vector<int> downs{0};
            // down starts at up and the sum may not pass 180; with up 21 the downs run from 21 to
            // 159.
            for (int down = up; up + down <= 180; ++down) downs.push_back(down);
            for (int down : downs) {
                const int t = up + down;
                const auto darts = m.game->SearchZap(up, down);
                // No more darts than remain in the turn: three at dart 1, one at dart 3.
                ASSERT_LE(darts.size(), static_cast<std::size_t>(4 - launch))
                    << up << "+" << down << " dart " << launch;
                ASSERT_EQ(!darts.empty(), exists(up, t, 4 - launch))
                    << up << "+" << down << " dart " << launch;
                int sum = 0;
                for (std::size_t i = 0; i < darts.size(); ++i) {
                    const int* points = m.game->ScoreMap.Find(darts[i]);
                    ASSERT_NE(points, nullptr) << darts[i];
                    sum += *points;
                    if (i + 1 < darts.size()) {
                        // Each dart before the last keeps the running sum below up, so 321 is
                        // never reached early.
                        ASSERT_LT(sum, up)
                            << "dart " << i + 1 << " of " << up << "+" << down << " reaches 321";
                    }
                }
                if (!darts.empty()) {
                    ASSERT_EQ(sum, t) << up << "+" << down << " dart " << launch;
                    ++found;
                }
            }
        }
    }
    // At least 1000 totals must have a suggestion, so a SearchZap that returns nothing everywhere
    // cannot pass.
    EXPECT_GT(found, 1000);
}

TEST(ZlipEnd, LastRoundEndsWithTheLastPlayersLastDart) {
    // Max_Round is 2 and player 1 is the last of two players; only his last dart of round 2, or a
    // dart that ends his turn there (bounce, free zlip), gives LastRound, and a winning dart still
    // reports Winner.
    struct EndCase {
        const char* why;
        int round, player, launch, start, zlips;
        const char* hit;
        TurnResult result;
    };
    // clang-format off
    const EndCase cases[] = {
        {"last player's third dart in the last round", 2, 1, 3, 0, 0, "S1", TurnResult::LastRound},
        {"last player's bounce on dart 1 ends his last turn", 2, 1, 1, 300, 0, "T20", TurnResult::LastRound},
        {"last player's free zlip on dart 2 ends his last turn", 2, 1, 2, 300, 0, "T7", TurnResult::LastRound},
        {"last player wins with his third dart", 2, 1, 3, 300, 1, "T7", TurnResult::Winner},
        {"first player's third dart", 2, 0, 3, 0, 0, "S1", TurnResult::Continue},
        {"last player's third dart in an earlier round", 1, 1, 3, 0, 0, "S1", TurnResult::Continue},
        {"past the last round too", 3, 1, 3, 0, 0, "S1", TurnResult::LastRound},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(2, {}, 2);
        m.P(c.player).score = c.start;
        m.P(c.player).havezapped = c.zlips;
        EXPECT_EQ(m.Dart(c.round, c.player, c.launch, c.hit), c.result);
    }
}

TEST(ZlipEnd, ButtonsEndOnlyTheLastTurnOfTheLastRound) {
    Match m(3, {}, 4);
    // Arguments are the player index and the round: player 2 of 3 in round 4 with Max_Round 4 ends
    // the match; other players or rounds get no result.
    EXPECT_EQ(m.game->EarlyPlayerButton(m.players, 2, 4), TurnResult::LastRound);
    EXPECT_FALSE(m.game->EarlyPlayerButton(m.players, 1, 4).has_value());
    EXPECT_FALSE(m.game->EarlyPlayerButton(m.players, 2, 3).has_value());
    // MissButtonPressed returns either a turn result or the text to show.
    EXPECT_EQ(std::get<TurnResult>(m.game->MissButtonPressed(m.players, 2, 4)), TurnResult::LastRound);
    EXPECT_EQ(std::get<std::string>(m.game->MissButtonPressed(m.players, 0, 4)), "Missed!");
}

TEST(ZlipOrder, NextMatchStartsWithTheHighestScoreAndKeepsEveryPlayer) {
    Match m(4);
    const char* names[] = {"A", "B", "C", "A"};
    const int scores[] = {100, 250, 100, 300};
    for (int i = 0; i < 4; ++i) {
        m.P(i).PlayerName = names[i];
        m.P(i).score = scores[i];
    }
    // Highest score first; A and C both on 100 keep their seating order, and both players named A
    // stay.
    EXPECT_EQ(m.game->DefineNextGameOrder(m.players), (std::vector<std::string>{"A", "B", "A", "C"}));
    m.P(3).score = 0;
    // With the second A on 0 she moves to the end.
    EXPECT_EQ(m.game->DefineNextGameOrder(m.players), (std::vector<std::string>{"B", "A", "C", "A"}));
}

TEST(ZlipMatch, AFreeZlipFirstThenTheWin) {
    ScriptedMatch match("321_Zlip", {"Ann", "Bob"});
    // Ann: 180, then 300 + 21 = 321 with no zlip made gives a free zlip and 0, then 180 again,
    // then 321 with that zlip, on the 21st stroke in round 4. Bob throws only S1.
    const std::vector<std::string> strokes{
        "T20", "T20", "T20", "S1", "S1", "S1",  // 180 and 3
        "T20", "T20", "T7",  "S1", "S1", "S1",  // 321 before a zlip: back to 0 with a free zlip
        "T20", "T20", "T20", "S1", "S1", "S1",  // 180 and 9
        "T20", "T20", "T7",                     // 321 with a zlip made
        "S1",  "S1",  "S1",
    };
    match.Play(strokes);
    ASSERT_TRUE(match.result.has_value());
    EXPECT_EQ(*match.result, TurnResult::Winner);
    EXPECT_EQ(match.winnerName, "Ann");
    EXPECT_EQ(match.actualround, 4);
    EXPECT_EQ(match.thrown.size(), 21u) << "the match ends at the winning dart";
    EXPECT_EQ(match.P<CPlayerExtended>(0).GetZap(), 1);
    EXPECT_EQ(TextOf(match.P<CPlayerExtended>(0).Stats.At("Zlips")), "1");
    ASSERT_FALSE(match.host.messages.empty());
    EXPECT_EQ(match.host.messages.back().texts, std::vector<std::string>{"Ann won with 1 zap !"});
    // The free zlip is also written to the log.
    EXPECT_NE(match.Log().find("/!\\ Game in advanced mode - You did not Zlip, so you won a Zlip !"),
              std::string::npos);
}

}  // namespace
