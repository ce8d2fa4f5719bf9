#pragma once
// IMenuScreens: the screens the menu flow and the first-start calibration walk through.
// CScreen implements them with the window; flow tests use a scripted fake. A player who
// backs out of a menu with Escape makes it return false or nothing.
#include <optional>
#include <string>
#include <vector>

#include "core/Options.h"
#include "core/OrderedMap.h"
#include "core/Setting.h"

class IMenuScreens {
  public:
    virtual ~IMenuScreens() = default;

    // The names the names menu starts with: `localplayers` split at ",", else the user's name.
    virtual std::vector<std::string> InitLoPl(const SettingValue& localplayers) = 0;
    // "local", "netmaster" or "netmanual"; Escape ends the program (ExitRequest(0)).
    virtual std::string GameType() = 0;
    // Edits the names in place; true when confirmed, false on Escape.
    virtual bool PlayersNamesMenu3(std::vector<std::string>& AllPl) = 0;
    virtual std::vector<std::string> GetGameList() = 0;
    // The chosen game, or nothing on Escape.
    virtual std::optional<std::string> GameList(const std::vector<std::string>& Games) = 0;
    // Edits the options in place; true when confirmed, false on Escape.
    virtual bool OptionsMenu2(GameOptions& GameOpts, const std::string& Game) = 0;
    // The chosen port; Escape ends the program (ExitRequest(0)).
    virtual std::string SelectPort(const std::vector<std::string>& ports) = 0;
    // The calibration wizard: target name -> the board's raw code ("" for a skipped target).
    virtual OrderedMap<std::string> GetConfig() = 0;

    virtual bool PlaySound(const std::string& soundId) = 0;
    virtual void InfoMessage(const std::vector<std::string>& texts, int waitMs = 3000,
                             const std::string& color = "", const std::string& position = "bottom",
                             const std::string& size = "normal") = 0;
};
