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

// A record table is read in one of two ways, each on its own covering index, so the
// scores table itself is never visited:
// - match by match: the matches of the game and options text (games_by_options), then
//   their rows of the record (scores_by_record_game), sorted. The cost grows with the
//   number of matches played with those options: cheap for all but the most played.
// - best first: the rows of the record in score order (scores_by_record_score), kept when
//   their match has the game and options text, until the 12th. Cheap for a much played
//   option set, unless other games with the same record name hold most of the best
//   values: the walk is then not tried, or given up, and the first way taken.
constexpr const char* kIndexGames = "CREATE INDEX IF NOT EXISTS games_by_options ON games (gamename, gameoptions)";
constexpr const char* kIndexByGame =
    "CREATE INDEX IF NOT EXISTS scores_by_record_game ON scores (scorename, game_id, score, playername)";
constexpr const char* kIndexByScore =
    "CREATE INDEX IF NOT EXISTS scores_by_record_score ON scores (scorename, score, game_id, playername)";

constexpr std::size_t kTableRows = 12;
// Below this many matches, match by match is always cheap (about a millisecond).
constexpr std::size_t kWalkMinGames = 500;
// Rows the best-first walk may read per match of the option set. Measured on a million
// rows: a row of the walk costs about a tenth of one match read match by match, and
// counting a row a quarter of walking it, so a count or a walk given up adds little.
constexpr std::size_t kWalkRowsPerGame = 6;
// Before walking, a guess at the walk's length: the 12th best value among the rows of the
// latest kSampleGames matches cannot beat the table's 12th, so the rows at least as good
// as it bound the walk, and counting them is cheap. The same value spares the match by
// match way from sorting rows that cannot be in the table.
constexpr int kSampleGames = 64;

// Only fixed keywords go into the statements: the sort direction is chosen here from the
// record's order, never passed through.

// Match by match. ?1 current game id, ?2 game name, ?3 options text, ?4 record name, and
// ?5 (when `bounded`) a value that the table's 12th row reaches.
std::string ByGameSql(bool desc, bool current, bool bounded) {
    const char* dir = desc ? "DESC" : "ASC";
    // Nulls come first in ascending order, so they stay in.
    const char* bound = !bounded ? "" : desc ? " AND s.score >= ?5" : " AND (s.score <= ?5 OR s.score IS NULL)";
    return fmt::format(
        "SELECT CASE WHEN t.game_id = ?1 THEN 1 ELSE 0 END, g.date, t.playername, t.score "
        "FROM (SELECT s.id, s.game_id, s.playername, s.score "
        "FROM games AS m CROSS JOIN scores AS s INDEXED BY scores_by_record_game "
        "WHERE m.gamename = ?2 AND m.gameoptions = ?3 AND s.scorename = ?4 AND s.game_id = m.id{}{} "
        "ORDER BY s.score {}, s.id LIMIT {}) AS t "
        "JOIN games AS g ON g.id = t.game_id ORDER BY t.score {}, t.id",
        current ? " AND m.id = ?1" : "", bound, dir, kTableRows, dir);
}

// The 12th best value of the latest matches. ?1 record, ?2 game name, ?3 options text, ?4 matches.
const char* SampleSql(bool desc) {
    return desc ? "SELECT score FROM scores INDEXED BY scores_by_record_game WHERE scorename = ?1 AND game_id IN "
                  "(SELECT id FROM games WHERE gamename = ?2 AND gameoptions = ?3 ORDER BY id DESC LIMIT ?4) "
                  "ORDER BY score DESC LIMIT 1 OFFSET 11"
                : "SELECT score FROM scores INDEXED BY scores_by_record_game WHERE scorename = ?1 AND game_id IN "
                  "(SELECT id FROM games WHERE gamename = ?2 AND gameoptions = ?3 ORDER BY id DESC LIMIT ?4) "
                  "ORDER BY score ASC LIMIT 1 OFFSET 11";
}

// Rows of the record at least as good as ?2, counted up to ?3. ?1 record.
const char* CountSql(bool desc) {
    return desc ? "SELECT count(*) FROM (SELECT 1 FROM scores INDEXED BY scores_by_record_score "
                  "WHERE scorename = ?1 AND score >= ?2 LIMIT ?3)"
                : "SELECT count(*) FROM (SELECT 1 FROM scores INDEXED BY scores_by_record_score "
                  "WHERE scorename = ?1 AND score <= ?2 LIMIT ?3)";
}

