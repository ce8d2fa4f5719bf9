#pragma once
// CGame: the contract every game module fulfils. The match loop drives a match only
// through these operations and their TurnResult codes; it knows nothing of the rules.
// The fields every game sets live here so the match loop and the screen can read them.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/CPlayer.h"
#include "core/IGameHost.h"
#include "core/IScoreStore.h"
#include "core/Options.h"
#include "core/PointTable.h"
#include "core/TurnResult.h"

class CConfig;
class CLogs;
struct GameModule;

using GameRecordList = OrderedMap<std::string>;  // record name -> "DESC" / "ASC"
using RandomValue = nlohmann::ordered_json;

class CGame {
public:
    CGame(IGameHost& display, std::string gameChoice, int nbplayers, GameOptions opts, CConfig& config, CLogs& logs);
    virtual ~CGame() = default;
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    // Before every dart; games call SaveTurn from here at dart 1.
    virtual TurnResult PreDartsChecks(PlayerList& players, int actualround, int actualplayer, int playerlaunch) = 0;
    // After a segment hit (never a button).
    virtual TurnResult PostDartsChecks(const std::string& hit, PlayerList& players, int actualround, int actualplayer,
                                       int playerlaunch) = 0;
    // Shifts the turn back-ups: BackUpPlayer -> PreviousBackUpPlayer, players -> BackUpPlayer.
    virtual void SaveTurn(const PlayerList& players);
    virtual ButtonResult EarlyPlayerButton(PlayerList& players, int actualplayer, int actualround) = 0;
    virtual MissResult MissButtonPressed(PlayerList& players, int actualplayer, int actualround) = 0;
    virtual void RefreshStats(PlayerList& players, int actualround) = 0;
    // Network play: what the master drew for this dart (null when the game draws nothing).
    virtual RandomValue GetRandom(PlayerList& players, int actualround, int actualplayer, int playerlaunch);
    virtual void SetRandom(PlayerList& players, int actualround, int actualplayer, int playerlaunch,
                           const RandomValue& value);
    // Next match's playing order. Every player is kept, also two of the same name.
    virtual std::vector<std::string> DefineNextGameOrder(const PlayerList& players) = 0;
    virtual void CheckHandicap(PlayerList& players);
    // Stores every record of every player in one go; true without a store. False when the
    // match's rows could not be stored (then none of them is).
    bool GameStats(const PlayerList& players, int actualround, IScoreStore* store);
    // Takes the module's records, darts per turn, logo and headers (every game starts from them).
    void AdoptModule(const GameModule& module);

    IGameHost& Display;
    CLogs& Logs;
    CConfig& Config;
    std::string GameChoice;
    int nbplayers;
    GameOptions GameOpts;
    GameRecordList GameRecords;
    int nbdarts = 3;
    int maxround = 0;
    std::string GameLogo;
    std::vector<std::string> Headers;
    PointMap ScoreMap;
    int winner = -1;
    std::optional<PlayerList> BackUpPlayer;
    std::optional<PlayerList> PreviousBackUpPlayer;
    std::string TxtRecap;
    bool RandomIsFromNet = false;
};

// Stable sort of the players by a key, keeping every player (also two of the same name).
template <class Key>
std::vector<std::string> OrderedNames(const PlayerList& players, Key key) {
    std::vector<const CPlayer*> order;
    for (const CPlayer& p : players) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(), [&](const CPlayer* a, const CPlayer* b) { return key(*a) < key(*b); });
    std::vector<std::string> names;
    for (const CPlayer* p : order) names.push_back(p->PlayerName);
    return names;
}
