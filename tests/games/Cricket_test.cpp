/*
 * Checks the Cricket game module through a Match harness that builds players and the game like the
 * match loop, including the CheckHandicap call made right after creation. Darts go through
 * PreDartsChecks and then PostDartsChecks, and marks are read back from the leds cells in
 * LSTColVal, next to scores, stats and what the host heard. The cases cover normal and cut-throat
 * scoring, teams and shared marks, the drink sound, turns with no marks, winners and the end of
 * the last round, handicap marks from a statistics file, crazy-play header draws and their relay
 * to a slave game, turn back-ups and the next match order.
 */
#include "games/Cricket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "support/RecordingHost.h"
#include "support/Settings.h"
#include "core/Random.h"

namespace {

using Cricket::CPlayerExtended;

// The bull is the last of the seven columns, and its header stays "B" even in crazy play.
constexpr int kBull = 6;

// A Cricket match as the match loop sets it up: records, names, the game object and
// the CheckHandicap call made right after creation.
struct Match {
    explicit Match(int n, const std::vector<std::pair<std::string, OptionValue>>& opts = {},
                   const std::vector<std::string>& names = {}, const std::string& statsCsv = "",
                   const std::string& configText = "")
        : settings(configText) {
        // The statistics file is written before the game is made, so the handicap can find the
        // players' figures.
        if (!statsCsv.empty()) settings.home.WriteConfig(statsCsv, "playerstats.csv");
        const GameModule& module = *FindGameModule("Cricket");
        GameOptions merged = module.GameOpts;
        for (const auto& [name, value] : opts) merged.Set(name, value);
        for (int i = 0; i < n; ++i) {
            players.Add(module.MakePlayer(i, n, settings.config, Resolution{}));
            // Only the first names.size() players get a given name; the rest keep the name
            // MakePlayer gave them.
            if (i < static_cast<int>(names.size())) players[static_cast<std::size_t>(i)].PlayerName = names[i];
        }
        auto made = module.MakeGame(host, "Cricket", n, merged, settings.config, settings.logs);
        game.reset(dynamic_cast<Cricket::CGame*>(made.release()));
        // At this point the cells are still text, so this call adds no marks; the handicap marks
        // come at the first dart.
        game->CheckHandicap(players);
    }

    // One dart in the match loop's order: the pre-dart step for the turn, then the hit.
    TurnResult Dart(const std::string& hit, int round, int player, int launch) {
        game->PreDartsChecks(players, round, player, launch);
        return game->PostDartsChecks(hit, players, round, player, launch);
    }
    // The first PreDartsChecks of the match: leds cells, handicap, crazy draw.
    void Begin() { game->PreDartsChecks(players, 1, 0, 1); }

    CPlayerExtended& P(int i) { return players.As<CPlayerExtended>(static_cast<std::size_t>(i)); }
    // Reads the number in a column as whole marks; at() throws for a column past the seventh.
    int Marks(int p, int col) { return static_cast<int>(NumberOf(P(p).LSTColVal.at(col).value).Truncated()); }
    // Writes the same kind of cell Begin produces, so marks set by a test count like marks from
    // darts.
    void SetMarks(int p, int col, int marks) { P(p).LSTColVal.at(col) = ColumnCell(Number(marks), "leds", "grey2"); }
    // Three marks in all seven columns, bull included, closes everything for that player.
    void CloseAll(int p) {
        for (int c = 0; c <= kBull; ++c) SetMarks(p, c, 3);
    }
    std::string Log() const { return settings.log.str(); }

    Settings settings;
    RecordingHost host;
    PlayerList players;
    std::unique_ptr<Cricket::CGame> game;
};

// One line per player holding score, counters, every cell and every stat, so whole states can be
// compared, for example a back-up against the live list.
std::string Summary(const PlayerList& players) {
    std::string out;
    for (std::size_t i = 0; i < players.size(); ++i) {
        const auto& p = players.As<CPlayerExtended>(i);
        out += p.PlayerName + " score=" + p.score.Text() + " hits=" + std::to_string(p.hits) +
               " roundhits=" + std::to_string(p.roundhits) + " darts=" + std::to_string(p.dartsthrown) +
               " drink=" + std::to_string(p.PayDrink) + " distrib=" + p.DistribPoints.Text() + " cells=";
        for (const ColumnCell& c : p.LSTColVal) out += TextOf(c.value) + "/" + c.kind + "/" + c.color.value_or("") + ",";
        for (const auto& [name, value] : p.Stats) out += " " + name + "=" + TextOf(value);
        out += "\n";
    }
    return out;
}

const std::vector<std::string> kDefaultHeaders{"20", "19", "18", "17", "16", "15", "B"};

TEST(CricketModule, IsRegisteredAndBuildsItsOwnRecords) {
    const GameModule* module = FindGameModule("Cricket");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Headers, kDefaultHeaders);
    EXPECT_EQ(OptionsText(module->GameOpts),
              "Max_Round=20|optioncrazy=False|optioncutthroat=False|drinkscore=200|Teaming=False|"
              "optionteamscore=False|optionhandicap=False|");
    Match m(2);
    // Each player starts with three stats, among them GiveOut at "0", and owes no drink.
    EXPECT_EQ(m.P(1).Stats.size(), 3u);
    EXPECT_EQ(TextOf(m.P(1).Stats.At("GiveOut")), "0");
    EXPECT_FALSE(m.P(1).PayDrink);
}

