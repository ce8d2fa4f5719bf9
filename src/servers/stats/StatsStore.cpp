/*
 * Keeps the statistics in one SQLite connection guarded by mutex_. Each public method takes the
 * lock, runs prepared Query objects and returns plain structs. Three tables are linked by foreign
 * keys: keys, then games, then darts. API keys are stored only as hex SHA-256, and KeyId hashes
 * the incoming key to look it up. Games get a random id plus an increasing nr that keeps their
 * order. Darts get an increasing seq, which lets AddDart undo the darts stored after a repeated
 * dart.
 */
#include "servers/stats/StatsStore.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace {

// A prepared statement with bound parameters; every text goes in as a parameter.
class Query {
  public:
    // On a failed prepare the constructor throws with the connection's message; stmt_ receives the
    // statement only after success.
    Query(sqlite3* db, const char* sql) : db_(db) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
            throw std::runtime_error(fmt::format("SQL error: {}", sqlite3_errmsg(db)));
        stmt_.reset(raw);
    }
    Query& Bind(int i, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the Sha256Hex result
        // can be destroyed before Step runs. The explicit length keeps embedded NULs.
        sqlite3_bind_text(stmt_.get(), i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Query& Bind(int i, std::int64_t n) {
        sqlite3_bind_int64(stmt_.get(), i, n);
        return *this;
    }
    // True while a row is there.
    bool Step() {
        // Any result other than a row or the end, such as a constraint failure, throws.
        const int rc = sqlite3_step(stmt_.get());
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(fmt::format("SQL error: {}", sqlite3_errmsg(db_)));
    }
    std::int64_t Int(int col) { return sqlite3_column_int64(stmt_.get(), col); }
    double Real(int col) { return sqlite3_column_double(stmt_.get(), col); }
    std::string Text(int col) {
        const auto* p = sqlite3_column_text(stmt_.get(), col);
        // A NULL column reads as an empty string, and the copy stops at the first NUL byte.
        return p != nullptr ? std::string(reinterpret_cast<const char*>(p)) : std::string();
    }

  private:
    sqlite3* db_;
    SqliteStmt stmt_;
};

std::string Hex(const unsigned char* data, std::size_t n) {
    std::string out;
    // Two lower-case hex digits per byte: 24 random bytes become a 48-character key.
    for (std::size_t i = 0; i < n; ++i) out += fmt::format("{:02x}", data[i]);
    return out;
}

}  // namespace

std::string Sha256Hex(const std::string& text) {
    // SHA-256 sets len to 32, which gives 64 hex characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return Hex(digest, len);
}

StatsStore::StatsStore(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The handle is stored before the check, so the error text can be read from it; raw stays null
    // only when SQLite could not allocate it.
    db_.reset(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error(
            fmt::format("cannot open {}: {}", path, raw ? sqlite3_errmsg(raw) : "no memory"));
    // Waits up to 5000 ms for another connection's lock instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db_.get(), 5000);
    // WAL with normal sync: a flood of single-dart requests stays fast, and a crash loses at most
    // the last commits, never the file.
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    // SQLite enforces foreign keys only per connection when this is set, so a dart needs an
    // existing game, and a game an existing key.
    Exec("PRAGMA foreign_keys=ON");
    Exec(
        "CREATE TABLE IF NOT EXISTS keys (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, "
        "hash TEXT NOT NULL UNIQUE, created TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)");
    Exec(
        "CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY, key_id INTEGER NOT NULL REFERENCES "
        "keys(id), "
        "gamename TEXT NOT NULL, options TEXT NOT NULL, created TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
        "winner TEXT, winner_round TEXT, nr INTEGER NOT NULL)");
    // AUTOINCREMENT never reuses a seq, even after AddDart deletes the newest rows, so seq stays
    // in arrival order.
    Exec(
        "CREATE TABLE IF NOT EXISTS darts (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
        "game_id INTEGER NOT NULL REFERENCES games(id), player TEXT NOT NULL, round TEXT NOT NULL, "
        "score TEXT NOT NULL, points INTEGER NOT NULL, hit TEXT NOT NULL, dart TEXT NOT NULL, "
        "created TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)");
    Exec("CREATE INDEX IF NOT EXISTS darts_by_player ON darts(player, game_id)");
    Exec("CREATE INDEX IF NOT EXISTS darts_by_game ON darts(game_id)");
    // Serves the lookup of a repeated player, round and dart in AddDart.
    Exec("CREATE INDEX IF NOT EXISTS darts_by_turn ON darts(game_id, player, round, dart)");
}

void StatsStore::Exec(const char* sql) {
    char* err = nullptr;
    // SQLite's message is copied before sqlite3_free releases it.
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string message = err != nullptr ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error(fmt::format("SQL error: {}", message));
    }
}

