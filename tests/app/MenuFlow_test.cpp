// The menu flow's transitions with scripted screens, and the first-start calibration with
// a real configuration file in a temporary HOME and a pseudo-terminal as the board.
#include "app/MenuFlow.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "../input/PtyBoard.h"
#include "config/GTLocale.h"
#include "net/CClient.h"
#include "net/MasterClient.h"
#include "screen/INetScreens.h"
#include "support/LoopMasterServer.h"
#include "support/LoopServers.h"
#include "support/ScriptedPeer.h"
#include "support/Settings.h"
#include "support/TempHome.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using State = MenuFlow::State;

namespace {

// Screens that answer from a script. A screen asked for more than its script holds fails the test.
struct ScriptedScreens : IMenuScreens {
    // Each GameType call takes the front answer; once the queue is empty, Next throws
    // std::logic_error naming the screen.
    std::deque<std::string> gameTypes;
    // PlayersNamesMenu3 takes one entry per call: a list replaces the flow's AllPl, while nothing
    // returns false and leaves AllPl as it was.
    std::deque<std::optional<std::vector<std::string>>> names;  // nothing: Escape
    // An answer may name a game with no module, as "Football" does in the test that expects the
    // list to be shown again; nothing is Escape.
    std::deque<std::optional<std::string>> games;
    // OptionsMenu2 copies only a non-empty answer into the flow's options, so an empty
    // GameOptions{} confirms what the flow passed in unchanged.
    std::deque<std::optional<GameOptions>> options;  // the options confirmed, or Escape
    // The port SelectPort returns, one per call, with nothing checked against the list it was
    // shown.
    std::deque<std::string> ports;
    // Returned whole by every GetConfig call and never consumed, unlike the queues above.
    OrderedMap<std::string> calibration;

    // Every scripted screen call in order, with PlaySound and InfoMessage entries prefixed
    // "sound:" and "message:"; GetGameList is not recorded. ScriptedNetScreens appends to this
    // same vector, so both kinds of screen share one order.
    std::vector<std::string> calls;
    // A copy of the options as the flow passed them in, taken before the scripted answer
    // overwrites them.
    std::vector<GameOptions> optionsShown;
    std::vector<std::vector<std::string>> portsShown;

    // Shared by both scripted screen types. It copies the front element before popping it, so the
    // returned value stays valid after the deque shrinks; an empty queue throws instead of
    // returning a default.
    template <class Q>
    static typename Q::value_type Next(Q& q, const char* what) {
        if (q.empty()) throw std::logic_error(std::string("no scripted answer for ") + what);
        auto v = q.front();
        q.pop_front();
        return v;
    }
    // Returns the setting's text as a single element, without splitting it. With
    // --localplayers=Zoé,Jürgen that gives {"Zoé,Jürgen"}; with the setting off it gives {"me"}.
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
    // A fixed list that is not recorded in calls. "Football" is listed here although the test
    // below expects the flow to find no module for it.
    std::vector<std::string> GetGameList() override { return {"Cricket", "Football", "Sample_game"}; }
    std::optional<std::string> GameList(const std::vector<std::string>&) override {
        calls.push_back("GameList");
        return Next(games, "GameList");
    }
    // Records the call and the incoming options before consuming the script. A nothing answer
    // returns false, which the tests treat as Escape.
    bool OptionsMenu2(GameOptions& opts, const std::string&) override {
        calls.push_back("OptionsMenu2");
        optionsShown.push_back(opts);
        auto o = Next(options, "OptionsMenu2");
        if (!o) return false;
        if (!o->empty()) opts = *o;
        return true;
    }
    // Records each offered port list in portsShown, so the tests can check what the menu was
    // given.
    std::string SelectPort(const std::vector<std::string>& p) override {
        calls.push_back("SelectPort");
        portsShown.push_back(p);
        return Next(ports, "SelectPort");
    }
    OrderedMap<std::string> GetConfig() override {
        calls.push_back("GetConfig");
        return calibration;
    }
    // Always reports the sound as played.
    bool PlaySound(const std::string& id) override {
        calls.push_back("sound:" + id);
        return true;
    }
    // Only the first line of the message text is recorded; the other parameters are ignored.
    void InfoMessage(const std::vector<std::string>& t, int, const std::string&, const std::string&,
                     const std::string&) override {
        calls.push_back("message:" + t.front());
    }
};

// cfg is the configuration file's text and args the command line, both handed to Settings. The
// members are declared so that settings, lang and screens are built before flow, which is
// constructed from them.
struct FlowWorld {
    explicit FlowWorld(const std::string& cfg = "", const std::vector<std::string>& args = {})
        : settings(cfg, args),
          lang(settings.logs, settings.config),
          flow(screens, settings.config, settings.logs, lang) {
        // Preset local players, so tests that never reach the names menu still have one name.
        flow.LoPl = {"me"};
    }
    // Everything written to the settings' log stream so far, which the tests search for logged
    // lines.
    std::string Log() const { return settings.log.str(); }
    Settings settings;
    GTLocale lang;
    ScriptedScreens screens;
    MenuFlow flow;
};

// Builds a name list from literals, so a queue entry reads Names({"Ann", "Bob"}).
std::vector<std::string> Names(std::initializer_list<const char*> n) {
    return {n.begin(), n.end()};
}

// One answer per menu: the flow goes gametype, players, gamelist, gameoptions and stops there,
// because each queue holds exactly what that path asks for.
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
    // No [Cricket] section exists and the empty options answer keeps what was shown, so the
    // options are the module's defaults unchanged.
    EXPECT_EQ(w.flow.GameOpts, w.flow.Module->GameOpts) << "the module's options without a section";
    EXPECT_THAT(w.flow.AllPl, ElementsAre("Ann", "Bob"));
    EXPECT_EQ(w.flow.NuPl, 2);
    EXPECT_THAT(w.screens.calls,
                ElementsAre("GameType", "PlayersNamesMenu3", "GameList", "sound:goodchoice", "OptionsMenu2"));
}

