/*
 * Speaks the game server's protocol over one TCP connection: each request goes out as JSON text
 * plus delimiter and is followed by a wait for an ACK. NextMessage splits buffered bytes into
 * messages and reads in slices up to a deadline. rcv parses one reply, WaitReply skips replies
 * until a predicate accepts one, and the public requests build on these. closing_, set by
 * close_host, turns failures in sending and acknowledging from a program exit into a logged error.
 */
#include "net/CClient.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "config/CLogs.h"
#include "core/Clock.h"
#include "core/Exit.h"

namespace {

using Json = wire::Json;

// An empty array counts as a text list, since all_of holds on no elements.
bool IsTextList(const Json& v) {
    return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_string(); });
}

// Long or binary data is cut for the log line.
std::string ForLog(const std::string& text) {
    // Example: a 600-byte text becomes its first 512 bytes followed by "... (600 bytes)"; texts of
    // 512 bytes or fewer pass unchanged.
    constexpr std::size_t kMax = 512;
    if (text.size() <= kMax) return text;
    return text.substr(0, kMax) + fmt::format("... ({} bytes)", text.size());
}

// All three keys must be present and equal to the given numbers. A reply carrying the values as
// text, such as "3", does not match 3, so it is treated as belonging to another dart.
bool SameDart(const Json& m, int round, int player, int launch) {
    return m.contains("ACTUALROUND") && m.contains("ACTUALPLAYER") && m.contains("PLAYERLAUNCH") &&
           m["ACTUALROUND"] == round && m["ACTUALPLAYER"] == player && m["PLAYERLAUNCH"] == launch;
}

}  // namespace

CClient::CClient(CLogs& logs, const CConfig& config) : logs_(logs), config_(config) {
    IgnoreSigpipe();
}

// Converts seconds given as a double to the connection clock's own duration, so fractions work:
// 0.25 gives a point a quarter second from now.
TcpConnection::Clock::time_point CClient::DeadlineIn(double seconds) const {
    return TcpConnection::Clock::now() +
           std::chrono::duration_cast<TcpConnection::Clock::duration>(std::chrono::duration<double>(seconds));
}

// Resets the message buffer and the closing flag first. Bytes left over from an earlier connection
// are then never parsed as replies, and a reconnection after close_host again treats failures as
// fatal.
void CClient::connect_host(const std::string& host, int port) {
    buffer_ = wire::MessageBuffer();
    closing_ = false;
    cx_.Connect(host, port, cx_timeout);
}

CClient::Got CClient::NextMessage(std::string& text, TcpConnection::Clock::time_point deadline,
                                  std::string& error) {
    for (;;) {
        switch (buffer_.Next(text)) {
            case wire::MessageBuffer::Status::Message:
                return Got::Message;
            case wire::MessageBuffer::Status::TooLarge:
                text = fmt::format("message over {} bytes", wire::kMaxMessageBytes);
                return Got::TooLarge;
            case wire::MessageBuffer::Status::Incomplete:
                break;
        }
        // Each read waits at most one slice. Example: with slice 1 and a deadline 2.5 s away, the
        // reads end at 1 s and 2 s as slice time-outs; the third is bounded by the deadline
        // itself, and its time-out is the real one.
        const auto until = std::min(deadline, DeadlineIn(slice));
        TcpConnection::ReadResult r = cx_.ReadSome(BUFFER_SIZE, until);
        switch (r.status) {
            case TcpConnection::ReadStatus::Data:
                buffer_.Append(r.bytes);
                break;
            case TcpConnection::ReadStatus::Timeout:
                // until is below the deadline except on the read the deadline itself bounds, so a
                // time-out here is just the end of a slice; an unset or false BetweenSlices keeps
                // reading.
                if (until < deadline) {
                    if (BetweenSlices && BetweenSlices()) return Got::Interrupted;
                    break;
                }
                error = r.error;
                return Got::Timeout;
            case TcpConnection::ReadStatus::Closed:
            case TcpConnection::ReadStatus::Error:
                error = r.error;
                return Got::Lost;
        }
    }
}

void CClient::Lost(const std::string& error) {
    logs_.Log("FATAL", fmt::format("Connection with game server lost ({}). Aborting.", error));
    throw ExitRequest(2);
}

