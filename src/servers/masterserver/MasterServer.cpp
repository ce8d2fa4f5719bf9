/*
 * Runs the directory's TCP service. Each accepted connection gets a timer and a read loop, and its
 * bytes go into a MessageBuffer until one complete JSON object is there; that text goes to Handle.
 * LIST is answered with ListAnswer's entries, and the connection closes once the write ends. Every
 * other request, wrong ones included, changes MasterStore, may queue a mail through the Notifier,
 * and closes the connection without an answer. connections_ holds each live Connection; Close
 * marks it closed, so handlers that run after that return at once.
 */
#include "servers/masterserver/MasterServer.h"

#include <fmt/format.h>

#include <array>
#include <charconv>

#include "config/CLogs.h"

using asio::ip::tcp;
using Json = wire::Json;

namespace {

// Reads a player count given either as a JSON integer or as a text holding only a decimal integer:
// 3 and "3" give 3 and "-2" gives -2, while "3x" or 2.5 give nothing.
std::optional<long long> Count(const Json& v) {
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        long long n = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (ec == std::errc() && p == s.data() + s.size()) return n;
    }
    return std::nullopt;
}

// Keeps logged request text to 200 characters followed by "..." when it is longer.
std::string Shorten(const std::string& text) {
    return text.size() <= 200 ? text : text.substr(0, 200) + "...";
}

// Text for the mail: a JSON string without its quotes, null as empty, anything else as wire::Text
// gives it, so a port 5005 becomes 5005.
std::string AsText(const Json& v) {
    return v.is_string() ? v.get<std::string>() : v.is_null() ? "" : wire::Text(v);
}

}  // namespace

struct MasterServer::Connection {
    Connection(tcp::socket s, asio::io_context& io) : socket(std::move(s)), timer(io) {}
    tcp::socket socket;
    asio::steady_timer timer;
    std::string peer;
    std::array<char, 4096> readBuf{};
    wire::MessageBuffer buffer{wire::MessageBuffer::Framing::Object};
    std::string answer;
    bool closed = false;
};

MasterServer::MasterServer(asio::io_context& io, const tcp::endpoint& at, CLogs& logs, MasterStore& store,
                           Notifier* notifier, MasterServerOptions options)
    : io_(io), acceptor_(io), logs_(logs), store_(store), notifier_(notifier), options_(options) {
    // These throwing overloads make a taken port or a bad address fail the construction;
    // reuse_address lets a restarted server bind the same port again.
    acceptor_.open(at.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(at);
    acceptor_.listen();
    // Accepting starts here, so the server serves as soon as the loop runs.
    Accept();
}

MasterServer::~MasterServer() {
    Stop();
}

unsigned short MasterServer::Port() const {
    // Reads the bound port back, which also gives the port the system chose when the endpoint
    // asked for 0.
    return acceptor_.local_endpoint().port();
}

void MasterServer::Stop() {
    if (stopped_) return;
    stopped_ = true;
    asio::error_code ec;
    acceptor_.close(ec);
    // Iterates over a copy because Close erases from connections_.
    for (const auto& c : std::set<std::shared_ptr<Connection>>(connections_)) Close(c);
}

void MasterServer::Accept() {
    acceptor_.async_accept([this](std::error_code ec, tcp::socket sock) {
        // Once stopped, or after the acceptor was closed, no new accept is armed, so the loop can
        // run out of work.
        if (stopped_ || ec == asio::error::operation_aborted) return;
        if (!ec) {
            auto c = std::make_shared<Connection>(std::move(sock), io_);
            std::error_code e2;
            const auto remote = c->socket.remote_endpoint(e2);
            c->peer = e2 ? "?" : fmt::format("{}:{}", remote.address().to_string(), remote.port());
            connections_.insert(c);
            // The limit runs from the accept and covers the whole exchange, the answer included,
            // since only Close cancels the timer: requestSeconds 10 gives ten seconds in all.
            c->timer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(options_.requestSeconds)));
            c->timer.async_wait([this, c](std::error_code e) {
                // A cancelled wait reports an error and returns; the closed check covers a timer
                // that fired just as the connection ended.
                if (e || c->closed) return;
                logs_.Log("DEBUG", fmt::format("No complete request from {} in time", c->peer));
                Close(c);
            });
            Read(c);
        } else {
            logs_.Log("WARNING", fmt::format("Cannot accept a connection : {}", ec.message()));
        }
        // Other accept errors are logged and accepting goes on.
        Accept();
    });
}

void MasterServer::Close(const std::shared_ptr<Connection>& c) {
    if (c->closed) return;
    c->closed = true;
    asio::error_code ec;
    c->timer.cancel();
    c->socket.shutdown(tcp::socket::shutdown_both, ec);
    c->socket.close(ec);
    connections_.erase(c);
}

