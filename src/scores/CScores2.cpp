#include "scores/CScores2.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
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

// Waiting a little for a second instance of the program that is writing the same file.
constexpr int kBusyTimeoutMs = 1000;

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

CScores2::CScores2(CConfig& config, CLogs& logs)
    : Config(config), Logs(logs), pathdir(ConfigFolder(config)), db(pathdir + "/scores.db") {
    usable_ = DBChecks();
    if (!usable_) Logs.Log("WARNING", "Local score database unavailable: scores of this run will not be stored");
}

void CScores2::LogError(const char* what) { Logs.Log("ERROR", conn_ ? sqlite3_errmsg(conn_.get()) : what); }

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
    sqlite3_busy_timeout(conn_.get(), kBusyTimeoutMs);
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
    std::error_code ec;
    std::filesystem::create_directories(pathdir, ec);
    if (ec) {
        Logs.Log("ERROR", ec.message());
        return false;
    }
    if (!connect()) return false;
    CloseAtEnd close{conn_};
    if (!Exec("BEGIN IMMEDIATE")) return false;
    if (Config.GetValue("SectionAdvanced", "clear-local-db").IsOn()) {
        Logs.Log("WARNING", fmt::format("Squeezing any existing table in {}", db));
        if (!Exec("DROP TABLE IF EXISTS scores") || !Exec("DROP TABLE IF EXISTS games")) return false;
    }
    for (const char* sql : {kCreateGames, kCreateScores, kIndexGames, kIndexByGame, kDropIndexByScore})
        if (!Exec(sql)) return false;
    if (!KeepBestRows()) return false;
    return Exec("COMMIT");
}

std::optional<long long> CScores2::AddGame(const GameData& data) {
    // Whatever happens, the previous match stops being the current one.
    game_id.reset();
    gamename = data.gamename;
    gameoptions = data.gameoptions;
    nbplayers = data.nbplayers;
    if (!usable_ || !connect()) return std::nullopt;
    CloseAtEnd close{conn_};
    SqliteStmt stmt =
        Prepare("INSERT INTO games (date, gamename, gameoptions, nbplayers) VALUES (CURRENT_TIMESTAMP, ?1, ?2, ?3)");
    if (!stmt) return std::nullopt;
    if (!BindText(stmt.get(), 1, data.gamename) || !BindText(stmt.get(), 2, data.gameoptions) ||
        sqlite3_bind_int(stmt.get(), 3, data.nbplayers) != SQLITE_OK || sqlite3_step(stmt.get()) != SQLITE_DONE) {
        LogError("insert into games");
        return std::nullopt;
    }
    game_id = sqlite3_last_insert_rowid(conn_.get());
    return game_id;
}

bool CScores2::AddScore(const ScoreRow& row) {
    if (!usable_ || !game_id) return false;
    if (!connect()) return false;
    CloseAtEnd close{conn_};
    // score is bound as text: the column's real affinity stores a numeric text as a number.
    SqliteStmt stmt = Prepare("INSERT INTO scores (game_id, scorename, score, playername) VALUES (?1, ?2, ?3, ?4)");
    if (!stmt) return false;
    if (sqlite3_bind_int64(stmt.get(), 1, *game_id) != SQLITE_OK || !BindText(stmt.get(), 2, row.scorename) ||
        !BindText(stmt.get(), 3, row.score) || !BindText(stmt.get(), 4, row.playername) ||
        sqlite3_step(stmt.get()) != SQLITE_DONE) {
        LogError("insert into scores");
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
    if (orderby != "DESC" && orderby != "ASC") {
        Logs.Log("ERROR", fmt::format("Unknown sort order for record {}", scorename));
        return std::nullopt;
    }
    const bool desc = orderby == "DESC";
    if (!usable_ || !game_id) return std::nullopt;
    if (!connect()) return std::nullopt;
    CloseAtEnd close{conn_};
    return current ? ByGame(scorename, desc, true) : FromKept(scorename, desc);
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
