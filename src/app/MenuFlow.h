#pragma once
// MenuFlow: the menu states that settle a match before it is played (game type, names,
// game, options), and the first-start calibration that teaches Ondrel a new board.
//
// The flow walks the screens of IMenuScreens and keeps what they give: the game type GT,
// the local names LoPl, the players AllPl, the game module and its options. Network
// states have their place in the table; a network part plugs in through `Network`, and
// without one a network choice says the game server cannot be reached and goes back.
#include <functional>
#include <string>
#include <vector>

#include "config/CConfig.h"
#include "core/GameModule.h"
#include "core/Options.h"
#include "screen/IMenuScreens.h"

class CLogs;
class GTLocale;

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

class MenuFlow {
  public:
    using State = MenuState;

    MenuFlow(IMenuScreens& screens, CConfig& config, CLogs& logs, GTLocale& lang);

    // Runs the states from `start` until a match is settled (state done).
    void Run(State start = State::gametype);
    // One state; returns the next.
    State Step(State state);

    // The game module of that name; null, with the ERROR, when there is none.
    const GameModule* LoadModule(const std::string& name);

    // The network states (serverlist ... net4) are handled here when set.
    std::function<State(State, MenuFlow&)> Network;

    std::string GT;                 // "local", "netmaster" or "netmanual"
    std::vector<std::string> LoPl;  // names of the players at this machine
    std::vector<std::string> AllPl;
    int NuPl = 0;
    std::string Game;
    const GameModule* Module = nullptr;
    GameOptions GameOpts;
    // The states taken by the last Run, in order (for the log and for tests).
    std::vector<State> Taken;

  private:
    IMenuScreens& screens_;
    CConfig& config_;
    CLogs& logs_;
    GTLocale& lang_;
};

const char* StateName(MenuFlow::State s);

// True when start-up must calibrate: no configuration file yet, or forcecalibration on.
bool NeedsCalibration(const CConfig& config);

// The first-start calibration: find the ports, let the player choose one when there are
// several (or when forced), connect, run the wizard, write the file and read the keys
// anew (the store's key section is the one the input manager and the match loop read).
// `connect` opens the board's line.
void Calibrate(CConfig& config, IMenuScreens& screens, CLogs& logs, const std::function<void()>& connect);
