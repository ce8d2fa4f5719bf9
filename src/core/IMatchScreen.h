#pragma once
// IMatchScreen: what the match loop draws on and plays: the game screen, the prompts, the
// window switches, the round and end sounds and the record tables, on top of what the
// rules use. CScreen implements it; loop tests use a recording fake, so a whole match
// runs without a window.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/CPlayer.h"
#include "core/Color.h"
#include "core/IGameHost.h"
#include "core/IScoreStore.h"
#include "core/Options.h"

class IMatchScreen : public IGameHost {
  public:
    // The scoreboard: every player line, the round, the remaining darts (the one about to be
    // thrown included), logo and headers; optionally a text on the logo shown for `Wait` ms.
    virtual void RefreshGameScreen(const PlayerList& LSTPlayers, int Round, int MaxRound, int RemDarts,
                                   int nbdarts, const std::string& LogoImg,
                                   const std::vector<std::string>& headers, int actualplayer,
                                   const std::optional<std::string>& TxtOnLogoText = std::nullopt,
                                   std::optional<int> Wait = std::nullopt) = 0;
    // The end-of-turn prompt.
    virtual void DisplayPressPlayer(const std::string& txt, const std::string& color = "red") = 0;
    // Toggle switches window / full screen; newresolution comes from a resize.
    virtual void CreateScreen(bool Toggle = false,
                              std::optional<std::pair<int, int>> newresolution = std::nullopt) = 0;
    // "VOLUME-UP" / "VOLUME-DOWN".
    virtual bool AdjustVolume(const std::string& key) = 0;
    virtual void SoundStartRound(const std::string& Player) = 0;
    virtual void SoundEndGame(const std::string& Player) = 0;
    // One record table; waits for the players' answer: "startagain" or "escape".
    // Throws when the page cannot be shown.
    virtual std::string DisplayRecords(const std::vector<ScoreTableRow>& data, const std::string& record,
                                       const std::string& gamename, const std::string& gameoptions,
                                       bool current = false) = 0;
    // The game and its options, shown in the game screen's options panel.
    virtual void SetGameInfo(const std::string& game, const GameOptions& opts) = 0;
    // The colour of the player at that position in the active colour set (any position).
    virtual Rgb PlayerColor(int position) const = 0;
    // The window size the player records are made for.
    virtual Resolution ScreenResolution() const = 0;
};
