#pragma once
// GameServer: relays one network game between the machines that play it. One event loop
// serves every connection; games are kept apart by name. Every message is acknowledged
// first; a request whose answer is not there yet (chosen game, options, random values, a
// dart) is held and answered when the data comes, without blocking anyone else.
// Strokes and random values are kept per (round, player, dart) in the order sent, with a
// cursor per machine, because keys repeat: a back-up replays them and the player button
// uses the last dart's key.
#include <asio.hpp>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "net/Wire.h"

class CLogs;
class RandomSource;

class GameServer {
  public:
    GameServer(asio::io_context& io, const asio::ip::tcp::endpoint& at, CLogs& logs, RandomSource& rng,
               std::string version);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    unsigned short Port() const;
    // Stops accepting and closes every connection; the loop then runs out of work.
    void Stop();
    // Games currently known by name.
    std::size_t GameCount() const { return games_.size(); }
    std::size_t ConnectionCount() const { return sessions_.size(); }

    struct Session;
    struct Game;

  private:
    using Json = wire::Json;
    void Accept();
    void Read(const std::shared_ptr<Session>& s);
    void Queue(const std::shared_ptr<Session>& s, std::string bytes);
    void Write(const std::shared_ptr<Session>& s);
    void Handle(const std::shared_ptr<Session>& s, const std::string& text);
    void Dispatch(const std::shared_ptr<Session>& s, const Json& m);
    enum class Departure { Leave, Exit, Lost };
    void Depart(const std::shared_ptr<Session>& s, Departure how);
    void Drop(const std::shared_ptr<Session>& s, const std::string& why);
    // Answers the held requests of the game's machines that can now be answered.
    void Serve(Game& g);
    bool TryAnswer(const std::shared_ptr<Session>& s, const Json& request);
    Json RoomAnswer(const Game& g) const;

    asio::io_context& io_;
    asio::ip::tcp::acceptor acceptor_;
    CLogs& logs_;
    RandomSource& rng_;
    std::string version_;
    std::map<std::string, std::shared_ptr<Game>> games_;
    std::set<std::shared_ptr<Session>> sessions_;
    std::uint64_t nextId_ = 1;
    bool stopped_ = false;
};
