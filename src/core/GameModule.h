#pragma once
// GameModule: what the match loop and the menus need to know of a game, found by name.
// Every module is listed once in GameRegistry.cpp; nothing else names the modules.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CGame.h"

struct GameModule {
    std::string name;
    GameOptions GameOpts;
    GameRecordList GameRecords;
    int nbdarts = 3;
    std::string GameLogo;
    std::vector<std::string> Headers;
    std::function<std::unique_ptr<CPlayer>(int ident, int nbplayers, const CConfig& config, Resolution res)>
        MakePlayer;
    std::function<std::unique_ptr<CGame>(IGameHost& display, const std::string& name, int nbplayers,
                                         const GameOptions& opts, CConfig& config, CLogs& logs)>
        MakeGame;
};

// Gives a module the factories of its record and game classes.
template <class Player, class Game>
void SetFactories(GameModule& m) {
    m.MakePlayer = [](int ident, int nbplayers, const CConfig& config, Resolution res) -> std::unique_ptr<CPlayer> {
        return std::make_unique<Player>(ident, nbplayers, config, res);
    };
    m.MakeGame = [](IGameHost& display, const std::string& name, int nbplayers, const GameOptions& opts,
                    CConfig& config, CLogs& logs) -> std::unique_ptr<CGame> {
        return std::make_unique<Game>(display, name, nbplayers, opts, config, logs);
    };
}

// The modules built into the program, in name order.
const std::vector<const GameModule*>& GameModules();
// The module of that name ("321_Zlip", "Cricket", ...), or null.
const GameModule* FindGameModule(const std::string& name);