void CClient::Interrupted() {
    logs_.Log("FATAL", "The window was closed while waiting for the game server. Aborting.");
    throw ExitRequest(2);
}

void CClient::WrongData(const std::string& text) {
    logs_.Log("ERROR", fmt::format("Wrong data : {}", ForLog(text)));
    throw ExitRequest(1);
}

bool CClient::Ack() {
    // One deadline covers the whole acknowledgement wait, so unrelated messages arriving meanwhile
    // do not extend it.
    const auto deadline = DeadlineIn(ack_timeout);
    for (;;) {
        std::string text, error;
        switch (NextMessage(text, deadline, error)) {
            case Got::Message: {
                logs_.Log("DEBUG", fmt::format("Received : {}", ForLog(text)));
                std::optional<Json> m = wire::Parse(text);
                if (m && m->is_object() && m->value("REQUEST", Json()) == "ACK") return true;
                continue;  // anything else before the acknowledgement is dropped
            }
            case Got::Timeout:
                // While closing, each failure is logged and reported as false so close_host can
                // still close the connection; otherwise it ends the program.
                if (closing_) {
                    logs_.Log("ERROR",
                              fmt::format("No acknowledgement of EXIT within {} sec from game server.",
                                          ack_timeout));
                    return false;
                }
                logs_.Log("DEBUG", fmt::format("Error was {}", error));
                logs_.Log("FATAL",
                          fmt::format("Cannot get ACK in delay ({} sec) from remote server. Aborting. Sorry "
                                      "the cause is probably a bug in server or a version mismatch.",
                                      ack_timeout));
                throw ExitRequest(2);
            case Got::Lost:
                if (closing_) {
                    logs_.Log("ERROR",
                              fmt::format("Connection with game server lost while closing ({}).", error));
                    return false;
                }
                // Lost, WrongData and Interrupted never return, so no case falls through into the
                // next one.
                Lost(error);
            case Got::TooLarge:
                if (closing_) {
                    logs_.Log("ERROR", fmt::format("Wrong data : {}", text));
                    return false;
                }
                WrongData(text);
            case Got::Interrupted:
                if (closing_) {
                    logs_.Log("ERROR", "The window was closed while closing the game server's connection.");
                    return false;
                }
                Interrupted();
        }
    }
}

// The caller's deadline is passed through so that WaitReply's repeated calls share one time limit.
CClient::Json CClient::rcv(TcpConnection::Clock::time_point deadline) {
    std::string text, error;
    switch (NextMessage(text, deadline, error)) {
        case Got::Message:
            break;
        case Got::Timeout:
            logs_.Log("FATAL",
                      fmt::format("Bad data received or timeout ({}) has been reached for connection with "
                                  "game server. Aborting.",
                                  timeout));
            throw ExitRequest(2);
        case Got::Lost:
            Lost(error);
        case Got::TooLarge:
            WrongData(text);
        case Got::Interrupted:
            Interrupted();
    }
    logs_.Log("DEBUG", fmt::format("OK. Received : {}", ForLog(text)));
    std::optional<Json> m = wire::Parse(text);
    // Only JSON objects are replies; an array or scalar ends the program as wrong data.
    if (!m || !m->is_object()) WrongData(text);
    // Kept for the callers, whose field checks pass this raw text to WrongData rather than a
    // re-serialised object.
    lastText_ = text;
    return std::move(*m);
}

CClient::Json CClient::WaitReply(const std::function<bool(const Json&)>& matches) {
    // Example: with timeout 3600, non-matching replies arriving every minute are skipped, and the
    // wait still ends at the hour through rcv's time-out.
    const auto deadline = DeadlineIn(timeout);
    for (;;) {
        Json m = rcv(deadline);
        if (matches(m)) return m;
    }
}

void CClient::send(const Json& message) {
    const std::string text = wire::Text(message);
    logs_.Log("DEBUG", fmt::format("Sending to game server : {}... ", ForLog(text)));
    std::string error;
    // The delimiter is appended on the wire so the server can split messages; the ACK wait begins
    // only after the whole text was sent.
    if (!cx_.SendAll(text + delim, &error)) {
        // During close_host a failed send is only logged, and the ACK wait is skipped.
        if (closing_) {
            logs_.Log("ERROR", fmt::format("Connection with game server lost while closing ({}).", error));
            return;
        }
        Lost(error);
    }
    Ack();
}

