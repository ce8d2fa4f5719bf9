#pragma once
// Sample_game: the smallest complete game module, the model the other modules follow.
// Every dart scores its points; the match ends from the buttons in the last round.
#include "core/GameModule.h"

namespace Sample_game {

const GameModule& Module();

class CPlayerExtended : public CPlayer {
public:
    CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res);
    std::unique_ptr<CPlayer> Clone() const override { return std::make_unique<CPlayerExtended>(*this); }
};

class CGame : public ::CGame {
public:
    CGame(IGameHost& display, const std::string& gameChoice, int nbplayers, const GameOptions& opts,
          CConfig& config, CLogs& logs);

    TurnResult PreDartsChecks(PlayerList& players, int actualround, int actualplayer, int playerlaunch) override;
    TurnResult PostDartsChecks(const std::string& hit, PlayerList& players, int actualround, int actualplayer,
                               int playerlaunch) override;
    ButtonResult EarlyPlayerButton(PlayerList& players, int actualplayer, int actualround) override;
    MissResult MissButtonPressed(PlayerList& players, int actualplayer, int actualround) override;
    void RefreshStats(PlayerList& players, int actualround) override;
    std::vector<std::string> DefineNextGameOrder(const PlayerList& players) override;

private:
    bool IsLastTurnOfMatch(int actualplayer, int actualround) const;
};

}  // namespace Sample_game
