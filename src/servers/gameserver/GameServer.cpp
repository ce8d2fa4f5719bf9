/*
 * Relays messages between the machines of networked games. Each TCP connection is a Session, and
 * sessions that JOIN the same name share a Game that stores what the master and players send so
 * the other machines can ask for it. Bytes go Read, MessageBuffer, Handle, Dispatch: every
 * well-formed request is acknowledged, and a request for data not yet known is held on its session
 * and retried by Serve after each later request. Writes are queued per session and sent one at a
 * time. Drop and Depart unwind a session from its game, and a machine leaving a launched match
 * ends it for the others unless it sent EXIT.
 */
#include "servers/gameserver/GameServer.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <optional>
#include <tuple>
#include <vector>

#include "config/CLogs.h"
#include "core/Random.h"

using asio::ip::tcp;
using Json = wire::Json;

namespace {

using Key = std::tuple<long long, long long, long long>;  // round, player, dart

// A message lacking any of round, player or throw as an integer has no key, and the requests that
// need one ignore it.
std::optional<Key> DartKey(const Json& m) {
    for (const char* k : {"ACTUALROUND", "ACTUALPLAYER", "PLAYERLAUNCH"})
        if (!m.contains(k) || !m[k].is_number_integer()) return std::nullopt;
    return Key{m["ACTUALROUND"].get<long long>(), m["ACTUALPLAYER"].get<long long>(),
               m["PLAYERLAUNCH"].get<long long>()};
}

// Each byte passes through unsigned char, as std::toupper needs for bytes above 127.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// A 250-byte text is logged as its first 200 bytes followed by "...".
std::string Shorten(const std::string& text) {
    return text.size() <= 200 ? text : text.substr(0, 200) + "...";
}

}  // namespace

struct GameServer::Session {
    explicit Session(tcp::socket sock, std::uint64_t n) : socket(std::move(sock)), id(n) {}
    tcp::socket socket;
    std::uint64_t id;
    std::string peer;
    std::array<char, 4096> readBuf{};
    wire::MessageBuffer buffer;
    // Messages waiting to be written; while writing is true the front one is in flight.
    std::deque<std::string> out;
    bool writing = false;
    // Set once, by Drop or Stop; pending handlers check it first and return, so nothing is read,
    // written or handled after it.
    bool closed = false;
    // The Game's sessions set points back here, a cycle that Depart and Stop break.
    std::shared_ptr<Game> game;
    // The request waiting for data that is not there yet (a client sends one at a time).
    std::optional<Json> held;
    // Per dart key, the index of the next stored play or random value not yet sent to this
    // connection, so each value reaches it once.
    std::map<Key, std::size_t> playCursor, randomCursor;
};

struct GameServer::Game {
    std::string name;
    // Only this connection may shuffle, launch, or set the chosen game and the options.
    std::uint64_t masterId = 0;
    std::optional<Json> choosedGame;
    std::optional<Json> opts;
    Json nbdarts;
    std::optional<Json> playerNames;
    // The match's players in play order, each with the machine it sits at.
    std::vector<std::pair<std::string, std::uint64_t>> players;
    // Once set, the player list no longer changes, and a JOIN with this name starts a new game.
    bool launched = false;
    bool aborted = false;  // the master left the waiting room
    // Set when a leaving machine ends the match, so the Drops it makes do not start the ending
    // again.
    bool closing = false;
    // Every value sent for each dart, in arrival order; entries are only appended.
    std::map<Key, std::vector<Json>> plays, randoms;
    std::set<std::shared_ptr<Session>> sessions;
};

