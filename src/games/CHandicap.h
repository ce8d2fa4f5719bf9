#pragma once
// CHandicap: turns the players' long-term statistics into a match handicap. x01 league
// play lowers the start score of weaker players; four-player Cricket gives the weaker
// team marks in advance. It only computes; the games apply the result. The fields keep
// the last computation for the caller to read.
#include <string>
#include <vector>

#include "core/CPlayer.h"
#include "core/Number.h"
#include "core/Options.h"
#include "core/Value.h"

class CLogs;

class CHandicap {
  public:
    CHandicap(std::string gameName, CLogs& logs);

    // Seven mark counts (20, 19, 18, 17, 16, 15, bull) for each player of the weaker team.
    // `LSTmpr`: the four players' marks per round, numbers or decimal texts, in player order.
    std::vector<int> FindCricketHandicap(const std::vector<Value>& LSTmpr);
    // The stronger team of the last FindCricketHandicap: 0 (players 0 and 2, also on a tie) or 1.
    int ReturnMaxid() const { return maxid; }
    // One start score per entry of `LSTPPD` (whole points per dart, 0 = no statistics).
    // `ogstartscore` is the option value, text or number. `LSTPlayers` is not needed.
    std::vector<long long> HoOneHandicap(const std::vector<long long>& LSTPPD,
                                         const OptionValue& ogstartscore, const PlayerList& LSTPlayers);

    std::string GameName;
    CLogs& Logs;
    const double startpercent = 0.4;

    int maxid = 0;
    Number maxval = 0;
    Number minval = 0;
    Number diff = 0;
    Number handicol = 0;
    std::vector<Number> LSTteammpr;
    std::vector<int> LSThandimarks;
    std::vector<long long> LSTHandiPoints;
    long long playerstartscore = 0;
};
