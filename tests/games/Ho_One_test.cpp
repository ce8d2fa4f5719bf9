/*
 * Tests the Ho_One x01 module through a Match fixture that builds the players and the game the way
 * the match loop does, then throws darts by calling PreDartsChecks and then PostDartsChecks for
 * each one. The tests cover the module's registration, the checkout suggestions (against a worked
 * table and against a plain search over every score), scoring under the in and out rules, the
 * cells and averages, and the last-round endings. They also cover the turn back-up, league
 * handicaps, teams and freezing, the miss and early-player buttons, the next match's order and the
 * per-dart log recap. Each Match owns its settings, host, players and game, so no state is shared
 * between cases.
 */
#include "games/Ho_One.h"

#include <gtest/gtest.h>

#include <set>

#include "support/RecordingHost.h"
#include "support/Settings.h"

namespace {

using Ho_One::CPlayerExtended;
using Hits = std::vector<std::string>;
using Results = std::vector<TurnResult>;
using Opts = std::vector<std::pair<std::string, OptionValue>>;

// Boolean options are held as the texts "True" and "False", as OptionsText shows below, so an
// enabled option is the text "True".
const OptionValue kOn = std::string("True");

// An x01 match as the match loop sets it up: records, names, the game object and the
// CheckHandicap call made right after creation.
struct Match {
    // Builds n players, sets the names given for the first players and merges opts over the
    // module's defaults. If statsCsv is given, it is written as playerstats.csv before the game is
    // made, so that CheckHandicap can read it.
    explicit Match(int n, const Opts& opts = {}, const std::vector<std::string>& names = {},
                   const std::string& statsCsv = "")
        : settings("", {"--debuglevel=1"}) {
        if (!statsCsv.empty()) settings.home.WriteConfig(statsCsv, "playerstats.csv");
        const GameModule& module = *FindGameModule("Ho_One");
        // Each given option overwrites the default of the same name, and options not given keep
        // the module's values.
        GameOptions merged = module.GameOpts;
        for (const auto& [name, value] : opts) merged.Set(name, value);
        for (int i = 0; i < n; ++i) {
            players.Add(module.MakePlayer(i, n, settings.config, Resolution{}));
            // Players past the end of names keep the name that MakePlayer gave them.
            if (i < static_cast<int>(names.size()))
                players[static_cast<std::size_t>(i)].PlayerName = names[i];
        }
        auto made = module.MakeGame(host, "Ho_One", n, merged, settings.config, settings.logs);
        // The downcast gives the tests access to members of the Ho_One game, such as Frozen, Mate
        // and SearchPossibleLaunch.
        game.reset(dynamic_cast<Ho_One::CGame*>(made.release()));
        // CheckHandicap runs once, right after creation. With league on and four players it sets
        // teaming and handicapped start scores; with two players it switches league off.
        game->CheckHandicap(players);
    }

    // One dart the way the match loop throws it.
    TurnResult Dart(const std::string& hit, int round, int player, int launch) {
        // Pre-checks come before each dart: they fill the suggestion cells and, at launch 1, take
        // the back-up. The post-checks then score the hit.
        game->PreDartsChecks(players, round, player, launch);
        return game->PostDartsChecks(hit, players, round, player, launch);
    }
    // A turn of darts; the results of each.
    Results Turn(const Hits& hits, int round, int player) {
        Results out;
        for (std::size_t i = 0; i < hits.size(); ++i)
            out.push_back(Dart(hits[i], round, player, static_cast<int>(i) + 1));
        return out;
    }
    // The first dart's checks of the match (start scores, intro), then chosen scores.
    void StartWithScores(const std::vector<long long>& scores) {
        // The first pre-check of the match sets the start scores and plays the intro. The chosen
        // scores then overwrite those scores, and the host is cleared so that later checks see
        // only the turn's own events.
        game->PreDartsChecks(players, 1, 0, 1);
        for (std::size_t i = 0; i < scores.size(); ++i) P(static_cast<int>(i)).SetScore(scores[i]);
        host.Clear();
    }

    CPlayerExtended& P(int i) { return players.As<CPlayerExtended>(static_cast<std::size_t>(i)); }
    // at() throws on a column outside LSTColVal instead of reading past its end.
    const ColumnCell& Cell(int p, int c) { return P(p).LSTColVal.at(static_cast<std::size_t>(c)); }
    std::string Log() const { return settings.log.str(); }

