/*
 * Drives the menus that settle a match, as a state machine that holds what they settle: the
 * players, game and options, plus the game-server link and its status for network play. Run walks
 * states until done and records each one in Taken; Advance runs one Step and keeps AllPl and NuPl
 * in line with the names menu until the waiting room. A local match goes gametype, players,
 * gamelist, gameoptions, done. A network match connects, checks the server version and joins; the
 * master chooses the game while the slave receives it; then it waits for players and launches.
 * Leaving a network path closes the game-server link, clears NetStatus and goes back to gametype
 * or players.
 */
#include "app/MenuFlow.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <stdexcept>

#include "config/CLogs.h"
#include "config/GTLocale.h"
#include "core/Clock.h"
#include "core/Exit.h"
#include "core/Setting.h"
#include "net/CClient.h"
#include "net/MasterClient.h"
#include "net/Wire.h"
#include "screen/INetScreens.h"

namespace {

using Json = nlohmann::ordered_json;

// A value of the master server's list as text (a port may come as a number or its text).
std::string JsonText(const Json& v) {
    // Example: "8000" stays "8000", the number 8000 gives "8000", null gives "" and true gives
    // "true".
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return "";
    return v.dump();
}

// The port as the master server is told it: a number when it is one, else the text.
Json PortJson(const std::string& port) {
    // Example: "8000" gives the number 8000, while "80a", " 8000" or an empty port stay text; the
    // whole text must parse as a number.
    long long n = 0;
    const char* end = port.data() + port.size();
    auto [p, ec] = std::from_chars(port.data(), end, n);
    if (!port.empty() && ec == std::errc() && p == end) return n;
    return port;
}

bool IsNetStatus(const std::string& s) {
    return s == "YOUAREMASTER" || s == "YOUARESLAVE";
}

// Join answers counted in total, the first one included, before Join gives up.
constexpr int kJoinTries = 3;

}  // namespace

// Whole-number options become JSON numbers and every other option a JSON string, in the options'
// own order.
Json OptionsJson(const GameOptions& opts) {
    Json out = Json::object();
    for (const auto& [name, value] : opts) {
        if (const auto* n = std::get_if<long long>(&value))
            out[name] = *n;
        else
            out[name] = std::get<std::string>(value);
    }
    return out;
}

// A value that is not an object gives no options. Integer values stay numbers and anything else
// becomes text through JsonText, so 1.5 becomes "1.5" and false becomes "false".
GameOptions OptionsFromJson(const Json& json) {
    GameOptions opts;
    if (!json.is_object()) return opts;
    for (const auto& [name, value] : json.items()) {
        if (value.is_number_integer())
            opts.Set(name, value.get<long long>());
        else
            opts.Set(name, JsonText(value));
    }
    return opts;
}

// Example: "8000" gives 8000. "0", "65536", "80a", "" or a value too large for int throw
// invalid_argument, which Connect and AtMasterServer treat as not reaching the server.
int PortNumber(const std::string& text) {
    int n = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, n);
    if (text.empty() || ec != std::errc() || p != end || n < 1 || n > 65535)
        throw std::invalid_argument(fmt::format("the port \"{}\" is not a number from 1 to 65535", text));
    return n;
}

// Starts from the module's defaults, and returns them unchanged when the module's section cannot
// be read. File keys that are not among the defaults are added as text.
GameOptions MergeOptions(const GameModule& module, CConfig& config) {
    GameOptions opts = module.GameOpts;
    if (!config.ReadConfigFile(module.name)) return opts;
    // Keys of the file are lower case, so only options named in lower case are replaced.
    for (const auto& [key, value] : config.Section(module.name)) {
        const std::string text = value.Text();
        // A number option given something else would be shown and stored as it stands while
        // the game plays its default.
        if (const OptionValue* given = opts.Find(key);
            given != nullptr && SettingValue(OptText(*given)).AsInt() && !value.AsInt()) {
            config.Logs.Log("WARNING", fmt::format("Option {} of section {} in {} is {:?}, not a whole number: "
                                                   "{} is used instead",
                                                   key, module.name, config.pathfile, text, OptText(*given)));
            continue;
        }
        opts.Set(key, text);
    }
    return opts;
}

