#pragma once
// MasterClient: exchanges with the master server's directory of open network games.
// Every exchange is one connection: connect_master, one request (and for LIST its answer),
// close_cx. Requests are one JSON object without delimiter; the LIST answer ends with "|".
#include <string>

#include "net/TcpConnection.h"
#include "net/Wire.h"

class CLogs;

class MasterClient {
  public:
    using Json = wire::Json;

    explicit MasterClient(CLogs& logs);

    // Throws std::runtime_error when the master server cannot be reached in cx_timeout seconds.
    void connect_master(const std::string& TCP_IP, int TCP_PORT);
    // false: no (usable) answer or every game is full; 0: the directory is empty;
    // else the array of entries that can take `NuPl` more players, as received.
    Json wait_list(int NuPl);
    // `serverport` is the port as the menu holds it (a number or its text).
    void SendGameInfo(const std::string& servername, const std::string& serveralias, const Json& serverport,
                      const std::string& netgamename, const std::string& gametype,
                      const std::string& gamecreator, int NuPl);
    void JoinaGame(const std::string& gamename, int NuPl);
    void LeaveaGame(const std::string& gamename, int NuPl);
    void LaunchGame(const std::string& GameName);
    void CancelGame(const std::string& GameName);
    // False when the connection is gone (the caller only logs it).
    bool send(const Json& message);
    void close_cx();
    // The text before the delimiter, or nothing after a time-out, a closed connection or too much data.
    std::optional<std::string> rcv(char delim = wire::kDelimiter);

    std::size_t BUFFER_SIZE = 4096;
    // Seconds for connecting, and for the whole answer to LIST.
    double cx_timeout = 10;
    static constexpr int kMaxPlayers = 12;

  private:
    CLogs& logs_;
    TcpConnection cx_;
};
