// The pass loop around the match: direct play from the settings, the game's section of
// the configuration file merged into its options, "start again" in the game's new order.
#include "app/PassLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "MatchFixtures.h"
#include "core/Exit.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Checks the pass loop in two ways: MergeOptions is called directly on a game module and a
// Settings built from configuration text, and whole passes are run through fixtures built on
// MatchWorld. Each fixture queues board strokes and screen answers before each Pass call, so the
// order of those queues decides how a match ends and what StatsScreen holds afterwards. Both
// fixtures call ReadStartSettings in their constructors, so solo, LoPl and GT already hold the
// command-line values before any field is changed or any pass runs. Names turns an option list
// into ordered "name=value" strings, so a whole list can be compared in one expectation, order
// included.
std::vector<std::string> Names(const GameOptions& opts) {
    std::vector<std::string> out;
    for (const auto& [name, value] : opts) out.push_back(name + "=" + OptText(value));
    return out;
}

TEST(PassLoop, OptionMergingReplacesInPlaceAndAddsTheRest) {
    struct Case {
        const char* game;
        const char* section;
        std::vector<std::string> expected;
    };
    // With an empty section the defaults are unchanged. With "Max_Round: 3" the file's key arrives
    // as max_round, so it does not replace Max_Round=10 and is appended after it, followed by
    // bonus=7. Cricket's expected list is built at run time.
    const Case cases[] = {
        {"Sample_game", "", {"Max_Round=10"}},
        {"Sample_game",
         "[Sample_game]\nMax_Round: 3\nbonus: 7\n",
         {"Max_Round=10", "max_round=3", "bonus=7"}},
        {"Cricket", "[Cricket]\ndrinkscore: 300\n", {}},
    };
    // A fresh Settings is built for each case, so one case's section cannot reach the next merge.
    for (const Case& c : cases) {
        Settings s(c.section);
        const GameModule* module = FindGameModule(c.game);
        ASSERT_NE(module, nullptr);
        const GameOptions merged = MergeOptions(*module, s.config);
        // Cricket's expectation is built from the module's own defaults with only the drinkscore
        // entry rewritten. The case therefore holds whatever else Cricket offers, and the second
        // check proves the rewrite really changed an entry.
        if (std::string(c.game) == "Cricket") {
            std::vector<std::string> expected = Names(module->GameOpts);
            // rfind with a start position of 0 can only match at index 0, so it works here as a
            // starts-with test on "drinkscore=".
            for (auto& e : expected)
                if (e.rfind("drinkscore=", 0) == 0) e = "drinkscore=300";
            EXPECT_EQ(Names(merged), expected) << "drinkscore keeps its place with the file's value";
            EXPECT_NE(Names(merged), Names(module->GameOpts)) << "Cricket has a drinkscore option";
        } else {
            EXPECT_EQ(Names(merged), c.expected) << c.section;
        }
    }
}

// A number option set in the file to something else keeps the game's number, with a
// WARNING: shown and stored as given, it would not be what the game plays.
TEST(PassLoop, OptionMergingKeepsANumberOptionGivenNoNumber) {
    struct Case {
        const char* line;
        const char* startingat;
        bool warned;
    } cases[] = {
        {"startingat: 501", "501", false},
        {"startingat: abc", "301", true},
        {"startingat: 3O1", "301", true},
        {"startingat:", "301", true},
    };
    // The cases are a real number, plain letters, a letter among digits, and no value at all. Each
    // non-number leaves startingat at 301, the game's value in these cases.
    for (const Case& c : cases) {
        Settings s(std::string("[Ho_One]\n") + c.line + "\n");
        const GameOptions merged = MergeOptions(*FindGameModule("Ho_One"), s.config);
        EXPECT_EQ(OptText(merged, "startingat"), c.startingat) << c.line;
        // The warning names the configuration file's path, so the expected prefix is built from
        // s.config.pathfile rather than written out.
        EXPECT_EQ(s.log.str().find("[WARNING] Option startingat of section Ho_One in " + s.config.pathfile) !=
                      std::string::npos,
                  c.warned)
            << c.line;
    }
}

// The world is built from configuration text, with calibrated keys by default, and from
// command-line arguments. Reading the start settings straight away means every test sees the
// arguments already applied.
struct DirectPlay : MatchWorld {
    explicit DirectPlay(const std::vector<std::string>& args, const std::string& file = CalibratedKeys())
        : MatchWorld(file, args), passes(services, nullptr, nullptr) {
        passes.ReadStartSettings();
    }
    CPassLoop passes;
};

