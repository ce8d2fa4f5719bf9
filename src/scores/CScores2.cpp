#include "scores/CScores2.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "config/CConfig.h"
#include "config/CLogs.h"

namespace {

constexpr const char* kCreateGames =
    "CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY AUTOINCREMENT, date DATETIME, gamename TEXT, "
    "gameoptions TEXT, nbplayers INT)";
constexpr const char* kCreateScores =
    "CREATE TABLE IF NOT EXISTS scores (id INTEGER PRIMARY KEY AUTOINCREMENT, game_id INTEGER, "
    "scorename TEXT, score FLOAT, playername TEXT)";

// Record tables. The rows of the current match are read match by match on a covering
// index (scores_by_record_game). The all-time table comes from record_best, a table kept
// beside the fixed two: for every game, options text and record at least the 12 best rows
// in each direction, kept by a trigger on every score row inserted, so writing a match's
// rows keeps it up to date in the same transaction.
// Reading a table is then a look-up of at most 24 rows, whatever the size of the file
// (read match by match, a much played option set took up to 25 ms on a million rows).
constexpr const char* kIndexGames = "CREATE INDEX IF NOT EXISTS games_by_options ON games (gamename, gameoptions)";
constexpr const char* kIndexByGame =
    "CREATE INDEX IF NOT EXISTS scores_by_record_game ON scores (scorename, game_id, score, playername)";
// The index the best-first walk of earlier versions read; the kept rows replace it.
constexpr const char* kDropIndexByScore = "DROP INDEX IF EXISTS scores_by_record_score";

// `score` has no type, so values are kept exactly as the scores table holds them.
constexpr const char* kCreateBest =
    "CREATE TABLE IF NOT EXISTS record_best (score_id INTEGER PRIMARY KEY, game_id INTEGER, gamename TEXT, "
    "gameoptions TEXT, scorename TEXT, score, playername TEXT)";
constexpr const char* kIndexBest =
    "CREATE INDEX IF NOT EXISTS record_best_by_table ON record_best (gamename, gameoptions, scorename, "
    "score)";
constexpr const char* kFillBest =
    "INSERT INTO record_best (score_id, game_id, gamename, gameoptions, scorename, score, playername) "
    "SELECT id, game_id, gamename, gameoptions, scorename, score, playername FROM ("
    "SELECT s.id, s.game_id, g.gamename, g.gameoptions, s.scorename, s.score, s.playername, "
    "row_number() OVER (PARTITION BY g.gamename, g.gameoptions, s.scorename ORDER BY s.score DESC, s.id) AS "
    "hi, "
    "row_number() OVER (PARTITION BY g.gamename, g.gameoptions, s.scorename ORDER BY s.score ASC, s.id) AS "
    "lo "
    "FROM scores AS s JOIN games AS g ON g.id = s.game_id) WHERE hi <= 12 OR lo <= 12";
// A new row is kept when it enters the 12 best of its table in either direction (ties go
// after the older rows, as the tables order them). Rows pushed out later stay: they are
// few (a new best is rare once a table is full) and never read, and deleting them would
// cost more than it saves. A row whose match is missing never joins a table, as in the
// plain query. Nulls sort first and compare as nothing, hence their own terms.
#define ONDREL_BEST_KEY                                                                             \
    "gamename = (SELECT gamename FROM games WHERE id = NEW.game_id) AND gameoptions = (SELECT " \
    "gameoptions FROM games WHERE id = NEW.game_id) AND scorename = NEW.scorename"
#define ONDREL_BEST_12TH(dir) \
    "(SELECT score FROM record_best WHERE " ONDREL_BEST_KEY " ORDER BY score " dir ", score_id LIMIT 1 OFFSET 11)"
constexpr const char* kTriggerBest =
    "CREATE TRIGGER scores_keep_best AFTER INSERT ON scores WHEN "
    "(SELECT count(*) FROM (SELECT 1 FROM record_best WHERE " ONDREL_BEST_KEY " LIMIT 12)) < 12 "
    "OR (NEW.score IS NOT NULL AND (NEW.score > " ONDREL_BEST_12TH("DESC") " OR " ONDREL_BEST_12TH("DESC") " IS NULL)) "
    "OR (NEW.score IS NULL AND " ONDREL_BEST_12TH("ASC") " IS NOT NULL) "
    "OR NEW.score < " ONDREL_BEST_12TH("ASC") " BEGIN "
    "INSERT INTO record_best (score_id, game_id, gamename, gameoptions, scorename, score, playername) "
    "SELECT NEW.id, NEW.game_id, g.gamename, g.gameoptions, NEW.scorename, NEW.score, NEW.playername "
    "FROM games AS g WHERE g.id = NEW.game_id; "
    "END";
#undef ONDREL_BEST_12TH
#undef ONDREL_BEST_KEY

constexpr std::size_t kTableRows = 12;

// Only fixed keywords go into the statements: the sort direction is chosen here from the
// record's order, never passed through.

// Match by match. ?1 current game id, ?2 game name, ?3 options text, ?4 record name.
std::string ByGameSql(bool desc, bool current) {
    const char* dir = desc ? "DESC" : "ASC";
    return fmt::format(
        "SELECT CASE WHEN t.game_id = ?1 THEN 1 ELSE 0 END, g.date, t.playername, t.score "
        "FROM (SELECT s.id, s.game_id, s.playername, s.score "
        "FROM games AS m CROSS JOIN scores AS s INDEXED BY scores_by_record_game "
        "WHERE m.gamename = ?2 AND m.gameoptions = ?3 AND s.scorename = ?4 AND s.game_id = m.id{} "
        "ORDER BY s.score {}, s.id LIMIT {}) AS t "
        "JOIN games AS g ON g.id = t.game_id ORDER BY t.score {}, t.id",
        current ? " AND m.id = ?1" : "", dir, kTableRows, dir);
}

// From the kept best rows. ?1 current game id, ?2 game name, ?3 options text, ?4 record name.
std::string KeptSql(bool desc) {
    const char* dir = desc ? "DESC" : "ASC";
    return fmt::format(
        "SELECT CASE WHEN b.game_id = ?1 THEN 1 ELSE 0 END, g.date, b.playername, b.score "
        "FROM record_best AS b JOIN games AS g ON g.id = b.game_id "
        "WHERE b.gamename = ?2 AND b.gameoptions = ?3 AND b.scorename = ?4 "
        "ORDER BY b.score {}, b.score_id LIMIT {}",
        dir, kTableRows);
}

bool BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

std::string ColumnText(sqlite3_stmt* stmt, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col))) : std::string();
}