GameServer::GameServer(asio::io_context& io, const tcp::endpoint& at, CLogs& logs, RandomSource& rng,
                       std::string version)
    : io_(io), acceptor_(io), logs_(logs), rng_(rng), version_(std::move(version)) {
    acceptor_.open(at.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    // Calls without an error_code throw on failure, so a port in use ends construction; accepting
    // starts only after listening.
    acceptor_.bind(at);
    acceptor_.listen();
    Accept();
}

GameServer::~GameServer() {
    Stop();
}

// With port 0 this is the port the system picked.
unsigned short GameServer::Port() const {
    return acceptor_.local_endpoint().port();
}

// Sessions are marked closed before their sockets close, so the aborted read and write handlers
// return without calling Drop.
void GameServer::Stop() {
    if (stopped_) return;
    stopped_ = true;
    asio::error_code ec;
    acceptor_.close(ec);
    for (const auto& s : std::set<std::shared_ptr<Session>>(sessions_)) {
        s->closed = true;
        s->socket.close(ec);
        // A game and its machines hold each other: break the cycle.
        if (s->game) s->game->sessions.clear();
        s->game.reset();
    }
    sessions_.clear();
    games_.clear();
}

void GameServer::Accept() {
    // Each accepted socket gets the next id and a peer label ("?" when the remote end is already
    // unreadable). Accepting continues after any error except cancellation, and stops once the
    // server is stopped.
    acceptor_.async_accept([this](std::error_code ec, tcp::socket sock) {
        if (stopped_) return;
        if (!ec) {
            auto s = std::make_shared<Session>(std::move(sock), nextId_++);
            std::error_code e2;
            s->socket.set_option(tcp::no_delay(true), e2);
            const auto remote = s->socket.remote_endpoint(e2);
            s->peer = e2 ? "?" : fmt::format("{}:{}", remote.address().to_string(), remote.port());
            sessions_.insert(s);
            logs_.Log("DEBUG", fmt::format("Connection from {}", s->peer));
            Read(s);
        } else if (ec == asio::error::operation_aborted) {
            return;
        } else {
            logs_.Log("WARNING", fmt::format("Cannot accept a connection : {}", ec.message()));
        }
        Accept();
    });
}

void GameServer::Read(const std::shared_ptr<Session>& s) {
    // The handler holds s, keeping the session alive while a read is pending. One read may carry
    // several messages: each complete one is handled in turn, and reading resumes only if the
    // session is still open after all of them.
    s->socket.async_read_some(asio::buffer(s->readBuf), [this, s](std::error_code ec, std::size_t n) {
        if (s->closed) return;
        if (ec) {
            Drop(s, ec == asio::error::eof ? "connection closed" : ec.message());
            return;
        }
        s->buffer.Append(std::string_view(s->readBuf.data(), n));
        std::string text;
        for (;;) {
            const auto status = s->buffer.Next(text);
            if (status == wire::MessageBuffer::Status::Incomplete) break;
            if (status == wire::MessageBuffer::Status::TooLarge) {
                logs_.Log("WARNING",
                          fmt::format("Message over {} bytes from {}", wire::kMaxMessageBytes, s->peer));
                Drop(s, "message too large");
                return;
            }
            Handle(s, text);
            if (s->closed) return;
        }
        Read(s);
    });
}

// At most one async_write is in flight per socket; later messages wait in out, and Write's handler
// sends them in order.
void GameServer::Queue(const std::shared_ptr<Session>& s, std::string bytes) {
    if (s->closed) return;
    s->out.push_back(std::move(bytes));
    if (!s->writing) Write(s);
}

void GameServer::Write(const std::shared_ptr<Session>& s) {
    s->writing = true;
    // The buffer is out.front(), which is popped only after its write completes, and deque
    // push_back keeps references to existing elements, so the bytes stay valid.
    asio::async_write(s->socket, asio::buffer(s->out.front()), [this, s](std::error_code ec, std::size_t) {
        s->writing = false;
        if (s->closed) return;
        if (ec) {
            Drop(s, ec.message());
            return;
        }
        s->out.pop_front();
        if (!s->out.empty()) Write(s);
    });
}

// Runs at most once per session; Depart with Lost then takes it out of its game, which can end a
// launched match.
void GameServer::Drop(const std::shared_ptr<Session>& s, const std::string& why) {
    if (s->closed) return;
    s->closed = true;
    logs_.Log("DEBUG", fmt::format("Connection from {} ended : {}", s->peer, why));
    asio::error_code ec;
    s->socket.shutdown(tcp::socket::shutdown_both, ec);
    s->socket.close(ec);
    sessions_.erase(s);
    Depart(s, Departure::Lost);
}

// Anything but a JSON object with a string REQUEST ends the connection; an accepted request is
// acknowledged before it is acted on, so the ack precedes any reply.
void GameServer::Handle(const std::shared_ptr<Session>& s, const std::string& text) {
    std::optional<Json> m = wire::Parse(text);
    if (!m || !m->is_object() || !m->contains("REQUEST") || !(*m)["REQUEST"].is_string()) {
        logs_.Log("WARNING", fmt::format("Wrong data from {} : {}", s->peer, Shorten(text)));
        Drop(s, "wrong data");
        return;
    }
    Queue(s, std::string(wire::kAck));
    Dispatch(s, *m);
}

// An aborted room answers ABORT with no names; otherwise the names come in play order, with LAUNCH
// once the master has launched.
GameServer::Json GameServer::RoomAnswer(const Game& g) const {
    if (g.aborted) return Json{{"REQUEST", "ABORT"}, {"PLAYERSNAMES", Json::array()}};
    Json names = Json::array();
    for (const auto& p : g.players) names.push_back(p.first);
    return Json{{"REQUEST", g.launched ? "LAUNCH" : "WAIT"}, {"PLAYERSNAMES", names}};
}

void GameServer::Dispatch(const std::shared_ptr<Session>& s, const Json& m) {
    const std::string request = m["REQUEST"].get<std::string>();
    if (request == "GETVERSION") {
        Queue(s, wire::Message(Json{{"REQUEST", "VERSION"}, {"VERSION", version_}}));
        return;
    }
    if (request == "JOIN") {
        // A second JOIN on the same connection gets only the ack.
        if (s->game) return;  // one game per connection
        const std::string name =
            m.value("GAMENAME", Json("")).is_string() ? m.value("GAMENAME", std::string()) : "";
        auto it = games_.find(name);
        bool master = false;
        // A launched or abandoned game keeps running for its machines; a JOIN starts a new one.
        if (it == games_.end() || it->second->launched || it->second->aborted) {
            auto g = std::make_shared<Game>();
            g->name = name;
            g->masterId = s->id;
            games_[name] = g;
            it = games_.find(name);
            master = true;
            logs_.Log("DEBUG", fmt::format("Game {} created by {}", name, s->peer));
        }
        s->game = it->second;
        s->game->sessions.insert(s);
        Queue(s, wire::Message(Json{{"NETSTATUS", master ? "YOUAREMASTER" : "YOUARESLAVE"}}));
        return;
    }
    if (!s->game) {
        logs_.Log("DEBUG", fmt::format("{} from {} outside any game", request, s->peer));
        return;
    }
    Game& g = *s->game;
    const bool isMaster = s->id == g.masterId;
    if (request == "READY") {
        // This machine's entries are replaced: names it no longer sends are removed, new ones are
        // appended, and the rest keep their places. Players [A@1, B@2, C@1] with machine 1 sending
        // [C, D] become [B@2, C@1, D@1]; a name repeated in the list is added once. The room
        // answer is sent even when nothing changed.
        if (!g.launched && !g.aborted && m.contains("PLAYERSNAMES") && m["PLAYERSNAMES"].is_array()) {
            std::vector<std::string> names;
            for (const Json& n : m["PLAYERSNAMES"])
                if (n.is_string()) names.push_back(n.get<std::string>());
            // This machine's names as it sends them now; the others keep their places.
            std::erase_if(g.players, [&](const auto& p) {
                return p.second == s->id && std::find(names.begin(), names.end(), p.first) == names.end();
            });
            for (const std::string& n : names)
                if (std::none_of(g.players.begin(), g.players.end(),
                                 [&](const auto& p) { return p.second == s->id && p.first == n; }))
                    g.players.emplace_back(n, s->id);
        }
        Queue(s, wire::Message(RoomAnswer(g)));
    } else if (request == "SHUFFLE") {
        // Shuffling sends no reply; machines see the new order through their next READY.
        if (isMaster && !g.launched) rng_.Shuffle(g.players);
    } else if (request == "LAUNCH") {
        if (isMaster && !g.aborted && !g.launched) {
            g.launched = true;
            logs_.Log("DEBUG", fmt::format("Game {} launched with {} players", g.name, g.players.size()));
        }
    } else if (request == "HEREISCHOOSEDGAME") {
        if (isMaster && m.contains("CHOOSEDGAME")) g.choosedGame = m["CHOOSEDGAME"];
    } else if (request == "HEREAREGAMEOPTS") {
        if (isMaster && m.contains("GAMEOPTS")) {
            g.opts = m["GAMEOPTS"];
            g.nbdarts = m.value("NBDARTS", Json());
        }
    } else if (request == "HEREAREPLAYERNAMES") {
        // Unlike the master's settings, this list is replaced by any machine that sends it.
        if (m.contains("PLAYERNAMES")) g.playerNames = m["PLAYERNAMES"];
    } else if (request == "HEREARERANDOMVALUES") {
        // Values are appended, never replaced: a second value for the same dart is stored after
        // the first.
        if (auto key = DartKey(m)) g.randoms[*key].push_back(m.value("RANDOMVALUES", Json()));
    } else if (request == "PLAY") {
        if (auto key = DartKey(m); key && m.contains("PLAY") && m["PLAY"].is_string())
            g.plays[*key].push_back(m["PLAY"]);
    } else if (request == "LEAVE") {
        Depart(s, Departure::Leave);
        return;
    } else if (request == "EXIT") {
        Depart(s, Departure::Exit);
        return;
    } else if (request == "GETCHOOSEDGAME" || request == "GAMEOPTS" || request == "RANDOMVALUES" ||
               request == "WAIT4PLAYER" || request == "PLAYERNAMES" || request == "ISEVERYBODYREADY") {
        // A held request replaces any earlier one on this session. RANDOMVALUES and WAIT4PLAYER
        // without a dart key are ignored here, and TryAnswer relies on that when it reads the key.
        if ((request == "RANDOMVALUES" || request == "WAIT4PLAYER") && !DartKey(m)) return;
        s->held = m;
    } else {
        logs_.Log("DEBUG", fmt::format("Unknown request {} from {}", request, s->peer));
        return;
    }
    // Serve runs after each state change and after each hold, so a request whose data already
    // exists is answered at once.
    Serve(g);
}

// Returns false to keep the request held. After an abort, the chosen game and options are answered
// with null, so machines waiting on them stop waiting.
bool GameServer::TryAnswer(const std::shared_ptr<Session>& s, const Json& r) {
    Game& g = *s->game;
    const std::string request = r["REQUEST"].get<std::string>();
    Json reply;
    if (request == "GETCHOOSEDGAME") {
        if (!g.choosedGame && !g.aborted) return false;
        reply = Json{{"CHOOSEDGAME", g.choosedGame ? *g.choosedGame : Json()}};
    } else if (request == "GAMEOPTS") {
        if (!g.opts && !g.aborted) return false;
        reply = Json{{"GAMEOPTS", g.opts ? *g.opts : Json()}, {"NBDARTS", g.nbdarts}};
    } else if (request == "PLAYERNAMES") {
        Json names = Json::array();
        for (const auto& p : g.players) names.push_back(p.first);
        reply = Json{{"PLAYERNAMES", g.playerNames ? *g.playerNames : names}};
    } else if (request == "ISEVERYBODYREADY") {
        reply = Json{{"REQUEST", "EVERYBODYISREADY"}};
    } else {
        const Key key = *DartKey(r);
        const bool dart = request == "WAIT4PLAYER";
        const auto& log = dart ? g.plays : g.randoms;
        const auto found = log.find(key);
        if (found == log.end()) return false;
        // Example: the plays stored for a key are ["S20", "T5"], the cursor is 0 and WAITFOR is
        // t5. The scan skips to 1, sends T5 and sets the cursor to 2. When nothing matches, the
        // cursor stays and the same values are scanned again later.
        std::size_t& cursor = (dart ? s->playCursor : s->randomCursor)[key];
        std::size_t at = cursor;
        if (dart && r.contains("WAITFOR") && r["WAITFOR"].is_string()) {
            const std::string want = Upper(r["WAITFOR"].get<std::string>());
            while (at < found->second.size() && Upper(found->second[at].get<std::string>()) != want) ++at;
        }
        if (at >= found->second.size()) return false;
        cursor = at + 1;
        reply = Json{{"REQUEST", dart ? "SOMEONEPLAYED" : "RANDOMVALUES"},
                     {"ACTUALROUND", std::get<0>(key)},
                     {"ACTUALPLAYER", std::get<1>(key)},
                     {"PLAYERLAUNCH", std::get<2>(key)},
                     {dart ? "PLAY" : "RANDOMVALUES", found->second[at]}};
    }
    Queue(s, wire::Message(reply));
    return true;
}

// TryAnswer only queues, and Queue never drops a session, so g.sessions does not change during
// this loop.
void GameServer::Serve(Game& g) {
    for (const auto& s : g.sessions)
        if (s->held && TryAnswer(s, *s->held)) s->held.reset();
}

// s->game is moved out first, so a second Depart for s finds no game and returns at once.
void GameServer::Depart(const std::shared_ptr<Session>& s, Departure how) {
    std::shared_ptr<Game> g = std::move(s->game);
    s->game.reset();
    s->held.reset();
    if (!g) return;
    g->sessions.erase(s);
    // Before launch, the machine's players leave the room. If the master leaves, the game is
    // marked aborted and Serve answers the held requests with ABORT or null data.
    if (!g->launched) {
        std::erase_if(g->players, [&](const auto& p) { return p.second == s->id; });
        if (s->id == g->masterId && !g->aborted) {
            g->aborted = true;
            logs_.Log("DEBUG", fmt::format("Master of game {} left before the match", g->name));
            Serve(*g);
        }
    } else if (how != Departure::Exit && !g->closing) {
        // The match cannot go on without this machine's players: the others end at once.
        g->closing = true;
        logs_.Log("WARNING",
                  fmt::format("A machine left the running game {}; closing its other connections", g->name));
        // Each Drop reaches Depart with closing already set, so these calls only remove their
        // sessions.
        for (const auto& other : std::set<std::shared_ptr<Session>>(g->sessions))
            Drop(other, "game ended by a leaving machine");
    }
    if (g->sessions.empty()) {
        auto it = games_.find(g->name);
        // The pointer check keeps in the map a newer game of the same name, one made by a JOIN
        // after launch or abort.
        if (it != games_.end() && it->second == g) games_.erase(it);
        logs_.Log("DEBUG", fmt::format("Game {} forgotten", g->name));
    }
}
