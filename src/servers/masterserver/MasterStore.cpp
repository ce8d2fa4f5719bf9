/*
 * Keeps the directory in a SQLite file. The constructor opens or creates the file, waits up to two
 * seconds on a locked database, and makes the games and history tables if they are missing. Every
 * method prepares its statement afresh and binds values as text. Game fields are stored in
 * wire::Text's form and List parses them back with FromColumn, so a port sent as 5005 comes back a
 * number and one sent as "5005" comes back a text. Create and the updates by name rely on gamename
 * being unique in games.
 */
#include "servers/masterserver/MasterStore.h"

#include <stdexcept>

namespace {

// A NULL column gives an empty text instead of a null pointer.
std::string Column(sqlite3_stmt* st, int i) {
    const unsigned char* t = sqlite3_column_text(st, i);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// Values keep their JSON kind (a port may be a number or a text).
wire::Json FromColumn(sqlite3_stmt* st, int i) {
    // A column that does not parse as JSON comes back as null.
    auto v = wire::Parse(Column(st, i));
    return v ? *v : wire::Json();
}

}  // namespace

MasterStore::MasterStore(const std::string& path) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // db_ takes the handle before the check, since SQLite can hand one back even when opening
    // fails.
    db_.reset(raw);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + path + ": " + sqlite3_errstr(rc));
    // A locked database is retried for up to 2000 ms before a statement gives up busy.
    sqlite3_busy_timeout(db_.get(), 2000);
    Exec(
        "CREATE TABLE IF NOT EXISTS games (id INTEGER PRIMARY KEY AUTOINCREMENT, status TEXT NOT NULL, "
        "players INTEGER NOT NULL, gamename TEXT NOT NULL UNIQUE, serverip TEXT, serverport TEXT, "
        "gamecreator TEXT, gametype TEXT)");
    Exec(
        "CREATE TABLE IF NOT EXISTS history (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "created TEXT DEFAULT CURRENT_TIMESTAMP, gamename TEXT, gametype TEXT, gamecreator TEXT, serverip "
        "TEXT)");
}

void MasterStore::Exec(const char* sql) const {
    char* error = nullptr;
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // sqlite3_exec allocates the message, so it is copied before sqlite3_free and then thrown.
        std::string text = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

SqliteStmt MasterStore::Prepare(const char* sql) const {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql, -1, &raw, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_.get()));
    return SqliteStmt(raw);
}

void MasterStore::ClearAll() {
    Exec("DELETE FROM games");
    Exec("DELETE FROM history");
}

void MasterStore::CloseAllGames() {
    Exec("DELETE FROM games");
}

void MasterStore::Create(const std::string& gamename, const Json& serverip, const Json& serverport,
                         const Json& gametype, const Json& gamecreator, long long players) {
    // The delete, the insert and the history row are committed together.
    Exec("BEGIN");
    {
        // Replacing by delete and then insert gives the game a new, higher id, so a recreated game
        // moves to the end of List.
        SqliteStmt del = Prepare("DELETE FROM games WHERE gamename = ?1");
        sqlite3_bind_text(del.get(), 1, gamename.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(del.get());
        SqliteStmt ins = Prepare(
            "INSERT INTO games (status, players, gamename, serverip, serverport, gamecreator, gametype) "
            "VALUES ('OPEN', ?1, ?2, ?3, ?4, ?5, ?6)");
        // A negative count is stored as 0.
        sqlite3_bind_int64(ins.get(), 1, players < 0 ? 0 : players);
        sqlite3_bind_text(ins.get(), 2, gamename.c_str(), -1, SQLITE_TRANSIENT);
        // These are bound to ?3 to ?6 in column order: serverip, serverport, gamecreator,
        // gametype.
        const std::string texts[] = {wire::Text(serverip), wire::Text(serverport), wire::Text(gamecreator),
                                     wire::Text(gametype)};
        for (int i = 0; i < 4; ++i)
            sqlite3_bind_text(ins.get(), 3 + i, texts[i].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(ins.get());
        SqliteStmt hist = Prepare(
            "INSERT INTO history (gamename, gametype, gamecreator, serverip) VALUES (?1, ?2, ?3, ?4)");
        sqlite3_bind_text(hist.get(), 1, gamename.c_str(), -1, SQLITE_TRANSIENT);
        for (int i = 0; i < 3; ++i) {
            const Json& v = i == 0 ? gametype : i == 1 ? gamecreator : serverip;
            // History keeps a JSON string as its plain value, while games keeps wire::Text's form.
            const std::string t = v.is_string() ? v.get<std::string>() : wire::Text(v);
            sqlite3_bind_text(hist.get(), 2 + i, t.c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_step(hist.get());
    }
    Exec("COMMIT");
}

void MasterStore::AddPlayers(const std::string& gamename, long long delta) {
    // MAX holds the count at 0 or above: 2 players with delta -5 leaves 0. A name without a row
    // updates nothing.
    SqliteStmt st = Prepare("UPDATE games SET players = MAX(0, players + ?1) WHERE gamename = ?2");
    sqlite3_bind_int64(st.get(), 1, delta);
    sqlite3_bind_text(st.get(), 2, gamename.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st.get());
}

void MasterStore::Remove(const std::string& gamename) {
    // Deleting a name that is not there is no error.
    SqliteStmt st = Prepare("DELETE FROM games WHERE gamename = ?1");
    sqlite3_bind_text(st.get(), 1, gamename.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st.get());
}

MasterStore::Json MasterStore::List() const {
    // Sorted by id, so the oldest game created comes first.
    SqliteStmt st = Prepare(
        "SELECT id, status, players, gamename, serverip, serverport, gamecreator, gametype FROM games ORDER "
        "BY id");
    Json list = Json::array();
    while (sqlite3_step(st.get()) == SQLITE_ROW) {
        list.push_back(Json{{"ID", sqlite3_column_int64(st.get(), 0)},
                            {"STATUS", Column(st.get(), 1)},
                            {"PLAYERS", sqlite3_column_int64(st.get(), 2)},
                            {"GAMENAME", Column(st.get(), 3)},
                            {"SERVERIP", FromColumn(st.get(), 4)},
                            {"SERVERPORT", FromColumn(st.get(), 5)},
                            {"GAMECREATOR", FromColumn(st.get(), 6)},
                            {"GAMETYPE", FromColumn(st.get(), 7)}});
    }
    return list;
}

long long MasterStore::HistoryCount() const {
    SqliteStmt st = Prepare("SELECT COUNT(*) FROM history");
    // Gives 0 when the count query yields no row.
    return sqlite3_step(st.get()) == SQLITE_ROW ? sqlite3_column_int64(st.get(), 0) : 0;
}
