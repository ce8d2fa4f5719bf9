/*
 * Talks to the master server that lists network games: each call sends one JSON request, and only
 * wait_list here reads an answer. It collects bytes until a delimiter within one cx_timeout
 * deadline. Send failures are logged and reported as false, which the announcement methods ignore.
 * wait_list filters the listed games down to those with room for this machine's players.
 */
#include "net/MasterClient.h"

#include <fmt/format.h>

#include <charconv>

#include "config/CLogs.h"

namespace {

using Json = wire::Json;

// PLAYERS as a whole number (a number or its text); nothing when it is neither.
std::optional<long long> PlayerCount(const Json& v) {
    // Example: PLAYERS 3.9 is truncated to 3 and the text "3" gives 3, while "3 " or an empty text
    // is rejected because from_chars must consume every character.
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) return static_cast<long long>(v.get<double>());
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        long long n = 0;
        const char* end = s.data() + s.size();
        auto [p, ec] = std::from_chars(s.data(), end, n);
        if (ec == std::errc() && p == end) return n;
    }
    return std::nullopt;
}

}  // namespace

MasterClient::MasterClient(CLogs& logs) : logs_(logs) {
    IgnoreSigpipe();
}

void MasterClient::connect_master(const std::string& TCP_IP, int TCP_PORT) {
    cx_.Connect(TCP_IP, TCP_PORT, cx_timeout);
}

void MasterClient::close_cx() {
    cx_.Close();
}

bool MasterClient::send(const Json& message) {
    const std::string text = wire::Text(message);
    logs_.Log("DEBUG", fmt::format("Sending to master server : {}... ", text));
    std::string error;
    if (cx_.SendAll(text, &error)) return true;
    logs_.Log("ERROR", fmt::format("Unable to send to master server : {}", error));
    return false;
}

std::optional<std::string> MasterClient::rcv(char delim) {
    const auto deadline =
        TcpConnection::Clock::now() +
        std::chrono::duration_cast<TcpConnection::Clock::duration>(std::chrono::duration<double>(cx_timeout));
    // The buffer lives for this call only; the text up to the first delimiter is returned, without
    // the delimiter itself.
    std::string buffer;
    for (;;) {
        TcpConnection::ReadResult r = cx_.ReadSome(BUFFER_SIZE, deadline);
        if (r.status == TcpConnection::ReadStatus::Timeout) {
            logs_.Log("ERROR", fmt::format("Master Server reached timeout ({} sec)", cx_timeout));
            return std::nullopt;
        }
        if (r.status != TcpConnection::ReadStatus::Data) {
            logs_.Log("ERROR",
                      fmt::format("Master Server closed the connection before answering ({})", r.error));
            return std::nullopt;
        }
        buffer += r.bytes;
        if (const auto at = buffer.find(delim); at != std::string::npos) return buffer.substr(0, at);
        // Checked after the delimiter search, so an answer whose delimiter arrived is returned
        // even if the buffer grew past the limit.
        if (buffer.size() > wire::kMaxMessageBytes) {
            logs_.Log("ERROR", fmt::format("Master Server answer over {} bytes", wire::kMaxMessageBytes));
            return std::nullopt;
        }
    }
}

MasterClient::Json MasterClient::wait_list(int NuPl) {
    // The result is false on any failure or when no game has room. It is the number 0 when the
    // server answers with an object holding only RESPONSE EMPTY, and otherwise an array of game
    // entries.
    if (!send(Json{{"REQUEST", "LIST"}})) return false;
    std::optional<std::string> text = rcv();
    if (!text || text->empty()) return false;
    std::optional<Json> answer = wire::Parse(*text);
    if (!answer) {
        logs_.Log("ERROR", fmt::format("Error loading json data for : {}", *text));
        return false;
    }
    if (answer->is_object() && answer->size() == 1 && answer->value("RESPONSE", Json()) == "EMPTY") return 0;
    if (!answer->is_array()) {
        logs_.Log("ERROR", fmt::format("Error loading json data for : {}", *text));
        return false;
    }
    Json open = Json::array();
    for (const Json& entry : *answer) {
        // Entries without a usable PLAYERS count are skipped silently rather than failing the
        // whole list.
        if (!entry.is_object() || !entry.contains("PLAYERS")) continue;
        const std::optional<long long> players = PlayerCount(entry["PLAYERS"]);
        if (!players) continue;
        // Example: an entry with PLAYERS 3 is kept for NuPl 2 only when kMaxPlayers is at least 5.
        if (*players + NuPl <= kMaxPlayers) open.push_back(entry);
    }
    if (open.empty()) return false;
    return open;
}

void MasterClient::SendGameInfo(const std::string& servername, const std::string& serveralias,
                                const Json& serverport, const std::string& netgamename,
                                const std::string& gametype, const std::string& gamecreator, int NuPl) {
    // The alias, when not empty, is announced instead of the server name.
    send(Json{{"REQUEST", "CREATION"},
              {"SERVERIP", serveralias.empty() ? servername : serveralias},
              {"SERVERPORT", serverport},
              {"GAMENAME", netgamename},
              {"GAMETYPE", gametype},
              {"GAMECREATOR", gamecreator},
              {"PLAYERS", NuPl}});
}

void MasterClient::JoinaGame(const std::string& gamename, int NuPl) {
    send(Json{{"REQUEST", "JOIN"}, {"GAMENAME", gamename}, {"PLAYERS", NuPl}});
}

void MasterClient::LeaveaGame(const std::string& gamename, int NuPl) {
    send(Json{{"REQUEST", "LEAVE"}, {"GAMENAME", gamename}, {"PLAYERS", NuPl}});
}

void MasterClient::LaunchGame(const std::string& GameName) {
    send(Json{{"REQUEST", "LAUNCH"}, {"GAMENAME", GameName}});
}

void MasterClient::CancelGame(const std::string& GameName) {
    send(Json{{"REQUEST", "CANCEL"}, {"GAMENAME", GameName}});
}