TEST(CricketPlay, FirstDartPlaysIntroAndTurnsEveryCellIntoEmptyLeds) {
    Match m(3);
    // Begin is the first dart of the match: the intro sound plays and every cell becomes an empty
    // leds cell.
    m.Begin();
    EXPECT_EQ(m.host.sounds, std::vector<std::string>{"cricket"});
    for (int p = 0; p < 3; ++p)
        for (const ColumnCell& c : m.P(p).LSTColVal) EXPECT_EQ(c, ColumnCell(Number(0), "leds", "grey2"));
    // Later turns neither replay the intro nor clear the marks.
    m.game->PostDartsChecks("S20", m.players, 1, 0, 1);
    m.host.Clear();
    m.game->PreDartsChecks(m.players, 1, 1, 1);
    EXPECT_TRUE(m.host.sounds.empty());
    EXPECT_EQ(m.Marks(0, 0), 1);
}

// Normal play, two players; the thrower is player 0, marks are set before the dart.
struct NormalCase {
    const char* why;
    // Marks set in the column before the dart, for the thrower and for player 1.
    int throwerMarks;
    int opponentMarks;
    const char* hit;
    int col;
    int marksAfter;
    // score, hits and roundhits are the thrower's values after the dart.
    int score;
    int hits;
    int roundhits;
    const char* event;  // what the host hears, "" for nothing
};

TEST(CricketPlay, MarksAndExtraMarksInNormalPlay) {
    // Worked: T20 on two marks closes with one and keeps two extra marks worth 2 × 20 = 40; D17 on
    // a closed column against an open opponent scores 2 × 17 = 34. Once every player has closed,
    // the extra marks add neither score nor hits.
    const NormalCase cases[] = {
        {"triple on an open column closes it at once and scores nothing", 0, 0, "T20", 0, 3, 0, 3, 3, "sound:closed"},
        {"single marks the column", 0, 0, "S19", 1, 1, 0, 1, 1, "touch:S19"},
        {"double on an open column gives two marks", 0, 0, "D18", 2, 2, 0, 2, 2, "touch:D18"},
        {"double on one mark closes the column", 1, 0, "D18", 2, 3, 0, 2, 2, "sound:closed"},
        {"triple on two marks: one closes, two extra worth 2 x 20", 2, 0, "T20", 0, 3, 40, 3, 2, "sound:closed"},
        {"extra marks on a closed column score while the opponent is open", 3, 2, "D17", 3, 3, 34, 2, 1,
         "touch:D17"},
        {"every player has closed: the extra marks neither score nor count", 3, 3, "T20", 0, 3, 0, 0, 0, ""},
        {"double bull on a closed bull is worth 2 x 25", 3, 0, "DB", kBull, 3, 50, 2, 1, "touch:DB"},
        {"single bull marks the bull column", 0, 0, "SB", kBull, 1, 0, 1, 1, "touch:SB"},
        {"a number outside the columns changes nothing", 0, 0, "T14", 0, 0, 0, 0, 0, ""},
    };
    for (const NormalCase& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(2);
        m.Begin();
        m.SetMarks(0, c.col, c.throwerMarks);
        m.SetMarks(1, c.col, c.opponentMarks);
        m.host.Clear();
        // Begin already ran the pre-dart step for player 0's first dart, so the hit alone is sent.
        EXPECT_EQ(m.game->PostDartsChecks(c.hit, m.players, 1, 0, 1), TurnResult::Continue);
        EXPECT_EQ(m.Marks(0, c.col), c.marksAfter);
        EXPECT_EQ(m.P(0).score, Number(c.score));
        EXPECT_EQ(m.P(0).hits, c.hits);
        EXPECT_EQ(m.P(0).roundhits, c.roundhits);
        EXPECT_EQ(m.P(0).dartsthrown, 1);
        EXPECT_EQ(m.P(1).score, Number(0));
        EXPECT_EQ(m.Marks(1, c.col), c.opponentMarks);
        const std::vector<std::string> expected =
            std::string(c.event).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event};
        EXPECT_EQ(m.host.events, expected);
    }
}

TEST(CricketPlay, CutThroatGivesPenaltyToOpenPlayersAndCountsItAsGivenOut) {
    // A has closed 20 and throws D20; B has one mark, C has closed.
    Match m(3, {{"optioncutthroat", std::string("True")}});
    m.Begin();
    m.SetMarks(0, 0, 3);
    m.SetMarks(1, 0, 1);
    m.SetMarks(2, 0, 3);
    m.game->PostDartsChecks("D20", m.players, 1, 0, 1);
    // In cut-throat the 40 goes to the open player, not to the thrower, and counts as given out.
    EXPECT_EQ(m.P(1).score, Number(40));
    EXPECT_EQ(m.P(0).score, Number(0));
    EXPECT_EQ(m.P(2).score, Number(0));
    EXPECT_EQ(m.P(0).DistribPoints, Number(40));
    EXPECT_EQ(m.P(0).hits, 2);
    EXPECT_EQ(TextOf(m.P(0).Stats.At("GiveOut")), "40");
    // Two open players each take the worth, and the thrower has given out both.
    m.SetMarks(2, kBull, 0);
    m.SetMarks(1, kBull, 2);
    m.SetMarks(0, kBull, 3);
    // DB is worth 50 to each open player: B goes 40 → 90, C gets 50, and A's given-out total
    // becomes 40 + 100 = 140.
    m.game->PostDartsChecks("DB", m.players, 1, 0, 2);
    EXPECT_EQ(m.P(1).score, Number(90));
    EXPECT_EQ(m.P(2).score, Number(50));
    EXPECT_EQ(m.P(0).DistribPoints, Number(140));
}