TEST(PassLoop, DirectPlayStartsAgainInTheGamesOrderAndEndsOnEscape) {
    DirectPlay w({"--gametype=local", "--selectedgame=Sample_game", "--localplayers=Ann,Bob", "--solo=0"},
                 CalibratedKeys() + "[Sample_game]\nMax_Round: 4\n");
    // Ann 60 points, Bob 1: the sample game lets the lower score start the next match.
    w.strokes.Add({"S20", "S20", "S20", "S1", "PLAYERBUTTON", "GAMEBUTTON"});
    // The screen answers are used in order. The final startagain is what StatsScreen must hold
    // after the pass, and it makes the next Pass start a new match.
    w.screen.answers = {"escape", "escape", "escape", "startagain"};
    w.passes.Pass();
    EXPECT_EQ(w.screen.gameName, "Sample_game");
    // The file's Max_Round: 4 is added as max_round=4 beside the game's own Max_Round=10, the same
    // way as in the merging test.
    EXPECT_THAT(Names(w.screen.gameOpts), ElementsAre("Max_Round=10", "max_round=4"));
    EXPECT_EQ(w.passes.StatsScreen, "startagain");
    // The first match's game id is kept so the test can show that the second match gets the next
    // id.
    const auto firstGame = w.scores.game_id;

    // Clearing the events means Only below sees just the second match's start.
    w.events.clear();
    w.strokes.Add({"GAMEBUTTON"});
    // This time escape is the last answer. In direct play that raises ExitRequest with status 0
    // instead of returning from Pass.
    w.screen.answers = {"startagain", "startagain", "startagain", "escape"};
    try {
        w.passes.Pass();
        FAIL() << "escape on the last record screen of a direct-play match ends the program";
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.Status(), 0);
    }
    // Bob, the lower scorer of the first match, now leads the player order and is the only player
    // given a start event.
    EXPECT_THAT(w.passes.AllPl, ElementsAre("Bob", "Ann"));
    EXPECT_THAT(w.Only({"start:"}), ElementsAre("start:Bob"));
    // Both ids must exist before they are dereferenced and compared.
    ASSERT_TRUE(firstGame && w.scores.game_id);
    EXPECT_EQ(*w.scores.game_id, *firstGame + 1) << "the second match has its own row";
}

// Records the menu states a pass asks for and settles the match at once, as the menus would.
struct RecordingPass : DirectPlay {
    // RunState is overridden so no menu is drawn: each requested state is recorded, the local
    // players become the match's players, and done is returned at once.
    struct Loop : CPassLoop {
        using CPassLoop::CPassLoop;
        MenuState RunState(MenuState state) override {
            states.push_back(state);
            AllPl = LoPl;
            return MenuState::done;
        }
        std::vector<MenuState> states;
    };
    // loop is a second CPassLoop built beside DirectPlay's passes. Its start settings are read
    // here for the same reason as in DirectPlay.
    explicit RecordingPass(const std::vector<std::string>& args) : DirectPlay(args), loop(services, nullptr) {
        loop.ReadStartSettings();
    }
    Loop loop;
};

TEST(PassLoop, StartAgainAfterANetworkMatchConnectsAgainAndAfterALocalOneSkipsTheMenus) {
    // The loop's fields are set by hand to stand for the state just after a network match that
    // ended on startagain.
    RecordingPass w({"--solo=0", "--localplayers=Ann,Bob"});
    w.loop.Module = FindGameModule("Sample_game");
    w.loop.Game = "Sample_game";
    w.loop.GT = "netmanual";
    w.loop.StatsScreen = "startagain";
    w.loop.NuPl = 5;  // the last network match's players
    w.strokes.Add({"GAMEBUTTON"});
    w.loop.Pass();
    EXPECT_THAT(w.loop.states, ElementsAre(MenuState::connect)) << "the same server and game again";
    EXPECT_EQ(w.loop.NuPl, 2) << "this machine's players, until the waiting room gathers the others";

    // After a local match, the same startagain goes straight into a new match without RunState
    // being called.
    w.loop.states.clear();
    w.loop.GT = "local";
    w.loop.StatsScreen = "startagain";
    w.strokes.Add({"GAMEBUTTON"});
    w.loop.Pass();
    EXPECT_TRUE(w.loop.states.empty()) << "no menu at all";
}

TEST(PassLoop, AGameNameWithNoModuleFallsBackToTheMenus) {
    // Football has no module, so direct play is abandoned. The pass falls back to the menus, and
    // with no window the first menu raises ExitRequest with status 0.
    DirectPlay w({"--gametype=local", "--selectedgame=Football", "--localplayers=Ann"});
    try {
        w.passes.Pass();
        FAIL() << "without a window the first menu ends the program";
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.Status(), 0);
    }
    EXPECT_THAT(w.Log(), HasSubstr("[ERROR] No game named \"Football\" exists in this version of Ondrel."));
    EXPECT_THAT(w.Log(),
                HasSubstr("[ERROR] Unable launch Direct Play mode. Error was no game module is named "
                          "\"Football\""));
    EXPECT_FALSE(w.passes.directplay);
}

TEST(PassLoop, StartSettings) {
    {
        // With solo=0 the value is logged in ms, and with no --gametype GT stays empty.
        DirectPlay w({"--solo=0", "--localplayers=Ann,Bob,Cid"});
        EXPECT_EQ(w.passes.solo, 0);
        EXPECT_THAT(w.passes.LoPl, ElementsAre("Ann", "Bob", "Cid"));
        EXPECT_EQ(w.passes.GT, "");
        EXPECT_THAT(w.Log(), HasSubstr("[DEBUG] Solo option is set to : 0 ms"));
    }
    {
        // A negative solo is kept as given, with a warning. With no --localplayers, LoPl holds one
        // entry.
        DirectPlay w({"--solo=-300", "--gametype=local"});
        EXPECT_EQ(w.passes.solo, -300);
        EXPECT_EQ(w.passes.GT, "local");
        EXPECT_THAT(w.Log(), HasSubstr("[WARNING] Setting solo is negative (-300)"));
        ASSERT_EQ(w.passes.LoPl.size(), 1u);
        EXPECT_FALSE(w.passes.LoPl[0].empty()) << "the user's login name";
    }
}

}  // namespace
