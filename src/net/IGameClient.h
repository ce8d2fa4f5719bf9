#pragma once
// IGameClient: every call the match loop and the pass loop make on the connection to the
// game server during a network match. CClient implements it; loop tests use a fake.
// In a local match there is no client at all (a null pointer), never a dummy one.
//
// Rounds are 1-based, players 0-based positions in the common player list, darts
// 1-based within the turn. Strokes are hit codes ("T20", "SB") or button names.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

using NetRandomValue = nlohmann::ordered_json;  // what a game's GetRandom drew; null when nothing

class IGameClient {
  public:
    virtual ~IGameClient() = default;

    // ---- Set-up (pass loop)
    virtual void connect_host(const std::string& host, int port) = 0;
    // The server's version text; asked before join2.
    virtual std::string GetServerVersion(const std::string& gamename) = 0;
    // "YOUAREMASTER" or "YOUARESLAVE" (any other text: ask again).
    virtual std::string join2(const std::string& gamename) = 0;
    // Master: the chosen game module and its options with the darts per turn.
    virtual void sendGame(const std::string& choosedGame) = 0;
    virtual void sendOpts2(const nlohmann::ordered_json& opts, int nbdarts) = 0;
    // Slave: the game module and options the master chose.
    virtual std::string getGame() = 0;
    virtual nlohmann::ordered_json getOpts2() = 0;
    // Waiting room poll: this machine's players; the whole reply (REQUEST, PLAYERSNAMES).
    virtual nlohmann::ordered_json SendLocalPlayers(const std::vector<std::string>& localPlayers) = 0;
    // Waiting room: "LAUNCH" and "SHUFFLE" from the master's user.
    virtual void send(const nlohmann::ordered_json& message) = 0;
    // Leaving before the match: this machine's players and status.
    virtual void LeaveGame(const std::string& gamename, const std::vector<std::string>& localPlayers,
                           const std::string& netStatus) = 0;
    // End of the match or of the network game: "EXIT" and the connection closed.
    virtual void close_host() = 0;

    // ---- Per dart (match loop)
    // Master, after PreDartsChecks: what its game drew for this dart.
    virtual void sendRandom(const NetRandomValue& rand, int actualround, int actualplayer,
                            int playerlaunch) = 0;
    // Slave, before PreDartsChecks: the master's draw for the same dart.
    virtual NetRandomValue getRandom(int actualround, int actualplayer, int playerlaunch) = 0;
    // A stroke of a player of this machine (also "PLAYERBUTTON" after the end-of-turn wait).
    virtual void play(int actualround, int actualplayer, int playerlaunch, const std::string& stroke) = 0;
    // The stroke of a remote player, in upper case. With `waitfor`, only that stroke ends the wait.
    virtual std::string WaitSomeonePlay(int actualround, int actualplayer, int playerlaunch,
                                        const std::optional<std::string>& waitfor = std::nullopt) = 0;
};
