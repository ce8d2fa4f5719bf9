// The match loop played whole in-process: scripted strokes, a recording screen, a real
// score database in a temporary HOME. Each case is checked against what a referee
// standing by the board would expect to see.
#include "app/MatchLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "MatchFixtures.h"
#include "core/Exit.h"
#include "core/Random.h"
#include "games/Killer.h"
#include "games/Sample_game.h"
#include "net/CClient.h"
#include "support/LoopServers.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::vector<std::string> kTurnEvents{"refresh", "press:", "wait-button", "message:", "flush"};

// Three solo values with the same script: two players, Ann's three darts, then Bob's first stroke
// GAMEBUTTON ends the match.
TEST(MatchLoop, EndOfTurnWaitsForThePlayerButtonOrPausesInSolo) {
    {
        MatchWorld w;
        // With solo 0 the loop shows the press message and waits once for the player button
        // between the two turns.
        w.Play(Referee::Module(), {"Ann", "Bob"}, {"S1", "S1", "S1", "GAMEBUTTON"}, 0);
        const std::string press = "press:" + w.T("press-player") + ":red";
        EXPECT_THAT(
            w.Only({"refresh", "press:", "wait-button", "start:"}),
            ElementsAre("start:Ann", "refresh p0 r1 rem3", "refresh p0 r1 rem2", "refresh p0 r1 rem1",
                        "refresh p0 r1 rem0", press, "wait-button", "start:Bob", "refresh p1 r1 rem3"))
            << "solo 0: after the third dart the board shows no dart left and only the player button goes on";
    }
    {
        MatchWorld w;
        w.Play(Referee::Module(), {"Ann", "Bob"}, {"S1", "S1", "S1", "GAMEBUTTON"}, 2000);
        // Filters only the release message, so other message events stay out of the list.
        const auto turn =
            w.Only({"press:", "wait-button", "message:" + w.T("release-darts"), "flush", "start:"});
        EXPECT_THAT(turn,
                    ElementsAre("flush", "start:Ann", "message:" + w.T("release-darts") + ":2000:middle:big",
                                "flush", "flush", "start:Bob"))
            << "solo 2000: the release message for 2 s, the board flushed, the next player without a button";
    }
    {
        MatchWorld w;
        // Negative solo gives neither the wait nor the release message.
        w.Play(Referee::Module(), {"Ann", "Bob"}, {"S1", "S1", "S1", "GAMEBUTTON"}, -5);
        EXPECT_THAT(w.Only({"press:", "wait-button", "message:" + w.T("release-darts")}), ElementsAre())
            << "a negative solo is no pause at all";
    }
}

// Before the first turn: get-ready for 1800 ms, a flush, then "name : Go !", then the turn's start
// sound; a stroke shows in the band for 1000 ms, in the huge size.
TEST(MatchLoop, GetReadyGoAndTheStrokeShownInTheBandOrOnTheLogo) {
    {
        MatchWorld w;
        w.Play(Referee::Module(), {"Ann"}, {"T20", "GAMEBUTTON"});
        EXPECT_THAT(
            w.Only({"message:", "flush", "start:"}),
            ElementsAre("message:" + w.T("get-ready") + ":1800:middle:big", "flush",
                        "message:Ann : Go ! :1800:middle:big", "start:Ann", "message:T20:1000:middle:huge"));
    }
    {
        // scoreonlogo moves the stroke from a band message to the refresh's logo part, and
        // releasedartstime changes the Go message's time to 250.
        MatchWorld w(CalibratedKeys() + "[SectionGlobals]\nscoreonlogo: 1\nreleasedartstime: 250\n");
        w.Play(Referee::Module(), {"Ann"}, {"T20", "GAMEBUTTON"});
        EXPECT_THAT(
            w.Only({"refresh", "message:T20"}),
            ElementsAre("refresh p0 r1 rem3", "refresh p0 r1 rem3 logo:T20:1000", "refresh p0 r1 rem2"));
        EXPECT_THAT(w.Only({"message:Ann"}), ElementsAre("message:Ann : Go ! :250:middle:big"));
    }
}