// Gives each state its lower-case name for the logs; a value outside the enum gives "?".
const char* StateName(MenuFlow::State s) {
    using S = MenuFlow::State;
    switch (s) {
        case S::gametype:
            return "gametype";
        case S::players:
            return "players";
        case S::serverlist:
            return "serverlist";
        case S::netoptions:
            return "netoptions";
        case S::connect:
            return "connect";
        case S::net1:
            return "net1";
        case S::net2:
            return "net2";
        case S::gamelist:
            return "gamelist";
        case S::gameoptions:
            return "gameoptions";
        case S::net3:
            return "net3";
        case S::starting:
            return "starting";
        case S::net4:
            return "net4";
        case S::done:
            return "done";
    }
    return "?";
}

MenuFlow::MenuFlow(IMenuScreens& screens, CConfig& config, CLogs& logs, GTLocale& lang, INetScreens* net,
                   MasterClient* master)
    : screens_(screens), config_(config), logs_(logs), lang_(lang), net_(net), master_(master) {
    // The client factory is a member that can be replaced before a Connect; each Connect calls it
    // for a fresh client.
    NewGameClient = [this] { return std::make_unique<CClient>(logs_, config_); };
}

MenuFlow::~MenuFlow() = default;

// A master client passed in is used as it is. Otherwise one is made on first use and kept for the
// flow's lifetime.
MasterClient& MenuFlow::Master() {
    if (master_ != nullptr) return *master_;
    if (!ownMaster_) ownMaster_ = std::make_unique<MasterClient>(logs_);
    return *ownMaster_;
}

// Returns null for an unknown name after logging an ERROR; gamelist then shows the list again.
const GameModule* MenuFlow::LoadModule(const std::string& name) {
    const GameModule* m = FindGameModule(name);
    if (m == nullptr)
        logs_.Log("ERROR", fmt::format("No game named \"{}\" exists in this version of Ondrel.", name));
    return m;
}

// Taken is cleared first, so it lists only this run's states, in order, without done.
void MenuFlow::Run(State start) {
    Taken.clear();
    State state = start;
    while (state != State::done) {
        Taken.push_back(state);
        state = Advance(state);
    }
}

// The copy comes after the step, so names just entered are counted at once: serverlist already
// gets their count in NuPl.
MenuFlow::State MenuFlow::Advance(State state) {
    const State next = Step(state);
    // A local match is played by the names of the names menu; from the waiting room on, a
    // network match is played by the players the game server gathered.
    if (state < State::starting) {
        AllPl = LoPl;
        NuPl = static_cast<int>(AllPl.size());
    }
    return next;
}