TEST(CricketPlay, DrinkSoundPlaysOncePerPlayerWhenThePenaltyReachesDrinkscore) {
    // drinkscore as a whole number, the way the options menu hands it over.
    Match m(2, {{"optioncutthroat", std::string("True")}, {"drinkscore", 40LL}});
    m.Begin();
    m.SetMarks(0, 0, 3);
    m.host.Clear();
    m.game->PostDartsChecks("S20", m.players, 1, 0, 1);  // 20: below the drink score
    EXPECT_EQ(std::count(m.host.sounds.begin(), m.host.sounds.end(), "buvetrille"), 0);
    // Two S20 bring player 1's penalty to 40 = drinkscore, so the sound plays and he owes a drink.
    m.game->PostDartsChecks("S20", m.players, 1, 0, 2);  // 40: reached
    EXPECT_EQ(std::count(m.host.sounds.begin(), m.host.sounds.end(), "buvetrille"), 1);
    EXPECT_TRUE(m.P(1).PayDrink);
    EXPECT_FALSE(m.P(0).PayDrink);
    // Passing drinkscore again (100) plays no second drink sound for the same player.
    m.game->PostDartsChecks("T20", m.players, 1, 0, 3);
    EXPECT_EQ(std::count(m.host.sounds.begin(), m.host.sounds.end(), "buvetrille"), 1);
    EXPECT_EQ(m.P(1).score, Number(100));
}

// Four players in teams: 0 with 2, 1 with 3. Player 0 throws at the bull, already closed.
struct TeamCase {
    const char* why;
    bool cutthroat;
    const char* hit;
    int mateMarks, op1Marks, op3Marks;
    // The scores expected for the thrower, his teammate and the two opponents; distrib is the
    // thrower's points given out.
    double thrower, mate, op1, op3;
    double distrib;
    int hits;
};

TEST(CricketTeams, ExtraMarksWithTeams) {
    const TeamCase cases[] = {
        {"cut-throat: one open opponent brings half of 25 to both opponents", true, "SB", 3, 0, 3,  //
         0, 0, 12.5, 12.5, 12.5, 1},
        {"cut-throat: a fully open team takes two halves, the whole 25 each", true, "SB", 3, 1, 2,  //
         0, 0, 25, 25, 25, 1},
        {"cut-throat: double bull, fully open team", true, "DB", 3, 0, 0,  //
         0, 0, 50, 50, 50, 2},
        {"cut-throat: the thrower's team has not closed, nothing is dealt", true, "SB", 2, 0, 0,  //
         0, 0, 0, 0, 0, 0},
        {"cut-throat: opponents closed, nothing is dealt", true, "SB", 3, 3, 3,  //
         0, 0, 0, 0, 0, 0},
        {"normal: both teammates closed and an opponent open, both teammates score", false, "DB", 3, 3, 1,  //
         50, 50, 0, 0, 0, 2},
        {"normal: the teammate is still open, the extra marks do not count", false, "DB", 2, 0, 0,  //
         0, 0, 0, 0, 0, 0},
        {"normal: both opponents closed, nothing scores", false, "SB", 3, 3, 3,  //
         0, 0, 0, 0, 0, 0},
    };
    for (const TeamCase& c : cases) {
        SCOPED_TRACE(c.why);
        // Four players in teams: 0 with 2 and 1 with 3; player 0 has the bull closed before
        // throwing.
        Match m(4, {{"Teaming", std::string("True")}, {"optioncutthroat", std::string(c.cutthroat ? "True" : "False")}});
        m.Begin();
        m.SetMarks(0, kBull, 3);
        m.SetMarks(2, kBull, c.mateMarks);
        m.SetMarks(1, kBull, c.op1Marks);
        m.SetMarks(3, kBull, c.op3Marks);
        m.game->PostDartsChecks(c.hit, m.players, 1, 0, 1);
        EXPECT_DOUBLE_EQ(m.P(0).score.Value(), c.thrower);
        EXPECT_DOUBLE_EQ(m.P(2).score.Value(), c.mate);
        EXPECT_DOUBLE_EQ(m.P(1).score.Value(), c.op1);
        EXPECT_DOUBLE_EQ(m.P(3).score.Value(), c.op3);
        EXPECT_DOUBLE_EQ(m.P(0).DistribPoints.Value(), c.distrib);
        EXPECT_EQ(m.P(0).hits, c.hits);
    }
}

TEST(CricketTeams, HalvedWorthKeepsItsFractionOnTheScoreboard) {
    Match m(4, {{"Teaming", std::string("True")}, {"optioncutthroat", std::string("True")}});
    m.Begin();
    m.SetMarks(0, kBull, 3);
    m.SetMarks(2, kBull, 3);
    m.SetMarks(3, kBull, 3);
    m.game->PostDartsChecks("SB", m.players, 1, 0, 1);
    // The half stays on the scoreboard as "12.5", and GiveOut keeps the fraction too.
    EXPECT_EQ(m.P(1).score.Text(), "12.5");
    EXPECT_EQ(TextOf(m.P(0).Stats.At("GiveOut")), "12.5");
}

