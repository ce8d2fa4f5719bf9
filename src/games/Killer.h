#pragma once
// Killer: every player is dealt a home number. Hitting it raises his counter up to 5,
// which makes him a killer; a killer's hits on other home numbers lower their counters,
// and a counter below 0 means that player is dead and no longer throws. Careless hits
// cost the thrower. The last player alive wins if he is a killer.
#include "core/GameModule.h"

namespace Killer {

const GameModule& Module();

// Home numbers are 1..20 and all different, so no more players than that can play.
constexpr int MaxPlayers = 20;
// Camembert before the numbers are dealt: matches no hit.
constexpr int NoHomeNumber = 21;

class CPlayerExtended : public CPlayer {
public:
    CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res);
    std::unique_ptr<CPlayer> Clone() const override { return std::make_unique<CPlayerExtended>(*this); }

    int Camembert = NoHomeNumber;  // home number
    bool killer = false;
    int NbColVal = 1;              // counter: 5 or more makes a killer, below 0 is dead
    bool alive = true;
};

class CGame : public ::CGame {
public:
    CGame(IGameHost& display, const std::string& gameChoice, int nbplayers, const GameOptions& opts,
          CConfig& config, CLogs& logs);

    TurnResult PreDartsChecks(PlayerList& players, int actualround, int actualplayer, int playerlaunch) override;
    TurnResult PostDartsChecks(const std::string& hit, PlayerList& players, int actualround, int actualplayer,
                               int playerlaunch) override;
    // Also called for a skipped (dead) player: ends a match that nobody can play on.
    ButtonResult EarlyPlayerButton(PlayerList& players, int actualplayer, int actualround) override;
    MissResult MissButtonPressed(PlayerList& players, int actualplayer, int actualround) override;
    void RefreshStats(PlayerList& players, int actualround) override;
    // The home numbers in player order at the first dart of the match, null otherwise.
    RandomValue GetRandom(PlayerList& players, int actualround, int actualplayer, int playerlaunch) override;
    void SetRandom(PlayerList& players, int actualround, int actualplayer, int playerlaunch,
                   const RandomValue& value) override;
    std::vector<std::string> DefineNextGameOrder(const PlayerList& players) override;

    // Deals distinct home numbers, smallest to player 0. False (nothing dealt) for more than 20 players.
    bool DefinitCamembert(PlayerList& players, int nbplayers);
    // Position of the winner (the last killer once all others are dead), or -1.
    int CheckWinner(const PlayerList& players, int nbplayers) const;

    // Set when the match has more players than home numbers; it then ends at once.
    bool TooManyPlayers() const { return nbplayers > MaxPlayers; }

private:
    static bool IsFirstDart(int actualround, int actualplayer, int playerlaunch) {
        return actualround == 1 && actualplayer == 0 && playerlaunch == 1;
    }
    static void ShowCounters(PlayerList& players);
    static bool AnyoneAlive(const PlayerList& players);
};

}  // namespace Killer