// A stored score as the records screen gets it: a real number, or the text as stored.
Value ColumnValue(sqlite3_stmt* stmt, int col) {
    switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_FLOAT: return Number::Decimal(sqlite3_column_double(stmt, col));
        case SQLITE_INTEGER: return Number(static_cast<long long>(sqlite3_column_int64(stmt, col)));
        case SQLITE_NULL: return std::string();
        default: return ColumnText(stmt, col);
    }
}

// Closes the running operation's connection on every way out of it.
struct CloseAtEnd {
    SqliteDb& conn;
    ~CloseAtEnd() { conn.reset(); }
};

std::string ConfigFolder(const CConfig& config) {
    if (!config.pathdir.empty()) return config.pathdir;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.ondrel";
}

}  // namespace

CScores2::CScores2(CConfig& config, CLogs& logs, int busyTimeoutMs)
    : Config(config),
      Logs(logs),
      pathdir(ConfigFolder(config)),
      db(pathdir + "/scores.db"),
      busyTimeoutMs_(busyTimeoutMs) {
    usable_ = DBChecks();
    if (!usable_)
        Logs.Log("WARNING", fmt::format("Local score database {} unavailable for now: it is checked again before "
                                        "each match is stored",
                                        db));
}

void CScores2::LogError(const char* what) {
    lastError_ = conn_ ? sqlite3_errmsg(conn_.get()) : what;
    Logs.Log("ERROR", lastError_);
}