std::string CClient::GetServerVersion(const std::string& name) {
    logs_.Log("DEBUG", "Getting server version...");
    send(Json{{"REQUEST", "GETVERSION"}, {"GAMENAME", name}});
    Json m = WaitReply([](const Json& r) { return r.value("REQUEST", Json()) == "VERSION"; });
    if (!m.contains("VERSION") || !m["VERSION"].is_string()) WrongData(lastText_);
    return m["VERSION"].get<std::string>();
}

std::string CClient::join2(const std::string& name) {
    // Stored before sending, since every later request carries this name in GAMENAME.
    gamename = name;
    send(Json{{"REQUEST", "JOIN"}, {"GAMENAME", gamename}});
    Json m = WaitReply([](const Json& r) { return r.contains("NETSTATUS"); });
    if (!m["NETSTATUS"].is_string()) WrongData(lastText_);
    return m["NETSTATUS"].get<std::string>();
}

void CClient::sendGame(const std::string& choosedGame) {
    send(Json{{"GAMENAME", gamename}, {"REQUEST", "HEREISCHOOSEDGAME"}, {"CHOOSEDGAME", choosedGame}});
}

void CClient::sendOpts2(const Json& opts, int nbdarts) {
    send(Json{
        {"GAMENAME", gamename}, {"REQUEST", "HEREAREGAMEOPTS"}, {"GAMEOPTS", opts}, {"NBDARTS", nbdarts}});
}

std::string CClient::getGame() {
    send(Json{{"GAMENAME", gamename}, {"REQUEST", "GETCHOOSEDGAME"}});
    Json m = WaitReply([](const Json& r) { return r.contains("CHOOSEDGAME"); });
    const Json& g = m["CHOOSEDGAME"];
    if (g.is_null()) return {};
    if (!g.is_string()) WrongData(lastText_);
    return g.get<std::string>();
}

CClient::Json CClient::getOpts2() {
    send(Json{{"GAMENAME", gamename}, {"REQUEST", "GAMEOPTS"}});
    Json m = WaitReply([](const Json& r) { return r.contains("GAMEOPTS"); });
    // An object or null is accepted and returned unchanged, so a caller can receive null rather
    // than an empty object.
    if (!m["GAMEOPTS"].is_object() && !m["GAMEOPTS"].is_null()) WrongData(lastText_);
    return m["GAMEOPTS"];
}

CClient::Json CClient::SendLocalPlayers(const std::vector<std::string>& localPlayers) {
    send(Json{{"GAMENAME", gamename}, {"REQUEST", "READY"}, {"PLAYERSNAMES", localPlayers}});
    Json m = WaitReply([](const Json& r) { return r.contains("REQUEST"); });
    // REQUEST must be text. PLAYERSNAMES is optional, but when present it must be an array of
    // texts; an empty array passes.
    if (!m["REQUEST"].is_string()) WrongData(lastText_);
    if (m.contains("PLAYERSNAMES") && !IsTextList(m["PLAYERSNAMES"])) WrongData(lastText_);
    return m;
}

void CClient::LeaveGame(const std::string& name, const std::vector<std::string>& localPlayers,
                        const std::string& netStatus) {
    send(Json{
        {"REQUEST", "LEAVE"}, {"GAMENAME", name}, {"NETSTATUS", netStatus}, {"PLAYERSNAMES", localPlayers}});
}

void CClient::close_host() {
    TheClock().Pause(1000);
    // Set before the EXIT request so that a failed send or missing ACK is only logged; the
    // connection is then closed whatever happened.
    closing_ = true;
    // Nothing is sent on a connection that is not open, but Close still runs.
    if (cx_.IsOpen()) send(Json{{"GAMENAME", gamename}, {"REQUEST", "EXIT"}});
    cx_.Close();
}

void CClient::sendRandom(const NetRandomValue& rand, int actualround, int actualplayer, int playerlaunch) {
    send(Json{{"GAMENAME", gamename},
              {"REQUEST", "HEREARERANDOMVALUES"},
              {"RANDOMVALUES", rand},
              {"ACTUALPLAYER", actualplayer},
              {"ACTUALROUND", actualround},
              {"PLAYERLAUNCH", playerlaunch}});
}