MenuFlow::State MenuFlow::Step(State state) {
    // Computed before the state's work, so a state that then leaves the game server still treats
    // the match as a network one.
    const bool network = !NetStatus.empty() && NetClient != nullptr;
    // Without network screens, every network state except gamelist and gameoptions goes back to
    // gametype with a message and never calls net_.
    if (net_ == nullptr && state >= State::serverlist && state <= State::net4 && state != State::gamelist &&
        state != State::gameoptions) {
        // No network screens in this build: the game server cannot be reached.
        logs_.Log("WARNING", "Network play is not available in this version of Ondrel.");
        screens_.InfoMessage({lang_.lang("game-client-no-connection")}, 3000);
        return State::gametype;
    }
    switch (state) {
        case State::gametype:
            // A "start again" that did not lead back into a match is over here.
            StatsScreen.clear();
            GT = screens_.GameType();
            return State::players;

        case State::players:
            // Leaving the names menu resets LoPl from the localplayers setting and goes back to
            // the game type.
            if (!screens_.PlayersNamesMenu3(LoPl)) {
                LoPl = screens_.InitLoPl(config_.GetValue("SectionAdvanced", "localplayers", false));
                return State::gametype;
            }
            // netmaster picks a server from the master server's list and netmanual types one in;
            // any other type is a local match.
            if (GT == "netmaster") return State::serverlist;
            if (GT == "netmanual") return State::netoptions;
            return State::gamelist;

        case State::serverlist: {
            const std::optional<Json> entry = net_->ServerList(Master(), NuPl);
            // Leaving the list goes back to the names menu. A listed server has no alias of its
            // own, so its address is used as the alias.
            if (!entry) return State::players;
            netgamename = JsonText(entry->value("GAMENAME", Json()));
            servername = JsonText(entry->value("SERVERIP", Json()));
            serverport = JsonText(entry->value("SERVERPORT", Json()));
            serveralias = servername;
            return State::connect;
        }

        case State::netoptions: {
            const std::optional<Json> form = net_->NetOptions();
            if (!form) return State::players;
            netgamename = JsonText(form->value("GAMENAME", Json()));
            servername = JsonText(form->value("SERVERIP", Json()));
            serverport = JsonText(form->value("SERVERPORT", Json()));
            serveralias = JsonText(form->value("SERVERALIAS", Json()));
            return State::connect;
        }

        case State::connect:
            return Connect();

        case State::net1:
            // The screen gets the server's version for the chosen game name, then the flow goes on
            // to join.
            net_->VersionCheck(NetClient->GetServerVersion(netgamename));
            return State::net2;

        case State::net2:
            return Join();

        case State::gamelist: {
            const auto chosen = screens_.GameList(screens_.GetGameList());
            if (!chosen) {
                // In a local match, leaving the game list goes back to the game type. In a network
                // match it first leaves the game server, then goes back to the names menu.
                if (!network) return State::gametype;
                LeaveGameServer();
                return State::players;
            }
            screens_.PlaySound("goodchoice");
            const GameModule* m = LoadModule(*chosen);
            if (m == nullptr) return State::gamelist;
            Game = *chosen;
            Module = m;
            return State::gameoptions;
        }

        case State::gameoptions: {
            // Each visit starts from the module defaults merged with the file, not from GameOpts,
            // and GameOpts changes only when the menu is confirmed. Cancelling also leaves any
            // game server.
            GameOptions opts = MergeOptions(*Module, config_);
            if (!screens_.OptionsMenu2(opts, Game)) {
                if (network) LeaveGameServer();
                return State::gametype;
            }
            GameOpts = opts;
            return network ? State::net3 : State::done;
        }

        case State::net3:
            return SendChoice();

        case State::starting:
            return Starting();

        case State::net4:
            return Launch();

        case State::done:
            return State::done;
    }
    // Reached only with a value outside the enum.
    return State::gametype;
}

// Makes a new client and clears the status, the join tries and the solo pause, then connects. Any
// failure, a bad port included, drops the client and goes back to gametype with a message.
MenuFlow::State MenuFlow::Connect() {
    logs_.Log("DEBUG", "Net game requested.");
    NetClient = NewGameClient();
    NetStatus.clear();
    joinTries_ = 0;
    // solo 0 means every end of turn waits for the player button, so a network match starts with
    // no solo pause.
    solo = 0;
    net_->ShowBackground();
    screens_.InfoMessage({lang_.lang("game-client-connecting")}, 3000);
    try {
        // A port that is no number is one more way of not reaching the server.
        NetClient->connect_host(servername, PortNumber(serverport));
        return State::net1;
    } catch (const ExitRequest&) {
        throw;
    } catch (const std::exception& e) {
        logs_.Log("ERROR", fmt::format("Unable to reach server : {} on port : {}. Error is {}", servername,
                                       serverport, e.what()));
        NetClient.reset();
        net_->ShowBackground();
        screens_.InfoMessage({lang_.lang("game-client-no-connection")}, 3000);
        return State::gametype;
    }
}

// A status of master or slave is kept. On a slave, or on a master whose last match ended in
// startagain with a module, the game list is skipped. Any other answer is retried after a 1 s
// pause: the first and second retry, and the third gives up.
MenuFlow::State MenuFlow::Join() {
    const std::string status = NetClient->join2(netgamename);
    if (IsNetStatus(status)) {
        NetStatus = status;
        if (status == "YOUARESLAVE") return State::net3;
        // The same game again: the game and its options are the last match's.
        return StatsScreen == "startagain" && Module != nullptr ? State::net3 : State::gamelist;
    }
    // A server that never says who we are would keep us here for ever.
    if (++joinTries_ < kJoinTries) {
        TheClock().Pause(1000);
        return State::net2;
    }
    logs_.Log("ERROR",
              fmt::format("The game server answered \"{}\" to joining the game {} {} times. Giving up.",
                          status, netgamename, kJoinTries));
    return GiveUp("game-client-no-connection");
}

