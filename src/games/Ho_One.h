#pragma once
// Ho_One: the x01 game. Every player counts down from the start score; the first to
// reach exactly zero under the in and out rules wins. League play pits two teams of two
// against each other, with handicapped start scores and the freeze rule.
#include <optional>

#include "core/GameModule.h"
#include "games/CHandicap.h"
#include "scores/CStats.h"

namespace Ho_One {

const GameModule& Module();

class CPlayerExtended : public CPlayer {
  public:
    CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res);
    std::unique_ptr<CPlayer> Clone() const override { return std::make_unique<CPlayerExtended>(*this); }

    // Score at the start of the current turn; a bust goes back to it.
    std::optional<Number> PrePlayScore;
    bool Frozen = false;
};

class CGame : public ::CGame {
  public:
    CGame(IGameHost& display, const std::string& gameChoice, int nbplayers, const GameOptions& opts,
          CConfig& config, CLogs& logs);

    TurnResult PreDartsChecks(PlayerList& players, int actualround, int actualplayer,
                              int playerlaunch) override;
    TurnResult PostDartsChecks(const std::string& hit, PlayerList& players, int actualround, int actualplayer,
                               int playerlaunch) override;
    ButtonResult EarlyPlayerButton(PlayerList& players, int actualplayer, int actualround) override;
    MissResult MissButtonPressed(PlayerList& players, int actualplayer, int actualround) override;
    void RefreshStats(PlayerList& players, int actualround) override;
    std::vector<std::string> DefineNextGameOrder(const PlayerList& players) override;
    void CheckHandicap(PlayerList& players) override;

    // Start scores from the statistics file, one per player in player order.
    std::vector<long long> HandicapStartScores(const PlayerList& players);
    // Up to three hit codes, in throwing order, that finish `Score` with the darts left.
    std::vector<std::string> SearchPossibleLaunch(long long Score, int playerlaunch) const;
    // The teammate of a player: the one half the table away.
    static int Mate(int actualplayer, int nbplayers);

    CHandicap Handicap;
    CStats Stats;
    bool Frozen = false;

  private:
    bool League() const { return OptOn(GameOpts, "league"); }
    // Whether a dart may start the count / end the match under the in and out rules.
    bool OpensScore(const std::string& hit) const;
    bool IsAllowedFinish(const std::string& hit) const;
    // What the checkout search may propose as the last dart (never the single bull).
    bool IsProposedFinish(const std::string& hit) const;
    bool IsLastTurnOfMatch(int actualplayer, int actualround) const;
};

}  // namespace Ho_One
