/*
 * Serves a statistics API over HTTP with httplib, on top of a StatsStore. Three POST routes parse
 * a JSON object, check each member's type, length and format, turn the API key into a key id
 * through the store, and reply with a small JSON body. Every refusal goes through Refuse, which
 * sets the status, writes a JSON error and logs one line. Two GET routes render HTML from
 * StatsPages. The constructor configures the server and registers the routes, so the caller only
 * runs Bind, then Listen, which blocks until Stop.
 */
#include "servers/stats/StatsService.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <regex>

namespace {

using json = nlohmann::json;

// The body as a JSON object, or nothing.
std::optional<json> ParseObject(const std::string& body) {
    // With the callback null and exceptions off, malformed text comes back as a discarded value
    // instead of throwing; arrays and scalars are then refused too.
    json j = json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    return j;
}

// Only a JSON string counts, so a number sent as 5 instead of "5" is missing. maxLength is
// compared with the byte size, so a 64-byte UTF-8 name can have fewer than 64 characters.
std::optional<std::string> TextMember(const json& j, const char* name, std::size_t maxLength = 200) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    std::string s = it->get<std::string>();
    if (s.size() > maxLength) return std::nullopt;
    return s;
}

// Only integer JSON numbers are taken: "42" or 42.5 give nothing.
std::optional<std::int64_t> IdMember(const json& j, const char* name) {
    auto it = j.find(name);
    if (it == j.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    return std::nullopt;
}

// Six digits at most keeps std::stoi from overflowing. Leading zeros pass: "007" with max 60 gives
// 7 and is accepted, while "61" is refused.
bool SmallWholeNumber(const std::string& s, int max) {
    if (s.empty() || s.size() > 6) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return std::stoi(s) <= max;
}

bool ScoreText(const std::string& s) {
    // regex_match must cover the whole text: "-12.5" and "301" pass, "+5", "1e3" and ".5" fail.
    // The static regex is built once, and its initialisation is thread-safe.
    static const std::regex number(R"(-?[0-9]{1,9}(\.[0-9]{1,9})?)");
    return std::regex_match(s, number);
}

bool HitCode(const std::string& s) {
    // "T20" and "S1" pass; "T0", "T05", "T21" and "B" fail.
    static const std::regex code(R"([SDT]([1-9]|1[0-9]|20)|SB|DB)");
    return std::regex_match(s, code);
}

}  // namespace

// Only a reference to the store is kept, so the store must outlive the service.
StatsService::StatsService(StatsStore& store, std::function<void(const std::string&)> log)
    : store_(store), log_(std::move(log)) {
    server_.set_payload_max_length(kMaxBody);
    // Headers and body go out in separate writes: without this every reply waits for a delayed ACK.
    server_.set_tcp_nodelay(true);
    // Five seconds, zero microseconds, for reading and for writing.
    server_.set_read_timeout(5, 0);
    server_.set_write_timeout(5, 0);
    Routes();
}

// With port 0, httplib's bind_to_any_port reports the port the system chose. Otherwise the bool
// result becomes the requested port or -1.
int StatsService::Bind(const std::string& host, int port) {
    if (port == 0) return server_.bind_to_any_port(host.c_str());
    return server_.bind_to_port(host.c_str(), port) ? port : -1;
}

bool StatsService::Listen() {
    return server_.listen_after_bind();
}

void StatsService::Stop() {
    server_.stop();
}

// Only the status and the reason reach the log, never the request body, so a key is not logged.
void StatsService::Refuse(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    res.set_content(json{{"error", why}}.dump(), "application/json");
    if (log_) log_(fmt::format("refused ({}): {}", status, why));
}

