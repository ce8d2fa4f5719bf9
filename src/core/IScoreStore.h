#pragma once
// IScoreStore: where GameStats puts a finished match's per-player records.
// CScores2 (SQLite) implements it; tests use a fake that can fail on demand.
#include <string>
#include <vector>

#include "core/Value.h"

struct ScoreRow {
    std::string gamename;
    std::string gameoptions;
    std::string scorename;
    std::string score;
    std::string playername;
};

// One line of a record table: hiscore is 1 when the row comes from the match just
// played; score is as stored (a number, or a text that was no number).
struct ScoreTableRow {
    int hiscore = 0;
    std::string date;
    std::string playername;
    Value score;
};

class IScoreStore {
public:
    virtual ~IScoreStore() = default;
    virtual bool AddScore(const ScoreRow& row) = 0;
    // Every row of one match, stored all or nothing: a kill or a full disk never leaves a
    // match with some players missing.
    virtual bool AddScores(const std::vector<ScoreRow>& rows) = 0;
};