// NetClient must be set. It is closed and dropped here, so the next network attempt needs a new
// Connect.
MenuFlow::State MenuFlow::GiveUp(const std::string& messageKey) {
    NetClient->close_host();
    NetClient.reset();
    NetStatus.clear();
    net_->ShowBackground();
    screens_.InfoMessage({lang_.lang(messageKey)}, 3000);
    return State::gametype;
}

// Tells the game server this machine's players are leaving, then closes and drops the client;
// NetClient must be set.
void MenuFlow::LeaveGameServer() {
    NetClient->LeaveGame(netgamename, LoPl, NetStatus);
    NetClient->close_host();
    NetClient.reset();
    NetStatus.clear();
}

// Connects to the master server named in the config, runs one request and closes on every path. A
// std::exception, a non-numeric port included, is only a WARNING, so master-server trouble does
// not stop the flow. ExitRequest still travels, after the close.
void MenuFlow::AtMasterServer(const std::function<void(MasterClient&)>& request,
                              const std::function<std::string(const std::string&)>& failure) {
    const std::string host = config_.GetValue("SectionGlobals", "masterserver").Text();
    const std::string port = config_.GetValue("SectionGlobals", "masterport").Text();
    MasterClient& master = Master();
    try {
        master.connect_master(host, PortNumber(port));
        request(master);
        master.close_cx();
    } catch (const ExitRequest&) {
        master.close_cx();
        throw;
    } catch (const std::exception& e) {
        master.close_cx();
        logs_.Log("WARNING", failure(e.what()));
    }
}

// The master gives the game server the game, its options as JSON and the module's dart count, then
// lists the game at the master server. A slave only reports how many local players it brings.
MenuFlow::State MenuFlow::SendChoice() {
    const std::string host = config_.GetValue("SectionGlobals", "masterserver").Text();
    const std::string port = config_.GetValue("SectionGlobals", "masterport").Text();
    if (NetStatus == "YOUAREMASTER") {
        NetClient->sendGame(Game);
        NetClient->sendOpts2(OptionsJson(GameOpts), Module->nbdarts);
        logs_.Log("DEBUG", fmt::format("Sending game info to master server {} on port {}", host, port));
        // With no local names the creator is sent empty.
        const std::string creator = LoPl.empty() ? std::string() : LoPl.front();
        AtMasterServer(
            [&](MasterClient& m) {
                m.SendGameInfo(servername, serveralias, PortJson(serverport), netgamename, Game, creator,
                               NuPl);
            },
            [&](const std::string& e) {
                return fmt::format("Unable to reach Master Server {} on port {}. Error was : {}", host, port,
                                   e);
            });
    } else {
        AtMasterServer(
            [&](MasterClient& m) { m.JoinaGame(netgamename, static_cast<int>(LoPl.size())); },
            [](const std::string&) { return std::string("Unable to add local players to Master Server"); });
    }
    return State::starting;
}

MenuFlow::State MenuFlow::Starting() {
    const std::string host = config_.GetValue("SectionGlobals", "masterserver").Text();
    const std::string port = config_.GetValue("SectionGlobals", "masterport").Text();
    auto leaveMasterServer = [&] {
        AtMasterServer([&](MasterClient& m) { m.LeaveaGame(netgamename, static_cast<int>(LoPl.size())); },
                       [&](const std::string& e) {
                           return fmt::format(
                               "Unable to remove local players from Master Server {} on port {}. "
                               "Error was : {}",
                               host, port, e);
                       });
    };
    if (NetStatus == "YOUARESLAVE") {
        // The slave learns the game from the server. An empty name, or a game this build lacks,
        // makes it leave both servers and go back to the game type.
        Game = NetClient->getGame();
        // Another build may offer games this one lacks; no name means the master left first.
        const GameModule* module = Game.empty() ? nullptr : FindGameModule(Game);
        if (module == nullptr) {
            if (Game.empty())
                logs_.Log("ERROR", "The master player left the network game before choosing a game.");
            else
                logs_.Log("ERROR",
                          fmt::format("The master player chose the game \"{}\", which this version of Ondrel "
                                      "does not have. Leaving the network game.",
                                      Game));
            LeaveGameServer();
            leaveMasterServer();
            net_->ShowBackground();
            screens_.InfoMessage({lang_.lang(Game.empty() ? "master-player-has-left" : "game-not-available")},
                                 3000, "", "middle");
            return State::gametype;
        }
        Module = module;
    }
    const std::optional<std::vector<std::string>> players =
        net_->Starting(*NetClient, NetStatus, LoPl, netgamename, Game);
    // A non-empty list becomes the match's players, in order. An empty list is treated as the
    // master leaving; no list at all only removes this machine's players from the master server.
    if (players && !players->empty()) {
        AllPl = *players;
        return State::net4;
    }
    const bool masterLeft = players.has_value();
    NetClient->LeaveGame(netgamename, LoPl, NetStatus);
    NetClient->close_host();
    NetClient.reset();
    if (masterLeft) {
        // When the master has left, this machine cancels the game at the master server, then waits
        // for a key before going back to the game type.
        screens_.InfoMessage({lang_.lang("master-player-has-left")}, 0, "", "middle");
        AtMasterServer([&](MasterClient& m) { m.CancelGame(netgamename); },
                       [&](const std::string& e) {
                           return fmt::format(
                               "Unable to cancel the game at Master Server {} on port {}. "
                               "Error was : {}",
                               host, port, e);
                       });
        net_->WaitEscapeEnterOrArrow();
    } else {
        leaveMasterServer();
    }
    // Both failed endings leave no client and no status, so the next network match starts again
    // from Connect.
    NetStatus.clear();
    return State::gametype;
}

