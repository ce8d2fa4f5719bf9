#include "scores/CScores2.h"

#include <fmt/format.h>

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
    "CREATE TABLE IF NOT EXISTS scores (id INTEGER PRIMARY KEY AUTOINCREMENT, game_id INTEGER, scorename TEXT, "
    "score FLOAT, playername TEXT)";
// The record query finds the matches of one game and options text, then their rows of one
// record: both steps are index look-ups, and the second index covers every column the
// query reads, so the scores table itself is never visited.
constexpr const char* kIndexGames = "CREATE INDEX IF NOT EXISTS games_by_options ON games (gamename, gameoptions)";
constexpr const char* kIndexScores =
    "CREATE INDEX IF NOT EXISTS scores_by_game ON scores (game_id, scorename, score, playername)";

// Waiting a little for a second instance of the program that is writing the same file.
constexpr int kBusyTimeoutMs = 1000;

// The two fixed sort keywords; the direction never comes from the caller's text.
const char* SelectFor(const std::string& orderby, bool current) {
    static constexpr const char* kSelect[2][2] = {
        {"SELECT CASE WHEN s.game_id = ?1 THEN 1 ELSE 0 END, g.date, s.playername, s.score "
         "FROM scores AS s LEFT JOIN games AS g ON s.game_id = g.id "
         "WHERE g.gamename = ?2 AND g.gameoptions = ?3 AND s.scorename = ?4 "
         "ORDER BY s.score DESC, s.id LIMIT 12",
         "SELECT CASE WHEN s.game_id = ?1 THEN 1 ELSE 0 END, g.date, s.playername, s.score "
         "FROM scores AS s LEFT JOIN games AS g ON s.game_id = g.id "
         "WHERE g.gamename = ?2 AND g.gameoptions = ?3 AND s.scorename = ?4 AND s.game_id = ?1 "
         "ORDER BY s.score DESC, s.id LIMIT 12"},
        {"SELECT CASE WHEN s.game_id = ?1 THEN 1 ELSE 0 END, g.date, s.playername, s.score "
         "FROM scores AS s LEFT JOIN games AS g ON s.game_id = g.id "
         "WHERE g.gamename = ?2 AND g.gameoptions = ?3 AND s.scorename = ?4 "
         "ORDER BY s.score ASC, s.id LIMIT 12",
         "SELECT CASE WHEN s.game_id = ?1 THEN 1 ELSE 0 END, g.date, s.playername, s.score "
         "FROM scores AS s LEFT JOIN games AS g ON s.game_id = g.id "
         "WHERE g.gamename = ?2 AND g.gameoptions = ?3 AND s.scorename = ?4 AND s.game_id = ?1 "
         "ORDER BY s.score ASC, s.id LIMIT 12"},
    };
    if (orderby == "DESC") return kSelect[0][current ? 1 : 0];
    if (orderby == "ASC") return kSelect[1][current ? 1 : 0];
    return nullptr;
}

bool BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

std::string ColumnText(sqlite3_stmt* stmt, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, col))) : std::string();
}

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

void CScores2::LogError(const char* what) {
    Logs.Log("ERROR", conn_ ? sqlite3_errmsg(conn_.get()) : what);
}

bool CScores2::connect() {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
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
    for (const char* sql : {kCreateGames, kCreateScores, kIndexGames, kIndexScores})
        if (!Exec(sql)) return false;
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
    SqliteStmt stmt =
        Prepare("INSERT INTO scores (game_id, scorename, score, playername) VALUES (?1, ?2, ?3, ?4)");
    if (!stmt) return false;
    if (sqlite3_bind_int64(stmt.get(), 1, *game_id) != SQLITE_OK || !BindText(stmt.get(), 2, row.scorename) ||
        !BindText(stmt.get(), 3, row.score) || !BindText(stmt.get(), 4, row.playername) ||
        sqlite3_step(stmt.get()) != SQLITE_DONE) {
        LogError("insert into scores");
        return false;
    }
    return true;
}

std::optional<std::vector<ScoreTableRow>> CScores2::GetScoreTable(const std::string& scorename,
                                                                   const std::string& orderby, bool current) {
    const char* sql = SelectFor(orderby, current);
    if (sql == nullptr) {
        Logs.Log("ERROR", fmt::format("Unknown sort order for record {}", scorename));
        return std::nullopt;
    }
    if (!usable_ || !game_id) return std::nullopt;
    if (!connect()) return std::nullopt;
    CloseAtEnd close{conn_};
    SqliteStmt stmt = Prepare(sql);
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
        LogError("select");
        return std::nullopt;
    }
    return rows;
}
