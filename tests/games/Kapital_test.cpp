/*
 * Tests the Kapital darts game through the same calls the match loop makes. A Match fixture builds
 * the players and the game from the registered module, then plays turns by calling PreDartsChecks
 * before every dart and PostDartsChecks or MissButtonPressed for each one. The tests then read
 * scores, stats, column cells and the sounds and pauses a RecordingHost captured. Table-driven
 * cases cover the board tables, each round's contract, sounds and jackpot, the player and
 * missed-dart buttons, the end of round fifteen and the next match's order, while ScriptedMatch
 * plays whole matches where the turn order itself matters.
 */
#include "games/Kapital.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/RecordingHost.h"
#include "support/ScriptedMatch.h"
#include "support/Settings.h"

namespace {

using Kapital::CPlayerExtended;

// A Kapital match as the match loop sets it up.
struct Match {
    // Each player gets its index and the player count and is named P0, P1 and so on, then the game
    // is made. The dynamic_cast gives null if the module returns some other game type, and every
    // test dereferences game, so the module must build a Kapital::CGame.
    explicit Match(int n) {
        const GameModule& module = *FindGameModule("Kapital");
        for (int i = 0; i < n; ++i) {
            players.Add(module.MakePlayer(i, n, settings.config, Resolution{}));
            players[static_cast<std::size_t>(i)].PlayerName = "P" + std::to_string(i);
        }
        game.reset(dynamic_cast<Kapital::CGame*>(
            module.MakeGame(host, "Kapital", n, module.GameOpts, settings.config, settings.logs).release()));
    }

    // One turn as the match loop plays it: PreDartsChecks before each dart, "MISSDART" for
    // the missed-dart button, stopping at the first result that ends the turn.
    struct TurnOutcome {
        // Stays Continue when the list is empty or every entry is a missed dart.
        TurnResult result = TurnResult::Continue;
        int darts = 0;  // darts scored
    };
    // PreDartsChecks runs before every launch, missed ones included, so per-dart setup happens for
    // each launch number. A missed dart's return value is ignored and is not counted in darts. The
    // loop stops at the first result other than Continue, so later entries are never thrown: in
    // round 9, {"T19","S20","S20"} ends after one dart with darts == 1.
    TurnOutcome Turn(int round, int player, const std::vector<std::string>& darts) {
        TurnOutcome out;
        for (int launch = 1; launch <= static_cast<int>(darts.size()); ++launch) {
            game->PreDartsChecks(players, round, player, launch);
            const std::string& d = darts[static_cast<std::size_t>(launch - 1)];
            if (d == "MISSDART") {
                game->MissButtonPressed(players, player, round);
                continue;
            }
            out.result = game->PostDartsChecks(d, players, round, player, launch);
            out.darts += 1;
            if (out.result != TurnResult::Continue) break;
        }
        return out;
    }

    // Casts the stored player to the Kapital player type so tests can reach score, hits and the
    // column cells.
    CPlayerExtended& P(int i) { return players.As<CPlayerExtended>(static_cast<std::size_t>(i)); }

