#pragma once
// CScores2: the local score database, scores.db in ~/.ondrel. Table `games` holds one
// row per match started, table `scores` one row per record and player at the end of a
// match; the record tables read back the best rows of the same game name and the same
// options text. Each operation opens its own connection and closes it when done, so the
// file is never held open between operations.
//
// When the folder or the file cannot be made usable at start-up, the store stays
// unusable for the whole run: every operation then fails at once and stores nothing.
#include <optional>
#include <string>
#include <vector>

#include "core/IScoreStore.h"
#include "scores/SqliteHandles.h"

class CConfig;
class CLogs;

// What AddGame registers for one match.
struct GameData {
    std::string gamename;
    std::string gameoptions;  // OptionsText of the match's options
    int nbplayers = 0;
};

class CScores2 : public IScoreStore {
public:
    // Works out the paths and runs DBChecks.
    CScores2(CConfig& config, CLogs& logs);

    // Opens the file (SQLite creates it when missing) as the connection of the running
    // operation. Logs SQLite's own error text at ERROR and returns false when it cannot.
    bool connect();
    // Creates the folder, empties the tables when clear-local-db is on, creates the
    // tables and indexes. False when the database cannot be used.
    bool DBChecks();

    // Registers a match; its id becomes the current game. Nothing when the row could not
    // be written: there is then no current game and AddScore stores nothing until the
    // next successful AddGame, so no row ever lands on another match's id.
    std::optional<long long> AddGame(const GameData& data);
    // One row for the current game; only scorename, score and playername are used.
    bool AddScore(const ScoreRow& row) override;
    // The best 12 rows of the current game's name and options text for one record,
    // ordered by score: orderby "DESC" puts the highest first, "ASC" the lowest.
    // `current` keeps only the rows of the current game. Equal scores: older rows first.
    // Nothing on failure (any other orderby, no current game, an SQLite error).
    std::optional<std::vector<ScoreTableRow>> GetScoreTable(const std::string& scorename,
                                                            const std::string& orderby, bool current = false);

    // False once start-up found the database unusable.
    bool Usable() const { return usable_; }

    CConfig& Config;
    CLogs& Logs;
    std::string pathdir;  // ~/.ondrel
    std::string db;       // ~/.ondrel/scores.db
    std::optional<long long> game_id;
    std::string gamename;
    std::string gameoptions;
    int nbplayers = 0;

private:
    // Runs SQL without results on the open connection; logs SQLite's error on failure.
    bool Exec(const char* sql);
    SqliteStmt Prepare(const char* sql);
    void LogError(const char* what);
    // Creates the table of kept best rows and its trigger, filling it from the stored rows
    // when the trigger is missing (a new file, or tables dropped by an earlier version).
    bool KeepBestRows();
    // Record tables: the current match's rows match by match; the all-time table from the
    // kept best rows.
    std::optional<std::vector<ScoreTableRow>> ByGame(const std::string& scorename, bool desc, bool current);
    std::optional<std::vector<ScoreTableRow>> FromKept(const std::string& scorename, bool desc);
    std::optional<std::vector<ScoreTableRow>> ReadTable(const std::string& sql, const std::string& scorename);

    SqliteDb conn_;
    bool usable_ = false;
};