// The random bytes are drawn before the lock. The name check and the insert then run under it, so
// two calls for one name cannot both pass the check. Only the hash is stored; the plain key is
// returned once.
std::string StatsStore::AddKey(const std::string& name) {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a key");
    const std::string key = Hex(bytes, sizeof bytes);
    const std::lock_guard lock(mutex_);
    Query exists(db_.get(), "SELECT 1 FROM keys WHERE name = ?1");
    if (exists.Bind(1, name).Step()) throw std::runtime_error(fmt::format("\"{}\" already has a key", name));
    Query insert(db_.get(), "INSERT INTO keys (name, hash) VALUES (?1, ?2)");
    insert.Bind(1, name).Bind(2, Sha256Hex(key)).Step();
    return key;
}

std::optional<std::int64_t> StatsStore::KeyId(const std::string& key) {
    if (key.empty()) return std::nullopt;
    const std::string hash = Sha256Hex(key);
    const std::lock_guard lock(mutex_);
    Query q(db_.get(), "SELECT id FROM keys WHERE hash = ?1");
    if (!q.Bind(1, hash).Step()) return std::nullopt;
    return q.Int(0);
}

std::int64_t StatsStore::CreateGame(std::int64_t keyId, const std::string& gameName,
                                    const std::string& options) {
    const std::lock_guard lock(mutex_);
    // Draws again until the id is non-zero and unused. The check and the insert happen under one
    // lock, so no other call of this store can take the id in between.
    for (;;) {
        std::uint64_t r = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&r), sizeof r) != 1)
            throw std::runtime_error("no random bytes for a game id");
        // Below 2^53 so that every JSON reader keeps it exact.
        const auto id = static_cast<std::int64_t>(r & ((std::uint64_t{1} << 53) - 1));
        if (id == 0) continue;
        Query taken(db_.get(), "SELECT 1 FROM games WHERE id = ?1");
        if (taken.Bind(1, id).Step()) continue;
        // nr keeps the order of arrival, which the random ids do not.
        Query insert(db_.get(),
                     "INSERT INTO games (id, key_id, gamename, options, nr) "
                     "VALUES (?1, ?2, ?3, ?4, (SELECT coalesce(max(nr), 0) + 1 FROM games))");
        insert.Bind(1, id).Bind(2, keyId).Bind(3, gameName).Bind(4, options).Step();
        return id;
    }
}

