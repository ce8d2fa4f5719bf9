#pragma once
// Cricket: seven columns (20 to 15 and the bull). Three marks close a column; marks
// beyond that score the column's single value for the thrower while an opponent is
// still open (normal play) or as penalty points for every open player (cut-throat).
// Options add crazy columns drawn during the match, team play with shared marks and
// a mark handicap for the weaker team of four players.
#include "core/GameModule.h"
#include "games/CHandicap.h"
#include "scores/CStats.h"

namespace Cricket {

const GameModule& Module();
// The numbers crazy play draws the six number columns from.
const std::vector<int>& LSTRandom();

class CPlayerExtended : public CPlayer {
public:
    CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res);
    std::unique_ptr<CPlayer> Clone() const override { return std::make_unique<CPlayerExtended>(*this); }

    bool PayDrink = false;      // the drink sound has played for this player
    Number DistribPoints = 0;  // penalty points dealt to others in cut-throat play
};

class CGame : public ::CGame {
public:
    CGame(IGameHost& display, const std::string& gameChoice, int nbplayers, const GameOptions& opts,
          CConfig& config, CLogs& logs);

    TurnResult PreDartsChecks(PlayerList& players, int actualround, int actualplayer, int playerlaunch) override;
    TurnResult PostDartsChecks(const std::string& key, PlayerList& players, int actualround, int actualplayer,
                               int playerlaunch) override;
    ButtonResult EarlyPlayerButton(PlayerList& players, int actualplayer, int actualround) override;
    MissResult MissButtonPressed(PlayerList& players, int actualplayer, int actualround) override;
    void RefreshStats(PlayerList& players, int actualround) override;
    // Crazy play: the seven current headers; otherwise false.
    RandomValue GetRandom(PlayerList& players, int actualround, int actualplayer, int playerlaunch) override;
    // Takes the master's headers over; from then on this game never draws itself.
    void SetRandom(PlayerList& players, int actualround, int actualplayer, int playerlaunch,
                   const RandomValue& data) override;
    // Cut-throat: highest score first; otherwise lowest first. Ties keep their order.
    std::vector<std::string> DefineNextGameOrder(const PlayerList& players) override;
    // Four players only: the weaker team gets marks from the players' long-term MPR.
    // Marks land only on "leds" cells, so the call made when the match is created adds none.
    void CheckHandicap(PlayerList& players) override;

    // Position of the winner, or -1: the best score wins only with every column closed.
    int CheckWinner(const PlayerList& players) const;
    // Crazy play: redraws the number columns that someone is opening (all of them with `force`).
    void RandomHeader(const PlayerList& players, bool force = false);
    // The teammate's position, or -1 without teaming.
    int Mate(int actualplayer, int nbplayers_) const;

    CStats Stats;
    CHandicap Handicap;
    int nbcol = 6;

private:
    bool CutThroat() const;
    bool Teaming() const;
    bool IsLastTurnOfMatch(int actualplayer, int actualround) const;
    // Awards the worth of `extra` marks beyond the third; true when they counted.
    bool ScoreExtraMarks(PlayerList& players, int actualplayer, int col, int extra, const std::string& column);
};

}  // namespace Cricket
