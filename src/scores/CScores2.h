#pragma once
// CScores2: the local score database, scores.db in ~/.ondrel. Table `games` holds one
// row per match started, table `scores` one row per record and player at the end of a
// match; the record tables read back the best rows of the same game name and the same
// options text. Each operation opens its own connection and closes it when done, so the
// file is never held open between operations.
//
// Start-up checks that the file can be written and is not damaged (quick_check). A lock
// held by another program is waited out for a few seconds at every operation. When the
// check fails, every later operation checks again first, so a database that comes back
// (a lock released, a disk with room again) is used again. A failed operation leaves
// LastFailure, naming the file, for the players to be told.
#include <optional>
#include <string>
#include <vector>

#include "core/IScoreStore.h"
#include "scores/SqliteHandles.h"

class CConfig;
class CLogs;

// Why the last operation failed: the database file and SQLite's reason.
struct StoreFailure {
    std::string file;
    std::string reason;
};

// What AddGame registers for one match.
struct GameData {
    std::string gamename;
    std::string gameoptions;  // OptionsText of the match's options
    int nbplayers = 0;
};

class CScores2 : public IScoreStore {
public:
    // How long an operation waits for another program's lock before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    // Works out the paths and runs DBChecks (clearing the tables when clear-local-db is on).
    CScores2(CConfig& config, CLogs& logs, int busyTimeoutMs = kBusyTimeoutMs);

    // Opens the file (SQLite creates it when missing) as the connection of the running
    // operation. Logs SQLite's own error text at ERROR and returns false when it cannot.
    bool connect();
    // Creates the folder, checks the file (quick_check, then a real write), empties the
    // tables when clear-local-db is on (after copying the file beside itself, with the date
    // in its name), creates the tables and indexes. False when the database cannot be used.
    bool DBChecks();

    // Registers a match; its id becomes the current game. Nothing when the row could not
    // be written: there is then no current game and AddScore stores nothing until the
    // next successful AddGame, so no row ever lands on another match's id.
    std::optional<long long> AddGame(const GameData& data);
    // One row for the current game; only scorename, score and playername are used.
    bool AddScore(const ScoreRow& row) override;
    // Every row of the current game's match in one transaction: all stored, or none.
    bool AddScores(const std::vector<ScoreRow>& rows) override;
    // The best 12 rows of the current game's name and options text for one record,
    // ordered by score: orderby "DESC" puts the highest first, "ASC" the lowest.
    // `current` keeps only the rows of the current game. Equal scores: older rows first.
    // An empty list when there are no rows; nothing when the table could not be read (any
    // other orderby, no current game, a database that cannot be used: see LastFailure).
    std::optional<std::vector<ScoreTableRow>> GetScoreTable(const std::string& scorename,
                                                            const std::string& orderby, bool current = false);

    // False while the database cannot be used (the last check failed).
    bool Usable() const { return usable_; }
    // Why the last operation failed, naming the file; nothing after a success.
    const std::optional<StoreFailure>& LastFailure() const { return failure_; }
    // Where clear-local-db kept the copy of the database it emptied at start-up, if it did.
    const std::string& BackupFile() const { return backup_; }

    CConfig& Config;
    CLogs& Logs;
    std::string pathdir;  // ~/.ondrel
    std::string db;       // ~/.ondrel/scores.db
    std::optional<long long> game_id;
    std::string gamename;
    std::string gameoptions;
    int nbplayers = 0;

private:
    // The checks of DBChecks; `clear` empties the tables (start-up only).
    bool Check(bool clear);
    // Whether the database can be used, checking it again when the last check failed.
    bool Ready();
    // Copies the database beside itself before it is emptied; false when it could not.
    bool Backup();
    // Keeps SQLite's error (or `what`) as the operation's failure and logs it naming the file.
    void Fail(const std::string& what);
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
    int busyTimeoutMs_;
    bool usable_ = false;
    std::optional<StoreFailure> failure_;
    std::string backup_;
    std::string lastError_;  // SQLite's text of the last error
};