void StatsService::Routes() {
    server_.Post("/api/Games", [this](const httplib::Request& req, httplib::Response& res) {
        const auto body = ParseObject(req.body);
        if (!body) return Refuse(res, 400, "the body is no JSON object");
        const auto key = TextMember(*body, "apiKey");
        const auto game = TextMember(*body, "gameName", 64);
        const auto options = TextMember(*body, "options", 4096);
        // An empty apiKey passes this check, but KeyId rejects it, which gives 401.
        if (!key || !game || !options || game->empty())
            return Refuse(res, 400, "apiKey, gameName or options missing");
        const auto keyId = store_.KeyId(*key);
        if (!keyId) return Refuse(res, 401, "unknown API key");
        const std::int64_t id = store_.CreateGame(*keyId, *game, *options);
        // The id is written as a bare JSON number; the store keeps it below 2^53.
        res.set_content(fmt::format(R"({{"id": {}}})", id), "application/json");
    });

    server_.Post("/api/Results", [this](const httplib::Request& req, httplib::Response& res) {
        const auto body = ParseObject(req.body);
        if (!body) return Refuse(res, 400, "the body is no JSON object");
        const auto gameId = IdMember(*body, "gameId");
        const auto key = TextMember(*body, "apiKey");
        StatsStore::Dart dart;
        const auto player = TextMember(*body, "playerName", 64);
        const auto round = TextMember(*body, "round");
        const auto score = TextMember(*body, "score");
        const auto points = TextMember(*body, "Points");
        const auto hit = TextMember(*body, "Hit");
        const auto number = TextMember(*body, "Dart");
        // Example: round "12", score "-3.5", Points "60", Hit "T20", Dart "3" passes; Points "61"
        // or Hit "T21" gives 400.
        if (!gameId || !key || !player || player->empty() || !round || !SmallWholeNumber(*round, 100000) ||
            !score || !ScoreText(*score) || !points || !SmallWholeNumber(*points, 60) || !hit ||
            !HitCode(*hit) || !number || !SmallWholeNumber(*number, 100))
            return Refuse(res, 400, "a member of the dart is missing or malformed");
        const auto keyId = store_.KeyId(*key);
        if (!keyId) return Refuse(res, 401, "unknown API key");
        // std::stoi cannot fail here because SmallWholeNumber already checked Points.
        dart = {*player, *round, *score, std::stoi(*points), *hit, *number};
        // An unknown game and another key's game both give this 401, so a caller cannot tell
        // whether a game id exists.
        if (!store_.AddDart(*keyId, *gameId, dart)) return Refuse(res, 401, "no such game for this API key");
        res.set_content(R"({"stored": true})", "application/json");
    });

    // No key is asked for. Only the game id picks the game.
    server_.Post("/api/Winner", [this](const httplib::Request& req, httplib::Response& res) {
        const auto body = ParseObject(req.body);
        if (!body) return Refuse(res, 400, "the body is no JSON object");
        const auto gameId = IdMember(*body, "GameId");
        const auto winner = TextMember(*body, "Winner", 64);
        const auto round = TextMember(*body, "Round");
        if (!gameId || !winner || winner->empty() || !round || !SmallWholeNumber(*round, 100000))
            return Refuse(res, 400, "GameId, Winner or Round missing or malformed");
        switch (store_.SetWinner(*gameId, *winner, *round)) {
            case StatsStore::WinnerResult::NoGame:
                return Refuse(res, 404, "no such game");
            case StatsStore::WinnerResult::AlreadySet:
                return Refuse(res, 409, "this game already has its winner");
            case StatsStore::WinnerResult::Stored:
                break;
        }
        res.set_content(R"({"stored": true})", "application/json");
    });

    server_.Get("/", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(StatsPages::Index(store_), "text/html; charset=utf-8");
    });
    server_.Get(R"(/player/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        const auto page = StatsPages::Player(store_, req.matches[1].str());
        if (!page) {
            res.status = 404;
            res.set_content("<!DOCTYPE html><title>Not found</title><p>No such player.</p>",
                            "text/html; charset=utf-8");
            return;
        }
        res.set_content(*page, "text/html; charset=utf-8");
    });
    server_.set_exception_handler(
        [this](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
            // A std::exception's message becomes the error text in the reply and the log; any
            // other exception type keeps "internal error".
            std::string what = "internal error";
            try {
                if (ep) std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                what = e.what();
            }
            Refuse(res, 500, what);
        });
}
