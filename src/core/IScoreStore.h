#pragma once
// IScoreStore: where GameStats puts a finished match's per-player records.
// CScores2 (SQLite) implements it; tests use a fake that can fail on demand.
#include <string>

struct ScoreRow {
    std::string gamename;
    std::string gameoptions;
    std::string scorename;
    std::string score;
    std::string playername;
};

class IScoreStore {
public:
    virtual ~IScoreStore() = default;
    virtual bool AddScore(const ScoreRow& row) = 0;
};