    Settings settings;
    RecordingHost host;
    PlayerList players;
    std::unique_ptr<Kapital::CGame> game;
};

// Counts exact matches only, so it is used for whole sound names.
int Count(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}

// The module has no options and one record, "Score", ranked DESC. It has seven columns: the
// contract, three darts and three blanks. A new game runs 15 rounds, a single bull is worth 25,
// and the Score stat starts at "0".
TEST(KapitalModule, RegisteredWithNoOptionsAndItsRecordAndColumns) {
    const GameModule* module = FindGameModule("Kapital");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(OptionsText(module->GameOpts), "");
    EXPECT_EQ(module->GameRecords.size(), 1u);
    EXPECT_EQ(module->GameRecords.At("Score"), "DESC");
    EXPECT_EQ(module->Headers, (std::vector<std::string>{"! ", "D1", "D2", "D3", " ", " ", " "}));
    EXPECT_EQ(module->GameLogo, "Kapital.png");
    Match m(2);
    EXPECT_EQ(m.game->maxround, 15);
    EXPECT_EQ(m.game->ScoreMap.At("SB"), 25);
    EXPECT_EQ(TextOf(m.P(0).Stats.At("Score")), "0");
}

TEST(KapitalTables, BoardColoursSequenceValuesAndOrderMatchTheBoard) {
    const auto& colours = Kapital::LSTCouleur();
    const auto& suite = Kapital::LSTSuite();
    // 62 entries: twenty numbers in S, D and T make 60, plus SB and DB.
    EXPECT_EQ(colours.size(), 62u);
    EXPECT_EQ(suite.size(), 62u);
    // The board order is the one every other table uses.
    std::vector<std::string> order;
    for (int n : BoardOrder()) order.push_back(std::to_string(n));
    EXPECT_EQ(Kapital::LSTCam(), order);
    // Round the board the singles alternate black and white, and doubles and triples
    // are red where the single is black, green where it is white.
    const auto& cam = Kapital::LSTCam();
    // The (i + 1) % size neighbour pairs the last board number with the first, so the alternation
    // is checked all the way round.
    for (std::size_t i = 0; i < cam.size(); ++i) {
        SCOPED_TRACE(cam[i]);
        const int single = colours.At("S" + cam[i]);
        const int neighbour = colours.At("S" + cam[(i + 1) % cam.size()]);
        EXPECT_NE(single, neighbour);
        // The ring colour comes from the single's colour: a black single gives red rings, a white
        // one green.
        const int ring = single == Kapital::Black ? Kapital::Red : Kapital::Green;
        EXPECT_EQ(colours.At("D" + cam[i]), ring);
        EXPECT_EQ(colours.At("T" + cam[i]), ring);
        // A triple's sequence value is the plain number, not three times it: T20 maps to 20.
        EXPECT_EQ(suite.At("T" + cam[i]), std::stoi(cam[i]));
    }
    EXPECT_EQ(colours.At("S20"), Kapital::Black);
    EXPECT_EQ(colours.At("SB"), Kapital::Green);
    EXPECT_EQ(colours.At("DB"), Kapital::Red);
    EXPECT_EQ(suite.At("SB"), 25);
    EXPECT_EQ(suite.At("DB"), 25);

    // One contract per round in round order, from K in round 1 to B in round 15, which matches
    // maxround.
    std::vector<std::string> labels;
    for (const auto& c : Kapital::Contracts()) labels.push_back(c.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"K", "20", "Trpl", "19", "Dble", "18", "Kolr", "17", "57",
                                                "16", "Suite", "15", "Kkot", "14", "B"}));
}

// One turn of player 0 (of two) in a round, from a given score.
struct ContractCase {
    const char* why;
    int round;
    int start;
    std::vector<std::string> darts;
    // A failed contract halves the score, and the text then shows one decimal, as 100 becoming
    // "50.0".
    const char* score;  // text form: a halved score becomes a decimal number
    int dartsScored;    // darts before the turn ended
    TurnResult result;
};

