#pragma once
// INetScreens: the screens of a network game, before the match: the form in which a game
// server is typed in, the master server's list of open games, the version check and the
// waiting room. CScreen implements them with the window; flow tests use a scripted fake.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class IGameClient;
class MasterClient;

class INetScreens {
  public:
    using Json = nlohmann::ordered_json;

    virtual ~INetScreens() = default;

    // The form: GAMENAME, SERVERIP, SERVERALIAS, SERVERPORT, all texts; nothing on Escape.
    // The values typed are kept for the next call of the run.
    virtual std::optional<Json> NetOptions() = 0;
    // The master server's list of open games that can take `NuPl` more players: the entry
    // chosen, as received (GAMENAME, SERVERIP, SERVERPORT...); nothing on Escape, or when
    // the master server cannot be reached or its list cannot be read.
    virtual std::optional<Json> ServerList(MasterClient& NetMasterClient, int NuPl) = 0;
    // Warns (ERROR and an 8-second message) when the server's version differs from ours.
    virtual void VersionCheck(const std::string& serverversion) = 0;
    // The waiting room until the match starts: the players of the match in the server's
    // order; an empty list when the master left (this machine's master included); nothing
    // when this slave left.
    virtual std::optional<std::vector<std::string>> Starting(IGameClient& NetClient, const std::string& NetStatus,
                                                             const std::vector<std::string>& LoPl,
                                                             const std::string& netgamename,
                                                             const std::string& Game) = 0;
    // The background alone, before a message band.
    virtual void ShowBackground() = 0;
    // After "master-player-has-left": waits for Escape, Enter or an arrow key.
    virtual void WaitEscapeEnterOrArrow() = 0;
};