TEST(MatchLoop, TurnEndsEarlyByButtonOrResult) {
    struct Case {
        std::vector<ScriptStroke> script;
        bool pause;
        const char* why;
    };
    // Each case ends Ann's turn before her third dart; the pause shows as one wait-button event.
    const Case cases[] = {
        {{"S1", "PLAYERBUTTON", "GAMEBUTTON"},
         false,
         "the player button after one dart: no end-of-turn pause"},
        {{"S2", "GAMEBUTTON"}, true, "TurnOver at dart 1 ends the turn with the pause"},
        {{"S3", "GAMEBUTTON"}, false, "SkipPlayer from PostDartsChecks ends it without the pause"},
    };
    for (const Case& c : cases) {
        MatchWorld w;
        w.Play(Referee::Module(), {"Ann", "Bob"}, c.script);
        const auto waits = w.Only({"wait-button"});
        EXPECT_EQ(waits.size(), c.pause ? 1u : 0u) << c.why;
        // Bob's first refresh is the last one because GAMEBUTTON is his first stroke.
        EXPECT_THAT(w.Only({"refresh"}).back(), "refresh p1 r1 rem3") << c.why << ": Bob starts at dart 1";
    }
}

// Toggle, resize and volume each redraw the board but use no dart, so rem2 repeats until the next
// hit.
TEST(MatchLoop, FullScreenResizeAndVolumeKeepTheDartCount) {
    MatchWorld w;
    w.Play(Referee::Module(), {"Ann", "Bob"},
           {"S1", "TOGGLEFULLSCREEN", "resize", "VOLUME-UP", "S1", "S1", "GAMEBUTTON"});
    EXPECT_THAT(w.Only({"refresh", "create:", "volume:"}),
                ElementsAre("refresh p0 r1 rem3", "refresh p0 r1 rem2", "create:toggle", "refresh p0 r1 rem2",
                            "create:800x600", "refresh p0 r1 rem2", "volume:VOLUME-UP", "refresh p0 r1 rem1",
                            "refresh p0 r1 rem0", "refresh p1 r1 rem3"));
}

TEST(MatchLoop, JokerDrawsACalibratedKeyAndIsDroppedWithoutOne) {
    {
        // Only two keys calibrated, so each joker must become T20 or PLAYERBUTTON.
        MatchWorld w("[SectionKeys]\nt20: a\nplayerbutton: b\n");
        // Seeded so the four draws are the same on every run.
        Rng().Seed(7);
        w.Play(Referee::Module(), {"Ann"}, {"JOKER", "JOKER", "JOKER", "JOKER", "GAMEBUTTON"});
        int jokers = 0;
        for (const char* played : {"T20", "PLAYERBUTTON"}) {
            const std::string line = std::string("You have played : ") + played + "\n";
            // Searches again from one past each hit, counting every occurrence of both lines.
            for (std::size_t at = w.Log().find(line); at != std::string::npos;
                 at = w.Log().find(line, at + 1))
                ++jokers;
        }
        EXPECT_EQ(jokers, 4) << "every joker became one of the two calibrated names, in upper case\n"
                             << w.Log();
    }
    {
        // No keys at all: the joker is logged and dropped, and GAMEBUTTON is still read
        // afterwards.
        MatchWorld w("[SectionGlobals]\nsolo: 0\n");
        w.Play(Referee::Module(), {"Ann"}, {"JOKER", "GAMEBUTTON"});
        EXPECT_THAT(w.Log(), HasSubstr("[DEBUG] No calibrated key to draw a joker from"));
        EXPECT_THAT(w.Log(), HasSubstr("You have played : GAMEBUTTON"))
            << "the wait went on after the dropped joker";
    }
}