NetRandomValue CClient::getRandom(int actualround, int actualplayer, int playerlaunch) {
    send(Json{{"GAMENAME", gamename},
              {"REQUEST", "RANDOMVALUES"},
              {"ACTUALROUND", actualround},
              {"ACTUALPLAYER", actualplayer},
              {"PLAYERLAUNCH", playerlaunch}});
    // Both the request name and the dart indices must match, so a RANDOMVALUES reply for another
    // dart is skipped rather than used.
    Json m = WaitReply([&](const Json& r) {
        return r.value("REQUEST", Json()) == "RANDOMVALUES" &&
               SameDart(r, actualround, actualplayer, playerlaunch);
    });
    if (!m.contains("RANDOMVALUES")) WrongData(lastText_);
    logs_.Log("DEBUG", fmt::format("Received acceptables random values {} for player {}",
                                   wire::Text(m["RANDOMVALUES"]), actualplayer));
    return m["RANDOMVALUES"];
}

void CClient::play(int actualround, int actualplayer, int playerlaunch, const std::string& stroke) {
    send(Json{{"GAMENAME", gamename},
              {"REQUEST", "PLAY"},
              {"ACTUALPLAYER", actualplayer},
              {"ACTUALROUND", actualround},
              {"PLAYERLAUNCH", playerlaunch},
              {"PLAY", stroke}});
}

std::string CClient::WaitSomeonePlay(int actualround, int actualplayer, int playerlaunch,
                                     const std::optional<std::string>& waitfor) {
    Json request{{"GAMENAME", gamename},
                 {"REQUEST", "WAIT4PLAYER"},
                 {"ACTUALPLAYER", actualplayer},
                 {"ACTUALROUND", actualround},
                 {"PLAYERLAUNCH", playerlaunch}};
    if (waitfor) request["WAITFOR"] = *waitfor;
    send(request);
    std::string played;
    // WrongData inside the predicate throws out through WaitReply, so a matching reply without a
    // text PLAY ends the program.
    WaitReply([&](const Json& r) {
        if (r.value("REQUEST", Json()) != "SOMEONEPLAYED" ||
            !SameDart(r, actualround, actualplayer, playerlaunch))
            return false;
        if (!r.contains("PLAY") || !r["PLAY"].is_string()) WrongData(lastText_);
        played = r["PLAY"].get<std::string>();
        // Bytes go through unsigned char before toupper, as the C library requires for values
        // outside ASCII. Example: "t20" becomes "T20".
        std::transform(played.begin(), played.end(), played.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // waitfor is compared as given with the upper-cased stroke, so only an upper-case waitfor
        // can match. Other strokes for the same dart are skipped, and the wait goes on.
        return !waitfor || played == *waitfor;
    });
    if (waitfor)
        logs_.Log("DEBUG", fmt::format("Received {} from remote server, as expected !", played));
    else
        logs_.Log("DEBUG", fmt::format("Received acceptable hit : {} from remote server.", played));
    return played;
}

void CClient::sendPlayers(const std::vector<std::string>& names) {
    send(Json{{"GAMENAME", gamename}, {"REQUEST", "HEREAREPLAYERNAMES"}, {"PLAYERNAMES", names}});
}

CClient::Json CClient::GetPlayers() {
    send(Json{{"GAMENAME", gamename}, {"REQUEST", "PLAYERNAMES"}});
    // PLAYERNAMES is returned without any check of its type.
    return WaitReply([](const Json& r) { return r.contains("PLAYERNAMES"); })["PLAYERNAMES"];
}

void CClient::IAmReady(int nblocalplayers) {
    send(Json{{"GAMENAME", gamename}, {"REQUEST", "READY"}, {"NBLOCALPLAYERS", nblocalplayers}});
    // Both requests are acknowledged separately, with a one-second pause between them, before the
    // wait for EVERYBODYISREADY.
    TheClock().Pause(1000);
    send(Json{{"GAMENAME", gamename}, {"REQUEST", "ISEVERYBODYREADY"}});
    WaitReply([](const Json& r) { return r.value("REQUEST", Json()) == "EVERYBODYISREADY"; });
}