TEST(CricketTeams, SharedMarksGoToTheTeammateToo) {
    // With optionteamscore the thrower's marks also go on the teammate's row.
    Match m(4, {{"Teaming", std::string("True")}, {"optionteamscore", std::string("True")}});
    m.Begin();
    m.game->PostDartsChecks("D20", m.players, 1, 0, 1);
    EXPECT_EQ(m.Marks(0, 0), 2);
    EXPECT_EQ(m.Marks(2, 0), 2);
    EXPECT_EQ(m.Marks(1, 0), 0);
    // The teammate gets the marks, while hits go to the thrower only.
    EXPECT_EQ(m.P(2).hits, 0) << "the teammate gets the marks, not the hits";
    // The team closes together; the extra marks of the triple are no marks on either row.
    m.game->PostDartsChecks("T20", m.players, 1, 0, 2);
    EXPECT_EQ(m.Marks(0, 0), 3);
    EXPECT_EQ(m.Marks(2, 0), 3);
    // Without the option only the thrower's row moves.
    Match plain(4, {{"Teaming", std::string("True")}});
    plain.Begin();
    plain.game->PostDartsChecks("D20", plain.players, 1, 0, 1);
    EXPECT_EQ(plain.Marks(2, 0), 0);
}

TEST(CricketTeams, TeammatesAndTheTeamFlag) {
    struct {
        int players, player, mate;
    } const mates[] = {{4, 0, 2}, {4, 3, 1}, {6, 1, 4}, {6, 5, 2}, {8, 3, 7}};
    for (const auto& c : mates) {
        Match m(c.players, {{"Teaming", std::string("True")}});
        EXPECT_EQ(m.game->Mate(c.player, c.players), c.mate) << c.players << " players, player " << c.player;
        EXPECT_TRUE(m.host.Teaming());
    }
    // Three or five players cannot form teams: switched off with the ERROR line.
    for (int n : {3, 5, 2}) {
        Match m(n, {{"Teaming", std::string("True")}});
        EXPECT_EQ(OptText(m.game->GameOpts, "Teaming"), "False");
        EXPECT_EQ(m.game->Mate(0, n), -1);
        EXPECT_FALSE(m.host.Teaming());
        EXPECT_NE(m.Log().find("[ERROR] Teaming require at least 4 players and a multiple of 2 players. Disabling Teaming"),
                  std::string::npos);
    }
    // A match without teams clears the flag a team match left on the screen.
    Match m(2);
    m.host.SetTeaming(true);
    const GameModule& module = *FindGameModule("Cricket");
    // Making a game without teams clears the host's team flag left by an earlier game.
    auto next = module.MakeGame(m.host, "Cricket", 2, module.GameOpts, m.settings.config, m.settings.logs);
    EXPECT_FALSE(m.host.Teaming());
}

TEST(CricketTurn, ChaussetteWhenATurnMarksNothing) {
    Match m(2);
    m.Begin();
    // S3, D1 and T14 are outside the columns, so this turn marks nothing.
    m.game->PostDartsChecks("S3", m.players, 1, 0, 1);
    m.Dart("D1", 1, 0, 2);
    EXPECT_EQ(std::count(m.host.sounds.begin(), m.host.sounds.end(), "chaussette"), 0);
    m.Dart("T14", 1, 0, 3);
    // The sound plays only at the turn's third dart, not after the second one.
    EXPECT_EQ(m.host.sounds.back(), "chaussette");
    EXPECT_EQ(m.P(0).dartsthrown, 3);

    // A turn with one marking dart is no chaussette, and roundhits starts again each turn.
    m.host.Clear();
    // Player 1's S20 marks once, so his turn is no chaussette.
    m.Dart("S20", 1, 1, 1);
    m.Dart("S2", 1, 1, 2);
    m.Dart("S2", 1, 1, 3);
    EXPECT_EQ(std::count(m.host.sounds.begin(), m.host.sounds.end(), "chaussette"), 0);
    m.host.Clear();
    // roundhits starts again at the new turn, so three unmarked darts in round 2 give the sound
    // even though round 1 had a mark.
    m.Dart("S2", 2, 1, 1);
    m.Dart("S2", 2, 1, 2);
    m.Dart("S2", 2, 1, 3);
    EXPECT_EQ(m.host.sounds, std::vector<std::string>{"chaussette"});

    // The player button after a turn without marks says the same.
    m.host.Clear();
    m.game->PreDartsChecks(m.players, 2, 0, 1);
    // Player 0 ends his round-2 turn with the button after the pre-dart step and no darts, which
    // counts as a turn without marks.
    m.game->EarlyPlayerButton(m.players, 0, 2);
    EXPECT_EQ(m.host.sounds, std::vector<std::string>{"chaussette"});
}

