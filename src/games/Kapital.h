#pragma once
// Kapital: fifteen rounds, each with its own contract for the turn's three darts (the 20,
// any triple, three colours, exactly 57...). Round 1 builds the capital; afterwards the
// darts that fulfil the contract add their points, and a turn that fails it halves the
// score. After round 15 the single highest score wins.
#include <string>
#include <vector>

#include "core/GameModule.h"

namespace Kapital {

const GameModule& Module();

// Colour codes of the board's segments.
enum Colour : int { Green = 1, Red = 2, Black = 3, White = 4 };

// What a round asks of the turn.
enum class ContractKind {
    Capital,     // every dart counts
    Number,      // darts on one number
    Triple,      // any triple
    Double,      // any double, double bull included
    Bull,        // single or double bull
    Colours,     // three darts of three different colours
    Exact57,     // the darts so far add up to exactly 57
    Sequence,    // three darts on consecutive numbers
    SideBySide,  // three darts side by side on the board
};

struct Contract {
    const char* label;  // what column 0 shows
    ContractKind kind;
    int number;  // for ContractKind::Number
};

// The fifteen contracts, round 1 first.
const std::vector<Contract>& Contracts();
// Segment hit code -> colour code (S1..S20, D1..D20, T1..T20, SB, DB).
const OrderedMap<int>& LSTCouleur();
// Segment hit code -> number used by sequences (bulls are 25).
const OrderedMap<int>& LSTSuite();
// The numbers clockwise from the top, as texts; a number's index is its board place.
const std::vector<std::string>& LSTCam();
// Bulls have no place on the ring; this stands for them in the place lists.
constexpr int BullPlace = 25;
constexpr int SequenceBull = 25;

class CPlayerExtended : public CPlayer {
  public:
    CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res);
    std::unique_ptr<CPlayer> Clone() const override { return std::make_unique<CPlayerExtended>(*this); }

    // Per turn, reset at the turn's first dart.
    bool ContratDone = false;
    Number scoredanscontrat = 0;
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

    // Position of the single player with the highest score, or -1 when the best score is shared.
    int CheckWinner(const PlayerList& players);
    // Whether three sorted board places (bull = 25) lie side by side.
    static bool CheckKotKot(int a, int b, int c);
    // Whether three sorted sequence values (bull = 25) make a sequence.
    static bool CheckSuite(int a, int b, int c);

    int JackPot = 0;  // fulfilling darts in the current turn
    std::vector<int> LSTcouleurdanscontrat;
    std::vector<int> LSTSuitedanscontrat;
    std::vector<int> LSTcotecote;

  private:
    // Halves the score exactly (45 becomes 22.5) after a failed contract.
    void Division(CPlayer& player);
    void HardContract();
    // Round 15's end: Winner or LastRound for the last player, otherwise nothing.
    std::optional<TurnResult> LastRoundCheck(const PlayerList& players, int actualround, int actualplayer,
                                             bool turnEnds);
};

}  // namespace Kapital