MenuFlow::State MenuFlow::Launch() {
    // NuPl now counts the gathered players, not only the local ones.
    NuPl = static_cast<int>(AllPl.size());
    if (NetStatus == "YOUARESLAVE") {
        screens_.InfoMessage({lang_.lang("getting-info-from-server")}, 3000, "", "middle");
        Module = FindGameModule(Game);  // known since the waiting room
        const Json opts = NetClient->getOpts2();
        // The master's options as they are: no merging with this machine's file.
        GameOpts = OptionsFromJson(opts);
        std::string names;
        // Joins the names as "A, B, C" for the log.
        for (const auto& n : AllPl) names += (names.empty() ? "" : ", ") + n;
        logs_.Log("DEBUG", fmt::format("Starting a network game of {} (with options {} with {} players : {}",
                                       Game, wire::Text(opts), NuPl, names));
        return State::done;
    }
    const std::string host = config_.GetValue("SectionGlobals", "masterserver").Text();
    const std::string port = config_.GetValue("SectionGlobals", "masterport").Text();
    // The master tells the master server the game is launched; a failure is only logged and the
    // match still starts.
    AtMasterServer([&](MasterClient& m) { m.LaunchGame(netgamename); },
                   [&](const std::string&) {
                       return fmt::format(
                           "Unable to reach Master Server {} on port {} in order to remove game", host, port);
                   });
    return State::done;
}

bool NeedsCalibration(const CConfig& config) {
    // Calibration is needed when there is no config file or when forcecalibration is on.
    return !config.configfileexists || config.GetValue("SectionAdvanced", "forcecalibration").IsOn();
}

// Looks for serial ports and lets the user choose when more than one is found, or when forced and
// at least one is found. It then runs connect, gets the keys from the calibration screens, writes
// them to the config file and reads the keys section back. With no port it only warns and still
// writes the file.
void Calibrate(CConfig& config, IMenuScreens& screens, CLogs& logs, const std::function<void()>& connect) {
    const bool forced = config.GetValue("SectionAdvanced", "forcecalibration").IsOn();
    logs.Log("DEBUG", "Launching serial input wizard");
    config.FindSerialPort();
    const std::vector<std::string> ports = config.detectedserialport;
    if (!ports.empty() && (ports.size() > 1 || forced)) {
        const std::string chosen = screens.SelectPort(ports);
        // Only the chosen port stays in the list.
        config.detectedserialport = {chosen};
        logs.Log("DEBUG", fmt::format("You chose port {}.", chosen));
    } else if (ports.size() == 1) {
        logs.Log("DEBUG", fmt::format("Using detected serial port {}", ports.front()));
    } else {
        logs.Log(
            "WARNING",
            "No suitable serial port detected. Config file will be created anyway but please setup manually "
            "first and launch Ondrel again.");
    }
    // connect runs after the port is settled and before the key screens.
    connect();
    const OrderedMap<std::string> keys = screens.GetConfig();
    config.WriteConfigFile(keys);
    config.ReadConfigFile("SectionKeys");
}