TEST(MatchLoop, StrokesThatAreNoConfiguredSegmentUseUpTheDartWithoutAGameCall) {
    // T21 and FOO are calibrated keys but no segment; each logs an error and uses a dart, so Ann's
    // turn is T21, FOO, S7, for a score of 7.
    MatchWorld w(CalibratedKeys() + "t21: x\nfoo: y\n");
    const MatchResult r = w.Play(Referee::Module(), {"Ann", "Bob"}, {"T21", "FOO", "S7", "GAMEBUTTON"});
    EXPECT_THAT(w.Log(),
                HasSubstr("[ERROR] Key T21 has not been found in your local config file. We recommand you "
                          "to calibrate your board again."));
    EXPECT_THAT(w.Log(), HasSubstr("[ERROR] Key FOO has not been found"));
    EXPECT_THAT(Scores(r.Players), ElementsAre("Ann=7", "Bob=0")) << "only S7 reached the rules";
    EXPECT_THAT(w.Only({"refresh"}),
                ElementsAre("refresh p0 r1 rem3", "refresh p0 r1 rem2", "refresh p0 r1 rem1",
                            "refresh p0 r1 rem0", "refresh p1 r1 rem3"))
        << "each of them used up a dart";
}

TEST(MatchLoop, WindowCloseIsTheGameButton) {
    MatchWorld close;
    const MatchResult c = close.Play(Referee::Module(), {"Ann", "Bob"}, {"S1", "GAMEBUTTON"});
    EXPECT_THAT(close.Log(), HasSubstr("Who has pushed the Game Button ?"));
    // Two records, Points then Darts, each shown for the current match then for all, with two rows
    // for the two players.
    EXPECT_THAT(close.Only({"records:"}),
                ElementsAre("records:Points:current:Referee:2", "records:Points:all:Referee:2",
                            "records:Darts:current:Referee:2", "records:Darts:all:Referee:2"))
        << "the match ends and its records are shown";
    // The screen's answer queue is empty, so every record screen answered "escape".
    EXPECT_EQ(c.StatsScreen, "escape");
}

TEST(MatchLoop, WinnerEndsTheMatchWithoutThePause) {
    MatchWorld w;
    // Ann scores 1+1+1 = 3 and gets one wait; Bob's S1 then S4 gives 1+4 = 5 and wins at dart 2
    // with no further wait.
    const MatchResult r = w.Play(Referee::Module(), {"Ann", "Bob"}, {"S1", "S1", "S1", "S1", "S4"});
    EXPECT_THAT(w.Only({"end:", "message:Winner", "wait-button"}),
                ElementsAre("wait-button", "end:Bob", "message:Winner : Bob:3000:middle:big"))
        << "one wait after Ann's turn, none after the winning dart";
    EXPECT_THAT(Scores(r.Players), ElementsAre("Ann=3", "Bob=5"));
}

TEST(MatchLoop, MissedDartOfTheLastPlayerInTheLastRoundEndsTheMatch) {
    MatchWorld w;
    // One round only, so Bob is the last player of the last round.
    w.opts = GameOptions{{"Max_Round", std::string("1")}};
    // Ann misses, then throws two S1; the wait uses no stroke, so Bob's MISSDART is his first dart
    // and ends the match.
    w.Play(Referee::Module(), {"Ann", "Bob"}, {"MISSDART", "S1", "S1", "MISSDART"});
    EXPECT_THAT(
        w.Only({"message:Missed!", "message:" + w.T("last-round-reached"), "sound:whatamess"}),
        ElementsAre("message:Missed!:1000:middle:big",
                    "message:" + w.T("last-round-reached") + ":3000:middle:normal", "sound:whatamess"))
        << "Ann's miss shows the game's text; Bob's last-round miss shows only the last-round message";
    // The match ended normally, so all four record screens were shown.
    EXPECT_EQ(w.Only({"records:"}).size(), 4u);
}

TEST(MatchLoop, TheLastRecordScreensAnswerCounts) {
    struct Case {
        std::vector<std::string> answers;
        std::string result;
    };
    // The last record screen's answer is the result; a throwing screen is logged and the result
    // here is escape.
    const Case cases[] = {
        {{"startagain", "startagain", "startagain", "escape"}, "escape"},
        {{"escape", "escape", "escape", "startagain"}, "startagain"},
        {{"startagain", "throw"}, "escape"},
    };
    for (const Case& c : cases) {
        MatchWorld w;
        // Queued before Play, since the screens are drawn inside it.
        w.screen.answers.assign(c.answers.begin(), c.answers.end());
        const MatchResult r = w.Play(Referee::Module(), {"Ann", "Bob"}, {"S20", "GAMEBUTTON"});
        EXPECT_EQ(r.StatsScreen, c.result);
        if (c.answers.back() == "throw") {
            EXPECT_THAT(
                w.Log(),
                HasSubstr("[ERROR] Problem displaying Stats table with screen.DisplayRecords method : "
                          "cannot draw"));
        }
    }
}

