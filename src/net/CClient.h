#pragma once
// CClient: this machine's side of a network game on a game server. Every request is
// acknowledged before it returns; requests with a reply wait for the matching one and drop
// the rest. One byte buffer per connection, so split, joined or delayed messages lose nothing.
// Failures that make the match impossible log FATAL and raise ExitRequest (2: no answer,
// lost connection or the window closed meanwhile; 1: wrong data); at close_host they only
// log an ERROR. Waits are read in slices, so the program stays responsive between them.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/IGameClient.h"
#include "net/TcpConnection.h"
#include "net/Wire.h"

class CConfig;
class CLogs;

class CClient : public IGameClient {
  public:
    using Json = wire::Json;

    CClient(CLogs& logs, const CConfig& config);

    // ---- Set-up
    void connect_host(const std::string& host, int port) override;
    std::string GetServerVersion(const std::string& gamename) override;
    std::string join2(const std::string& gamename) override;
    void sendGame(const std::string& choosedGame) override;
    void sendOpts2(const Json& opts, int nbdarts) override;
    // The master's game module; the empty text when the master left before choosing.
    std::string getGame() override;
    Json getOpts2() override;
    Json SendLocalPlayers(const std::vector<std::string>& localPlayers) override;
    void send(const Json& message) override;
    void LeaveGame(const std::string& gamename, const std::vector<std::string>& localPlayers,
                   const std::string& netStatus) override;
    void close_host() override;

    // ---- Per dart
    void sendRandom(const NetRandomValue& rand, int actualround, int actualplayer, int playerlaunch) override;
    NetRandomValue getRandom(int actualround, int actualplayer, int playerlaunch) override;
    void play(int actualround, int actualplayer, int playerlaunch, const std::string& stroke) override;
    std::string WaitSomeonePlay(int actualround, int actualplayer, int playerlaunch,
                                const std::optional<std::string>& waitfor = std::nullopt) override;

    // ---- Requests nothing in the program uses, kept for servers that offer them
    void sendPlayers(const std::vector<std::string>& names);
    Json GetPlayers();
    void IAmReady(int nblocalplayers);

    std::string gamename;
    std::size_t BUFFER_SIZE = 256;
    // Seconds. One deadline per wait, not per read, so a peer dribbling bytes cannot hold us.
    double timeout = 3600;
    double cx_timeout = 10;
    double ack_timeout = 10;
    const std::string delim = "|";
    // Seconds of one slice of a wait; between slices BetweenSlices is called.
    double slice = 1;
    // True ends the wait and the program as a lost game would (the window was closed).
    std::function<bool()> BetweenSlices;

  private:
    enum class Got { Message, Timeout, Lost, TooLarge, Interrupted };
    Got NextMessage(std::string& text, TcpConnection::Clock::time_point deadline, std::string& error);
    TcpConnection::Clock::time_point DeadlineIn(double seconds) const;
    // Waits for the acknowledgement; false only while closing (the failure was logged).
    bool Ack();
    // The next reply as an object; ends the program on a time-out, a lost connection or wrong data.
    Json rcv(TcpConnection::Clock::time_point deadline);
    // Replies until `matches` takes one, within one deadline.
    Json WaitReply(const std::function<bool(const Json&)>& matches);
    [[noreturn]] void WrongData(const std::string& text);
    [[noreturn]] void Lost(const std::string& error);
    [[noreturn]] void Interrupted();

    CLogs& logs_;
    const CConfig& config_;
    TcpConnection cx_;
    wire::MessageBuffer buffer_;
    std::string lastText_;
    bool closing_ = false;
};
