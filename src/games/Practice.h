#pragma once
// Practice: a target drill. Each turn the player gets a random target and every dart of
// the turn that hits it scores; in master mode the target is one exact segment with
// higher rewards for the harder ones. The highest score after the last round wins.
#include "core/GameModule.h"

namespace Practice {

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
    // The current player's target at dart 1 of a turn, null otherwise.
    RandomValue GetRandom(PlayerList& players, int actualround, int actualplayer, int playerlaunch) override;
    void SetRandom(PlayerList& players, int actualround, int actualplayer, int playerlaunch,
                   const RandomValue& value) override;
    std::vector<std::string> DefineNextGameOrder(const PlayerList& players) override;

    // A new target: "1".."20" or "B"; in master mode "S7", "D20", "T3", "SB" or "DB".
    std::string DrawTarget() const;
    // Points for a dart that hit the target.
    int Reward(const std::string& hit) const;
    bool HitsTarget(const std::string& hit, const std::string& target) const;

    bool master = false;

private:
    bool IsLastTurnOfMatch(int actualplayer, int actualround) const;
};

}  // namespace Practice