TEST(MatchLoop, RecordTablesComeFromTheStoredMatch) {
    MatchWorld w;
    // Ann scores 20+1+1 = 22, and Bob's S5 at dart 1 ends the match in round 1.
    w.Play(Referee::Module(), {"Ann", "Bob"}, {"S20", "S1", "S1", "S5"});
    ASSERT_EQ(w.screen.tables.size(), 4u);
    // The first table is the current Points table, whose first row is Ann's 22.
    const auto& points = w.screen.tables[0];
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].playername, "Ann");
    EXPECT_EQ(NumberOf(points[0].score).Truncated(), 22);
    EXPECT_EQ(points[0].hiscore, 1);
}

// In direct play an escape ends the program with status 0, raised as ExitRequest; a final
// startagain returns normally.
TEST(MatchLoop, DirectPlayEndsTheProgramOnEscape) {
    MatchWorld w;
    w.directplay = true;
    try {
        w.Play(Referee::Module(), {"Ann"}, {"GAMEBUTTON"});
        FAIL() << "direct play must end the program";
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.Status(), 0);
    }
    EXPECT_THAT(w.Log(), HasSubstr("Exiting game because of \"directplay\" mode enabled. Bye !"));
    MatchWorld again;
    again.directplay = true;
    again.screen.answers = {"escape", "escape", "escape", "startagain"};
    EXPECT_EQ(again.Play(Referee::Module(), {"Ann"}, {"GAMEBUTTON"}).StatsScreen, "startagain");
}

TEST(MatchLoop, AStoreThatIsOffGivesEmptyTablesToDraw) {
    MatchWorld w;
    // A file where the folder should be: the store cannot start.
    std::filesystem::remove_all(w.settings.home.ConfigDir());
    w.settings.home.WriteConfig("");  // recreate the folder...
    std::filesystem::remove(w.scores.db);
    std::filesystem::create_directories(w.scores.db);  // ...and a folder where the database file goes
    // Built after the sabotage; w.scores was already started before it.
    CScores2 broken(w.settings.config, w.settings.logs);
    ASSERT_FALSE(broken.Usable());
    // The match uses the broken store while w.scores stays alive as a member.
    w.services.scores = &broken;
    w.screen.answers = {"escape", "escape", "escape", "startagain"};
    const MatchResult r = w.Play(Referee::Module(), {"Ann"}, {"GAMEBUTTON"});
    // Every table is drawn with zero rows, the last screen's answer still decides.
    EXPECT_THAT(w.Only({"records:"}),
                ElementsAre("records:Points:current:Referee:0", "records:Points:all:Referee:0",
                            "records:Darts:current:Referee:0", "records:Darts:all:Referee:0"));
    EXPECT_EQ(r.StatsScreen, "startagain") << "the players still choose";
    // The match could not be stored: the players are told, with the file, before the tables.
    EXPECT_THAT(w.Only({"message:"}), Contains(fmt::format("message:{}:5000:middle:normal", broken.db)));
}

// ---- back-up

// Round 1: Ann 1+1+1, Bob 6+6+6. Round 2: Ann 7+7+7, Bob 8+8+8. Each case then presses
// the back-up button and throws one more dart; the referee's player lists follow.
const std::vector<ScriptStroke> kTwoRounds{"S1", "S1", "S1", "S6", "S6", "S6", "S7", "S7", "S7"};