    Settings settings;
    RecordingHost host;
    PlayerList players;
    std::unique_ptr<Ho_One::CGame> game;
};

// Joins every field a back-up must restore into one line per player, so two player states can be
// compared as plain strings.
std::string Summary(const PlayerList& players) {
    std::string out;
    for (std::size_t i = 0; i < players.size(); ++i) {
        const auto& p = players.As<CPlayerExtended>(i);
        out += p.PlayerName + " score=" + p.score.Text() + " total=" + p.TotalPoints.Text() +
               " round=" + p.pointsinround.Text() + " darts=" + std::to_string(p.dartsthrown) +
               " hits=" + std::to_string(p.hits) +
               " pre=" + (p.PrePlayScore ? p.PrePlayScore->Text() : "none") + " cells=";
        for (const ColumnCell& c : p.LSTColVal)
            out += TextOf(c.value) + "/" + c.kind + "/" + c.color.value_or("") + ",";
        for (const auto& [name, value] : p.Stats) out += " " + name + "=" + TextOf(value);
        out += "\n";
    }
    return out;
}

// Checks the option defaults in their declared order, the seven column headers and the two records
// a new player starts with.
TEST(HoOneModule, IsRegisteredWithItsOptionsHeadersAndRecords) {
    const GameModule* module = FindGameModule("Ho_One");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(OptionsText(module->GameOpts),
              "startingat=301|Max_Round=20|double_in=False|double_out=False|master_in=False|master_out=False|"
              "league=False|");
    EXPECT_EQ(module->Headers, (std::vector<std::string>{"D1", "D2", "D3", "", "Rnd", "PPD", "PPR"}));
    EXPECT_EQ(module->GameLogo, "Ho_One.png");
    Match m(2);
    // The Max_Round default of 20 becomes the game's maxround.
    EXPECT_EQ(m.game->maxround, 20);
    EXPECT_FALSE(m.P(0).PrePlayScore.has_value());
    ASSERT_EQ(m.P(0).Stats.size(), 2u);
    // "Points Per Round" comes first in Stats, which is the order the registry test requires
    // GameRecords to share.
    EXPECT_EQ(m.P(0).Stats.begin()->first, "Points Per Round");
    EXPECT_EQ(TextOf(m.P(0).Stats.At("Points Per Dart")), "0");
}

// ---------------------------------------------------------------- checkout suggestions

struct Rule {
    const char* name;
    Opts opts;
};
// The four out-rule combinations used by the exhaustive search test.
const Rule kRules[] = {
    {"no out rule", {}},
    {"double out", {{"double_out", kOn}}},
    {"master out", {{"master_out", kOn}}},
    {"double and master out", {{"double_out", kOn}, {"master_out", kOn}}},
};

struct CheckoutCase {
    const char* why;
    Opts opts;
    long long score;
    int launch;
    Hits expected;
};

// Each case fixes the exact hits proposed. For example, 121 under double out is DB+T7+DB =
// 50+21+50, and 41 under double out is S1+D20 = 1+40.
TEST(HoOneCheckout, SuggestionsFollowThePointTableOrder) {
    const Opts doubleOut{{"double_out", kOn}}, masterOut{{"master_out", kOn}};
    const CheckoutCase cases[] = {
        {"170 at dart 1: the triples first, the double bull last", {}, 170, 1, {"T20", "T20", "DB"}},
        {"170 under double out", doubleOut, 170, 1, {"T20", "T20", "DB"}},
        {"170 under master out", masterOut, 170, 1, {"T20", "T20", "DB"}},
        {"100 without out rule: the bull comes first in the table", {}, 100, 1, {"DB", "DB"}},
        {"121 without out rule", {}, 121, 1, {"T20", "D18", "SB"}},
        {"121 under double out", doubleOut, 121, 1, {"DB", "T7", "DB"}},
        {"60 under double out at dart 1", doubleOut, 60, 1, {"S10", "DB"}},
        {"60 under double out at dart 2", doubleOut, 60, 2, {"S10", "DB"}},
        {"60 under double out at dart 3: one dart cannot do it", doubleOut, 60, 3, {}},
        {"41 under double out", doubleOut, 41, 1, {"S1", "D20"}},
        {"3 under master out: a triple finishes", masterOut, 3, 1, {"T1"}},
        {"25 under master out: the single bull is never proposed", masterOut, 25, 3, {}},
        {"25 under master out at dart 1", masterOut, 25, 1, {"S1", "D12"}},
        {"180 without out rule", {}, 180, 1, {"T20", "T20", "T20"}},
        {"180 under master out", masterOut, 180, 1, {"T20", "T20", "T20"}},
        {"180 under double out: no double finish exists", doubleOut, 180, 1, {}},
        {"181 is out of reach", {}, 181, 1, {}},
        {"1 under double out cannot be finished", doubleOut, 1, 1, {}},
        {"1 without out rule", {}, 1, 3, {"S1"}},
    };
    for (const CheckoutCase& c : cases) {
        SCOPED_TRACE(c.why);
        // Options are fixed when the game is made, so each case builds its own Match.
        Match m(1, c.opts);
        EXPECT_EQ(m.game->SearchPossibleLaunch(c.score, c.launch), c.expected);
    }
}

// Every score from 2 to 181 at every dart under every rule, against a plain search.
TEST(HoOneCheckout, EverySuggestionAddsUpUsesTheDartsLeftAndEndsOnAnAllowedFinish) {
    const PointMap& table = DefaultScoreMap();
    std::set<long long> anyValue;
    // anyValue holds every value a single dart can score, whether or not it may finish.
    for (const auto& [hit, v] : table) anyValue.insert(v);
    for (const Rule& rule : kRules) {
        SCOPED_TRACE(rule.name);
        Match m(1, rule.opts);
        // doubleOut is true only for the rule with double out alone; with both rules the master
        // rule governs, so triples finish too.
        const bool doubleOut = rule.opts.size() == 1 && rule.name == std::string("double out");
        const bool anyOut = !rule.opts.empty();
        auto proposable = [&](const std::string& hit) {
            if (!anyOut) return true;
            // Double keys start with 'D', the double bull "DB" included; the single bull "SB"
            // starts with 'S', so it is never proposable.
            if (doubleOut) return hit[0] == 'D';
            return hit[0] == 'D' || hit[0] == 'T';
        };
        std::set<long long> finishValue;
        for (const auto& [hit, v] : table)
            if (proposable(hit)) finishValue.insert(v);

        for (int launch = 1; launch <= 3; ++launch) {
            for (long long score = 2; score <= 181; ++score) {
                SCOPED_TRACE("score " + std::to_string(score) + " at dart " + std::to_string(launch));
                // Fewest darts that can finish, within the darts left.
                int fewest = 0;
                if (finishValue.count(score)) fewest = 1;
                for (long long f : finishValue)
                    for (long long a : anyValue) {
                        if (!fewest && launch <= 2 && f + a == score) fewest = 2;
                    }
                // For example, 170 with no out rule is 50 as the finish plus 60 and 60.
                if (!fewest && launch == 1)
                    for (long long f : finishValue)
                        for (long long a : anyValue)
                            if (anyValue.count(score - f - a)) fewest = 3;

                const Hits s = m.game->SearchPossibleLaunch(score, launch);
                // No checkout fits in the darts left, so the search must return nothing.
                if (fewest == 0) {
                    EXPECT_TRUE(s.empty());
                    continue;
                }
                ASSERT_EQ(static_cast<int>(s.size()), fewest) << "the shortest checkout comes first";
                // 4 - launch is the number of darts left: three at dart 1 and one at dart 3.
                EXPECT_LE(static_cast<int>(s.size()), 4 - launch);
                long long sum = 0;
                for (const std::string& hit : s) {
                    ASSERT_TRUE(table.Contains(hit)) << hit;
                    sum += table.At(hit);
                }
                EXPECT_EQ(sum, score);
                // Only the last hit must be an allowed finish; the earlier hits may be any value.
                EXPECT_TRUE(proposable(s.back())) << s.back();
            }
        }
    }
}

// Dart cells show the suggestion in green before the dart. A thrown dart replaces its cell with
// the points it scored, and the remaining cells follow the new score.
TEST(HoOneCheckout, SuggestionIsShownInTheDartCellsAndFollowsTheScore) {
    Match m(1, {{"startingat", std::string("170")}});
    m.game->PreDartsChecks(m.players, 1, 0, 1);
    EXPECT_EQ(m.Cell(0, 0), ColumnCell(std::string("T20"), "int", "green"));
    EXPECT_EQ(m.Cell(0, 1), ColumnCell(std::string("T20"), "int", "green"));
    EXPECT_EQ(m.Cell(0, 2), ColumnCell(std::string("DB"), "int", "green"));
    // 170 - 20 = 150, which two darts cannot finish, since 60+60 is at most 120.
    m.game->PostDartsChecks("S20", m.players, 1, 0, 1);  // 150 left
    EXPECT_EQ(m.Cell(0, 0), ColumnCell(Number(20), "int"));
    m.game->PreDartsChecks(m.players, 1, 0, 2);
    EXPECT_EQ(m.Cell(0, 0), ColumnCell(Number(20), "int")) << "the thrown dart stays";
    // 150 cannot be finished in two darts: the remaining cells are cleared.
    EXPECT_EQ(m.Cell(0, 1), ColumnCell(std::string(), "int"));
    EXPECT_EQ(m.Cell(0, 2), ColumnCell(std::string(), "int"));
    // 150 - 60 = 90, which is more than the 60 one dart can score.
    m.game->PostDartsChecks("T20", m.players, 1, 0, 2);  // 90 left
    m.game->PreDartsChecks(m.players, 1, 0, 3);
    EXPECT_EQ(m.Cell(0, 2), ColumnCell(std::string(), "int")) << "90 is no one-dart finish";
}

// ---------------------------------------------------------------- scoring

struct ScoringCase {
    const char* why;
    Opts opts;
    // Player 1's score before the turn; TotalPoints is set to 1000 before it.
    long long before;  // score at the start of the turn
    Hits hits;
    Results results;
    long long after;
    // On a win this is 1000 plus the turn's points; on a bust the points come off again, leaving
    // 1000.
    long long total;  // TotalPoints after the turn (it was 1000 before)
    // A busting dart records no touch, only the "whatamess" sound.
    Hits sounds;      // touches and sounds, in order
};

// Example: double out from 41, S20 leaves 21 and the next S20 leaves 1. That busts, so the score
// returns to 41 and the 40 points come off TotalPoints.
TEST(HoOneScoring, OutRulesFinishesAndBusts) {
    const Opts doubleOut{{"double_out", kOn}}, masterOut{{"master_out", kOn}};
    // Short names for the results, to keep the table below readable.
    const auto C = TurnResult::Continue, T = TurnResult::TurnOver, W = TurnResult::Winner;
    const ScoringCase cases[] = {
        {"no out rule: any dart reaching zero wins", {}, 20, {"S20"}, {W}, 0, 1020, {"touch:S20"}},
        {"no out rule: leaving 1 is fine", {}, 21, {"S20", "S1"}, {C, W}, 0, 1021, {"touch:S20", "touch:S1"}},
        {"below zero busts and restores the turn's start",
         {},
         100,
         {"T20", "S20", "T20"},
         {C, C, T},
         100,
         1000,
         {"touch:T20", "touch:S20", "sound:whatamess"}},
        {"double out: a double finishes", doubleOut, 20, {"D10"}, {W}, 0, 1020, {"touch:D10"}},
        {"double out: the double bull finishes", doubleOut, 50, {"DB"}, {W}, 0, 1050, {"touch:DB"}},
        {"double out: a single on the last 20 busts",
         doubleOut,
         20,
         {"S20"},
         {T},
         20,
         1000,
         {"sound:whatamess"}},
        {"double out: a triple is no double", doubleOut, 60, {"T20"}, {T}, 60, 1000, {"sound:whatamess"}},
        {"double out: leaving exactly 1 busts, and the turn's points come off",
         doubleOut,
         41,
         {"S20", "S20"},
         {C, T},
         41,
         1000,
         {"touch:S20", "sound:whatamess"}},
        {"double out: below zero busts", doubleOut, 30, {"T20"}, {T}, 30, 1000, {"sound:whatamess"}},
        {"master out: the single bull finishes", masterOut, 25, {"SB"}, {W}, 0, 1025, {"touch:SB"}},
        {"master out: a triple finishes", masterOut, 15, {"T5"}, {W}, 0, 1015, {"touch:T5"}},
        {"master out: a single on the last 20 busts",
         masterOut,
         20,
         {"S20"},
         {T},
         20,
         1000,
         {"sound:whatamess"}},
        {"master out: leaving 1 busts", masterOut, 4, {"T1"}, {T}, 4, 1000, {"sound:whatamess"}},
        {"both out rules: the master rule lets a triple finish",
         {{"double_out", kOn}, {"master_out", kOn}},
         60,
         {"T20"},
         {W},
         0,
         1060,
         {"touch:T20"}},
    };
    for (const ScoringCase& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(2, c.opts);
        // Both players start at 301, then player 1 gets the case's score, and the turn is thrown
        // in round 2.
        m.StartWithScores({301, 301});
        m.P(1).SetScore(c.before);
        m.P(1).TotalPoints = 1000;
        EXPECT_EQ(m.Turn(c.hits, 2, 1), c.results);
        EXPECT_EQ(m.P(1).score, Number(c.after));
        EXPECT_EQ(m.P(1).TotalPoints, Number(c.total));
        EXPECT_EQ(m.host.events, c.sounds);
        EXPECT_EQ(m.P(1).dartsthrown, static_cast<int>(c.hits.size()));
        // winner holds the index of the player who finished.
        if (c.results.back() == TurnResult::Winner) {
            EXPECT_EQ(m.game->winner, 1);
        }
    }
}

// Darts before the opening dart score nothing but still count as thrown. Example: under master in,
// S5 does not count, T20 opens for 60 and S5 adds 5, so 301 - 65 = 236.
TEST(HoOneScoring, InRulesDecideWhichDartStartsTheCount) {
    struct Case {
        const char* why;
        Opts opts;
        Hits hits;
        long long after;
        Hits touches;
    } cases[] = {
        {"double in: singles and triples before the first double do not count",
         {{"double_in", kOn}},
         {"S20", "T20", "D20"},
         261,
         {"D20"}},
        {"double in: the double bull opens",
         {{"double_in", kOn}},
         {"DB", "S20", "S1"},
         230,
         {"DB", "S20", "S1"}},
        {"master in: a triple opens, then a single counts",
         {{"master_in", kOn}},
         {"S5", "T20", "S5"},
         236,
         {"T20", "S5"}},
        {"master in: the single bull opens",
         {{"master_in", kOn}},
         {"SB", "S1", "S1"},
         274,
         {"SB", "S1", "S1"}},
        {"double and master in: the master rule governs",
         {{"double_in", kOn}, {"master_in", kOn}},
         {"S1", "T1", "S1"},
         297,
         {"T1", "S1"}},
        {"no in rule: every dart counts", {}, {"S1", "S2", "S3"}, 295, {"S1", "S2", "S3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(1, c.opts);
        m.Turn(c.hits, 1, 0);
        EXPECT_EQ(m.P(0).score, Number(c.after));
        EXPECT_EQ(m.host.touches, c.touches);
        // TotalPoints gains only the counted points, which equal 301 minus the score left.
        EXPECT_EQ(m.P(0).TotalPoints, Number(301 - c.after));
        EXPECT_EQ(m.P(0).dartsthrown, 3);
    }
    // The Part's example: a single 20 under double in leaves 301, yet shows 20 and counts as thrown.
    Match m(1, {{"double_in", kOn}});
    m.Dart("S20", 1, 0, 1);
    EXPECT_EQ(m.P(0).score, Number(301));
    EXPECT_EQ(m.Cell(0, 0), ColumnCell(Number(20), "int"));
    EXPECT_EQ(m.P(0).dartsthrown, 1);
    EXPECT_EQ(m.P(0).hits, 1);
    EXPECT_EQ(m.P(0).ShowPPD().Text(), "0.0");
}

// A counting opening dart is judged like any other: with a low start score it can win or bust.
TEST(HoOneScoring, TheOpeningDartGetsTheFinishAndBustTests) {
    // Each case starts a fresh two-player match, so the opening dart is dart 1 of player 0 in
    // round 1.
    struct Case {
        const char* why;
        Opts opts;
        const char* hit;
        TurnResult result;
        long long after;
    } cases[] = {
        {"40 finished by the opening double",
         {{"startingat", std::string("40")}},
         "D20",
         TurnResult::Winner,
         0},
        {"40 overshot by the opening dart busts",
         {{"startingat", std::string("40")}},
         "T20",
         TurnResult::TurnOver,
         40},
        {"double in and out, 40: the opening double wins",
         {{"startingat", std::string("40")}, {"double_in", kOn}, {"double_out", kOn}},
         "D20",
         TurnResult::Winner,
         0},
        {"double out, 21: leaving 1 with the opening dart busts",
         {{"startingat", std::string("21")}, {"double_out", kOn}},
         "S20",
         TurnResult::TurnOver,
         21},
        {"double out, 20: a single cannot finish",
         {{"startingat", std::string("20")}, {"double_out", kOn}},
         "S20",
         TurnResult::TurnOver,
         20},
        {"301: the opening dart just counts", {}, "T20", TurnResult::Continue, 241},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(2, c.opts);
        EXPECT_EQ(m.Dart(c.hit, 1, 0, 1), c.result);
        EXPECT_EQ(m.P(0).score, Number(c.after));
        // A bust returns to the turn's start, so the score never drops below zero.
        EXPECT_GE(m.P(0).score, Number(0));
        if (c.result == TurnResult::Winner) {
            EXPECT_EQ(m.game->winner, 0);
        }
    }
}

// At turn start, column 3 (the freeze cell) and column 4 (the turn's points) are empty, and the
// two averages show 0.0.
TEST(HoOneScoring, CellsShowTheDartTheTurnAndAveragesIncludingThisDart) {
    Match m(2);
    m.game->PreDartsChecks(m.players, 1, 0, 1);
    for (int c : {3, 4}) EXPECT_EQ(m.Cell(0, c), ColumnCell(std::string(), "int"));
    EXPECT_EQ(m.Cell(0, 5), ColumnCell(Number::Decimal(0.0), "int"));
    EXPECT_EQ(m.Cell(0, 6), ColumnCell(Number::Decimal(0.0), "int"));
    EXPECT_EQ(m.host.sounds, Hits{"ho_one_intro"});

    m.game->PostDartsChecks("T20", m.players, 1, 0, 1);
    // T20 and S20 make 80 in two darts, so the points per dart are 40.0, and 120.0 is that figure
    // times three darts.
    m.Dart("S20", 1, 0, 2);
    EXPECT_EQ(m.Cell(0, 1), ColumnCell(Number(20), "int"));
    EXPECT_EQ(m.Cell(0, 4), ColumnCell(Number(80), "int"));
    EXPECT_EQ(TextOf(m.Cell(0, 5).value), "40.0") << "80 points in 2 darts";
    EXPECT_EQ(TextOf(m.Cell(0, 6).value), "120.0");
    EXPECT_EQ(TextOf(m.P(0).Stats.At("Points Per Dart")), "40.0");
    EXPECT_EQ(TextOf(m.P(0).Stats.At("Points Per Round")), "120.0");
    EXPECT_EQ(m.P(0).hits, 4);

    // S1 completes the turn at 81 points in 3 darts. 81 / 3 gives the 27.0 shown at the next turn,
    // and 301 - 81 gives the PrePlayScore of 220.
    m.Dart("S1", 1, 0, 3);
    // The next turn of the same player starts from fresh cells with his averages.
    m.Turn({"S5", "S5", "S5"}, 1, 1);
    m.game->PreDartsChecks(m.players, 2, 0, 1);
    EXPECT_EQ(m.Cell(0, 4), ColumnCell(std::string(), "int"));
    EXPECT_EQ(TextOf(m.Cell(0, 5).value), "27.0");
    EXPECT_EQ(m.P(0).pointsinround, Number(0));
    EXPECT_EQ(m.P(0).PrePlayScore, Number(220));
    // The intro plays on the match's first dart only, not on player 0's second turn.
    EXPECT_EQ(std::count(m.host.sounds.begin(), m.host.sounds.end(), "ho_one_intro"), 1);
}

// With Max_Round 3 and two players, player 1 in round 3 is the last turn of the match. There a
// bust or the third dart gives LastRound, while a finish stays Winner.
TEST(HoOneScoring, LastRoundEndsTheMatchUnlessTheDartWins) {
    struct Case {
        const char* why;
        int round, player;
        long long before;
        Hits hits;
        TurnResult last;
    } cases[] = {
        {"bust on dart 2 of the last player in the last round",
         3,
         1,
         30,
         {"S20", "S20"},
         TurnResult::LastRound},
        {"finish on dart 2 in that position stays a win", 3, 1, 30, {"S20", "S10"}, TurnResult::Winner},
        {"third dart of the last player in the last round",
         3,
         1,
         301,
         {"S1", "S1", "S1"},
         TurnResult::LastRound},
        {"a round beyond the limit counts as last too", 4, 1, 301, {"S1", "S1", "S1"}, TurnResult::LastRound},
        {"dart 2 without bust goes on", 3, 1, 301, {"S1", "S1"}, TurnResult::Continue},
        {"the first player's last dart in the last round",
         3,
         0,
         301,
         {"S1", "S1", "S1"},
         TurnResult::Continue},
        {"a bust before the last round only ends the turn", 2, 1, 30, {"S20", "S20"}, TurnResult::TurnOver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Max_Round is given as a number here and as text in the button test; both forms are
        // accepted.
        Match m(2, {{"Max_Round", 3LL}});
        m.StartWithScores({301, 301});
        m.P(c.player).SetScore(c.before);
        EXPECT_EQ(m.Turn(c.hits, c.round, c.player).back(), c.last);
    }
}

// Player 0 throws 180 from 301 and is left with 121. The back-up is taken at the pre-check of his
// next turn, and restoring it must rebuild exactly the same state.
TEST(HoOneScoring, BackUpBringsTheTurnBackExactly) {
    Match m(2);
    m.Turn({"T20", "T20", "T20"}, 1, 0);  // 121
    m.Turn({"S1", "S1", "S1"}, 1, 1);
    const std::string beforeTurn = Summary(m.players);
    m.game->PreDartsChecks(m.players, 2, 0, 1);
    const std::string atTurnStart = Summary(m.players);
    ASSERT_TRUE(m.game->BackUpPlayer.has_value());
    const std::string saved = Summary(*m.game->BackUpPlayer);
    // The copy is taken once the turn's points are cleared, before its cells are rebuilt.
    EXPECT_NE(saved.find("score=121 total=180 round=0 darts=3 hits=9 pre=301 cells=60/int/,60/int/,60/int/,"),
              std::string::npos)
        << saved;
    // The back-up differs from the state before the pre-check, because the turn's points are
    // already cleared in it.
    EXPECT_NE(beforeTurn, saved);
    ASSERT_TRUE(m.game->PreviousBackUpPlayer.has_value());
    // PreviousBackUpPlayer keeps the back-up taken before the current one, at player 1's turn
    // start.
    EXPECT_EQ(m.game->PreviousBackUpPlayer->As<CPlayerExtended>(1).score, Number(301))
        << "start of player 2's turn";

    m.game->PostDartsChecks("T20", m.players, 2, 0, 1);
    m.Dart("T19", 2, 0, 2);
    // The back-up button: the match loop puts the copy back and the turn starts again.
    m.players = *m.game->BackUpPlayer;
    EXPECT_EQ(Summary(m.players), saved);
    // Changing the live players after a restore must leave the stored back-up untouched.
    m.P(0).LSTColVal[0] = ColumnCell(std::string("changed"), "txt");
    m.P(1).SetScore(7);
    EXPECT_EQ(Summary(*m.game->BackUpPlayer), saved) << "the back-up is a copy, not a view";
    m.players = *m.game->BackUpPlayer;
    m.game->PreDartsChecks(m.players, 2, 0, 1);
    EXPECT_EQ(Summary(m.players), atTurnStart);
    // A bust in the replayed turn goes back to the restored turn start.
    EXPECT_EQ(m.Turn({"T20", "T20", "T20"}, 2, 0).back(), TurnResult::TurnOver);
    EXPECT_EQ(m.P(0).score, Number(121));
    EXPECT_EQ(m.P(0).TotalPoints, Number(180));
}

// ---------------------------------------------------------------- league

const char* const kStatsFile =
    "ann,0,0,0.0,10,200,60.0,20.0\n"
    "ben,0,0,0.0,10,100,30.0,10.9\n"
    "dan,0,0,0.0,10,150,45.0,15.0\n";

// Stats rows are matched to players whose names differ only in case ("ben" and "Ben"). Ann keeps
// 301, Ben and Dan start lower, and Cid, who has no row, keeps 301.
TEST(HoOneLeague, FourPlayersStartFromTheirHandicapAndPlayAsTeams) {
    Match m(4, {{"league", kOn}}, {"Ann", "Ben", "Cid", "Dan"}, kStatsFile);
    EXPECT_TRUE(m.host.Teaming());
    m.game->PreDartsChecks(m.players, 1, 0, 1);
    EXPECT_EQ(m.P(0).score, Number(301));
    EXPECT_EQ(m.P(1).score, Number(151));
    EXPECT_EQ(m.P(2).score, Number(301)) << "Cid has no statistics";
    EXPECT_EQ(m.P(3).score, Number(226));
    EXPECT_NE(m.Log().find("[DEBUG] Checking for handicaps!"), std::string::npos);
    // Mates sit across the table, 0 with 2 and 1 with 3. The six-player cases also fit i + n/2
    // modulo n.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.game->Mate(i, 4), (i + 2) % 4);
    EXPECT_EQ(m.game->Mate(1, 6), 4);
    EXPECT_EQ(m.game->Mate(5, 6), 2);
    // Handicapped players are past the start score: their first dart counts even under double in.
    Match d(4, {{"league", kOn}, {"double_in", kOn}}, {"Ann", "Ben", "Cid", "Dan"}, kStatsFile);
    d.Turn({"S1", "S1", "S1"}, 1, 0);
    d.Dart("S1", 1, 1, 1);
    EXPECT_EQ(d.P(0).score, Number(301));
    EXPECT_EQ(d.P(1).score, Number(150));
}

// With only two players, league is switched off in the game's options, teaming stays off and no
// handicaps apply.
TEST(HoOneLeague, TwoPlayersSwitchLeagueOffWithAnError) {
    Match m(2, {{"league", kOn}}, {"Ann", "Ben"}, kStatsFile);
    EXPECT_NE(m.Log().find("[ERROR] League option can only be used with 4 players! Disabling league play!\n"),
              std::string::npos);
    EXPECT_EQ(OptText(m.game->GameOpts, "league"), "False");
    EXPECT_FALSE(m.host.Teaming());
    m.game->PreDartsChecks(m.players, 1, 0, 1);
    EXPECT_EQ(m.P(0).score, Number(301));
    EXPECT_EQ(m.P(1).score, Number(301));
    EXPECT_EQ(m.Cell(0, 3), ColumnCell(std::string(), "int")) << "no freeze cell without league";
}

// Each player in turn holds 40, his mate 200 and the two opponents 25 each. Reaching zero while
// frozen gives the win to expectedWinner, which pairs 0 with 1 and 2 with 3. It also shows one
// message and plays the "whatamess" sound.
TEST(HoOneLeague, AFrozenPlayerReachingZeroHandsTheWinToTheOpponentNextToHim) {
    for (int player = 0; player < 4; ++player) {
        SCOPED_TRACE("player " + std::to_string(player));
        Match m(4, {{"league", kOn}, {"double_out", kOn}});
        // His mate holds 200, the two opponents 50 together: he is frozen.
        std::vector<long long> scores(4, 25);
        scores[static_cast<std::size_t>(player)] = 40;
        scores[static_cast<std::size_t>(Ho_One::CGame::Mate(player, 4))] = 200;
        m.StartWithScores(scores);
        m.game->PreDartsChecks(m.players, 2, player, 1);
        EXPECT_TRUE(m.game->Frozen);
        EXPECT_EQ(m.Cell(player, 3), ColumnCell(std::string("FRZ"), "str", "red"));
        EXPECT_EQ(m.game->PostDartsChecks("D20", m.players, 2, player, 1), TurnResult::Winner);
        const int expectedWinner[] = {1, 0, 3, 2};
        EXPECT_EQ(m.game->winner, expectedWinner[player]);
        ASSERT_EQ(m.host.messages.size(), 1u);
        EXPECT_EQ(m.host.messages[0].texts, Hits{"You were frozen and reached zero!  You lose!"});
        EXPECT_EQ(m.host.messages[0].waitMs, 3000);
        EXPECT_EQ(m.host.messages[0].position, "middle");
        EXPECT_EQ(m.host.messages[0].size, "huge");
        EXPECT_EQ(m.host.sounds, Hits{"whatamess"});
        EXPECT_NE(m.Log().find("[DEBUG] FROZEN!!!"), std::string::npos);
    }
    // Not frozen (mate below the opponents' total): reaching zero wins for himself.
    Match m(4, {{"league", kOn}});
    // The mate's 100 is below the opponents' 99 + 100, so player 0 is not frozen and his freeze
    // cell is empty text in red.
    m.StartWithScores({40, 100, 99, 100});
    m.game->PreDartsChecks(m.players, 2, 0, 1);
    EXPECT_FALSE(m.game->Frozen);
    EXPECT_EQ(m.Cell(0, 3), ColumnCell(std::string(), "str", "red"));
    EXPECT_EQ(m.game->PostDartsChecks("D20", m.players, 2, 0, 1), TurnResult::Winner);
    EXPECT_EQ(m.game->winner, 0);
    EXPECT_TRUE(m.host.messages.empty());
}

// ---------------------------------------------------------------- buttons and next match

TEST(HoOneButtons, OnlyTheLastPlayerOfTheLastRoundEndsTheMatch) {
    // Three players with Max_Round 5, so only player 2 in round 5 ends the match.
    Match m(3, {{"Max_Round", std::string("5")}});
    struct Case {
        int player, round;
        bool last;
    } cases[] = {{2, 5, true}, {1, 5, false}, {2, 4, false}, {0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.player) + "@" + std::to_string(c.round));
        EXPECT_EQ(m.game->EarlyPlayerButton(m.players, c.player, c.round),
                  ButtonResult(c.last ? TurnResult::LastRound : TurnResult::Continue));
        // The miss button gives the "Missed!" text except on the match's last turn, where it ends
        // the match.
        const MissResult miss = m.game->MissButtonPressed(m.players, c.player, c.round);
        if (c.last)
            EXPECT_EQ(miss, MissResult(TurnResult::LastRound));
        else
            EXPECT_EQ(miss, MissResult(std::string("Missed!")));
    }
    // Pressing miss does not add to dartsthrown.
    EXPECT_EQ(m.P(2).dartsthrown, 0) << "a missed dart is not counted";
    EXPECT_NE(m.Log().find("[DEBUG] You missed the dart and pressed the miss button!"), std::string::npos);
}

TEST(HoOneNextMatch, HighestRemainingScoreFirstKeepingEveryPlayer) {
    // Scores of 40 and 100 are shared by two players each. B (index 1) comes before the second A
    // (index 3), and the first A (index 0) before C (index 2), so ties keep player order and both
    // players named A stay in the list.
    Match m(4, {}, {"A", "B", "C", "A"});
    m.StartWithScores({40, 100, 40, 100});
    EXPECT_EQ(m.game->DefineNextGameOrder(m.players), (std::vector<std::string>{"B", "A", "A", "C"}));
}

// Each dart's recap is logged once: the log grows with the darts, not with their square,
// and a bust said after one dart still reaches the log with the next.
TEST(HoOneRecap, EachDartLogsOnlyItsOwnLines) {
    // Ann busts on her first dart, then Bob throws 30 darts over ten rounds. Each line must appear
    // once, so every dart logs only its own recap.
    Match m(2, {}, {"Ann", "Bob"});
    m.game->PreDartsChecks(m.players, 1, 0, 1);
    m.P(0).SetScore(30);
    m.game->PostDartsChecks("T20", m.players, 1, 0, 1);  // busts
    for (int round = 1; round <= 10; ++round)
        for (int launch = 1; launch <= 3; ++launch) m.Dart("S1", round, 1, launch);
    const std::string log = m.Log();
    auto count = [&](const std::string& text) {
        std::size_t n = 0;
        // The search resumes one character past each match, so overlapping occurrences are counted
        // too.
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("###### Round 1 player 0 dart 1 ######"), 1u);
    EXPECT_EQ(count("Ann busts with T20"), 1u);
    EXPECT_EQ(count("###### Round 10 player 1 dart 3 ######"), 1u);
    EXPECT_EQ(count("Ann starts at 301"), 1u);
}

}  // namespace