// Player 0 plays one turn from start. A fulfilled contract adds the fitting darts: in round 4, T19
// and S19 add 57 + 19 to 10, giving 86, and the S1 is ignored. In round 7, S20 black, S1 white and
// D1 green add 20 + 1 + 2, giving 23. In round 11, SB, S6 and S5 give 25 + 6 + 5 = 36. A failed
// turn halves the score instead.
TEST(KapitalContracts, EachRoundsContractAddsOrHalves) {
    // clang-format off
    const ContractCase cases[] = {
        {"round 1 builds the capital from every dart", 1, 0, {"T20", "S5", "DB"}, "115", 3, TurnResult::Continue},
        {"round 2: the 20s count, the S1 does not", 2, 100, {"S20", "S1", "D20"}, "160", 3, TurnResult::Continue},
        {"round 2 failed: halved to a decimal 50.0", 2, 100, {"S1", "S2", "S3"}, "50.0", 3, TurnResult::Continue},
        {"a failed 45 halves exactly", 2, 45, {"S1", "S2", "S3"}, "22.5", 3, TurnResult::Continue},
        {"round 3: any triple", 3, 0, {"T1", "S2", "T3"}, "12", 3, TurnResult::Continue},
        {"round 4: the 19s", 4, 10, {"S1", "T19", "S19"}, "86", 3, TurnResult::Continue},
        {"round 5: a double bull is a double", 5, 10, {"DB", "S1", "S2"}, "60", 3, TurnResult::Continue},
        {"round 7: black, white and green", 7, 0, {"S20", "S1", "D1"}, "23", 3, TurnResult::Continue},
        {"round 7: two blacks fail", 7, 100, {"S20", "S18", "T1"}, "50.0", 3, TurnResult::Continue},
        {"round 7: bulls are green and red", 7, 0, {"SB", "DB", "S20"}, "95", 3, TurnResult::Continue},
        {"round 9: T19 alone makes 57 and ends the turn", 9, 10, {"T19", "S20", "S20"}, "67", 1,
         TurnResult::TurnOver},
        {"round 9: 57 on the third dart", 9, 10, {"S20", "S17", "D10"}, "67", 3, TurnResult::TurnOver},
        {"round 9: 60 went past 57", 9, 100, {"S20", "S20", "S20"}, "50.0", 3, TurnResult::Continue},
        {"round 11: 5, 6, 7", 11, 0, {"S7", "S5", "D6"}, "24", 3, TurnResult::Continue},
        {"round 11: 5, 7 and a bull in the gap", 11, 0, {"S5", "S7", "SB"}, "37", 3, TurnResult::Continue},
        {"round 11: 5, 6 and a bull at the end", 11, 0, {"SB", "S6", "S5"}, "36", 3, TurnResult::Continue},
        {"round 11: two bulls and any number", 11, 0, {"SB", "S13", "DB"}, "88", 3, TurnResult::Continue},
        {"round 11: 19, 20, 1 do not wrap", 11, 40, {"S19", "S20", "S1"}, "20.0", 3, TurnResult::Continue},
        {"round 11: 5, 8 and a bull are too far apart", 11, 40, {"S5", "S8", "SB"}, "20.0", 3,
         TurnResult::Continue},
        {"round 13: 20, 1, 18 side by side", 13, 0, {"S20", "S1", "S18"}, "39", 3, TurnResult::Continue},
        {"round 13: 5, 20, 1 round the top", 13, 0, {"S5", "S20", "S1"}, "26", 3, TurnResult::Continue},
        {"round 13: 12, 5, 20 round the top", 13, 0, {"S12", "S5", "S20"}, "37", 3, TurnResult::Continue},
        {"round 13: 20, 5 and a bull", 13, 0, {"S20", "S5", "SB"}, "50", 3, TurnResult::Continue},
        {"round 13: 20, 12 and a bull", 13, 0, {"S20", "S12", "SB"}, "57", 3, TurnResult::Continue},
        {"round 13: 1, 5 and a bull", 13, 0, {"S1", "S5", "SB"}, "31", 3, TurnResult::Continue},
        {"round 13: 20, 3 and a bull are not", 13, 40, {"S20", "S3", "SB"}, "20.0", 3, TurnResult::Continue},
        {"round 13: 20, 1, 4 are not", 13, 40, {"S20", "S1", "S4"}, "20.0", 3, TurnResult::Continue},
        {"round 15: the bulls", 15, 0, {"SB", "S1", "DB"}, "75", 3, TurnResult::Continue},
        // A match that runs past the fifteen contracts: nothing fulfils a turn any more.
        {"round 16: no contract left, halved", 16, 90, {"T20", "DB", "S1"}, "45.0", 3, TurnResult::Continue},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(2);
        m.P(0).score = c.start;
        m.P(1).score = 1000;  // keeps round 15 from ending the match on player 0's darts
        const auto out = m.Turn(c.round, 0, c.darts);
        // The score and the Score stat must agree, both as text.
        EXPECT_EQ(m.P(0).score.Text(), c.score);
        EXPECT_EQ(out.darts, c.dartsScored);
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(TextOf(m.P(0).Stats.At("Score")), c.score);
        // A decimal point in the expected text marks a halved case, and exactly those cases must
        // play kapitaldivision once.
        const bool halved = std::string(c.score).find('.') != std::string::npos;
        EXPECT_EQ(Count(m.host.sounds, "kapitaldivision"), halved ? 1 : 0);
    }
}