// After kTwoRounds: Ann 3+21 = 24, Bob 18. A press at dart 1 goes back one more turn than a press
// later in a turn, and repeated presses keep going back; waits use no strokes.
TEST(MatchLoop, BackUpRestoresTheTurnAReferreeWouldGoBackTo) {
    struct Case {
        std::vector<ScriptStroke> after;  // strokes after Ann's round-2 turn
        std::string resumes;              // the refresh right after the last back-up
        std::vector<std::string> scores;
        const char* why;
    };
    // Case 1: Bob's S8 is undone, S9 gives 18+9 = 27. Case 2: Bob's 24 in round 2 is undone from
    // Ann's round 3, S9 gives 27. Case 3: Ann back to 3, S9 gives 12. Case 5: back to the start,
    // Ann 9, Bob 0.
    const Case cases[] = {
        {{"S8", "BACKUPBUTTON", "S9"},
         "refresh p1 r2 rem3",
         {"Ann=24", "Bob=27"},
         "at dart 2: Bob's round-2 turn starts again from its start"},
        {{"S8", "S8", "S8", "BACKUPBUTTON", "S9"},
         "refresh p1 r2 rem3",
         {"Ann=24", "Bob=27"},
         "at dart 1 of player 0 in round 3: back to the last player's turn in round 2"},
        {{"S8", "S8", "S8", "BACKUPBUTTON", "BACKUPBUTTON", "S9"},
         "refresh p0 r2 rem3",
         {"Ann=12", "Bob=18"},
         "twice in a row at dart 1: back to Ann's round-2 turn, Bob's undone turn stays undone"},
        {{"S8", "BACKUPBUTTON", "BACKUPBUTTON", "S9"},
         "refresh p0 r2 rem3",
         {"Ann=12", "Bob=18"},
         "at dart 2 then at dart 1: Bob's turn undone, then Ann's"},
        {{"S8", "S8", "S8", "BACKUPBUTTON", "BACKUPBUTTON", "BACKUPBUTTON", "BACKUPBUTTON", "S9"},
         "refresh p0 r1 rem3",
         {"Ann=9", "Bob=0"},
         "four presses go back four turns, to the very first"},
    };
    for (const Case& c : cases) {
        MatchWorld w;
        std::vector<ScriptStroke> script = kTwoRounds;
        script.insert(script.end(), c.after.begin(), c.after.end());
        // Ends the match at whoever throws next.
        script.push_back("GAMEBUTTON");
        const MatchResult r = w.Play(Referee::Module(), {"Ann", "Bob"}, script);
        EXPECT_THAT(Scores(r.Players), ::testing::ElementsAreArray(c.scores)) << c.why;
        const auto refreshes = w.Only({"refresh", "sound:backup"});
        // The last backup sound, found from the end.
        const auto last = std::find(refreshes.rbegin(), refreshes.rend(), "sound:backup");
        ASSERT_NE(last, refreshes.rend()) << c.why;
        // std::prev of a reverse iterator is the next event in forward order, the refresh that
        // followed the press.
        EXPECT_EQ(*std::prev(last), c.resumes) << c.why;
    }
}

TEST(MatchLoop, ASkippedPlayersTurnEndsAsIfThePlayerButtonWasPressed) {
    MatchWorld w;
    // Set after the world is built, because its constructor clears the set.
    Referee::Skipped = {1};
    w.opts = GameOptions{{"Max_Round", std::string("1")}};
    w.Play(Referee::Module(), {"Ann", "Bob"}, {"S1", "S1", "S1"});
    // Bob's only "pre" is at dart 1, where the skip ends his turn; three strokes are enough since
    // the skip then ends the match.
    EXPECT_THAT(w.Only({"pre ", "message:" + w.T("last-round-reached")}),
                ElementsAre("pre r1 p0 d1", "pre r1 p0 d2", "pre r1 p0 d3", "pre r1 p1 d1",
                            "message:" + w.T("last-round-reached") + ":3000:middle:normal"))
        << "Bob throws nothing; his player button in the last round ends the match";
}

TEST(MatchLoop, BackUpInTheFirstTurnOnlyUsesUpTheDart) {
    MatchWorld w;
    // The press is Ann's second dart with no earlier turn to restore: no backup sound, the dart is
    // used up, and S1 at dart 3 makes 1+1 = 2.
    const MatchResult r =
        w.Play(Referee::Module(), {"Ann", "Bob"}, {"S1", "BACKUPBUTTON", "S1", "S6", "GAMEBUTTON"});
    EXPECT_THAT(Scores(r.Players), ElementsAre("Ann=2", "Bob=6"));
    EXPECT_THAT(w.Only({"sound:backup"}), ElementsAre());
}