TEST(CricketWinner, BestScoreWithEveryColumnClosed) {
    struct {
        const char* why;
        bool cutthroat;
        int scoreA, scoreB;
        bool aClosed, bClosed;
        int winner;
    } const cases[] = {
        {"tied best score: the first player, still open, blocks the closed one", false, 40, 40, false, true, -1},
        {"the leader has closed everything", false, 30, 40, false, true, 1},
        {"a better score that is not closed blocks the win", false, 50, 40, false, true, -1},
        {"nobody has closed", false, 0, 0, false, false, -1},
        {"cut-throat: lowest score wins", true, 0, 20, true, false, 0},
        {"cut-throat: a lower open score blocks the win", true, 10, 0, true, false, -1},
        {"cut-throat: tied lowest score, the first player is still open", true, 0, 0, false, true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(2, {{"optioncutthroat", std::string(c.cutthroat ? "True" : "False")}});
        m.Begin();
        m.P(0).score = c.scoreA;
        m.P(1).score = c.scoreB;
        if (c.aClosed) m.CloseAll(0);
        if (c.bClosed) m.CloseAll(1);
        EXPECT_EQ(m.game->CheckWinner(m.players), c.winner);
    }
}

TEST(CricketWinner, ClosingTheLastColumnWinsEvenOnTheLastDartOfTheMatch) {
    // Max_Round 3 makes round 3 the last, and player 1 is the last player.
    Match m(2, {{"Max_Round", 3LL}});
    m.Begin();
    m.CloseAll(1);
    m.SetMarks(1, kBull, 2);
    m.P(1).score = 10;
    m.game->PreDartsChecks(m.players, 3, 1, 1);
    EXPECT_EQ(m.game->PostDartsChecks("S1", m.players, 3, 1, 1), TurnResult::Continue);
    EXPECT_EQ(m.game->PostDartsChecks("S2", m.players, 3, 1, 2), TurnResult::Continue);
    // The third dart of the last round would end the match, but closing the bull with the best
    // score reports Winner instead.
    EXPECT_EQ(m.game->PostDartsChecks("SB", m.players, 3, 1, 3), TurnResult::Winner);
    EXPECT_EQ(m.game->winner, 1);
}

TEST(CricketTurn, TheLastRoundEndsTheMatchAfterTheLastPlayersLastDart) {
    // Max_Round as a whole number, as the options menu gives it.
    Match m(2, {{"Max_Round", 2LL}});
    m.Begin();
    // Max_Round 2: only player 1's third dart in round 2 ends the match.
    EXPECT_EQ(m.Dart("S2", 2, 0, 3), TurnResult::Continue) << "not the last player";
    EXPECT_EQ(m.Dart("S2", 2, 1, 2), TurnResult::Continue) << "not the last dart";
    EXPECT_EQ(m.Dart("S2", 2, 1, 3), TurnResult::LastRound);
    EXPECT_EQ(m.Dart("S2", 1, 1, 3), TurnResult::Continue) << "not the last round";

    // The buttons follow the same rule: the last player in the last round gets LastRound, every
    // other case goes on.
    EXPECT_EQ(m.game->EarlyPlayerButton(m.players, 1, 2), ButtonResult(TurnResult::LastRound));
    EXPECT_EQ(m.game->EarlyPlayerButton(m.players, 0, 2), ButtonResult(TurnResult::Continue));
    EXPECT_EQ(m.game->EarlyPlayerButton(m.players, 1, 1), ButtonResult(TurnResult::Continue));
    EXPECT_EQ(m.game->MissButtonPressed(m.players, 1, 2), MissResult(TurnResult::LastRound));
    EXPECT_EQ(m.game->MissButtonPressed(m.players, 0, 2), MissResult(std::string("Missed!")));
    // A round past Max_Round (its last dart reached no game call): the buttons end nothing.
    EXPECT_EQ(m.game->EarlyPlayerButton(m.players, 1, 3), ButtonResult(TurnResult::Continue));
    EXPECT_EQ(m.game->MissButtonPressed(m.players, 1, 3), MissResult(std::string("Missed!")));
}

TEST(CricketStats, RecordsFollowEveryDartAndMissedDart) {
    Match m(2);
    m.Begin();
    // Begin already prepared player 0's first dart: T20 gives 3 marks, S19 one more, S5 none.
    m.game->PostDartsChecks("T20", m.players, 1, 0, 1);
    m.Dart("S19", 1, 0, 2);
    m.Dart("S5", 1, 0, 3);
    // 4 marks in 3 darts is 4.0 marks per three darts, and also 4 hits in one round.
    EXPECT_EQ(TextOf(m.P(0).Stats.At("MPR")), "4.0");
    EXPECT_EQ(TextOf(m.P(0).Stats.At("Hits per round")), "4.0");
    EXPECT_EQ(TextOf(m.P(1).Stats.At("MPR")), "0.0");
    // Round 2: one more mark and a missed dart, which can be the last action of a match.
    m.Dart("S19", 2, 0, 1);
    // A missed dart counts as thrown, so player 0 has thrown 5 darts.
    m.game->MissButtonPressed(m.players, 0, 2);
    EXPECT_EQ(m.P(0).dartsthrown, 5);
    EXPECT_EQ(TextOf(m.P(0).Stats.At("MPR")), "3.0");  // 5 marks in 5 darts
    // 5 hits over 2 rounds is 2.5 per round.
    EXPECT_EQ(TextOf(m.P(0).Stats.At("Hits per round")), "2.5");
}

TEST(CricketCrazy, FirstDrawKeepsTheBullAndNeverRepeatsAHeader) {
    const std::set<std::string> allowed{"20", "19", "18", "17", "16", "15", "14", "13", "12", "11", "10", "9", "8", "7"};
    std::set<std::string> firstColumns;
    // 300 fixed seeds make the draws repeatable while still covering every first column.
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        Rng().Seed(seed);
        Match m(2, {{"optioncrazy", std::string("True")}});
        m.Begin();
        const auto& h = m.game->Headers;
        ASSERT_EQ(h.size(), 7u);
        EXPECT_EQ(h[kBull], "B");
        EXPECT_EQ(std::set<std::string>(h.begin(), h.end()).size(), 7u) << "seed " << seed;
        for (int c = 0; c < kBull; ++c) EXPECT_TRUE(allowed.count(h[c])) << h[c];
        // While column 0 is drawn, 20 to 15 are still on screen.
        const int first = std::stoi(h[0]);
        EXPECT_TRUE(first >= 7 && first <= 14) << "seed " << seed << ": " << h[0];
        firstColumns.insert(h[0]);
    }
    EXPECT_EQ(firstColumns.size(), 8u) << "every number from 14 to 7 comes up";
}

