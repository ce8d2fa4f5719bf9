#pragma once
// 321 Zlip: a race to exactly 321. A dart that would go above bounces back by the excess
// and ends the turn; landing on another player's score zlips him back to 0. In advanced
// mode a player must have zlipped before 321 wins (reaching it earlier is a free zlip
// and a return to 0); in master mode reaching it without a zlip is just a return to 0.
// Before every dart the scoreboard suggests darts: red to finish, green to zlip a player
// ahead, purple to bounce off 321 onto a player behind.
#include <string>
#include <vector>

#include "core/GameModule.h"

namespace Zlip321 {

const GameModule& Module();

constexpr int WinTotal = 321;

class CPlayerExtended : public CPlayer {
  public:
    CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res);
    std::unique_ptr<CPlayer> Clone() const override { return std::make_unique<CPlayerExtended>(*this); }

    // One more zlip made; with `displayZlip` the last column shows the zlip picture.
    void Zap(bool displayZlip = false);
    int GetZap() const { return havezapped; }
    void SetZapped() { nbzapped += 1; }
    int GetZapped() const { return nbzapped; }

    int havezapped = 0;  // zlips made
    int x;               // the player's position
    int nbzapped = 0;    // times zlipped by others
};

class CGame : public ::CGame {
  public:
    CGame(IGameHost& display, const std::string& gameChoice, int nbplayers, const GameOptions& opts,
          CConfig& config, CLogs& logs);

    TurnResult PreDartsChecks(PlayerList& players, int actualround, int actualplayer,
                              int playerlaunch) override;
    TurnResult PostDartsChecks(const std::string& key, PlayerList& players, int actualround, int actualplayer,
                               int playerlaunch) override;
    ButtonResult EarlyPlayerButton(PlayerList& players, int actualplayer, int actualround) override;
    MissResult MissButtonPressed(PlayerList& players, int actualplayer, int actualround) override;
    void RefreshStats(PlayerList& players, int actualround) override;
    std::vector<std::string> DefineNextGameOrder(const PlayerList& players) override;

    // Up to as many hit codes as darts remain (from `playerlaunch`) adding up to
    // scoreUp + scoreDown, every dart but the last keeping the total below scoreUp.
    std::vector<std::string> SearchZap(int scoreUp, int scoreDown = 0) const;

    bool Advanced() const { return advanced_; }
    bool Master() const { return master_; }

    int playerlaunch = 1;  // dart number of the current dart, for SearchZap

  private:
    bool IsLastTurnOfMatch(int actualplayer, int actualround) const;

    bool advanced_;
    bool master_;
};

}  // namespace Zlip321