TEST(MatchLoop, BackUpPassesOverADeadKillerPlayer) {
    MatchWorld w;
    // Bob throws at Ann's home number before he is a killer: he loses two lives and dies.
    auto annsHome = [&w](const char* ring) {
        return [&w, ring] {
            return ring + std::to_string(w.screen.shown.As<Killer::CPlayerExtended>(0).Camembert);
        };
    };
    w.Play(
        Killer::Module(), {"Ann", "Bob", "Cid"},
        {"MISSDART", "MISSDART", "MISSDART", ScriptStroke(annsHome("D")), "MISSDART", "MISSDART",  // round 1
         "MISSDART", "MISSDART", "MISSDART",                                                       // Cid
         ScriptStroke(annsHome("S")), "MISSDART", "MISSDART",  // round 2: Ann gains a life
         "BACKUPBUTTON",                                       // Cid, dart 1: back to Ann's turn
         "BACKUPBUTTON",                                       // Ann, dart 1: back to Cid's round 1
         "GAMEBUTTON"});
    // The tail check below pins the order; this one only shows that both refreshes happen.
    EXPECT_THAT(w.Only({"sound:backup", "refresh"}),
                ::testing::IsSupersetOf({"sound:backup", "refresh p0 r2 rem3", "refresh p2 r1 rem3"}));
    const auto refreshes = w.Only({"refresh", "sound:backup"});
    ASSERT_GE(refreshes.size(), 4u);
    // Each press skips the dead Bob: from Cid back to Ann, then from Ann back to Cid's round 1.
    EXPECT_THAT(std::vector<std::string>(refreshes.end() - 4, refreshes.end()),
                ElementsAre("sound:backup", "refresh p0 r2 rem3", "sound:backup", "refresh p2 r1 rem3"))
        << "Bob, dead, is passed over both ways";
    const auto& shown = w.screen.shown;
    EXPECT_FALSE(shown.As<Killer::CPlayerExtended>(1).alive) << "Bob died in round 1 and stays dead";
    EXPECT_EQ(shown.As<Killer::CPlayerExtended>(1).NbColVal, -1);
    EXPECT_EQ(shown.As<Killer::CPlayerExtended>(0).NbColVal, 1)
        << "Cid's round-1 start: Ann's round-2 life is not in it (everyone starts with 1)";
}

// ---- network and uploader

TEST(MatchLoop, MasterDrawsAndSendsLocalStrokesAndWaitsForRemoteOnes) {
    MatchWorld w;
    FakeClient client(w.events);
    // Bob's three darts come from the remote queue.
    client.remote = {"S9", "S9", "S9"};
    w.net = &client;
    w.netStatus = "YOUAREMASTER";
    w.localPlayers = {"Ann"};
    w.Play(Referee::Module(), {"Ann", "Bob"}, {"S1", "S1", "S1", "GAMEBUTTON"});
    // Master order per dart: pre, then send its own draw, then send a local stroke or wait for a
    // remote one. The player button is sent as a play; for Bob's remote turn the loop waits for
    // PLAYERBUTTON, which the fake returns at once.
    EXPECT_THAT(
        w.Only({"pre ", "net:", "wait-button", "press:"}),
        ElementsAre("pre r1 p0 d1", "net:sendRandom {\"drawn\":0} r1 p0 d1", "net:play r1 p0 d1 S1",
                    "pre r1 p0 d2", "net:sendRandom {\"drawn\":0} r1 p0 d2", "net:play r1 p0 d2 S1",
                    "pre r1 p0 d3", "net:sendRandom {\"drawn\":0} r1 p0 d3", "net:play r1 p0 d3 S1",
                    "press:" + w.T("press-player") + ":red", "wait-button", "net:play r1 p0 d3 PLAYERBUTTON",
                    "pre r1 p1 d1", "net:sendRandom {\"drawn\":1} r1 p1 d1", "net:wait r1 p1 d1",
                    "pre r1 p1 d2", "net:sendRandom {\"drawn\":1} r1 p1 d2", "net:wait r1 p1 d2",
                    "pre r1 p1 d3", "net:sendRandom {\"drawn\":1} r1 p1 d3", "net:wait r1 p1 d3",
                    "press:" + w.T("press-player-remote") + ":blue", "net:wait r1 p1 d3 for PLAYERBUTTON",
                    "pre r2 p0 d1", "net:sendRandom {\"drawn\":0} r2 p0 d1", "net:play r2 p0 d1 GAMEBUTTON",
                    "net:close"));
}