bool StatsStore::AddDart(std::int64_t keyId, std::int64_t gameId, const Dart& d) {
    const std::lock_guard lock(mutex_);
    Query owner(db_.get(), "SELECT key_id FROM games WHERE id = ?1");
    // An unknown game and a game of another key both return false before anything is written.
    if (!owner.Bind(1, gameId).Step() || owner.Int(0) != keyId) return false;
    // The same player, round and dart number again: the back-up button took the match back to
    // that dart, so it and every dart stored after it were undone.
    Exec("BEGIN IMMEDIATE");
    try {
        // Example: seq 10 (Anna, round "3", dart "1"), 11 (Anna, "3", "2"), 12 (Ben, "3", "1"). A
        // new Anna, "3", "1" deletes seq 10 to 12 and then inserts. Without a match, min(seq) is
        // NULL, the comparison is never true, and nothing is deleted.
        Query undone(db_.get(),
                     "DELETE FROM darts WHERE game_id = ?1 AND seq >= (SELECT min(seq) FROM darts WHERE "
                     "game_id = ?1 AND player = ?2 AND round = ?3 AND dart = ?4)");
        undone.Bind(1, gameId).Bind(2, d.player).Bind(3, d.round).Bind(4, d.dart).Step();
        Query insert(db_.get(),
                     "INSERT INTO darts (game_id, player, round, score, points, hit, dart) VALUES (?1, ?2, "
                     "?3, ?4, ?5, ?6, ?7)");
        insert.Bind(1, gameId)
            .Bind(2, d.player)
            .Bind(3, d.round)
            .Bind(4, d.score)
            .Bind(5, std::int64_t{d.points});
        insert.Bind(6, d.hit).Bind(7, d.dart).Step();
        Exec("COMMIT");
    } catch (...) {
        // The result of ROLLBACK is ignored so that the original exception propagates.
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return true;
}

StatsStore::WinnerResult StatsStore::SetWinner(std::int64_t gameId, const std::string& winner,
                                               const std::string& round) {
    const std::lock_guard lock(mutex_);
    // The select yields 1 or 0 while the game exists, and no row otherwise.
    Query game(db_.get(), "SELECT winner IS NOT NULL FROM games WHERE id = ?1");
    if (!game.Bind(1, gameId).Step()) return WinnerResult::NoGame;
    if (game.Int(0) != 0) return WinnerResult::AlreadySet;
    Query update(db_.get(),
                 "UPDATE games SET winner = ?2, winner_round = ?3 WHERE id = ?1 AND winner IS NULL");
    update.Bind(1, gameId).Bind(2, winner).Bind(3, round).Step();
    return WinnerResult::Stored;
}

std::vector<StatsStore::Dart> StatsStore::Darts(std::int64_t gameId) {
    const std::lock_guard lock(mutex_);
    Query q(db_.get(),
            "SELECT player, round, score, points, hit, dart FROM darts WHERE game_id = ?1 ORDER BY seq");
    q.Bind(1, gameId);
    std::vector<Dart> out;
    while (q.Step())
        out.push_back({q.Text(0), q.Text(1), q.Text(2), static_cast<int>(q.Int(3)), q.Text(4), q.Text(5)});
    return out;
}

std::vector<StatsStore::PlayerRow> StatsStore::Players() {
    const std::lock_guard lock(mutex_);
    // Per player: distinct games, darts, average points, and wins counted where a game's winner
    // text equals the player name. The columns are read in the struct's order, so column 4 comes
    // before column 3.
    Query q(db_.get(),
            "SELECT d.player, count(DISTINCT d.game_id), count(*), avg(d.points), "
            "(SELECT count(*) FROM games g WHERE g.winner = d.player) "
            "FROM darts d GROUP BY d.player ORDER BY d.player");
    std::vector<PlayerRow> rows;
    while (q.Step())
        rows.push_back({q.Text(0), static_cast<int>(q.Int(1)), static_cast<int>(q.Int(2)),
                        static_cast<int>(q.Int(4)), q.Real(3)});
    return rows;
}

std::vector<StatsStore::GameRow> StatsStore::Games(int limit) {
    const std::lock_guard lock(mutex_);
    Query q(db_.get(),
            "SELECT g.id, g.gamename, g.options, g.created, coalesce(g.winner, ''), k.name, "
            "(SELECT count(*) FROM darts d WHERE d.game_id = g.id) "
            "FROM games g JOIN keys k ON k.id = g.key_id ORDER BY g.nr DESC LIMIT ?1");
    q.Bind(1, std::int64_t{limit});
    std::vector<GameRow> rows;
    while (q.Step())
        rows.push_back({q.Int(0),
                        q.Text(1),
                        q.Text(2),
                        q.Text(3),
                        q.Text(4),
                        q.Text(5),
                        static_cast<int>(q.Int(6)),
                        {}});
    // One extra query per game, under the same lock, lists its players in the order of their first
    // dart.
    for (auto& row : rows) {
        Query p(db_.get(), "SELECT player FROM darts WHERE game_id = ?1 GROUP BY player ORDER BY min(seq)");
        p.Bind(1, row.id);
        while (p.Step()) row.players.push_back(p.Text(0));
    }
    return rows;
}

std::optional<StatsStore::PlayerDetail> StatsStore::Player(const std::string& name) {
    PlayerDetail detail;
    bool found = false;
    // Players() takes mutex_ itself. The lock is taken only afterwards because std::mutex is not
    // recursive, and holding it here would deadlock.
    for (const auto& row : Players())
        if (row.name == name) {
            detail.summary = row;
            found = true;
        }
    if (!found) return std::nullopt;
    const std::lock_guard lock(mutex_);
    // Per match: points per dart, and per round the points of the player's darts of that round.
    Query m(db_.get(),
            "SELECT g.created, g.gamename, avg(d.points), "
            "sum(d.points) * 1.0 / count(DISTINCT d.round) "
            "FROM darts d JOIN games g ON g.id = d.game_id WHERE d.player = ?1 "
            "GROUP BY d.game_id ORDER BY g.nr");
    m.Bind(1, name);
    while (m.Step()) detail.matches.push_back({m.Text(0), m.Text(1), m.Real(2), m.Real(3)});
    Query h(db_.get(), "SELECT hit, points, count(*) FROM darts WHERE player = ?1 GROUP BY hit, points");
    h.Bind(1, name);
    // A code can come back in several rows, one per points value, hence the +=. Zero points is
    // checked first, so it counts as a miss whatever the code. Bulls come next, then by the first
    // letter, and the rest are singles.
    while (h.Step()) {
        const std::string hit = h.Text(0);
        const int count = static_cast<int>(h.Int(2));
        detail.hits[hit] += count;
        if (h.Int(1) == 0)
            detail.misses += count;
        else if (hit == "SB" || hit == "DB")
            detail.bulls += count;
        else if (!hit.empty() && hit[0] == 'T')
            detail.trebles += count;
        else if (!hit.empty() && hit[0] == 'D')
            detail.doubles += count;
        else
            detail.singles += count;
    }
    // The missed-dart button is never uploaded: a dart number skipped within a turn is a miss.
    Query skipped(db_.get(),
                  "SELECT coalesce(sum(last - thrown), 0) FROM (SELECT max(CAST(dart AS INTEGER)) AS last, "
                  "count(DISTINCT dart) AS thrown FROM darts WHERE player = ?1 GROUP BY game_id, round)");
    skipped.Bind(1, name).Step();
    detail.misses += static_cast<int>(skipped.Int(0));
    return detail;
}

StatsStore::Counts StatsStore::Totals() {
    const std::lock_guard lock(mutex_);
    Query q(db_.get(),
            "SELECT (SELECT count(*) FROM games), (SELECT count(*) FROM darts), "
            "(SELECT count(*) FROM games WHERE winner IS NOT NULL), (SELECT count(*) FROM keys)");
    // The select of subqueries always returns exactly one row.
    q.Step();
    return {static_cast<int>(q.Int(0)), static_cast<int>(q.Int(1)), static_cast<int>(q.Int(2)),
            static_cast<int>(q.Int(3))};
}
