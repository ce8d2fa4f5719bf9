// The menu flow's transitions with scripted screens, and the first-start calibration with
// a real configuration file in a temporary HOME and a pseudo-terminal as the board.
#include "app/MenuFlow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "../input/PtyBoard.h"
#include "config/GTLocale.h"
#include "support/Settings.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using State = MenuFlow::State;

namespace {

// Screens that answer from a script. A screen asked for more than its script holds fails the test.
struct ScriptedScreens : IMenuScreens {
    std::deque<std::string> gameTypes;
    std::deque<std::optional<std::vector<std::string>>> names;  // nothing: Escape
    std::deque<std::optional<std::string>> games;
    std::deque<std::optional<GameOptions>> options;  // the options confirmed, or Escape
    std::deque<std::string> ports;
    OrderedMap<std::string> calibration;

    std::vector<std::string> calls;
    std::vector<GameOptions> optionsShown;
    std::vector<std::vector<std::string>> portsShown;

    template <class Q>
    static typename Q::value_type Next(Q& q, const char* what) {
        if (q.empty()) throw std::logic_error(std::string("no scripted answer for ") + what);
        auto v = q.front();
        q.pop_front();
        return v;
    }
    std::vector<std::string> InitLoPl(const SettingValue& lp) override {
        calls.push_back("InitLoPl");
        return {lp.IsOn() ? lp.Text() : std::string("me")};
    }
    std::string GameType() override {
        calls.push_back("GameType");
        return Next(gameTypes, "GameType");
    }
    bool PlayersNamesMenu3(std::vector<std::string>& AllPl) override {
        calls.push_back("PlayersNamesMenu3");
        auto n = Next(names, "PlayersNamesMenu3");
        if (!n) return false;
        AllPl = *n;
        return true;
    }
    std::vector<std::string> GetGameList() override { return {"Cricket", "Football", "Sample_game"}; }
    std::optional<std::string> GameList(const std::vector<std::string>&) override {
        calls.push_back("GameList");
        return Next(games, "GameList");
    }
    bool OptionsMenu2(GameOptions& opts, const std::string&) override {
        calls.push_back("OptionsMenu2");
        optionsShown.push_back(opts);
        auto o = Next(options, "OptionsMenu2");
        if (!o) return false;
        if (!o->empty()) opts = *o;
        return true;
    }
    std::string SelectPort(const std::vector<std::string>& p) override {
        calls.push_back("SelectPort");
        portsShown.push_back(p);
        return Next(ports, "SelectPort");
    }
    OrderedMap<std::string> GetConfig() override {
        calls.push_back("GetConfig");
        return calibration;
    }
    bool PlaySound(const std::string& id) override {
        calls.push_back("sound:" + id);
        return true;
    }
    void InfoMessage(const std::vector<std::string>& t, int, const std::string&, const std::string&,
                     const std::string&) override {
        calls.push_back("message:" + t.front());
    }
};

struct FlowWorld {
    explicit FlowWorld(const std::string& cfg = "", const std::vector<std::string>& args = {})
        : settings(cfg, args),
          lang(settings.logs, settings.config),
          flow(screens, settings.config, settings.logs, lang) {
        flow.LoPl = {"me"};
    }
    std::string Log() const { return settings.log.str(); }
    Settings settings;
    GTLocale lang;
    ScriptedScreens screens;
    MenuFlow flow;
};

std::vector<std::string> Names(std::initializer_list<const char*> n) {
    return {n.begin(), n.end()};
}

TEST(MenuFlowTest, ALocalMatchThroughTheFourMenus) {
    FlowWorld w;
    w.screens.gameTypes = {"local"};
    w.screens.names = {Names({"Ann", "Bob"})};
    w.screens.games = {"Cricket"};
    w.screens.options = {GameOptions{}};
    w.flow.Run();
    EXPECT_THAT(w.flow.Taken,
                ElementsAre(State::gametype, State::players, State::gamelist, State::gameoptions));
    EXPECT_EQ(w.flow.GT, "local");
    EXPECT_EQ(w.flow.Game, "Cricket");
    ASSERT_NE(w.flow.Module, nullptr);
    EXPECT_EQ(w.flow.Module->name, "Cricket");
    EXPECT_EQ(w.flow.GameOpts, w.flow.Module->GameOpts) << "the module's options without a section";
    EXPECT_THAT(w.flow.AllPl, ElementsAre("Ann", "Bob"));
    EXPECT_EQ(w.flow.NuPl, 2);
    EXPECT_THAT(w.screens.calls,
                ElementsAre("GameType", "PlayersNamesMenu3", "GameList", "sound:goodchoice", "OptionsMenu2"));
}

TEST(MenuFlowTest, EscapeGoesOneStepBack) {
    FlowWorld w("", {"--localplayers=Zoé,Jürgen"});
    w.screens.gameTypes = {"local", "local", "local", "local"};
    // Escape in the names menu, then in the game list, then in the options; then through.
    w.screens.names = {std::nullopt, Names({"A"}), Names({"A"}), Names({"A"})};
    w.screens.games = {std::nullopt, "Sample_game", "Sample_game"};
    w.screens.options = {std::nullopt, GameOptions{}};
    w.flow.Run();
    EXPECT_THAT(
        w.flow.Taken,
        ElementsAre(State::gametype, State::players,                                       // names: escape
                    State::gametype, State::players, State::gamelist,                      // list: escape
                    State::gametype, State::players, State::gamelist, State::gameoptions,  // options: escape
                    State::gametype, State::players, State::gamelist, State::gameoptions));
    EXPECT_EQ(w.screens.calls[2], "InitLoPl") << "the names start again from the setting";
    EXPECT_EQ(w.flow.Game, "Sample_game");
}

TEST(MenuFlowTest, AGameWithoutModuleShowsTheListAgain) {
    FlowWorld w;
    w.screens.gameTypes = {"local"};
    w.screens.names = {Names({"A"})};
    w.screens.games = {"Football", "Cricket"};
    w.screens.options = {GameOptions{}};
    w.flow.Run();
    EXPECT_THAT(w.flow.Taken, ElementsAre(State::gametype, State::players, State::gamelist, State::gamelist,
                                          State::gameoptions));
    EXPECT_THAT(w.Log(), HasSubstr("[ERROR] No game named \"Football\" exists in this version of Ondrel."));
    EXPECT_EQ(w.flow.Game, "Cricket");
}

TEST(MenuFlowTest, OptionsMergedWithTheGamesSection) {
    FlowWorld w("[Cricket]\ndrinkscore: 300\nMax_Round: 5\nnewthing: 1\n");
    w.screens.gameTypes = {"local"};
    w.screens.names = {Names({"A", "B"})};
    w.screens.games = {"Cricket"};
    w.screens.options = {GameOptions{}};
    w.flow.Run();
    ASSERT_EQ(w.screens.optionsShown.size(), 1u);
    const GameOptions& shown = w.screens.optionsShown[0];
    const GameOptions& defaults = FindGameModule("Cricket")->GameOpts;
    ASSERT_EQ(shown.size(), defaults.size() + 2);
    auto d = defaults.begin();
    for (auto s = shown.begin(); d != defaults.end(); ++s, ++d) {
        EXPECT_EQ(s->first, d->first) << "the module's order";
        if (s->first == "drinkscore")
            EXPECT_EQ(OptText(s->second), "300");
        else
            EXPECT_EQ(s->second, d->second) << s->first;
    }
    EXPECT_EQ((shown.begin() + static_cast<std::ptrdiff_t>(defaults.size()))->first, "max_round")
        << "keys are read in lower case: Max_Round is added, not replaced";
    EXPECT_EQ((shown.end() - 1)->first, "newthing");
    EXPECT_EQ(w.flow.GameOpts, shown);
}

TEST(MenuFlowTest, NetworkChoicesWithoutANetworkPartGoBack) {
    FlowWorld w;
    w.screens.gameTypes = {"netmaster", "netmanual", "local"};
    w.screens.names = {Names({"A"}), Names({"A"}), Names({"A"})};
    w.screens.games = {"Sample_game"};
    w.screens.options = {GameOptions{}};
    w.flow.Run();
    EXPECT_THAT(w.flow.Taken, ElementsAre(State::gametype, State::players, State::serverlist, State::gametype,
                                          State::players, State::netoptions, State::gametype, State::players,
                                          State::gamelist, State::gameoptions));
    EXPECT_THAT(w.Log(), HasSubstr("[WARNING] Network play is not available"));
    EXPECT_EQ(
        std::count(w.screens.calls.begin(), w.screens.calls.end(),
                   "message:Unable to reach the game server") +
            std::count(w.screens.calls.begin(), w.screens.calls.end(), "message:game-client-no-connection"),
        2);
}

TEST(MenuFlowTest, ANetworkPartTakesTheNetworkStates) {
    FlowWorld w;
    std::vector<State> handed;
    w.flow.Network = [&handed](State s, MenuFlow& f) {
        handed.push_back(s);
        if (s == State::serverlist) return State::gamelist;  // as if connected as master
        f.LoPl = {"A", "Remote"};
        return State::done;  // net3 .. net4
    };
    w.screens.gameTypes = {"netmaster"};
    w.screens.names = {Names({"A"})};
    w.screens.games = {"Cricket"};
    w.screens.options = {GameOptions{}};
    w.flow.Run();
    EXPECT_THAT(handed, ElementsAre(State::serverlist, State::net3));
    EXPECT_THAT(w.flow.AllPl, ElementsAre("A", "Remote"));
}

// ---------------------------------------------------------------- first-start calibration

struct CalibrationWorld : FlowWorld {
    using FlowWorld::FlowWorld;
    // The keys the input manager and the match loop read afterwards: the store's section.
    void Run() {
        Calibrate(settings.config, screens, settings.logs, [this] { screens.calls.push_back("connect"); });
        keys = settings.config.Section("SectionKeys");
    }
    std::string File() const {
        std::ifstream in(settings.config.pathfile);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    ConfigSection keys;
};

TEST(CalibrateTest, FirstStartWithOneBoardWritesTheFileAndHandsTheKeysOn) {
    PtyBoard board;
    CalibrationWorld w("", {"--serialport=" + board.Path()});
    w.settings.config.serialpattern = "/nonexistent/tty*";
    EXPECT_TRUE(NeedsCalibration(w.settings.config)) << "no file yet";
    w.screens.calibration = {{"S20", "a"}, {"S1", ""}, {"T20", "%"}, {"MISSDART", "m"}};
    w.Run();
    EXPECT_THAT(w.screens.calls, ElementsAre("connect", "GetConfig")) << "one port: no port menu";
    EXPECT_THAT(w.Log(), HasSubstr("Using detected serial port " + board.Path()));
    const std::string file = w.File();
    EXPECT_THAT(file, HasSubstr("serialport:" + board.Path() + "\n"));
    EXPECT_THAT(file, HasSubstr("\nS20:a\nS1:\nT20:%%\nMISSDART:m\n"));
    EXPECT_EQ(w.keys.size(), 4u);
    EXPECT_EQ(w.keys.Find("t20")->Text(), "%");
    EXPECT_EQ(w.keys.Find("missdart")->Text(), "m");
    EXPECT_EQ(w.keys.Find("s1")->Text(), "");
}

TEST(CalibrateTest, ForcedCalibrationShowsThePortMenuEvenForOnePort) {
    PtyBoard board;
    CalibrationWorld w("[SectionGlobals]\nserialport: /dev/old\n",
                       {"--serialport=" + board.Path(), "--forcecalibration"});
    w.settings.config.serialpattern = "/nonexistent/tty*";
    EXPECT_TRUE(NeedsCalibration(w.settings.config));
    w.screens.ports = {board.Path()};
    w.screens.calibration = {{"S20", "z"}};
    w.Run();
    EXPECT_THAT(w.screens.calls, ElementsAre("SelectPort", "connect", "GetConfig"));
    EXPECT_THAT(w.screens.portsShown[0], ElementsAre(board.Path()));
    EXPECT_THAT(w.Log(), HasSubstr("You chose port " + board.Path() + "."));
    EXPECT_THAT(w.File(), HasSubstr("serialport:" + board.Path() + "\n"));
}

TEST(CalibrateTest, NoPortStillWritesTheFile) {
    CalibrationWorld w;
    w.settings.config.serialpattern = "/nonexistent/tty*";
    w.screens.calibration = {};
    w.Run();
    EXPECT_THAT(w.Log(), HasSubstr("[WARNING] No suitable serial port detected."));
    EXPECT_THAT(w.File(), HasSubstr("serialport:False\n"));
    EXPECT_TRUE(w.keys.empty());
}

TEST(CalibrateTest, AnExistingFileNeedsNoCalibration) {
    FlowWorld w("[SectionKeys]\ns20: a\n");
    EXPECT_FALSE(NeedsCalibration(w.settings.config));
    FlowWorld off("[SectionAdvanced]\nforcecalibration: 0\n");
    EXPECT_FALSE(NeedsCalibration(off.settings.config));
}

}  // namespace