// Best first: every row of the record in score order. ?1 record.
const char* WalkSql(bool desc) {
    return desc ? "SELECT game_id, score, id FROM scores INDEXED BY scores_by_record_score "
                  "WHERE scorename = ?1 ORDER BY score DESC"
                : "SELECT game_id, score, id FROM scores INDEXED BY scores_by_record_score "
                  "WHERE scorename = ?1 ORDER BY score ASC";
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

// A stored score as far as ordering goes: SQLite puts nulls, then numbers by value, then
// texts, then blobs. Rows with the same key are neighbours in a walk in score order.
struct ScoreKey {
    int kind = SQLITE_NULL;
    double number = 0.0;
    std::string bytes;

    static ScoreKey Of(sqlite3_stmt* stmt, int col) {
        ScoreKey k;
        k.kind = sqlite3_column_type(stmt, col);
        if (k.kind == SQLITE_INTEGER || k.kind == SQLITE_FLOAT) {
            k.kind = SQLITE_FLOAT;
            k.number = sqlite3_column_double(stmt, col);
        } else if (k.kind != SQLITE_NULL) {
            const void* p = k.kind == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(stmt, col))
                                                  : sqlite3_column_blob(stmt, col);
            if (p) k.bytes.assign(static_cast<const char*>(p), static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
        }
        return k;
    }
    bool operator==(const ScoreKey& o) const { return kind == o.kind && number == o.number && bytes == o.bytes; }
};

// One row kept by the best-first walk; `rank` counts the distinct scores kept before it.
struct Found {
    long long id;
    long long gameId;
    Value score;
    ScoreKey key;
    std::size_t rank;
};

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
    for (const char* sql : {kCreateGames, kCreateScores, kIndexGames, kIndexByGame, kIndexByScore})
        if (!Exec(sql)) {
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

std::optional<std::vector<ScoreTableRow>> CScores2::GetScoreTable(const std::string& scorename,
                                                                   const std::string& orderby, bool current) {
    failure_.reset();
    if (orderby != "DESC" && orderby != "ASC") {
        Logs.Log("ERROR", fmt::format("Unknown sort order for record {}", scorename));
        lastError_ = "unknown sort order " + orderby;
        failure_ = StoreFailure{db, lastError_};
        return std::nullopt;
    }
    if (!game_id) {
        lastError_ = "no match registered";
    } else if (Ready() && connect()) {
        std::optional<std::vector<ScoreTableRow>> rows = ReadTable(scorename, orderby == "DESC", current);
        conn_.reset();
        if (rows) return rows;
    }
    Fail("Cannot read the record tables of the score database");
    return std::nullopt;
}

std::optional<std::vector<ScoreTableRow>> CScores2::ReadTable(const std::string& scorename, bool desc,
                                                               bool current) {
    SqliteValue reached;
    if (!current) {
        // How many matches were played with this game and options text decides the way.
        SqliteStmt count = Prepare("SELECT count(*) FROM games WHERE gamename = ?1 AND gameoptions = ?2");
        if (!count || !BindText(count.get(), 1, gamename) || !BindText(count.get(), 2, gameoptions) ||
            sqlite3_step(count.get()) != SQLITE_ROW) {
            LogError("count games");
            return std::nullopt;
        }
        const auto matches = static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0));
        count.reset();
        if (matches == 0) return std::vector<ScoreTableRow>();
        // A walk that found its rows is done; one that gave up leaves the other way.
        if (matches >= kWalkMinGames && WalkLooksShort(scorename, desc, matches, reached)) {
            if (auto rows = BestFirst(scorename, desc, matches)) {
                Logs.Log("DEBUG", fmt::format("Record table {} read best first", scorename));
                return rows;
            }
        }
    }
    Logs.Log("DEBUG", fmt::format("Record table {} read match by match", scorename));
    return ByGame(scorename, desc, current, reached.get());
}

