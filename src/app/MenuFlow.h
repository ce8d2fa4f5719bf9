#pragma once
// MenuFlow: the menu states that settle a match before it is played (game type, names,
// game, options), and the first-start calibration that teaches Ondrel a new board.
//
// The flow walks the screens of IMenuScreens (and of INetScreens for a network game) and
// keeps what they give: the game type GT, the local names LoPl, the players AllPl, the game
// module and its options, and for a network game the server, the game's name, this
// machine's role and the connection to the game server. Without network screens a network
// choice says the game server cannot be reached and goes back.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/CConfig.h"
#include "core/GameModule.h"
#include "core/Options.h"
#include "net/IGameClient.h"
#include "screen/IMenuScreens.h"

class CLogs;
class GTLocale;
class INetScreens;
class MasterClient;

// The game module's options, in its order, with the overrides of the configuration file's
// section named like the game: known keys keep their place, others follow in file order.
GameOptions MergeOptions(const GameModule& module, CConfig& config);

// The states of the menus, in the order a pass takes them.
enum class MenuState {
    gametype,
    players,
    serverlist,
    netoptions,
    connect,
    net1,
    net2,
    gamelist,
    gameoptions,
    net3,
    starting,
    net4,
    done,
};

// What the menus settle and keep from one pass to the next; the pass loop holds the same.
struct MenuChoices {
    std::string GT;                 // "local", "netmaster" or "netmanual"
    std::vector<std::string> LoPl;  // names of the players at this machine
    std::vector<std::string> AllPl;
    int NuPl = 0;
    std::string Game;
    const GameModule* Module = nullptr;
    GameOptions GameOpts;
    std::string NetStatus;  // "" outside a network game, else "YOUAREMASTER" / "YOUARESLAVE"
    // The network game and its game server, as settings or the network menus gave them.
    std::string netgamename, servername, serveralias, serverport;
    std::string StatsScreen;  // the last match's answer: "startagain", "escape" or ""
    int solo = 0;             // 0 for the rest of the run once a network game was tried
};

// The game module's options as they travel to the other machines, and back.
nlohmann::ordered_json OptionsJson(const GameOptions& opts);
GameOptions OptionsFromJson(const nlohmann::ordered_json& json);
// A port typed or listed as text; throws std::invalid_argument unless it is 1 to 65535.
int PortNumber(const std::string& text);

class MenuFlow : public MenuChoices {
  public:
    using State = MenuState;
    using ClientMaker = std::function<std::unique_ptr<IGameClient>()>;

    // `net` and `master` may be null: then no network game can be played.
    MenuFlow(IMenuScreens& screens, CConfig& config, CLogs& logs, GTLocale& lang, INetScreens* net = nullptr,
             MasterClient* master = nullptr);
    ~MenuFlow();
    MenuFlow(const MenuFlow&) = delete;
    MenuFlow& operator=(const MenuFlow&) = delete;

    // Runs the states from `start` until a match is settled (state done).
    void Run(State start = State::gametype);
    // One state and the players it leaves for the match; returns the next state.
    State Advance(State state);
    // One state; returns the next.
    State Step(State state);

    // The game module of that name; null, with the ERROR, when there is none.
    const GameModule* LoadModule(const std::string& name);

    // Makes the client of each new network game (a CClient unless replaced).
    ClientMaker NewGameClient;
    // The connection to the game server of the current network game, if any.
    std::unique_ptr<IGameClient> NetClient;
    // The states taken by the last Run, in order (for the log and for tests).
    std::vector<State> Taken;

  private:
    State Connect();
    State Join();
    State SendChoice();
    State Starting();
    State Launch();
    // Leaving the network game before its match: the game server, then this machine's role.
    void LeaveGameServer();
    // One exchange with the master server; a failure logs `failure` (given the error) at WARNING.
    void AtMasterServer(const std::function<void(MasterClient&)>& request,
                        const std::function<std::string(const std::string&)>& failure);
    // The game server's connection ends and the game type menu follows, after a message.
    State GiveUp(const std::string& messageKey);
    MasterClient& Master();

    IMenuScreens& screens_;
    CConfig& config_;
    CLogs& logs_;
    GTLocale& lang_;
    INetScreens* net_;
    MasterClient* master_;
    std::unique_ptr<MasterClient> ownMaster_;
    int joinTries_ = 0;
};

const char* StateName(MenuFlow::State s);

// True when start-up must calibrate: no configuration file yet, or forcecalibration on.
bool NeedsCalibration(const CConfig& config);

// The first-start calibration: find the ports, let the player choose one when there are
// several (or when forced), connect, run the wizard, write the file and read the keys
// anew (the store's key section is the one the input manager and the match loop read).
// `connect` opens the board's line.
void Calibrate(CConfig& config, IMenuScreens& screens, CLogs& logs, const std::function<void()>& connect);
