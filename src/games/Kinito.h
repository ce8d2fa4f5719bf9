#pragma once
// Kinito: a race to the winning score in which every dart must reach a minimum: the
// player's previous good dart within a turn, half the previous player's last dart at
// the start of one. A dart below it costs the turn's points and ends the turn. A dart
// worth the kinito value (21, the T7) on dart 1 or 2 opens a kinito: the other players
// get secret targets, and each later dart of the turn that hits one scores for the
// thrower and halves that player's score.
#include <optional>
#include <string>
#include <vector>

#include "core/GameModule.h"

namespace Kinito {

const GameModule& Module();

// KinitoScore of the player who opened the kinito.
inline const std::string OpenerMark = "K'to";

class CPlayerExtended : public CPlayer {
  public:
    CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res);
    std::unique_ptr<CPlayer> Clone() const override { return std::make_unique<CPlayerExtended>(*this); }

    std::optional<int> minscore;  // points the next dart must reach; none before the player's first dart
    bool kinito = false;          // opened a kinito in the current turn
    // Secret target while another player's kinito is open, OpenerMark for the opener, "" otherwise.
    Value KinitoScore = std::string();
    std::vector<std::string> Headers;
    std::string GameLogo;
    int nbdarts = 3;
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
    // The first player's minimum at the match's first dart, or every target while a kinito is open.
    RandomValue GetRandom(PlayerList& players, int actualround, int actualplayer, int playerlaunch) override;
    void SetRandom(PlayerList& players, int actualround, int actualplayer, int playerlaunch,
                   const RandomValue& value) override;
    std::vector<std::string> DefineNextGameOrder(const PlayerList& players) override;

    // 3 (Winner, with `winner` set) when the current player has won, else -1.
    int CheckWinner(const PlayerList& players, int actualplayer, int playerlaunch);
    // Draws a target below the kinito value for every player without an open kinito.
    void KinitoScore(PlayerList& players);

    int KinitoValue() const { return kinitoValue_; }
    int WinScore() const { return winScore_; }
    bool MasterMode() const { return master_; }

  private:
    static bool IsFirstDart(int actualround, int actualplayer, int playerlaunch) {
        return actualround == 1 && actualplayer == 0 && playerlaunch == 1;
    }
    static void ShowTargets(PlayerList& players);
    static bool AnyKinitoOpen(const PlayerList& players);
    bool IsLastTurnOfMatch(int actualplayer, int actualround) const;

    int kinitoValue_;
    int winScore_;
    bool master_;
};

}  // namespace Kinito