TEST(CricketCrazy, LaterTurnsRedrawOnlyColumnsBeingOpened) {
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        Rng().Seed(seed);
        Match m(3, {{"optioncrazy", std::string("True")}});
        m.Begin();
        const std::vector<std::string> before = m.game->Headers;
        // Column 0 is opened by one player and nobody has closed it, so it is redrawn.
        m.SetMarks(0, 0, 1);  // opened by one player: redrawn
        m.SetMarks(0, 1, 1);  // opened, but closed by a later player: kept
        m.SetMarks(2, 1, 3);
        m.SetMarks(0, 2, 3);  // closed by the first player: kept
        m.SetMarks(1, 2, 2);
        m.SetMarks(1, 4, 2);  // opened: redrawn
        // The bull column is never redrawn, whatever its marks.
        m.SetMarks(2, kBull, 1);  // the bull is never redrawn
        const std::string cells = Summary(m.players);
        m.game->PreDartsChecks(m.players, 1, 1, 1);
        const auto& h = m.game->Headers;
        EXPECT_NE(h[0], before[0]);
        EXPECT_EQ(h[1], before[1]);
        EXPECT_EQ(h[2], before[2]);
        EXPECT_EQ(h[3], before[3]) << "nobody has marked it";
        EXPECT_NE(h[4], before[4]);
        EXPECT_EQ(h[5], before[5]);
        EXPECT_EQ(h[kBull], "B");
        EXPECT_EQ(std::set<std::string>(h.begin(), h.end()).size(), 7u);
        // Redrawing changes only the headers: marks stay where they were and now count for the new
        // number.
        EXPECT_EQ(Summary(m.players), cells) << "marks stay and count for the new number";
        // A mid-turn dart draws nothing.
        m.game->PreDartsChecks(m.players, 1, 1, 2);
        EXPECT_EQ(m.game->Headers, h);
    }
}

TEST(CricketCrazy, MarksCountForTheDrawnNumbers) {
    Rng().Seed(7);
    Match m(2, {{"optioncrazy", std::string("True")}});
    m.Begin();
    const auto& h = m.game->Headers;
    // A triple on the first drawn number closes column 0.
    m.game->PostDartsChecks("T" + h[0], m.players, 1, 0, 1);
    EXPECT_EQ(m.Marks(0, 0), 3);
    // A number that is not (or no longer) on screen marks nothing.
    int gone = 20;
    while (std::find(h.begin(), h.end(), std::to_string(gone)) != h.end()) --gone;
    m.game->PostDartsChecks("T" + std::to_string(gone), m.players, 1, 0, 2);
    // The dart on that number still counts as thrown, but adds no hits and no marks.
    EXPECT_EQ(m.P(0).hits, 3);
    EXPECT_EQ(m.P(0).dartsthrown, 2);
    EXPECT_EQ(m.Marks(0, 0), 3);
    for (int c = 1; c <= kBull; ++c) EXPECT_EQ(m.Marks(0, c), 0);
}

TEST(CricketCrazy, ANewMatchWithoutCrazyPlayShowsTheDefaultColumns) {
    Rng().Seed(3);
    {
        Match crazy(2, {{"optioncrazy", std::string("True")}});
        crazy.Begin();
        // The crazy match's scope ends here, before a plain match is made.
        ASSERT_NE(crazy.game->Headers, kDefaultHeaders);
    }
    Match plain(2);
    plain.Begin();
    EXPECT_EQ(plain.game->Headers, kDefaultHeaders);
    // The module's own headers were never changed by the crazy draw.
    EXPECT_EQ(FindGameModule("Cricket")->Headers, kDefaultHeaders);
}