// Checks the order of sounds and pauses in one turn, and JackPot afterwards. JackPot counts
// fulfilling darts in rounds 2 and 3, 2 for two 20s and 3 for three triples. It is 1 for a single
// bull in round 15 and stays 0 in rounds 7, 9 and 11.
TEST(KapitalContracts, SoundsFollowTheContractAndTheJackpot) {
    struct SoundCase {
        const char* why;
        int round;
        std::vector<std::string> darts;
        std::vector<std::string> events;
        int jackpot;
    };
    // clang-format off
    const SoundCase cases[] = {
        {"two 20s: one sound each, jackpot 2", 2, {"S20", "S1", "D20"},
         {"sound:kapitalcontratok", "sound:kapitalcontratok"}, 2},
        {"three triples: the jackpot sound follows the third after a pause", 3, {"T1", "T2", "T3"},
         {"sound:kapitalcontratok", "sound:kapitalcontratok", "sound:kapitalcontratok", "pause:1000",
          "sound:kapital3goodhits"},
         3},
        {"the bull round plays the hard contract twice", 15, {"S1", "SB", "S2"},
         {"sound:kapitalhardcontrat", "pause:2000", "sound:kapitalhardcontrat"}, 1},
        {"three colours: pressure after two, the hard contract at three", 7, {"S20", "S1", "D1"},
         {"sound:kapitalpressure", "sound:kapitalhardcontrat", "pause:2000", "sound:kapitalhardcontrat"}, 0},
        {"two of one colour: no pressure, then the halving", 7, {"S20", "S18", "D1"}, {"sound:kapitaldivision"}, 0},
        {"a sequence in the making", 11, {"S5", "S7", "S6"},
         {"sound:kapitalpressure", "sound:kapitalhardcontrat", "pause:2000", "sound:kapitalhardcontrat"}, 0},
        {"the 57", 9, {"T19"}, {"sound:kapitalhardcontrat", "pause:2000", "sound:kapitalhardcontrat"}, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(2);
        m.P(1).score = 1000;
        m.Turn(c.round, 0, c.darts);
        std::vector<std::string> heard;
        // Board touches are dropped so only sounds and pauses are compared.
        for (const auto& e : m.host.events)
            if (e.rfind("touch:", 0) != 0) heard.push_back(e);
        EXPECT_EQ(heard, c.events);
        EXPECT_EQ(m.game->JackPot, c.jackpot);
    }
}

// The first dart of round 1 plays a pause and then the intro, and shows K in column 0 for every
// player. Each dart goes into its column in its ring colour. D1 is green because the 1 is white,
// S20 shows grey and T20 red.
TEST(KapitalPlay, FirstDartShowsTheContractAndTheDartsInTheirColours) {
    Match m(2);
    m.game->PreDartsChecks(m.players, 1, 0, 1);
    EXPECT_EQ(m.host.events, (std::vector<std::string>{"pause:1000", "sound:kapitalintro"}));
    for (int p = 0; p < 2; ++p) EXPECT_EQ(m.P(p).LSTColVal[0], ColumnCell(std::string("K"), "txt", "white"));
    EXPECT_EQ(m.P(0).LSTColVal[1], ColumnCell(std::string(), "txt", "grey"));
    m.game->PostDartsChecks("D1", m.players, 1, 0, 1);
    m.game->PreDartsChecks(m.players, 1, 0, 2);
    m.game->PostDartsChecks("S20", m.players, 1, 0, 2);
    m.game->PreDartsChecks(m.players, 1, 0, 3);
    m.game->PostDartsChecks("T20", m.players, 1, 0, 3);
    EXPECT_EQ(m.P(0).LSTColVal[1], ColumnCell(std::string("D1"), "txt", "green"));
    EXPECT_EQ(m.P(0).LSTColVal[2], ColumnCell(std::string("S20"), "txt", "grey"));
    EXPECT_EQ(m.P(0).LSTColVal[3], ColumnCell(std::string("T20"), "txt", "red"));
    // hits adds up the multipliers, not the points.
    EXPECT_EQ(m.P(0).hits, 6);  // D 2, S 1, T 3
    EXPECT_EQ(m.P(0).dartsthrown, 3);

    // The next player's turn: his own darts are blank, everybody sees the new contract,
    // and the intro is not played again.
    m.host.Clear();
    // Player 1's first dart in the same round records nothing, so the intro plays only at the
    // start of the match.
    m.game->PreDartsChecks(m.players, 1, 1, 1);
    EXPECT_TRUE(m.host.events.empty());
    // Round 2's first dart shows the new contract to every player and blanks player 0's dart
    // columns.
    m.game->PreDartsChecks(m.players, 2, 0, 1);
    EXPECT_EQ(m.P(1).LSTColVal[0], ColumnCell(std::string("20"), "txt", "white"));
    EXPECT_EQ(m.P(0).LSTColVal[1], ColumnCell(std::string(), "txt", "grey"));
}

// EarlyPlayerButton ends the turn in round 2 from a score of 80. A turn with a fulfilling S20
// keeps its 80 + 20 = 100. A turn with only a failed S1, or no dart at all, is halved to 40.0.
TEST(KapitalButtons, PlayerButtonHalvesOnlyAFailedTurn) {
    struct ButtonCase {
        const char* why;
        std::vector<std::string> darts;
        const char* score;
    };
    // clang-format off
    const ButtonCase cases[] = {
        {"one failed dart: halved once", {"S1"}, "40.0"},
        {"one fulfilling dart: kept", {"S20"}, "100"},
        {"no dart at all: the contract is not done", {}, "40.0"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(2);
        m.P(0).score = 80;
        m.Turn(2, 0, c.darts);
        // Turn makes no calls for an empty list, so the first dart's PreDartsChecks is called here
        // to open the turn before the button.
        if (c.darts.empty()) m.game->PreDartsChecks(m.players, 2, 0, 1);
        const ButtonResult r = m.game->EarlyPlayerButton(m.players, 0, 2);
        // An empty ButtonResult means the turn ends and the match goes on.
        EXPECT_FALSE(r.has_value()) << "the turn ends, the match goes on";
        EXPECT_EQ(m.P(0).score.Text(), c.score);
    }
}

TEST(KapitalButtons, MissedDartNeitherFulfilsNorFailsEvenAsTheThird) {
    Match m(2);
    m.P(0).score = 80;
    // S20 adds 20 to 80, and the missed third dart changes nothing, giving 100.
    const auto out = m.Turn(2, 0, {"S20", "S1", "MISSDART"});
    EXPECT_EQ(out.result, TurnResult::Continue);
    EXPECT_EQ(m.P(0).score.Text(), "100");
    Match f(2);
    f.P(0).score = 80;
    f.Turn(2, 0, {"S1", "S2", "MISSDART"});
    EXPECT_EQ(f.P(0).score.Text(), "80") << "a missed third dart triggers no halving";
    // Outside the last player's turn in round 15, the missed-dart button only returns a text;
    // player 0 of two is not the last player.
    EXPECT_EQ(std::get<std::string>(f.game->MissButtonPressed(f.players, 0, 15)), "Missed!");
}

// Round 15, three players; the last player's turn ends the match.
TEST(KapitalEnd, LastTurnOfRoundFifteenEndsTheMatch) {
    // Three players start from p0, p1 and lastStart, and player 2 plays round 15, the bull round.
    // 45 + SB + SB gives 95, a tie with player 1 at the top, so LastRound with no winner. 60 + DB
    // gives 110, above 95, so player 2 wins. 160 failed halves to 80.0, a tie below player 0's 95,
    // so player 0 still wins. 200 with S1 then the button halves to 100.0 and player 2 wins.
    struct EndCase {
        const char* why;
        int p0, p1, lastStart;
        std::vector<std::string> lastDarts;  // "PLAYERBUTTON" presses the player button
        TurnResult result;
        int winner;
    };
    // clang-format off
    const EndCase cases[] = {
        {"80, 95, 95: shared best score, no winner", 80, 95, 45, {"SB", "SB", "S1"}, TurnResult::LastRound, -1},
        {"95, 80, 80: the first player wins", 95, 80, 30, {"SB", "SB", "S1"}, TurnResult::Winner, 0},
        {"the last player's darts give him the lead", 95, 80, 60, {"DB", "S1", "S2"}, TurnResult::Winner, 2},
        {"a tie below the leader does not matter", 95, 80, 160, {"S1", "S2", "S3"}, TurnResult::Winner, 0},
        {"player button after a failed dart: halved, then the result", 95, 80, 200, {"S1", "PLAYERBUTTON"},
         TurnResult::Winner, 2},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Match m(3);
        m.P(0).score = c.p0;
        m.P(1).score = c.p1;
        m.P(2).score = c.lastStart;
        std::optional<TurnResult> result;
        for (int launch = 1; launch <= static_cast<int>(c.lastDarts.size()); ++launch) {
            const std::string& d = c.lastDarts[static_cast<std::size_t>(launch - 1)];
            m.game->PreDartsChecks(m.players, 15, 2, launch);
            if (d == "PLAYERBUTTON") {
                result = m.game->EarlyPlayerButton(m.players, 2, 15);
                break;
            }
            const TurnResult r = m.game->PostDartsChecks(d, m.players, 15, 2, launch);
            // Only the third dart's result counts for the turn; the first two must return Continue
            // even in the last round.
            if (launch < 3) {
                EXPECT_EQ(r, TurnResult::Continue) << "the match ends only with the turn";
            } else {
                result = r;
            }
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, c.result);
        // winner is checked only when there is one; for LastRound no player index is expected.
        if (c.result == TurnResult::Winner) {
            EXPECT_EQ(m.game->winner, c.winner);
        }
        // Reaching round 15 writes this line to the settings log in every case.
        EXPECT_NE(m.settings.log.str().find("Last round reached (15)"), std::string::npos);
    }
}

// Player 2, the last of three, presses the missed-dart button in round 15. The call returns
// LastRound instead of a text, although player 0 leads with 500.
TEST(KapitalEnd, MissedDartOfTheLastPlayerInRoundFifteenEndsWithoutWinner) {
    Match m(3);
    m.P(0).score = 500;
    m.game->PreDartsChecks(m.players, 15, 2, 1);
    const MissResult r = m.game->MissButtonPressed(m.players, 2, 15);
    ASSERT_TRUE(std::holds_alternative<TurnResult>(r));
    EXPECT_EQ(std::get<TurnResult>(r), TurnResult::LastRound);
    // The same button for an earlier player, or in an earlier round, only shows a text.
    EXPECT_EQ(std::get<std::string>(m.game->MissButtonPressed(m.players, 1, 15)), "Missed!");
    EXPECT_EQ(std::get<std::string>(m.game->MissButtonPressed(m.players, 2, 14)), "Missed!");
}

// A missed first dart used to leave the previous player's darts in the per-turn lists and
// jackpot, so they were judged together with this player's darts.
TEST(KapitalMatch, AMissedFirstDartDoesNotJudgeThePreviousPlayersDarts) {
    // A plays a turn, then B plays one whose first dart is missed. B's score and sounds must come
    // from B's darts alone.
    struct CarryCase {
        const char* why;
        int round;
        std::vector<std::string> first;   // player A's turn
        std::vector<std::string> second;  // player B's turn, first dart missed
        const char* scoreB;
        const char* forbiddenSound;  // must not be heard in B's turn
    };
    // clang-format off
    const CarryCase cases[] = {
        {"side by side: A's 20 and 1 with B's 18 are not B's contract", 13, {"S20", "S1", "PLAYERBUTTON"},
         {"MISSDART", "S18", "S4"}, "0.0", "kapitalhardcontrat"},
        {"colours: A's black and white with B's green are not B's contract", 7, {"S20", "S1", "PLAYERBUTTON"},
         {"MISSDART", "D1", "S5"}, "0.0", "kapitalhardcontrat"},
        {"sequence: A's 5 and 6 with B's 7 are not B's contract", 11, {"S5", "S6", "PLAYERBUTTON"},
         {"MISSDART", "S7", "S12"}, "0.0", "kapitalhardcontrat"},
        {"jackpot: A's two 20s and B's two make no three good hits", 2, {"S20", "S20", "S1"},
         {"MISSDART", "S20", "S20"}, "40.0", "kapital3goodhits"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // ScriptedMatch plays a whole match from strokes, moving to the next player and round on
        // its own.
        ScriptedMatch match("Kapital", {"A", "B"});
        // Earlier rounds pass with the player button (an empty score halves to 0.0).
        match.Play(std::vector<std::string>(static_cast<std::size_t>(2 * (c.round - 1)), "PLAYERBUTTON"));
        ASSERT_EQ(match.actualround, c.round);
        match.Play(c.first);
        ASSERT_EQ(match.actualplayer, 1);
        // Clearing the host leaves only B's turn in the recorded sounds.
        match.host.Clear();
        match.Play(c.second);
        EXPECT_EQ(match.actualplayer, 0) << "B's turn is over";
        // B's score became 0.0 when the earlier rounds were halved. A failed turn halves it again
        // to 0.0, and adding two 20s in round 2 reads 40.0, because a score that once became
        // decimal keeps its decimal text.
        EXPECT_EQ(match.players[1].score.Text(), c.scoreB);
        EXPECT_EQ(Count(match.host.sounds, c.forbiddenSound), 0);
    }
}

// A opens with 180 and B with 3. From then on S1, S2 and S3 fail every contract but round 11's
// sequence, so both are halved nearly every round and A stays ahead.
TEST(KapitalMatch, WholeMatchEndsAfterRoundFifteenWithTheBestScore) {
    ScriptedMatch match("Kapital", {"A", "B"});
    std::vector<std::string> strokes{"T20", "T20", "T20", "S1", "S1", "S1"};  // round 1: 180 and 3
    for (int round = 2; round <= 15; ++round)
        for (int p = 0; p < 2; ++p)
            for (const char* d : {"S1", "S2", "S3"}) strokes.push_back(d);  // fulfils rounds 1 and 11 only
    match.Play(strokes);
    // done without stuck means the match ended by itself, not because strokes ran out.
    EXPECT_TRUE(match.done);
    EXPECT_FALSE(match.stuck);
    ASSERT_TRUE(match.result.has_value());
    EXPECT_EQ(*match.result, TurnResult::Winner);
    EXPECT_EQ(match.winnerName, "A");
    // Every stroke was thrown: none was left over and none was skipped.
    EXPECT_EQ(match.thrown.size(), strokes.size());
    // The round counter stops at 15 and does not move past the last round.
    EXPECT_EQ(match.actualround, 15);
}

// DefineNextGameOrder lists names by rising score: Bob 10, Cy 22.5, then both Anns at 40. Decimal
// and whole scores are compared together, and a duplicate name is kept as its own player.
TEST(KapitalOrder, NextMatchStartsWithTheLowestScoreAndKeepsEveryPlayer) {
    Match m(4);
    const char* names[] = {"Ann", "Bob", "Ann", "Cy"};
    const double scores[] = {40, 10, 40, 22.5};
    for (int i = 0; i < 4; ++i) {
        m.P(i).PlayerName = names[i];
        m.P(i).score = Number::Decimal(scores[i]);
    }
    EXPECT_EQ(m.game->DefineNextGameOrder(m.players), (std::vector<std::string>{"Bob", "Cy", "Ann", "Ann"}));
}

}  // namespace