TEST(MenuFlowTest, EscapeGoesOneStepBack) {
    // The --localplayers value reaches InitLoPl as the setting; the scripted name lists then
    // replace it.
    FlowWorld w("", {"--localplayers=Zoé,Jürgen"});
    // Each Escape below leads back to the game type menu, so four passes need four game type
    // answers.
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
    // Index 0 is GameType and index 1 is the escaped names menu, so InitLoPl being third shows the
    // local names are reset from the setting right after that Escape.
    EXPECT_EQ(w.screens.calls[2], "InitLoPl") << "the names start again from the setting";
    EXPECT_EQ(w.flow.Game, "Sample_game");
}

TEST(MenuFlowTest, AGameWithoutModuleShowsTheListAgain) {
    FlowWorld w;
    w.screens.gameTypes = {"local"};
    w.screens.names = {Names({"A"})};
    // "Football" has no module, so the flow logs an error and stays in gamelist; the second
    // answer, "Cricket", lets it continue, which is why gamelist appears twice in Taken.
    w.screens.games = {"Football", "Cricket"};
    w.screens.options = {GameOptions{}};
    w.flow.Run();
    EXPECT_THAT(w.flow.Taken, ElementsAre(State::gametype, State::players, State::gamelist, State::gamelist,
                                          State::gameoptions));
    EXPECT_THAT(w.Log(), HasSubstr("[ERROR] No game named \"Football\" exists in this version of Ondrel."));
    EXPECT_EQ(w.flow.Game, "Cricket");
}

TEST(MenuFlowTest, OptionsMergedWithTheGamesSection) {
    // drinkscore matches a module option and is replaced in place. Max_Round and newthing are
    // extra keys, so shown has two more entries than the defaults.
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
    // The loop walks only the defaults' length. Every default key must keep its position, and only
    // drinkscore may differ, carrying the section's value "300".
    for (auto s = shown.begin(); d != defaults.end(); ++s, ++d) {
        EXPECT_EQ(s->first, d->first) << "the module's order";
        if (s->first == "drinkscore")
            EXPECT_EQ(OptText(s->second), "300");
        else
            EXPECT_EQ(s->second, d->second) << s->first;
    }
    // begin() + defaults.size() is the first key after the module's own, which is the first key
    // added from the section.
    EXPECT_EQ((shown.begin() + static_cast<std::ptrdiff_t>(defaults.size()))->first, "max_round")
        << "keys are read in lower case: Max_Round is added, not replaced";
    EXPECT_EQ((shown.end() - 1)->first, "newthing");
    // The flow keeps the options exactly as they were confirmed on the options screen.
    EXPECT_EQ(w.flow.GameOpts, shown);
}

TEST(MenuFlowTest, NetworkChoicesWithoutANetworkPartGoBack) {
    // FlowWorld gives the flow no network screens or master client, so both network choices fail
    // and the flow falls back to the game type menu; names are asked on each of the three passes.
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
    // The two failures show one message each, counted under either of two texts, so the test
    // passes whichever failure shows which message.
    EXPECT_EQ(
        std::count(w.screens.calls.begin(), w.screens.calls.end(),
                   "message:Unable to reach the game server") +
            std::count(w.screens.calls.begin(), w.screens.calls.end(), "message:game-client-no-connection"),
        2);
}

// ---------------------------------------------------------------- network games

using Json = nlohmann::ordered_json;
using NameList = std::vector<std::string>;
// The waiting room: the players of the match, an empty list (the master left) or nothing (this slave left).
using Room = std::function<std::optional<NameList>(IGameClient&, const std::string& status,
                                                   const NameList& LoPl, const std::string& netgamename)>;