std::optional<std::vector<ScoreTableRow>> CScores2::ByGame(const std::string& scorename, bool desc, bool current,
                                                           const sqlite3_value* reached) {
    const std::string sql = ByGameSql(desc, current, reached != nullptr);
    SqliteStmt stmt = Prepare(sql.c_str());
    if (!stmt) return std::nullopt;
    if (sqlite3_bind_int64(stmt.get(), 1, *game_id) != SQLITE_OK || !BindText(stmt.get(), 2, gamename) ||
        !BindText(stmt.get(), 3, gameoptions) || !BindText(stmt.get(), 4, scorename) ||
        (reached && sqlite3_bind_value(stmt.get(), 5, reached) != SQLITE_OK)) {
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

bool CScores2::WalkLooksShort(const std::string& scorename, bool desc, std::size_t matches, SqliteValue& reached) {
    SqliteStmt sample = Prepare(SampleSql(desc));
    if (!sample || !BindText(sample.get(), 1, scorename) || !BindText(sample.get(), 2, gamename) ||
        !BindText(sample.get(), 3, gameoptions) || sqlite3_bind_int(sample.get(), 4, kSampleGames) != SQLITE_OK ||
        sqlite3_step(sample.get()) != SQLITE_ROW || sqlite3_column_type(sample.get(), 0) == SQLITE_NULL)
        return false;
    reached.reset(sqlite3_value_dup(sqlite3_column_value(sample.get(), 0)));
    if (!reached) return false;
    const std::size_t budget = matches * kWalkRowsPerGame;
    SqliteStmt count = Prepare(CountSql(desc));
    if (!count || !BindText(count.get(), 1, scorename) ||
        sqlite3_bind_value(count.get(), 2, reached.get()) != SQLITE_OK ||
        sqlite3_bind_int64(count.get(), 3, static_cast<sqlite3_int64>(budget) + 1) != SQLITE_OK ||
        sqlite3_step(count.get()) != SQLITE_ROW)
        return false;
    return static_cast<std::size_t>(sqlite3_column_int64(count.get(), 0)) <= budget;
}

std::optional<std::vector<ScoreTableRow>> CScores2::BestFirst(const std::string& scorename, bool desc,
                                                              std::size_t matches) {
    // The matches of this game and options text, sorted for the walk's look-ups.
    SqliteStmt ids = Prepare("SELECT id FROM games WHERE gamename = ?1 AND gameoptions = ?2");
    if (!ids || !BindText(ids.get(), 1, gamename) || !BindText(ids.get(), 2, gameoptions)) return std::nullopt;
    std::vector<long long> games;
    games.reserve(matches);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(ids.get())) == SQLITE_ROW) games.push_back(sqlite3_column_int64(ids.get(), 0));
    if (rc != SQLITE_DONE) return std::nullopt;
    ids.reset();
    std::sort(games.begin(), games.end());

    SqliteStmt walk = Prepare(WalkSql(desc));
    if (!walk || !BindText(walk.get(), 1, scorename)) return std::nullopt;
    const std::size_t budget = games.size() * kWalkRowsPerGame;
    std::vector<Found> found;
    std::size_t read = 0;
    while ((rc = sqlite3_step(walk.get())) == SQLITE_ROW) {
        if (++read > budget) return std::nullopt;
        // With 12 rows in, only rows tied with the 12th may still join.
        if (found.size() >= kTableRows && !(ScoreKey::Of(walk.get(), 1) == found.back().key)) break;
        // Most rows belong to other matches: they cost a look-up and nothing more.
        const long long gameId = sqlite3_column_int64(walk.get(), 0);
        if (!std::binary_search(games.begin(), games.end(), gameId)) continue;
        ScoreKey key = ScoreKey::Of(walk.get(), 1);
        const std::size_t rank = found.empty() ? 0 : found.back().rank + (key == found.back().key ? 0 : 1);
        found.push_back({sqlite3_column_int64(walk.get(), 2), gameId, ColumnValue(walk.get(), 1), std::move(key), rank});
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return std::nullopt;
    walk.reset();
    // Equal scores: older rows first, as the match-by-match way orders them.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.rank != b.rank ? a.rank < b.rank : a.id < b.id; });
    if (found.size() > kTableRows) found.resize(kTableRows);

    // The walk reads as little as it can per row; name and date only for the rows kept.
    SqliteStmt details =
        Prepare("SELECT s.playername, g.date FROM scores AS s JOIN games AS g ON g.id = s.game_id WHERE s.id = ?1");
    if (!details) return std::nullopt;
    std::vector<ScoreTableRow> rows;
    for (Found& f : found) {
        sqlite3_reset(details.get());
        if (sqlite3_bind_int64(details.get(), 1, f.id) != SQLITE_OK || sqlite3_step(details.get()) != SQLITE_ROW)
            return std::nullopt;
        rows.push_back({f.gameId == *game_id ? 1 : 0, ColumnText(details.get(), 1), ColumnText(details.get(), 0),
                        std::move(f.score)});
    }
    return rows;
}
