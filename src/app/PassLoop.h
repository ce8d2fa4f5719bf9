#pragma once
// The pass loop: one pass per match, for ever. Each pass settles the game module, its
// options and the ordered players (from the menus, from direct-play settings, or from
// "start again" after the previous match), then plays the match. The program leaves it
// only through ExitRequest (escape in the first menu, escape after a direct-play match,
// or a fatal error).
//
// The menus are states of one machine (MenuState, MenuFlow.h): each state shows its screen
// and names the next state.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MatchLoop.h"
#include "app/MenuFlow.h"
#include "core/Options.h"

class CConfig;
class INetScreens;
class MasterClient;
struct GameModule;

// The names of localplayers split at ",", else the user's login name.
std::vector<std::string> InitLoPl(const CConfig& config);

class CPassLoop : public MenuChoices {
  public:
    // `menus` serves the menus; null where no menu is shown (tests of direct play). Without
    // `net` no network game can be played; `master` is the master server's client.
    CPassLoop(MatchServices& services, IMenuScreens* menus, INetScreens* net = nullptr,
              MasterClient* master = nullptr);
    virtual ~CPassLoop() = default;
    CPassLoop(const CPassLoop&) = delete;
    CPassLoop& operator=(const CPassLoop&) = delete;

    // The settings read once at start-up: solo, the network names, gametype, the players.
    void ReadStartSettings();
    // Passes until the program ends.
    [[noreturn]] void Run();
    // One pass: the way in, the menus, the match.
    void Pass();
    // The module of that name becomes the game; false (ERROR logged) when there is none.
    bool LoadGame(const std::string& name);

    MatchServices& Services;
    // The connection of the network match to come (owned by the menus); null for a local one.
    IGameClient* NetClient = nullptr;
    bool directplay = false;
    std::optional<MatchResult> LastMatch;
    // Makes the client of each network game; a plain CClient when not set.
    MenuFlow::ClientMaker NewGameClient;

  protected:
    // Runs one menu state; the next state.
    virtual MenuState RunState(MenuState state);

    IMenuScreens* Menus;
    INetScreens* Net;
    MasterClient* Master;

  private:
    // Direct play from the settings; false (ERROR logged) when it cannot start.
    bool DirectPlay();
    // The menus' states, made with the first menu shown.
    std::unique_ptr<MenuFlow> menus_;
};
