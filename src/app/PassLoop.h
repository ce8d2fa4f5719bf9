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
class CInput;
class CScreen;
class IGameClient;
struct GameModule;

// The names of localplayers split at ",", else the user's login name.
std::vector<std::string> InitLoPl(const CConfig& config);

class CPassLoop {
  public:
    // `screen` and `input` serve the menus; null where no menu is shown (tests of direct play).
    CPassLoop(MatchServices& services, CScreen* screen, CInput* input);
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
    std::string GT;  // "local", a network type, or "" (not chosen yet)
    std::vector<std::string> LoPl;
    std::vector<std::string> AllPl;
    int NuPl = 0;
    std::string Game;
    const GameModule* Module = nullptr;
    GameOptions GameOpts;
    std::string NetStatus;  // "" outside a network match
    IGameClient* NetClient = nullptr;
    std::string StatsScreen;  // the last match's answer: "startagain" or "escape"
    bool directplay = false;
    int solo = 0;
    std::string netgamename, servername, serveralias, serverport;
    std::optional<MatchResult> LastMatch;

  protected:
    // Runs one menu state; the next state.
    virtual MenuState RunState(MenuState state);

    CScreen* Screen;
    CInput* Input;

  private:
    // Direct play from the settings; false (ERROR logged) when it cannot start.
    bool DirectPlay();
    // The menus' states, made with the first menu shown.
    std::unique_ptr<MenuFlow> menus_;
};