void CScores2::Fail(const std::string& what) {
    failure_ = StoreFailure{db, lastError_.empty() ? std::string("unknown error") : lastError_};
    Logs.Log("ERROR", fmt::format("{} {}: {}", what, db, failure_->reason));
}

bool CScores2::connect() {
    sqlite3* raw = nullptr;
    // One thread uses a connection, so SQLite's own locking of it is only overhead.
    const int rc =
        sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    conn_.reset(raw);
    if (rc != SQLITE_OK) {
        LogError("out of memory");
        conn_.reset();
        return false;
    }
    // Another program holding the file for a moment is waited for, at every operation.
    sqlite3_busy_timeout(conn_.get(), busyTimeoutMs_);
    return true;
}

bool CScores2::Exec(const char* sql) {
    if (sqlite3_exec(conn_.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    LogError(sql);
    return false;
}

SqliteStmt CScores2::Prepare(const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(conn_.get(), sql, -1, &raw, nullptr) != SQLITE_OK) {
        LogError(sql);
        return SqliteStmt();
    }
    return SqliteStmt(raw);
}

bool CScores2::DBChecks() {
    const bool ok = Check(Config.GetValue("SectionAdvanced", "clear-local-db").IsOn());
    if (ok) failure_.reset();
    return ok;
}

bool CScores2::Ready() {
    if (!usable_) usable_ = Check(false);
    return usable_;
}

bool CScores2::Check(bool clear) {
    std::error_code ec;
    std::filesystem::create_directories(pathdir, ec);
    if (ec) {
        lastError_ = ec.message();
        Logs.Log("ERROR", lastError_);
        Fail("Cannot make the folder of the score database");
        return false;
    }
    if (!connect()) {
        Fail("Cannot open the score database");
        return false;
    }
    CloseAtEnd close{conn_};
    // A damaged file is found now, not when a match is stored into it.
    {
        SqliteStmt check = Prepare("PRAGMA quick_check(1)");
        int rc = check ? sqlite3_step(check.get()) : SQLITE_ERROR;
        if (rc != SQLITE_ROW) {
            if (check) LogError("quick_check");
            Fail("Cannot read the score database");
            return false;
        }
        const std::string verdict = ColumnText(check.get(), 0);
        if (verdict != "ok") {
            lastError_ = verdict;
            Fail("Cannot use the damaged score database");
            return false;
        }
    }
    if (!Exec("BEGIN IMMEDIATE")) {
        Fail("Cannot write the score database");
        return false;
    }
    if (clear) {
        if (!Backup()) {
            // Nothing is emptied that could not be kept first.
            Fail("Not clearing, as no copy could be kept, the score database");
            return false;
        }
        Logs.Log("WARNING", fmt::format("Squeezing any existing table in {}", db));
        if (!Exec("DROP TABLE IF EXISTS scores") || !Exec("DROP TABLE IF EXISTS games")) {
            Fail("Cannot clear the score database");
            return false;
        }
    }
    for (const char* sql : {kCreateGames, kCreateScores, kIndexGames, kIndexByGame, kDropIndexByScore})
        if (!Exec(sql)) {
            Fail("Cannot write the score database");
            return false;
        }
    if (!KeepBestRows()) {
        Fail("Cannot write the score database");
        return false;
    }
    // A read-only file or folder lets every statement above through when the tables
    // exist: only a real write, committed, tells.
    if (!Exec("CREATE TABLE ondrel_write_check (x)") || !Exec("DROP TABLE ondrel_write_check") ||
        !Exec("COMMIT")) {
        Fail("Cannot write the score database");
        return false;
    }
    return true;
}

bool CScores2::Backup() {
    // Only a database that holds something is worth a copy; a start with the switch left
    // on would otherwise leave an empty copy each time.
    bool filled = false;
    for (const char* table : {"games", "scores"}) {
        SqliteStmt exists = Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1");
        if (!exists || !BindText(exists.get(), 1, table) || sqlite3_step(exists.get()) != SQLITE_ROW) return false;
        if (sqlite3_column_int(exists.get(), 0) == 0) continue;
        const std::string sql = fmt::format("SELECT EXISTS (SELECT 1 FROM {})", table);
        SqliteStmt rows = Prepare(sql.c_str());
        if (!rows || sqlite3_step(rows.get()) != SQLITE_ROW) return false;
        if (sqlite3_column_int(rows.get(), 0) != 0) filled = true;
    }
    if (!filled) return true;
    lastError_.clear();

    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &utc);
    std::string target;
    for (int n = 1;; ++n) {
        target = pathdir + "/scores-" + stamp + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".db";
        std::error_code ec;
        if (!std::filesystem::exists(target, ec) && !ec) break;
        if (n > 100) {
            lastError_ = "no free name for the copy";
            return false;
        }
    }
    // A second connection reads while this one holds the write lock, so the copy is the
    // state that is about to be emptied.
    sqlite3* rawFrom = nullptr;
    sqlite3* rawTo = nullptr;
    sqlite3_open_v2(db.c_str(), &rawFrom, SQLITE_OPEN_READONLY, nullptr);
    SqliteDb from(rawFrom);
    sqlite3_open_v2(target.c_str(), &rawTo, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    SqliteDb to(rawTo);
    int rc = SQLITE_CANTOPEN;
    if (from && to) {
        sqlite3_busy_timeout(from.get(), busyTimeoutMs_);
        sqlite3_backup* copy = sqlite3_backup_init(to.get(), "main", from.get(), "main");
        if (copy == nullptr) {
            rc = sqlite3_errcode(to.get());
        } else {
            sqlite3_backup_step(copy, -1);
            rc = sqlite3_backup_finish(copy);
        }
        if (rc != SQLITE_OK) lastError_ = sqlite3_errmsg(to.get());
    }
    if (rc == SQLITE_OK) rc = sqlite3_close(to.release());
    if (rc != SQLITE_OK) {
        if (lastError_.empty()) lastError_ = sqlite3_errstr(rc);
        to.reset();
        std::error_code ec;
        std::filesystem::remove(target, ec);
        return false;
    }
    backup_ = target;
    Logs.Log("WARNING", fmt::format("Before clearing it, the score database {} was copied to {}", db, target));
    return true;
}

std::optional<long long> CScores2::AddGame(const GameData& data) {
    // Whatever happens, the previous match stops being the current one.
    game_id.reset();
    gamename = data.gamename;
    gameoptions = data.gameoptions;
    nbplayers = data.nbplayers;
    failure_.reset();
    auto insert = [&]() -> bool {
        if (!Ready() || !connect()) return false;
        CloseAtEnd close{conn_};
        SqliteStmt stmt = Prepare(
            "INSERT INTO games (date, gamename, gameoptions, nbplayers) VALUES (CURRENT_TIMESTAMP, ?1, ?2, ?3)");
        if (!stmt) return false;
        if (!BindText(stmt.get(), 1, data.gamename) || !BindText(stmt.get(), 2, data.gameoptions) ||
            sqlite3_bind_int(stmt.get(), 3, data.nbplayers) != SQLITE_OK ||
            sqlite3_step(stmt.get()) != SQLITE_DONE) {
            LogError("insert into games");
            return false;
        }
        game_id = sqlite3_last_insert_rowid(conn_.get());
        return true;
    };
    if (!insert()) {
        Fail("Cannot register the match in the score database");
        return std::nullopt;
    }
    return game_id;
}

bool CScores2::AddScore(const ScoreRow& row) { return AddScores({row}); }

bool CScores2::AddScores(const std::vector<ScoreRow>& rows) {
    failure_.reset();
    auto store = [&]() -> bool {
        if (!game_id) {
            lastError_ = "no match registered";
            return false;
        }
        if (!Ready() || !connect()) return false;
        CloseAtEnd close{conn_};  // closing without COMMIT takes every row of the match back
        if (!Exec("BEGIN IMMEDIATE")) return false;
        // score is bound as text: the column's real affinity stores a numeric text as a number.
        SqliteStmt stmt =
            Prepare("INSERT INTO scores (game_id, scorename, score, playername) VALUES (?1, ?2, ?3, ?4)");
        if (!stmt) return false;
        for (const ScoreRow& row : rows) {
            sqlite3_reset(stmt.get());
            if (sqlite3_bind_int64(stmt.get(), 1, *game_id) != SQLITE_OK || !BindText(stmt.get(), 2, row.scorename) ||
                !BindText(stmt.get(), 3, row.score) || !BindText(stmt.get(), 4, row.playername) ||
                sqlite3_step(stmt.get()) != SQLITE_DONE) {
                LogError("insert into scores");
                return false;
            }
        }
        stmt.reset();
        return Exec("COMMIT");
    };
    if (!store()) {
        Fail("Cannot store the results of this match in the score database");
        return false;
    }
    return true;
}

bool CScores2::KeepBestRows() {
    if (!Exec(kCreateBest) || !Exec(kIndexBest)) return false;
    SqliteStmt trigger =
        Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name = 'scores_keep_best'");
    if (!trigger || sqlite3_step(trigger.get()) != SQLITE_ROW) return false;
    const bool kept = sqlite3_column_int(trigger.get(), 0) > 0;
    trigger.reset();
    if (kept) return true;
    // Once per file (and after the scores table was dropped, which drops its trigger).
    Logs.Log("DEBUG", "Keeping the best rows of every record table");
    return Exec("DELETE FROM record_best") && Exec(kFillBest) && Exec(kTriggerBest);
}

std::optional<std::vector<ScoreTableRow>> CScores2::GetScoreTable(const std::string& scorename,
                                                                   const std::string& orderby, bool current) {
    failure_.reset();
    if (orderby != "DESC" && orderby != "ASC") {
        Logs.Log("ERROR", fmt::format("Unknown sort order for record {}", scorename));
        lastError_ = "unknown sort order " + orderby;
        failure_ = StoreFailure{db, lastError_};
        return std::nullopt;
    }
    const bool desc = orderby == "DESC";
    if (!game_id) {
        lastError_ = "no match registered";
    } else if (Ready() && connect()) {
        std::optional<std::vector<ScoreTableRow>> rows =
            current ? ByGame(scorename, desc, true) : FromKept(scorename, desc);
        conn_.reset();
        if (rows) return rows;
    }
    Fail("Cannot read the record tables of the score database");
    return std::nullopt;
}

std::optional<std::vector<ScoreTableRow>> CScores2::ByGame(const std::string& scorename, bool desc,
                                                           bool current) {
    return ReadTable(ByGameSql(desc, current), scorename);
}

std::optional<std::vector<ScoreTableRow>> CScores2::FromKept(const std::string& scorename, bool desc) {
    return ReadTable(KeptSql(desc), scorename);
}

std::optional<std::vector<ScoreTableRow>> CScores2::ReadTable(const std::string& sql,
                                                              const std::string& scorename) {
    SqliteStmt stmt = Prepare(sql.c_str());
    if (!stmt) return std::nullopt;
    if (sqlite3_bind_int64(stmt.get(), 1, *game_id) != SQLITE_OK || !BindText(stmt.get(), 2, gamename) ||
        !BindText(stmt.get(), 3, gameoptions) || !BindText(stmt.get(), 4, scorename)) {
        LogError("bind");
        return std::nullopt;
    }
    std::vector<ScoreTableRow> rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        rows.push_back({sqlite3_column_int(stmt.get(), 0), ColumnText(stmt.get(), 1), ColumnText(stmt.get(), 2),
                        ColumnValue(stmt.get(), 3)});
    }
    if (rc != SQLITE_DONE) {
        LogError("select scores");
        return std::nullopt;
    }
    return rows;
}