TEST(CricketNetwork, SlaveTakesTheMastersDrawThroughJsonText) {
    Rng().Seed(11);
    Match master(2, {{"optioncrazy", std::string("True")}});
    Match slave(2, {{"optioncrazy", std::string("True")}});
    // The master draws and sends its draw as JSON text, and the slave takes it before its own
    // pre-dart step, as two machines would.
    auto relay = [&](int round, int player, int launch) {
        master.game->PreDartsChecks(master.players, round, player, launch);
        const std::string wire = master.game->GetRandom(master.players, round, player, launch).dump();
        slave.game->SetRandom(slave.players, round, player, launch, RandomValue::parse(wire));
        slave.game->PreDartsChecks(slave.players, round, player, launch);
    };
    relay(1, 0, 1);
    EXPECT_TRUE(slave.game->RandomIsFromNet);
    EXPECT_EQ(slave.game->Headers, master.game->Headers);
    EXPECT_NE(master.game->Headers, kDefaultHeaders);

    // Player 0 opens column 0 on both machines; the master redraws it at the next turn.
    const std::string hit = "S" + master.game->Headers[0];
    master.game->PostDartsChecks(hit, master.players, 1, 0, 1);
    slave.game->PostDartsChecks(hit, slave.players, 1, 0, 1);
    const std::vector<std::string> drawnBefore = master.game->Headers;
    relay(1, 1, 1);
    // Column 0 was opened by player 0, so the master redraws it at player 1's turn and the relay
    // copies it.
    EXPECT_NE(master.game->Headers[0], drawnBefore[0]);
    EXPECT_EQ(slave.game->Headers, master.game->Headers);

    // The slave never draws by itself, even where the master would.
    const std::vector<std::string> held = slave.game->Headers;
    slave.SetMarks(1, 3, 1);
    // Column 3 is newly opened on the slave, yet without a value from the master its headers stay.
    slave.game->PreDartsChecks(slave.players, 2, 0, 1);
    EXPECT_EQ(slave.game->Headers, held);
}

TEST(CricketNetwork, WithoutCrazyPlayNothingTravelsAndBadValuesAreRefused) {
    Match master(2);
    master.Begin();
    // Without crazy play the master sends false.
    EXPECT_EQ(master.game->GetRandom(master.players, 1, 0, 1).dump(), "false");

    Match slave(2);
    // false and null are refused quietly; values of the wrong shape are refused with an ERROR
    // line.
    const struct {
        const char* why;
        const char* wire;
        bool logged;
    } values[] = {
        {"false: crazy play is off", "false", false},
        {"nothing", "null", false},
        {"six headers", R"(["7","8","9","10","11","12"])", true},
        {"a number among the texts", R"(["7","8","9","10","11",12,"B"])", true},
        {"an object", R"({"a":1})", true},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.why);
        slave.settings.log.str("");
        slave.game->SetRandom(slave.players, 1, 0, 1, RandomValue::parse(v.wire));
        // A refused value leaves the default headers and does not count as received from the
        // network.
        EXPECT_EQ(slave.game->Headers, kDefaultHeaders);
        EXPECT_FALSE(slave.game->RandomIsFromNet);
        EXPECT_EQ(slave.Log().find("[ERROR]") != std::string::npos, v.logged);
    }
}

// MPR: players 0 and 2 average 3.50, players 1 and 3 2.10: sum of categories 2.5,
// difference 1.40, pattern 2,2,1,1,1,1,1. Names are looked up in lower case.
const std::string kStatsStrongFirst =
    "ann,70,60,3.5,0,0,0,0\n"
    "bob,21,30,2.1,0,0,0,0\n"
    "cid,70,60,3.5,0,0,0,0\n"
    "dan,21,30,2.1,0,0,0,0\n";
// The marks each player of the weaker team gets, one per column from 20 to the bull.
const std::vector<int> kPattern{2, 2, 1, 1, 1, 1, 1};

// Player p's marks in all seven columns, bull last.
std::vector<int> Row(Match& m, int p) {
    std::vector<int> out;
    for (int c = 0; c <= kBull; ++c) out.push_back(m.Marks(p, c));
    return out;
}

TEST(CricketHandicap, WeakerTeamGetsItsMarksAtTheFirstDartOnly) {
    const std::vector<std::pair<std::string, OptionValue>> opts{{"Teaming", std::string("True")},
                                                                {"optionhandicap", std::string("True")}};
    Match m(4, opts, {"Ann", "Bob", "Cid", "Dan"}, kStatsStrongFirst);
    // The call made at creation finds text cells and adds nothing.
    for (int p = 0; p < 4; ++p)
        for (const ColumnCell& c : m.P(p).LSTColVal) EXPECT_EQ(c.kind, "txt");
    m.Begin();
    // Players 1 and 3 average 2.10 against 3.50, so their team gets the pattern.
    EXPECT_EQ(Row(m, 1), kPattern);
    EXPECT_EQ(Row(m, 3), kPattern);
    EXPECT_EQ(Row(m, 0), std::vector<int>(7, 0));
    EXPECT_EQ(Row(m, 2), std::vector<int>(7, 0));
    // Column 0 gets one handicap mark, and the step is logged.
    EXPECT_NE(m.Log().find("[DEBUG] Handicap : Column = 0, handmark = 1"), std::string::npos);
    // The turn's back-up already holds them, and later turns add nothing.
    ASSERT_TRUE(m.game->BackUpPlayer.has_value());
    // The back-up taken for the turn already includes the handicap marks.
    EXPECT_EQ(Summary(*m.game->BackUpPlayer), Summary(m.players));
    m.game->PreDartsChecks(m.players, 1, 1, 1);
    EXPECT_EQ(Row(m, 1), kPattern);
    // Handicap marks are marks: a single on 20 closes it for the weaker team.
    m.game->PostDartsChecks("S20", m.players, 1, 1, 1);
    EXPECT_EQ(m.Marks(1, 0), 3);
}

