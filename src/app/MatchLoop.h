#pragma once
// The match loop: plays one match of a game module for an ordered list of players, one
// step per dart, from the first dart to the record tables. It knows no rules (the game
// object does), no SDL (it draws through IMatchScreen) and no board (strokes come from an
// IStrokeSource, or from the game server for remote players), so it runs whole in tests.
#include <memory>
#include <string>
#include <vector>

#include "core/CGame.h"
#include "core/CPlayer.h"
#include "core/Options.h"

class CConfig;
class CLogs;
class CScores2;
class GTLocale;
class IGameClient;
class IMatchScreen;
class IStrokeSource;
class IUploader;
struct GameModule;

// The shared objects a match uses; the pointers may be null (no store, no uploader).
struct MatchServices {
    IMatchScreen& screen;
    IStrokeSource& strokes;
    CConfig& config;
    CLogs& logs;
    GTLocale& lang;
    CScores2* scores = nullptr;
    IUploader* uploader = nullptr;
};

// What the menu flow settled for this match.
struct MatchSettings {
    const GameModule* module = nullptr;
    GameOptions GameOpts;              // merged options
    std::vector<std::string> AllPl;    // every player, in playing order
    std::vector<std::string> LoPl;     // the players at this machine
    std::string NetStatus;             // "" in a local match, else "YOUAREMASTER" / "YOUARESLAVE"
    IGameClient* NetClient = nullptr;  // null in a local match
    int solo = 0;                      // end-of-turn pause in ms; 0: wait for the player button
    bool directplay = false;
};

struct MatchResult {
    std::string StatsScreen;  // the last record screen's answer: "startagain" or "escape"
    PlayerList Players;       // as the match ended
    std::unique_ptr<CGame> objGame;
    int actualround = 1;
};

// Plays the match. In direct play an "escape" on the last record screen ends the program
// (ExitRequest(0)).
MatchResult PlayMatch(MatchServices& services, const MatchSettings& settings);

// A whole-number setting; a value that is no whole number takes `fallback` with a WARNING.
long long WholeSetting(const CConfig& config, CLogs& logs, const std::string& section, const std::string& key,
                       long long fallback);