TEST(MatchLoop, SlaveTakesTheMastersDrawBeforeEachDartAndGoesOnWhenItFails) {
    MatchWorld w;
    FakeClient client(w.events);
    w.net = &client;
    w.netStatus = "YOUARESLAVE";
    w.localPlayers = {"Ann"};
    w.Play(Referee::Module(), {"Ann"}, {"S1", "GAMEBUTTON"});
    // The slave gets and sets the master's draw before each pre, the values following FakeClient's
    // r*100 + p*10 + l.
    EXPECT_THAT(w.Only({"pre ", "net:getRandom", "set "}),
                ElementsAre("net:getRandom r1 p0 d1", "set {\"draw\":101}", "pre r1 p0 d1",
                            "net:getRandom r1 p0 d2", "set {\"draw\":102}", "pre r1 p0 d2"));
    MatchWorld failing;
    FakeClient gone(failing.events);
    // Every draw request now throws after logging.
    gone.failRandom = true;
    failing.net = &gone;
    failing.netStatus = "YOUARESLAVE";
    failing.localPlayers = {"Ann"};
    failing.Play(Referee::Module(), {"Ann"}, {"GAMEBUTTON"});
    EXPECT_THAT(
        failing.Log(),
        HasSubstr("[ERROR] Problem getting and setting random value from master client : server gone"));
    // The error is logged and the dart goes on to its pre check and stroke.
    EXPECT_THAT(failing.Only({"pre "}), ElementsAre("pre r1 p0 d1")) << "the step went on";
}

TEST(MatchLoop, ARemoteDartCountsWhateverThisMachineCalibrated) {
    // This machine calibrated S1 and the buttons only; the other machine's board has a T20.
    MatchWorld w("[SectionKeys]\ns1: a\nplayerbutton: p\ngamebutton: g\n");
    FakeClient client(w.events);
    client.remote = {"T20", "FOO", "T5"};
    w.net = &client;
    w.netStatus = "YOUAREMASTER";
    w.localPlayers = {"Ann"};
    // Ann's T20 is rejected here but uses a dart, so her S1 and S1 give 2; Bob's T20 and T5 give
    // 60+15 = 75.
    const MatchResult r = w.Play(Referee::Module(), {"Ann", "Bob"}, {"T20", "S1", "S1", "GAMEBUTTON"});
    EXPECT_THAT(Scores(r.Players), ElementsAre("Ann=2", "Bob=75"))
        << "Ann's T20 is no key here; Bob's T20 and T5 are hits, FOO is none";
    EXPECT_THAT(w.Log(), HasSubstr("[ERROR] Key T20 has not been found in your local config file."));
    // First and last position equal means a single report.
    EXPECT_EQ(w.Log().find("Key T20 has not been found"), w.Log().rfind("Key T20 has not been found"))
        << "only the local stroke is reported";
    EXPECT_THAT(w.Log(), Not(HasSubstr("Key FOO"))) << "another machine's calibration is not ours to judge";
    EXPECT_THAT(w.Only({"message:T20", "message:T5", "message:FOO"}),
                ElementsAre("message:T20:1000:middle:huge", "message:T5:1000:middle:huge"))
        << "the remote hits are shown like local ones";
}