TEST(CricketHandicap, GoesToWhicheverTeamIsWeakerAndNeedsItsOptions) {
    const std::string weakFirst =
        "ann,21,30,2.1,0,0,0,0\n"
        "bob,70,60,3.5,0,0,0,0\n"
        "cid,21,30,2.1,0,0,0,0\n"
        "dan,70,60,3.5,0,0,0,0\n";
    const std::vector<std::string> names{"Ann", "Bob", "Cid", "Dan"};
    {
        Match m(4, {{"Teaming", std::string("True")}, {"optionhandicap", std::string("True")}}, names, weakFirst);
        m.Begin();
        // Here the weaker team is 0 and 2, so they get the pattern instead.
        EXPECT_EQ(Row(m, 0), kPattern);
        EXPECT_EQ(Row(m, 2), kPattern);
        EXPECT_EQ(Row(m, 1), std::vector<int>(7, 0));
    }
    {
        SCOPED_TRACE("handicap without teams");
        Match m(4, {{"optionhandicap", std::string("True")}}, names, weakFirst);
        m.Begin();
        for (int p = 0; p < 4; ++p) EXPECT_EQ(Row(m, p), std::vector<int>(7, 0));
    }
    {
        SCOPED_TRACE("six players in teams");
        Match m(6, {{"Teaming", std::string("True")}, {"optionhandicap", std::string("True")}}, names, weakFirst);
        m.Begin();
        for (int p = 0; p < 6; ++p) EXPECT_EQ(Row(m, p), std::vector<int>(7, 0));
        // The handicap needs teams of exactly four players; six players get a WARNING and no
        // marks.
        EXPECT_NE(m.Log().find("[WARNING] Handicap is available in Cricket only for 4 players."), std::string::npos);
    }
    {
        SCOPED_TRACE("nobody has statistics: equal teams, no marks");
        Match m(4, {{"Teaming", std::string("True")}, {"optionhandicap", std::string("True")}}, names);
        m.Begin();
        for (int p = 0; p < 4; ++p) EXPECT_EQ(Row(m, p), std::vector<int>(7, 0));
    }
}

TEST(CricketBackup, RestoringTheTurnBackupBringsEverythingBack) {
    // Cut-throat with drinkscore 50 given as text, so the T20 below makes player 1 owe a drink.
    Match m(2, {{"optioncutthroat", std::string("True")}, {"drinkscore", std::string("50")}});
    m.Begin();
    const std::string atStart = Summary(m.players);
    m.SetMarks(0, 0, 3);
    m.game->PostDartsChecks("T20", m.players, 1, 0, 1);  // 60 penalty to player 1, who drinks
    m.Dart("D19", 1, 0, 2);
    m.Dart("S5", 1, 0, 3);
    ASSERT_TRUE(m.P(1).PayDrink);
    const std::string afterTurn = Summary(m.players);

    m.Dart("T19", 1, 1, 1);
    m.Dart("SB", 1, 1, 2);
    // Player 1's turn has changed the state after player 0's turn.
    ASSERT_NE(Summary(m.players), afterTurn);

    // What the match loop does for the back-up button.
    m.players = *m.game->BackUpPlayer;
    EXPECT_EQ(Summary(m.players), afterTurn);
    // PreviousBackUpPlayer holds the start of the turn before, here the start of the match.
    m.players = *m.game->PreviousBackUpPlayer;
    EXPECT_EQ(Summary(m.players), atStart);
    // The restored list is a copy: playing on leaves the back-up as it was.
    m.game->PostDartsChecks("T20", m.players, 1, 0, 1);
    EXPECT_EQ(Summary(*m.game->PreviousBackUpPlayer), atStart);
}

TEST(CricketOrder, NextMatchOrderKeepsEveryPlayer) {
    struct {
        const char* why;
        bool cutthroat;
        std::vector<std::string> names;
        std::vector<int> scores;
        std::vector<std::string> order;
    } const cases[] = {
        {"normal play: lowest first, ties keep their order", false, {"A", "B", "C"}, {40, 10, 40}, {"B", "A", "C"}},
        {"cut-throat: highest first", true, {"A", "B", "C"}, {40, 10, 40}, {"A", "C", "B"}},
        {"two players of the same name both stay", false, {"Ann", "Bob", "Ann"}, {30, 10, 20}, {"Bob", "Ann", "Ann"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const int n = static_cast<int>(c.names.size());
        Match m(n, {{"optioncutthroat", std::string(c.cutthroat ? "True" : "False")}}, c.names);
        for (int i = 0; i < n; ++i) m.P(i).score = c.scores[static_cast<std::size_t>(i)];
        EXPECT_EQ(m.game->DefineNextGameOrder(m.players), c.order);
    }
}

TEST(CricketConfig, OtherColumnCountsStillPlayOnSevenColumns) {
    // 8 is a valid setting for the other games (a value below 6 is already raised to 6 when the file is read).
    Match m(2, {}, {}, "", "[SectionGlobals]\nnbcol = 8\n");
    EXPECT_NE(m.Log().find("[WARNING] Cricket plays on 7 columns; nbcol 8 is not supported, using 6"),
              std::string::npos);
    m.Begin();
    EXPECT_EQ(m.P(0).LSTColVal.size(), 7u);
    m.game->PostDartsChecks("DB", m.players, 1, 0, 1);
    // DB gives two marks on the bull, which is still the seventh column (index 6).
    EXPECT_EQ(m.Marks(0, kBull), 2);
}

}  // namespace