void MasterServer::Read(const std::shared_ptr<Connection>& c) {
    c->socket.async_read_some(asio::buffer(c->readBuf), [this, c](std::error_code ec, std::size_t n) {
        // Close cancels the pending read, but its handler still runs; this check keeps it from
        // touching a finished connection.
        if (c->closed) return;
        if (ec) {
            // A peer that hangs up before a complete object is logged only when it had sent some
            // bytes.
            if (!c->buffer.Empty()) logs_.Log("DEBUG", fmt::format("Incomplete request from {}", c->peer));
            Close(c);
            return;
        }
        c->buffer.Append(std::string_view(c->readBuf.data(), n));
        std::string text;
        // Only the first complete object counts; bytes after it are never looked at, as the
        // connection closes after one request.
        switch (c->buffer.Next(text)) {
            case wire::MessageBuffer::Status::Incomplete:
                Read(c);
                return;
            case wire::MessageBuffer::Status::TooLarge:
                logs_.Log("WARNING",
                          fmt::format("Request over {} bytes from {}", wire::kMaxMessageBytes, c->peer));
                Close(c);
                return;
            case wire::MessageBuffer::Status::Message:
                break;
        }
        std::optional<std::string> answer = Handle(c, text);
        if (!answer) {
            Close(c);  // one request per connection
            return;
        }
        // The answer is kept in the Connection because async_write needs the bytes until it
        // completes; the captured pointer keeps the Connection alive meanwhile.
        c->answer = std::move(*answer);
        asio::async_write(c->socket, asio::buffer(c->answer),
                          [this, c](std::error_code, std::size_t) { Close(c); });
    });
}

MasterServer::Json MasterServer::ListAnswer() const {
    Json list = store_.List();
    // With mastertest, three fake entries follow the real ones, IDs 9001 to 9003 with 1, 3 and 5
    // players, so the list is never empty.
    if (options_.mastertest) {
        const char* types[] = {"Cricket", "Ho_One", "Shanghai"};
        for (int i = 0; i < 3; ++i)
            list.push_back(Json{{"ID", 9001 + i},
                                {"STATUS", "TEST"},
                                {"PLAYERS", 2 * i + 1},
                                {"GAMENAME", fmt::format("test-game-{}", i + 1)},
                                {"SERVERIP", "127.0.0.1"},
                                {"SERVERPORT", 5005},
                                {"GAMECREATOR", "tester"},
                                {"GAMETYPE", types[i]}});
    }
    // An empty list becomes the EMPTY object rather than [].
    if (list.empty()) return Json{{"RESPONSE", "EMPTY"}};
    return list;
}

std::optional<std::string> MasterServer::Handle(const std::shared_ptr<Connection>& c,
                                                const std::string& text) {
    std::optional<Json> m = wire::Parse(text);
    if (!m || !m->is_object() || !m->contains("REQUEST") || !(*m)["REQUEST"].is_string()) {
        logs_.Log("WARNING", fmt::format("Wrong request from {} : {}", c->peer, Shorten(text)));
        return std::nullopt;
    }
    const std::string request = (*m)["REQUEST"].get<std::string>();
    // LIST needs no game name and is the only request that gets an answer.
    if (request == "LIST") return wire::Message(ListAnswer());
    if (!m->contains("GAMENAME") || !(*m)["GAMENAME"].is_string()) {
        logs_.Log("WARNING", fmt::format("Request without game name from {} : {}", c->peer, Shorten(text)));
        return std::nullopt;
    }
    const std::string name = (*m)["GAMENAME"].get<std::string>();
    // A missing or unreadable PLAYERS counts as 0, so a JOIN or LEAVE without it changes nothing.
    const long long players = Count(m->value("PLAYERS", Json())).value_or(0);
    try {
        if (request == "CREATION") {
            const Json none;
            store_.Create(name, m->value("SERVERIP", none), m->value("SERVERPORT", none),
                          m->value("GAMETYPE", none), m->value("GAMECREATOR", none), players);
            logs_.Log("DEBUG", fmt::format("Game {} created by {} from {}", name,
                                           AsText(m->value("GAMECREATOR", none)), c->peer));
            // The mail is queued only after the store accepted the game; a store exception skips
            // it.
            if (notifier_)
                notifier_->GameCreated(GameCreatedMail{
                    name, AsText(m->value("GAMETYPE", none)), AsText(m->value("GAMECREATOR", none)),
                    AsText(m->value("SERVERIP", none)) + ":" + AsText(m->value("SERVERPORT", none)),
                    players});
        } else if (request == "JOIN") {
            store_.AddPlayers(name, players);
        } else if (request == "LEAVE") {
            // LEAVE subtracts the same count; the store keeps the total at 0 or above.
            store_.AddPlayers(name, -players);
        } else if (request == "LAUNCH" || request == "CANCEL") {
            store_.Remove(name);
        } else {
            logs_.Log("WARNING", fmt::format("Unknown request {} from {}", request, c->peer));
        }
    } catch (const std::exception& e) {
        // Store failures are only logged; the connection still just closes, and the client gets no
        // sign of them.
        logs_.Log("ERROR", fmt::format("Master server database error : {}", e.what()));
    }
    return std::nullopt;
}