// Every polling loop below waits 10 ms between tries, so 300 tries last about 3 s and 1000 about
// 10 s, plus the time of each request.
void Nap() {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The network screens, answering from a script; the list of open games and the waiting
// room talk to the real servers as the screens do.
struct ScriptedNetScreens : INetScreens {
    // calls refers to the same machine's ScriptedScreens vector, so network and menu screen calls
    // interleave in one recorded order.
    explicit ScriptedNetScreens(std::vector<std::string>& calls) : calls(calls) {}

    std::optional<Json> NetOptions() override {
        calls.push_back("NetOptions");
        return ScriptedScreens::Next(forms, "NetOptions");
    }
    // Scripted entries are used first. Once they run out, the real master server is asked: each
    // try opens a connection, waits for the list for NuPl players and closes, and any answer that
    // is not an array is skipped.
    std::optional<Json> ServerList(MasterClient& master, int NuPl) override {
        calls.push_back("ServerList");
        listNuPl.push_back(NuPl);
        if (!lists.empty()) return ScriptedScreens::Next(lists, "ServerList");
        // The master server's list, fetched again until the game to join shows.
        for (int i = 0; i < 500; ++i) {
            master.connect_master("127.0.0.1", masterPort);
            const Json list = master.wait_list(NuPl);
            master.close_cx();
            if (list.is_array())
                for (const Json& entry : list)
                    if (entry.value("GAMENAME", "") == pick) return entry;
            Nap();
        }
        throw std::runtime_error("the game never showed in the master server's list");
    }
    void VersionCheck(const std::string& version) override { calls.push_back("VersionCheck:" + version); }
    // Records status and game, then hands the waiting room to the scripted Room with the flow's
    // client. Without a scripted room it throws rather than returning a default.
    std::optional<NameList> Starting(IGameClient& client, const std::string& status, const NameList& LoPl,
                                     const std::string& netgamename, const std::string& game) override {
        calls.push_back("Starting:" + status + ":" + game);
        if (!room) throw std::logic_error("no waiting room scripted");
        return room(client, status, LoPl, netgamename);
    }
    void ShowBackground() override { calls.push_back("background"); }
    void WaitEscapeEnterOrArrow() override { calls.push_back("WaitEscapeEnterOrArrow"); }

    // Bound at construction; NetMachine declares screens before net, so the referenced vector
    // exists before this reference is taken.
    std::vector<std::string>& calls;
    std::deque<std::optional<Json>> forms;  // nothing: Escape
    std::deque<std::optional<Json>> lists;  // scripted entries; when empty, the real list
    std::string pick;                       // the game to choose from the real list
    // Set by NetMachine, and used only when ServerList queries the real master server.
    int masterPort = 0;
    // The player count of each ServerList call, so the tests see how many players the flow asked
    // for.
    std::vector<int> listNuPl;
    Room room;
};

// Polls the game server as the waiting room does. `act` sees the names gathered so far and
// says what this machine's user does: "" (wait), "launch", "leave" (master: the empty list;
// slave: nothing). It acts once; the room then ends with the server's LAUNCH or ABORT.
Room WaitingRoom(std::function<std::string(const NameList&)> act = {}) {
    // act is captured by copy, so the Room can outlive the caller's std::function.
    return [act](IGameClient& client, const std::string& status, const NameList& LoPl,
                 const std::string& netgamename) -> std::optional<NameList> {
        bool acted = false;
        // About 10 s at most before the room gives up with an exception, which reaches the test
        // through the flow.
        for (int poll = 0; poll < 1000; ++poll) {
            // Each poll sends this machine's players again. A reply without PLAYERSNAMES or
            // REQUEST reads as an empty list and "".
            const Json reply = client.SendLocalPlayers(LoPl);
            const NameList names = reply.value("PLAYERSNAMES", Json::array()).get<NameList>();
            const std::string request = reply.value("REQUEST", "");
            if (request == "LAUNCH" || request == "ABORT") return names;
            // act is asked only until it first returns something non-empty. For example, the
            // master's act returns "" while fewer than two names are present, then "launch" once,
            // and is never called again.
            const std::string what = acted || !act ? std::string() : act(names);
            acted = acted || !what.empty();
            // After sending LAUNCH the loop keeps polling; the room ends only when the server's
            // reply carries LAUNCH or ABORT.
            if (what == "launch") client.send(Json{{"REQUEST", "LAUNCH"}, {"GAMENAME", netgamename}});
            // Leaving returns at once without waiting for the server. The master gets an empty
            // list and a slave gets nothing, following the Room contract above.
            if (what == "leave")
                return status == "YOUAREMASTER" ? std::optional<NameList>(NameList{}) : std::nullopt;
            Nap();
        }
        throw std::runtime_error("the waiting room never ended");
    };
}

// The network options form as NetOptions returns it. The port stays a string, like typed text, and
// the alias is left empty.
Json Form(const std::string& game, const std::string& port) {
    return Json{{"GAMENAME", game}, {"SERVERIP", "127.0.0.1"}, {"SERVERALIAS", ""}, {"SERVERPORT", port}};
}

// The master server's list as it answers now (its "|" taken off).
Json ListOf(LoopMasterServer& directory) {
    // Removes the trailing "|" before parsing. An empty answer is parsed unchanged.
    std::string answer = directory.Request(R"({"REQUEST": "LIST"})");
    if (!answer.empty()) answer.pop_back();
    return Json::parse(answer);
}

// The list once `shows` holds for it (requests have no answer, so the server is asked until it does).
Json ListUntil(LoopMasterServer& directory, const std::function<bool(const Json&)>& shows) {
    // Returns the last list it fetched, even if shows never held within 300 tries, so callers must
    // check the result themselves.
    Json list;
    for (int i = 0; i < 300; ++i) {
        list = ListOf(directory);
        if (shows(list)) break;
        Nap();
    }
    return list;
}

// One machine: its screens, its settings (the master server on the loopback) and its menu flow.
struct NetMachine {
    // The command-line settings point the flow at a master server on the loopback. Members are
    // declared in the order they are built, so flow gets already-built screens, net screens and
    // master client.
    explicit NetMachine(int masterPort)
        : settings("", {"--masterserver=127.0.0.1", "--masterport=" + std::to_string(masterPort)}),
          lang(settings.logs, settings.config),
          net(screens.calls),
          master(settings.logs),
          flow(screens, settings.config, settings.logs, lang, &net, &master) {
        net.masterPort = masterPort;
        flow.LoPl = {"me"};
        // Set to a non-zero value so the tests can see the flow reset solo to 0 once a network
        // game is tried.
        flow.solo = 2000;
    }
    ~NetMachine() {
        // A flow that reached a match keeps its client connected, so the destructor closes that
        // connection to the game server.
        if (flow.NetClient) flow.NetClient->close_host();
    }
    std::string Log() const { return settings.log.str(); }
    // The calls entry expected for an InfoMessage with the localized text of key.
    std::string T(const std::string& key) const { return "message:" + lang.lang(key); }
    bool Called(const std::string& call) const {
        return std::find(screens.calls.begin(), screens.calls.end(), call) != screens.calls.end();
    }
    // The states taken from `from` until the flow is back in the game type menu (or done); the last one too.
    std::vector<State> Walk(State from) {
        std::vector<State> taken{from};
        State state = from;
        do {
            state = flow.Advance(state);
            taken.push_back(state);
        } while (state != State::gametype && state != State::done && taken.size() < 40);
        return taken;
    }

    Settings settings;
    GTLocale lang;
    ScriptedScreens screens;
    ScriptedNetScreens net;
    MasterClient master;
    MenuFlow flow;
};

struct NetWorld {
    // Declared first, so the temporary home exists before the master server opens its database
    // file inside it.
    TempHome home;
    LoopGameServer game;
    LoopMasterServer directory{(home.Path() / "master.db").string()};
    std::string Port() { return std::to_string(game.Port()); }
    int MasterPort() const { return directory.server.Port(); }
    // Polls for about 3 s until the game server holds no games, since leaving reaches the server
    // asynchronously.
    bool GamesForgotten() {
        for (int i = 0; i < 300 && game.Games() != 0; ++i) Nap();
        return game.Games() == 0;
    }
};

TEST(NetworkFlowTest, AMasterCreatesTheGameAndASlaveJoinsItFromTheList) {
    NetWorld w;
    NetMachine m(w.MasterPort()), s(w.MasterPort());
    // Starts from the module's defaults so the slave's options can be compared whole; setting the
    // first option to 7LL makes one value a number that must arrive unchanged.
    GameOptions edited = FindGameModule("Cricket")->GameOpts;
    edited.Set(edited.begin()->first, 7LL);  // a number edited in the options menu travels as a number
    m.screens.gameTypes = {"netmanual"};
    m.screens.names = {Names({"Ann"})};
    m.net.forms = {Form("partie", w.Port())};
    m.screens.games = {"Cricket"};
    m.screens.options = {edited};
    Json whileWaiting;
    // Once the slave's player shows in the room, the list is snapshot when its entry counts 2
    // players, then the game is launched. The snapshot is taken before launching because a
    // launched game leaves the list.
    m.net.room = WaitingRoom([&](const NameList& names) {
        if (names.size() < 2) return "";
        whileWaiting =
            ListUntil(w.directory, [](const Json& l) { return l.is_array() && l[0]["PLAYERS"] == 2; });
        return "launch";
    });
    s.screens.gameTypes = {"netmaster"};
    s.screens.names = {Names({"Bob"})};
    s.net.pick = "partie";
    s.net.room = WaitingRoom();

    // The master runs on another thread because both rooms must poll at the same time. get() waits
    // for it and rethrows anything it threw.
    auto master = std::async(std::launch::async, [&] { m.flow.Run(); });
    s.flow.Run();
    master.get();

    EXPECT_THAT(m.flow.Taken, ElementsAre(State::gametype, State::players, State::netoptions, State::connect,
                                          State::net1, State::net2, State::gamelist, State::gameoptions,
                                          State::net3, State::starting, State::net4));
    EXPECT_THAT(s.flow.Taken,
                ElementsAre(State::gametype, State::players, State::serverlist, State::connect, State::net1,
                            State::net2, State::net3, State::starting, State::net4));
    EXPECT_EQ(m.flow.NetStatus, "YOUAREMASTER");
    EXPECT_EQ(s.flow.NetStatus, "YOUARESLAVE");
    // The master's AllPl comes from the room's final list, so it holds Bob although only Ann is
    // local.
    EXPECT_THAT(m.flow.AllPl, ElementsAre("Ann", "Bob")) << "the waiting room's players, not this machine's";
    EXPECT_EQ(s.flow.AllPl, m.flow.AllPl);
    EXPECT_EQ(m.flow.NuPl, 2);
    EXPECT_EQ(s.flow.NuPl, 2);
    EXPECT_THAT(m.flow.LoPl, ElementsAre("Ann"));
    EXPECT_EQ(s.flow.Game, "Cricket");
    ASSERT_NE(s.flow.Module, nullptr);
    EXPECT_EQ(s.flow.Module->name, "Cricket");
    EXPECT_EQ(s.flow.GameOpts, edited) << "the master's options as they are";
    EXPECT_EQ(m.flow.solo, 0);
    EXPECT_EQ(s.flow.solo, 0);
    EXPECT_NE(s.flow.NetClient, nullptr) << "connected for the match";
    EXPECT_TRUE(m.Called("VersionCheck:1.2.0-beta7"));
    EXPECT_TRUE(m.Called("Starting:YOUAREMASTER:Cricket"));
    EXPECT_TRUE(s.Called("Starting:YOUARESLAVE:Cricket"));
    // The slave asked for the list with its one local player.
    EXPECT_THAT(s.net.listNuPl, ElementsAre(1));
    // The slave connected to what the list said.
    EXPECT_EQ(s.flow.netgamename, "partie");
    EXPECT_EQ(s.flow.servername, "127.0.0.1");
    EXPECT_EQ(s.flow.serveralias, "127.0.0.1");
    EXPECT_EQ(s.flow.serverport, w.Port());
    // The master server: CREATION with the master's game, JOIN of the slave's player, LAUNCH.
    ASSERT_TRUE(whileWaiting.is_array()) << whileWaiting.dump();
    ASSERT_EQ(whileWaiting.size(), 1u);
    EXPECT_EQ(whileWaiting[0]["GAMECREATOR"], "Ann");
    EXPECT_EQ(whileWaiting[0]["GAMETYPE"], "Cricket");
    EXPECT_EQ(whileWaiting[0]["SERVERIP"], "127.0.0.1");
    EXPECT_EQ(whileWaiting[0]["SERVERPORT"], w.game.Port());
    EXPECT_EQ(whileWaiting[0]["PLAYERS"], 2);
    // Once launched, the master server answers EMPTY instead of a list.
    EXPECT_EQ(ListUntil(w.directory,
                        [](const Json& l) {
                            return l == Json{{"RESPONSE", "EMPTY"}};
                        }),
              (Json{{"RESPONSE", "EMPTY"}}))
        << "a launched game leaves the list";
    EXPECT_THAT(m.Log(), HasSubstr("[DEBUG] Sending game info to master server 127.0.0.1 on port " +
                                   std::to_string(w.MasterPort())));
    EXPECT_THAT(m.Log(),
                HasSubstr(R"(Sending to master server : {"REQUEST": "LAUNCH", "GAMENAME": "partie"})"));
    EXPECT_THAT(s.Log(), HasSubstr("[DEBUG] Starting a network game of Cricket (with options {"));
    EXPECT_THAT(s.Log(), HasSubstr("with 2 players : Ann, Bob"));
    EXPECT_THAT(m.Log() + s.Log(), Not(HasSubstr("Master Server")))
        << "every master server exchange went through";
}

TEST(NetworkFlowTest, EscapeInTheNetworkGameListOrOptionsLeavesTheGame) {
    // Escape in the network game list goes back to the names menu with the game still joined, and
    // Escape in the options goes back to the game type menu; each Escape sends the game server a
    // LEAVE.
    NetWorld w;
    NetMachine m(w.MasterPort());
    m.screens.gameTypes = {"netmanual", "local"};
    m.screens.names = {Names({"Ann"}), Names({"Ann"}), Names({"Ann"})};
    m.net.forms = {Form("partie", w.Port()), Form("partie", w.Port())};
    // Three names answers and two forms, because the names menu is shown again after the first
    // Escape and leads through the network options once more.
    m.screens.games = {std::nullopt, "Cricket", "Sample_game"};
    m.screens.options = {std::nullopt, GameOptions{}};
    m.flow.Run();
    EXPECT_THAT(m.flow.Taken,
                ElementsAre(State::gametype, State::players, State::netoptions, State::connect, State::net1,
                            State::net2, State::gamelist,  // Escape: back to the names
                            State::players, State::netoptions, State::connect, State::net1, State::net2,
                            State::gamelist, State::gameoptions,  // Escape: back to the game type
                            State::gametype, State::players, State::gamelist, State::gameoptions));
    const std::string leave = R"(Sending to game server : {"REQUEST": "LEAVE", "GAMENAME": "partie", )"
                              R"("NETSTATUS": "YOUAREMASTER", "PLAYERSNAMES": ["Ann"]})";
    const std::string log = m.Log();
    ASSERT_NE(log.find(leave), std::string::npos) << log;
    // Searching again from just past the first match finds a second LEAVE, one for each escaped
    // game.
    EXPECT_NE(log.find(leave, log.find(leave) + 1), std::string::npos) << "left twice";
    EXPECT_TRUE(w.GamesForgotten()) << "the game server forgot both games";
    EXPECT_EQ(m.flow.NetStatus, "");
    EXPECT_EQ(m.flow.NetClient, nullptr);
    EXPECT_EQ(m.flow.Game, "Sample_game");
    EXPECT_THAT(m.flow.AllPl, ElementsAre("Ann"));
}

TEST(NetworkFlowTest, APortThatIsNoNumberIsAServerNotReached) {
    // Typed: F4 then Enter leaves it empty; or letters, or out of range.
    for (const std::string port : {"", "abc", "70000", "0", "50 05"}) {
        SCOPED_TRACE("port \"" + port + "\"");
        // Port 1 as the master server port; no master server is reached in this test.
        NetMachine m(1);
        m.flow.servername = "127.0.0.1";
        m.flow.serverport = port;
        // Step runs only the connect state, so the next state comes back without any other menu
        // being shown.
        EXPECT_EQ(m.flow.Step(State::connect), State::gametype);
        EXPECT_THAT(m.Log(), HasSubstr(fmt::format("[ERROR] Unable to reach server : 127.0.0.1 on port : {}. "
                                                   "Error is the port \"{}\" is not a number from 1 to 65535",
                                                   port, port)));
        EXPECT_THAT(m.screens.calls, ElementsAre("background", m.T("game-client-connecting"), "background",
                                                 m.T("game-client-no-connection")));
        EXPECT_EQ(m.flow.NetClient, nullptr);
        EXPECT_EQ(m.flow.solo, 0) << "a network game was tried";
    }
    // From the master server's list.
    NetMachine m(1);
    // A port from the master server's list goes through the same check: the scripted entry carries
    // "abc".
    m.net.lists = {Json{{"GAMENAME", "g"}, {"SERVERIP", "127.0.0.1"}, {"SERVERPORT", "abc"}}};
    EXPECT_THAT(m.Walk(State::serverlist), ElementsAre(State::serverlist, State::connect, State::gametype));
    EXPECT_THAT(m.Log(), HasSubstr("[ERROR] Unable to reach server : 127.0.0.1 on port : abc."));
}

TEST(NetworkFlowTest, AJoinAnsweredWithNoRoleGivesUpAfterThreeTries) {
    const std::string ack = R"({"REQUEST": "ACK"}|)";
    const std::string version = R"({"REQUEST": "GETVERSION", "GAMENAME": "partie"}|)";
    const std::string join = R"({"REQUEST": "JOIN", "GAMENAME": "partie"}|)";
    const std::string exit = R"({"GAMENAME": "partie", "REQUEST": "EXIT"}|)";
    using P = ScriptedPeer;
    // The peer expects the version request, answers with an ACK and a VERSION, then answers each
    // of three JOINs with an ACK followed by a FULL status. Every message ends with "|".
    std::vector<ScriptedPeer::Step> script{P::Expect(version), P::Send(ack),
                                           P::Send(R"({"REQUEST": "VERSION", "VERSION": "1.2.0"}|)")};
    for (int i = 0; i < 3; ++i) {
        script.push_back(P::Expect(join));
        script.push_back(P::Send(ack + R"({"NETSTATUS": "FULL"}|)"));
    }
    // After the third FULL the flow must send EXIT and close the connection; ExpectEnd checks that
    // it closed.
    script.push_back(P::Expect(exit));
    script.push_back(P::Send(ack));
    script.push_back(P::ExpectEnd());
    ScriptedPeer peer(script);
    NetMachine m(1);
    m.flow.netgamename = "partie";
    m.flow.servername = "127.0.0.1";
    m.flow.serverport = std::to_string(peer.Port());
    // net2 repeats once for each try of the join, and after the third the flow gives up and
    // returns to the game type menu.
    EXPECT_THAT(m.Walk(State::connect), ElementsAre(State::connect, State::net1, State::net2, State::net2,
                                                    State::net2, State::gametype));
    // Finish gives back everything the peer received, in order.
    EXPECT_EQ(peer.Finish(), version + join + join + join + exit)
        << "three tries, then the connection closed";
    EXPECT_THAT(m.Log(), HasSubstr("[ERROR] The game server answered \"FULL\" to joining the game partie 3 "
                                   "times. Giving up."));
    EXPECT_EQ(m.screens.calls.back(), m.T("game-client-no-connection"));
    EXPECT_EQ(m.flow.NetStatus, "");
    EXPECT_EQ(m.flow.NetClient, nullptr);
}

TEST(NetworkFlowTest, ASlaveLeavesAGameItDoesNotHaveOrWhoseMasterLeftFirst) {
    // chosen holds the game the hand-driven master sends, or nothing when the master leaves before
    // choosing.
    struct Case {
        const char* name;
        std::optional<std::string> chosen;  // nothing: the master leaves before choosing
        const char* logged;
        const char* message;
    };
    const Case cases[] = {
        {"a game of another build", std::string("Football"),
         "[ERROR] The master player chose the game \"Football\", which this version of Ondrel does not have. "
         "Leaving the network game.",
         "game-not-available"},
        {"the master left first", std::nullopt,
         "[ERROR] The master player left the network game before choosing a game.", "master-player-has-left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetWorld w;
        // The master machine, driven by hand: it created the game and announced it.
        Settings masterSide;
        CClient master(masterSide.logs, masterSide.config);
        master.connect_host("127.0.0.1", w.game.Port());
        ASSERT_EQ(master.join2("partie"), "YOUAREMASTER");
        if (c.chosen) master.sendGame(*c.chosen);
        MasterClient announce(masterSide.logs);
        announce.connect_master("127.0.0.1", w.MasterPort());
        // Announced with one player, so the slave's join raises the entry to 2; the game type
        // falls back to "Cricket" when no game was chosen.
        announce.SendGameInfo("127.0.0.1", "", w.game.Port(), "partie", c.chosen.value_or("Cricket"), "Ann",
                              1);
        announce.close_cx();

        NetMachine s(w.MasterPort());
        s.screens.gameTypes = {"netmaster"};
        s.screens.names = {Names({"Bob"})};
        s.net.pick = "partie";
        // The slave walks on its own thread because, when no game was chosen, this thread must
        // make the master leave while the slave is waiting.
        auto slave = std::async(std::launch::async, [&] { return s.Walk(State::gametype); });
        if (!c.chosen) {
            // The master leaves once the slave has joined (the master server counts its player).
            ListUntil(w.directory, [](const Json& l) { return l.is_array() && l[0]["PLAYERS"] == 2; });
            master.LeaveGame("partie", {"Ann"}, "YOUAREMASTER");
            master.close_host();
        }
        // The slave stops at starting without entering the waiting room and returns to the game
        // type menu.
        EXPECT_THAT(slave.get(),
                    ElementsAre(State::gametype, State::players, State::serverlist, State::connect,
                                State::net1, State::net2, State::net3, State::starting, State::gametype));
        EXPECT_THAT(s.Log(), HasSubstr(c.logged));
        EXPECT_THAT(s.Log(),
                    HasSubstr(R"("REQUEST": "LEAVE", "GAMENAME": "partie", "NETSTATUS": "YOUARESLAVE")"));
        EXPECT_THAT(s.Log(),
                    HasSubstr(R"(Sending to master server : {"REQUEST": "LEAVE", "GAMENAME": "partie", )"
                              R"("PLAYERS": 1})"));
        EXPECT_EQ(s.screens.calls.back(), s.T(c.message));
        EXPECT_FALSE(s.Called("Starting:YOUARESLAVE:")) << "no waiting room";
        EXPECT_EQ(s.flow.NetStatus, "");
        EXPECT_EQ(s.flow.NetClient, nullptr);
        // The slave's LEAVE brings the entry back to the master's single player; ListUntil retries
        // because the update arrives asynchronously.
        EXPECT_EQ(ListUntil(w.directory,
                            [](const Json& l) { return l.is_array() && l[0]["PLAYERS"] == 1; })[0]["PLAYERS"],
                  1)
            << "the slave's player left the master server's entry";
        // When the master already left, its connection was closed above; otherwise it is closed
        // here, after the slave is done.
        if (c.chosen) master.close_host();
    }
}

TEST(NetworkFlowTest, LeavingTheWaitingRoom) {
    NetWorld w;
    NetMachine m(w.MasterPort()), s(w.MasterPort());
    m.screens.gameTypes = {"netmanual"};
    m.screens.names = {Names({"Ann"})};
    m.net.forms = {Form("partie", w.Port())};
    m.screens.games = {"Sample_game"};
    m.screens.options = {GameOptions{}};
    // The master waits for the slave to come and go, then leaves too. The slave leaves once
    // the master has seen it.
    std::atomic<bool> slaveCame = false;
    // The master leaves only after it has seen the slave arrive and then seen the list shrink back
    // to its own player.
    m.net.room = WaitingRoom([&](const NameList& names) {
        if (names.size() == 3) slaveCame = true;
        return slaveCame && names.size() == 1 ? "leave" : "";
    });
    s.screens.gameTypes = {"netmanual"};
    s.screens.names = {Names({"Bob", "Cid"})};
    s.net.forms = {Form("partie", w.Port())};
    Json joined;
    // The slave waits until the master has seen it, snapshots the entry at 3 players, then leaves.
    s.net.room = WaitingRoom([&](const NameList&) {
        if (!slaveCame) return "";
        joined = ListUntil(w.directory, [](const Json& l) { return l.is_array() && l[0]["PLAYERS"] == 3; });
        return "leave";
    });

    auto master = std::async(std::launch::async, [&] { return m.Walk(State::gametype); });
    // The slave comes once the game is on the master server's list.
    ListUntil(w.directory, [](const Json& l) { return l.is_array(); });
    EXPECT_THAT(s.Walk(State::gametype),
                ElementsAre(State::gametype, State::players, State::netoptions, State::connect, State::net1,
                            State::net2, State::net3, State::starting, State::gametype));
    EXPECT_THAT(master.get(), ElementsAre(State::gametype, State::players, State::netoptions, State::connect,
                                          State::net1, State::net2, State::gamelist, State::gameoptions,
                                          State::net3, State::starting, State::gametype));
    ASSERT_TRUE(joined.is_array()) << joined.dump();
    EXPECT_EQ(joined[0]["PLAYERS"], 3);
    // The slave took its two players off the entry; the master cancelled it.
    EXPECT_THAT(
        s.Log(),
        HasSubstr(R"(Sending to master server : {"REQUEST": "LEAVE", "GAMENAME": "partie", "PLAYERS": 2})"));
    EXPECT_THAT(m.Log(),
                HasSubstr(R"(Sending to master server : {"REQUEST": "CANCEL", "GAMENAME": "partie"})"));
    // After the master's CANCEL the list is EMPTY again.
    EXPECT_EQ(ListUntil(w.directory, [](const Json& l) { return !l.is_array(); }),
              (Json{{"RESPONSE", "EMPTY"}}));
    // Only the master waits for a key after the message; the slave returns without waiting.
    EXPECT_FALSE(s.Called("WaitEscapeEnterOrArrow"));
    EXPECT_THAT(m.screens.calls, testing::Contains(m.T("master-player-has-left")));
    EXPECT_EQ(m.screens.calls.back(), "WaitEscapeEnterOrArrow") << "the master's player reads the message";
    EXPECT_TRUE(w.GamesForgotten());
    for (NetMachine* x : {&m, &s}) {
        EXPECT_EQ(x->flow.NetStatus, "");
        EXPECT_EQ(x->flow.NetClient, nullptr);
    }
}

TEST(NetworkFlowTest, StartAgainSkipsTheMastersMenusUntilTheGameTypeMenu) {
    NetWorld w;
    NetMachine m(w.MasterPort());
    // The flow's state is set up by hand as it would stand after a network match: the game,
    // options and server chosen, and the statistics screen set to "startagain".
    m.flow.GT = "netmanual";
    m.flow.LoPl = {"Ann"};
    m.flow.netgamename = "partie";
    m.flow.servername = "127.0.0.1";
    m.flow.serverport = w.Port();
    m.flow.Game = "Cricket";
    m.flow.Module = FindGameModule("Cricket");
    m.flow.GameOpts = m.flow.Module->GameOpts;
    m.flow.StatsScreen = "startagain";
    m.net.room = WaitingRoom([](const NameList&) { return "launch"; });
    // The same game again: no game list, no options.
    EXPECT_THAT(m.Walk(State::connect), ElementsAre(State::connect, State::net1, State::net2, State::net3,
                                                    State::starting, State::net4, State::done));
    EXPECT_FALSE(m.Called("GameList"));
    // Closes the connection and clears the client so the next connect attempt starts without one.
    m.flow.NetClient->close_host();
    m.flow.NetClient.reset();

    // The server is gone this time; a later game made through the menus is a new one.
    m.flow.serverport = "1";
    EXPECT_THAT(m.Walk(State::connect), ElementsAre(State::connect, State::gametype));
    EXPECT_EQ(m.flow.StatsScreen, "startagain") << "nothing has cleared it yet";
    m.screens.gameTypes = {"netmanual"};
    m.screens.names = {Names({"Ann"})};
    m.net.forms = {Form("partie", w.Port())};
    m.screens.games = {"Sample_game"};
    m.screens.options = {GameOptions{}};
    // A pass through the menus clears StatsScreen and plays the newly chosen game.
    m.flow.Run();
    EXPECT_THAT(m.flow.Taken, ElementsAre(State::gametype, State::players, State::netoptions, State::connect,
                                          State::net1, State::net2, State::gamelist, State::gameoptions,
                                          State::net3, State::starting, State::net4));
    EXPECT_EQ(m.flow.StatsScreen, "");
    EXPECT_EQ(m.flow.Game, "Sample_game");
}

// ---------------------------------------------------------------- first-start calibration

struct CalibrationWorld : FlowWorld {
    using FlowWorld::FlowWorld;
    // The keys the input manager and the match loop read afterwards: the store's section.
    void Run() {
        // The callback stands in for connecting the board and records "connect", so the tests see
        // where it runs among the screen calls. The keys are read from the configuration after
        // Calibrate returns.
        Calibrate(settings.config, screens, settings.logs, [this] { screens.calls.push_back("connect"); });
        keys = settings.config.Section("SectionKeys");
    }
    // Reads the whole configuration file as written to disk.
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
    // A pattern that matches nothing, so the only port offered is the one given with --serialport.
    w.settings.config.serialpattern = "/nonexistent/tty*";
    EXPECT_TRUE(NeedsCalibration(w.settings.config)) << "no file yet";
    // An empty value and a "%" key both have to survive the write and the read back.
    w.screens.calibration = {{"S20", "a"}, {"S1", ""}, {"T20", "%"}, {"MISSDART", "m"}};
    w.Run();
    EXPECT_THAT(w.screens.calls, ElementsAre("connect", "GetConfig")) << "one port: no port menu";
    EXPECT_THAT(w.Log(), HasSubstr("Using detected serial port " + board.Path()));
    const std::string file = w.File();
    EXPECT_THAT(file, HasSubstr("serialport:" + board.Path() + "\n"));
    // The file stores "%" doubled; the keys read back below hold a single "%".
    EXPECT_THAT(file, HasSubstr("\nS20:a\nS1:\nT20:%%\nMISSDART:m\n"));
    // The empty S1 is kept as a key; keys are found by their lower-case names.
    EXPECT_EQ(w.keys.size(), 4u);
    EXPECT_EQ(w.keys.Find("t20")->Text(), "%");
    EXPECT_EQ(w.keys.Find("missdart")->Text(), "m");
    EXPECT_EQ(w.keys.Find("s1")->Text(), "");
}

TEST(CalibrateTest, ForcedCalibrationShowsThePortMenuEvenForOnePort) {
    PtyBoard board;
    // --forcecalibration calls for calibration even though a file already names a port; the
    // written file then replaces /dev/old.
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
    // With no --serialport and no matching ports, the port is written as False and the section
    // stays empty.
    w.screens.calibration = {};
    w.Run();
    EXPECT_THAT(w.Log(), HasSubstr("[WARNING] No suitable serial port detected."));
    EXPECT_THAT(w.File(), HasSubstr("serialport:False\n"));
    EXPECT_TRUE(w.keys.empty());
}

TEST(CalibrateTest, AnExistingFileNeedsNoCalibration) {
    FlowWorld w("[SectionKeys]\ns20: a\n");
    EXPECT_FALSE(NeedsCalibration(w.settings.config));
    // A file without [SectionKeys] also needs no calibration when forcecalibration is 0.
    FlowWorld off("[SectionAdvanced]\nforcecalibration: 0\n");
    EXPECT_FALSE(NeedsCalibration(off.settings.config));
}

}  // namespace
