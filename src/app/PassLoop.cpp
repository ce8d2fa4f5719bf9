#include "app/PassLoop.h"

#include <SDL.h>
#include <fmt/format.h>
#include <pwd.h>
#include <unistd.h>

#include <exception>
#include <stdexcept>

#include "config/CArgs.h"
#include "config/CConfig.h"
#include "config/CLogs.h"
#include "config/GTLocale.h"
#include "core/Exit.h"
#include "core/GameModule.h"
#include "core/IMatchScreen.h"
#include "input/CInput.h"
#include "screen/CScreen.h"

std::vector<std::string> InitLoPl(const CConfig& config) {
    std::vector<std::string> names = config.GetPlayersNames();
    if (!names.empty()) return names;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_name != nullptr) return {pw->pw_name};
    if (const char* user = std::getenv("USER")) return {user};
    return {"Player"};
}

CPassLoop::CPassLoop(MatchServices& services, CScreen* screen, CInput* input)
    : Services(services), Screen(screen), Input(input) {}

void CPassLoop::ReadStartSettings() {
    CConfig& config = Services.config;
    CLogs& logs = Services.logs;
    solo = static_cast<int>(WholeSetting(config, logs, "SectionGlobals", "solo", 2000));
    if (solo < 0)
        logs.Log("WARNING", fmt::format("Setting solo is negative ({}): turns end without a pause.", solo));
    logs.Log("DEBUG", fmt::format("Solo option is set to : {} ms", solo));
    netgamename = config.GetValue("SectionAdvanced", "netgamename", false).Text();
    servername = config.GetValue("SectionAdvanced", "servername", false).Text();
    serveralias = config.GetValue("SectionAdvanced", "serveralias", false).Text();
    serverport = config.GetValue("SectionAdvanced", "serverport").Text();
    GT = CArgs::GetGameType(config.GetValue("SectionAdvanced", "gametype", false)).Text();
    // With a window, the screen's rule: the setting, else the user's name, else "Player1" translated.
    LoPl = Screen != nullptr ? Screen->InitLoPl(config.GetValue("SectionAdvanced", "localplayers", false))
                             : InitLoPl(config);
}

void CPassLoop::Run() {
    for (;;) Pass();
}

bool CPassLoop::LoadGame(const std::string& name) {
    const GameModule* module = FindGameModule(name);
    if (module == nullptr) {
        Services.logs.Log("ERROR",
                          fmt::format("No game named \"{}\" exists in this version of Ondrel.", name));
        return false;
    }
    Module = module;
    Game = name;
    return true;
}

bool CPassLoop::DirectPlay() {
    try {
        const std::string selected =
            Services.config.GetValue("SectionAdvanced", "selectedgame", false).Text();
        AllPl = LoPl;
        NuPl = static_cast<int>(AllPl.size());
        if (!LoadGame(selected))
            throw std::runtime_error(fmt::format("no game module is named \"{}\"", selected));
        GameOpts = MergeOptions(*Module, Services.config);
        Services.screen.SetGameInfo(Game, GameOpts);
        directplay = true;
        return true;
    } catch (const ExitRequest&) {
        throw;
    } catch (const std::exception& e) {
        Services.logs.Log("ERROR", fmt::format("Unable launch Direct Play mode. Error was {}", e.what()));
        return false;
    }
}

void CPassLoop::Pass() {
    NetStatus.clear();
    MenuState state = MenuState::gametype;
    const bool set = Services.config.GetValue("SectionAdvanced", "localplayers", false).IsOn() &&
                     Services.config.GetValue("SectionAdvanced", "selectedgame", false).IsOn();
    if (StatsScreen == "startagain" && GT == "local" && LastMatch) {
        state = MenuState::done;
        try {
            LoPl = LastMatch->objGame->DefineNextGameOrder(LastMatch->Players);
            AllPl = LoPl;
            NuPl = static_cast<int>(AllPl.size());
        } catch (const ExitRequest&) {
            throw;
        } catch (const std::exception& e) {
            Services.logs.Log(
                "ERROR", fmt::format("Unable order player from previous results. Error was {}", e.what()));
        }
    } else if (StatsScreen == "startagain" && !GT.empty() && GT != "local") {
        NuPl = static_cast<int>(LoPl.size());
        state = MenuState::connect;
    } else if (GT == "local" && set && DirectPlay()) {
        state = MenuState::done;
    }

    const bool menus = state != MenuState::done;
    while (state != MenuState::done) state = RunState(state);
    if (menus && NetStatus.empty()) {
        // A local match is played by the names of the names menu.
        AllPl = LoPl;
        NuPl = static_cast<int>(AllPl.size());
    }

    MatchSettings settings;
    settings.module = Module;
    settings.GameOpts = GameOpts;
    settings.AllPl = AllPl;
    settings.LoPl = LoPl;
    settings.NetStatus = NetStatus;
    settings.NetClient = NetClient;
    settings.solo = solo;
    settings.directplay = directplay;
    LastMatch = PlayMatch(Services, settings);
    StatsScreen = LastMatch->StatsScreen;
}

MenuState CPassLoop::RunState(MenuState state) {
    // A video driver without a display (dummy, offscreen) can never deliver a key: nothing to wait for.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver != nullptr ? driver : "";
    if (Screen == nullptr || Input == nullptr || name == "dummy" || name == "offscreen") throw ExitRequest(0);
    if (!menus_) menus_ = std::make_unique<MenuFlow>(*Screen, Services.config, Services.logs, Services.lang);
    MenuFlow& m = *menus_;
    m.GT = GT;
    m.LoPl = LoPl;
    m.Game = Game;
    m.Module = Module;
    m.GameOpts = GameOpts;
    const MenuState next = m.Step(state);
    GT = m.GT;
    LoPl = m.LoPl;
    Game = m.Game;
    Module = m.Module;
    GameOpts = m.GameOpts;
    if (next == MenuState::done) Services.screen.SetGameInfo(Game, GameOpts);
    return next;
}