TEST(MatchLoop, AMachineGoneMidMatchEndsTheOthersWithTheLostConnectionStatus) {
    // A real local game server: the first client to join becomes master.
    LoopGameServer server;
    MatchWorld w;
    auto other = std::make_unique<CClient>(w.settings.logs, w.settings.config);
    CClient here(w.settings.logs, w.settings.config);
    other->connect_host("127.0.0.1", server.Port());
    here.connect_host("127.0.0.1", server.Port());
    ASSERT_EQ(other->join2("partie"), "YOUAREMASTER");
    ASSERT_EQ(here.join2("partie"), "YOUARESLAVE");
    other->SendLocalPlayers({"Ann"});
    here.SendLocalPlayers({"Bob"});
    other->send(wire::Json{{"REQUEST", "LAUNCH"}, {"GAMENAME", "partie"}});
    // Ann's machine is gone without a word while this one waits for the master's draw.
    auto gone = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        other.reset();
    });
    w.net = &here;
    w.netStatus = "YOUARESLAVE";
    w.localPlayers = {"Bob"};
    try {
        // Empty script: a local stroke request would throw runtime_error instead of the
        // ExitRequest expected here.
        w.Play(Referee::Module(), {"Ann", "Bob"}, {});
        FAIL() << "the match cannot go on";
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.Status(), 2);
    }
    // Waits for the other thread and rethrows anything it threw.
    gone.get();
    EXPECT_THAT(w.Log(), HasSubstr("[FATAL] Connection with game server lost"));
    // A lost connection ends the program with status 2 rather than being logged and passed over.
    EXPECT_THAT(w.Log(), Not(HasSubstr("Problem getting and setting random value")))
        << "not one of the failures the match goes on after";
}

TEST(MatchLoop, UploaderGetsTheGameEveryScoredDartAndTheWinner) {
    MatchWorld w;
    FakeUploader up(w.events);
    // Services start with no uploader.
    w.services.uploader = &up;
    w.Play(Referee::Module(), {"Ann", "Bob"}, {"S20", "PLAYERBUTTON", "S4"});
    // The game is sent first, then each scored hit; Bob's winner is sent before his winning dart.
    // PLAYERBUTTON is no scored hit and only logs an error.
    EXPECT_THAT(w.Only({"up:"}), ElementsAre("up:game Referee", "up:dart Ann r1 score20 points20 S20 d1",
                                             "up:winner Bob r1", "up:dart Bob r1 score4 points4 S4 d1"));
    EXPECT_THAT(w.Log(),
                HasSubstr("[ERROR] Unable send your hit : 'PLAYERBUTTON' to ondrelnet remote database. "
                          "Error was "));
}

TEST(MatchLoop, WholeNumberSettingsFallBackWithAWarning) {
    struct Case {
        const char* file;
        long long expected;
        bool warned;
    };
    // Whole numbers are kept, negatives become 0 with a warning, other text falls back to the
    // default with a warning, and a missing setting takes the default silently.
    const Case cases[] = {
        {"[SectionGlobals]\nsolo: 500\n", 500, false},
        {"[SectionGlobals]\nsolo: -20\n", 0, true},  // no pause either way, and said
        {"[SectionGlobals]\nsolo: fast\n", 2000, true},
        {"[SectionGlobals]\nsolo: 1.5\n", 2000, true},
        {"", 2000, false},
    };
    for (const Case& c : cases) {
        // Settings from file text alone.
        Settings s(c.file);
        EXPECT_EQ(WholeSetting(s.config, s.logs, "SectionGlobals", "solo", 2000), c.expected) << c.file;
        // Said once, by the settings file's reader or by the loop.
        EXPECT_EQ(s.log.str().find("[WARNING] Setting solo ") != std::string::npos, c.warned)
            << c.file << s.log.str();
    }
}

TEST(MatchLoop, PlayersTakeTheScreensColourForTheirPosition) {
    MatchWorld w;
    std::vector<std::string> names;
    // 23 players, more than the 8-bit colour channel needs to stay readable as a position.
    for (int i = 0; i < 23; ++i) names.push_back("P" + std::to_string(i));
    const MatchResult r = w.Play(Referee::Module(), names, {"GAMEBUTTON"});
    // Position 22 gets red 22 from the screen's colour for that position.
    EXPECT_EQ(r.Players[22].GetCouleur(), (Rgb{22, 0, 0}));
}

}  // namespace
