#pragma once
// StatsStore: the statistics service's SQLite database. API keys are kept only as
// SHA-256 hashes; game ids are random so that a winner request (which carries no key)
// cannot be aimed at someone else's match by counting. One connection, one lock: the
// HTTP server calls it from several threads.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "scores/SqliteHandles.h"

class StatsStore {
  public:
    // Opens (creating when needed) the database file; throws std::runtime_error when it cannot.
    explicit StatsStore(const std::string& path);

    // Issues a new key for `name` and returns it; the database keeps only its hash.
    // Throws std::runtime_error when the name already has a key.
    std::string AddKey(const std::string& name);
    // The key's row id, or nothing for an unknown key.
    std::optional<std::int64_t> KeyId(const std::string& key);

    std::int64_t CreateGame(std::int64_t keyId, const std::string& gameName, const std::string& options);
    struct Dart {
        std::string player, round, score;
        int points = 0;
        std::string hit, dart;
    };
    // False when the game does not exist or was created with another key: nothing is stored.
    // A dart whose player, round and dart number the game already holds replaces that dart and
    // drops every dart stored after it (the match was taken back with the back-up button).
    bool AddDart(std::int64_t keyId, std::int64_t gameId, const Dart& dart);
    enum class WinnerResult { Stored, NoGame, AlreadySet };
    WinnerResult SetWinner(std::int64_t gameId, const std::string& winner, const std::string& round);

    // What the pages show.
    struct PlayerRow {
        std::string name;
        int games = 0, darts = 0, wins = 0;
        double pointsPerDart = 0;
    };
    struct GameRow {
        std::int64_t id = 0;
        std::string gameName, options, created, winner, keyName;
        int darts = 0;
        std::vector<std::string> players;
    };
    struct MatchPoint {  // one match of one player
        std::string created, gameName;
        double perDart = 0, perRound = 0;
    };
    struct PlayerDetail {
        PlayerRow summary;
        std::vector<MatchPoint> matches;  // oldest first
        std::map<std::string, int> hits;  // hit code -> count
        // misses: darts without points and dart numbers skipped within a turn.
        int trebles = 0, doubles = 0, singles = 0, bulls = 0, misses = 0;
    };
    // The darts of one game in the order they arrived.
    std::vector<Dart> Darts(std::int64_t gameId);
    std::vector<PlayerRow> Players();
    std::vector<GameRow> Games(int limit = 100);
    std::optional<PlayerDetail> Player(const std::string& name);
    // Counts for consistency checks: games, darts, winners.
    struct Counts {
        int games = 0, darts = 0, winners = 0, keys = 0;
    };
    Counts Totals();

  private:
    void Exec(const char* sql);
    SqliteDb db_;
    std::mutex mutex_;
};

// Lower-case hex SHA-256 of a text.
std::string Sha256Hex(const std::string& text);
