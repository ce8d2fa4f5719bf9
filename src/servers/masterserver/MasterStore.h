#pragma once
// MasterStore: the master server's directory of open games, kept in a SQLite file so it
// survives a restart, and the history of every game created.
#include <string>

#include "net/Wire.h"
#include "scores/SqliteHandles.h"

class MasterStore {
  public:
    using Json = wire::Json;
    // Opens or creates the file; throws std::runtime_error when it cannot.
    explicit MasterStore(const std::string& path);

    // Forgets the open games and the history.
    void ClearAll();
    // Closes every open game.
    void CloseAllGames();
    // Adds the game or replaces the one of the same name; counts it in the history.
    void Create(const std::string& gamename, const Json& serverip, const Json& serverport,
                const Json& gametype, const Json& gamecreator, long long players);
    // Adds (or with a negative count, removes) players; never below 0. Unknown names are ignored.
    void AddPlayers(const std::string& gamename, long long delta);
    void Remove(const std::string& gamename);
    // The open games, oldest first, each with its eight members in a fixed order.
    Json List() const;
    long long HistoryCount() const;

  private:
    void Exec(const char* sql) const;
    SqliteStmt Prepare(const char* sql) const;
    SqliteDb db_;
};
