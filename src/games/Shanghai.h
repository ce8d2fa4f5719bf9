#pragma once
// Shanghai: a race around the board. Each player aims at his own target, 1 to 20 and
// then the bull; a target hit scores its points and moves the target on, a bull hit
// after 20 wins at once. Otherwise the highest score after the last round wins, a tie
// going to the further target.
#include "core/GameModule.h"

namespace Shanghai {

const GameModule& Module();

// Where a target is counted, the bull stands for 21.
constexpr int BullTarget = 21;
// 1..20 as a whole number, 21 as the text "B".
Value TargetValue(int target);
// The target's rank: its number, 21 for "B".
int TargetRank(const Value& target);

class CPlayerExtended : public CPlayer {
public:
    CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res);
    std::unique_ptr<CPlayer> Clone() const override { return std::make_unique<CPlayerExtended>(*this); }

    Value ActualHit = Number(1);  // the current target: 1..20, then "B"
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

    // Position of the leader (score, then target), or -1 when the lead is shared.
    int CheckWinner(const PlayerList& players) const;
    // Highest final score still within reach with the darts left, counting the dart about to be thrown.
    long long CheckMaxPossibleScore(int playerlaunch, int actualround, const Value& actualhit,
                                    const Number& actualscore) const;

private:
    bool IsLastTurnOfMatch(int actualplayer, int actualround) const;
    void ShowMax(CPlayerExtended& player, int playerlaunch, int actualround) const;
};

}  // namespace Shanghai
