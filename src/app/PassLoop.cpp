/*
 * Runs one match per pass: Pass picks where the menus start (reordered players after a local
 * "start again", the connect state after a network one, direct play from settings, else the game
 * type menu), steps menu states through RunState until done, then hands the settled choices to
 * PlayMatch and keeps its result for the next pass. RunState shares the MenuChoices fields with
 * one long-lived MenuFlow by copying them in and out around each state. Run never returns; the
 * program ends only through an exception.
 */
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
#include "net/IGameClient.h"

// Fallback order: configured names, then the login name from the password database, then USER,
// then "Player".
std::vector<std::string> InitLoPl(const CConfig& config) {
    std::vector<std::string> names = config.GetPlayersNames();
    if (!names.empty()) return names;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_name != nullptr) return {pw->pw_name};
    if (const char* user = std::getenv("USER")) return {user};
    return {"Player"};
}

CPassLoop::CPassLoop(MatchServices& services, IMenuScreens* menus, INetScreens* net, MasterClient* master)
    : Services(services), Menus(menus), Net(net), Master(master) {}

void CPassLoop::ReadStartSettings() {
    CConfig& config = Services.config;
    CLogs& logs = Services.logs;
    // Defaults to 2000 ms; a negative value is only warned about and kept.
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
    LoPl = Menus != nullptr ? Menus->InitLoPl(config.GetValue("SectionAdvanced", "localplayers", false))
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
        // In direct play every player sits at this machine.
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
    // A local match must not inherit the previous network match's role or connection.
    NetStatus.clear();
    NetClient = nullptr;
    MenuState state = MenuState::gametype;
    // Direct play needs both localplayers and selectedgame set.
    const bool set = Services.config.GetValue("SectionAdvanced", "localplayers", false).IsOn() &&
                     Services.config.GetValue("SectionAdvanced", "selectedgame", false).IsOn();
    // The module orders the next match from the last match's players; if that throws, the old LoPl
    // stays and the match still starts.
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

    while (state != MenuState::done) state = RunState(state);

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
    // This answer decides how the next pass begins.
    StatsScreen = LastMatch->StatsScreen;
}

MenuState CPassLoop::RunState(MenuState state) {
    // A video driver without a display (dummy, offscreen) can never deliver a key: nothing to wait for.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver != nullptr ? driver : "";
    // Without menus or a real display no key can arrive, so the program ends with status 0.
    if (Menus == nullptr || name == "dummy" || name == "offscreen") throw ExitRequest(0);
    // Built once and kept for every later pass.
    if (!menus_) {
        menus_ =
            std::make_unique<MenuFlow>(*Menus, Services.config, Services.logs, Services.lang, Net, Master);
        if (NewGameClient) menus_->NewGameClient = NewGameClient;
    }
    MenuFlow& m = *menus_;
    // Choices go into the flow, the state runs, and they come back, so each side sees the other's
    // changes.
    static_cast<MenuChoices&>(m) = *this;
    const MenuState next = m.Advance(state);
    static_cast<MenuChoices&>(*this) = m;
    // Borrowed from the flow's owned client; valid only while the flow keeps that connection.
    NetClient = m.NetClient.get();
    if (next == MenuState::done) Services.screen.SetGameInfo(Game, GameOpts);
    return next;
}
