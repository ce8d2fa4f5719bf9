// The first local menus: the starting names, the game type, and the list of games.
#include <fmt/format.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "config/CConfig.h"
#include "config/CLogs.h"
#include "config/GTLocale.h"
#include "core/Exit.h"
#include "core/GameModule.h"
#include "input/CInput.h"
#include "screen/CScreen.h"

namespace {
int I(double v) {
    return static_cast<int>(v);
}

// getlogin() needs a controlling terminal; the password entry of the effective user does not.
std::string LoginName() {
    if (const passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_name && *pw->pw_name)
        return pw->pw_name;
    // LOGNAME is tried before USER, and a variable that is set but empty counts as unset.
    for (const char* var : {"LOGNAME", "USER"})
        if (const char* v = std::getenv(var); v != nullptr && *v) return v;
    // An empty result makes InitLoPl use the translated "Player" followed by 1.
    return "";
}
}  // namespace

std::vector<std::string> CScreen::InitLoPl(const SettingValue& localplayers) {
    // Only a setting holding non-empty text is split. Any other kind of value, or empty text,
    // falls back to the login name.
    if (localplayers.IsText() && !localplayers.Text().empty()) {
        std::vector<std::string> names;
        const std::string& s = localplayers.Text();
        std::size_t start = 0;
        // Empty fields are kept and names are not trimmed: "Ann,,Bob" gives three names, the
        // middle one empty, and "Ann," gives "Ann" and an empty name.
        for (;;) {
            const std::size_t comma = s.find(',', start);
            names.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return names;
    }
    std::string login = LoginName();
    if (login.empty()) login = Lang.lang("Player") + "1";
    return {login};
}

std::string CScreen::GameType() {
    static const std::vector<std::string> kinds{"arrows", "fx", "alpha", "math"};
    static const std::vector<std::string> specials{
        "escape", "TOGGLEFULLSCREEN", "single-click", "double-click", "resize", "VOLUME-UP", "VOLUME-DOWN"};
    struct Row {
        const char* key;
        const char* label;
        const char* zone;
    };
    static const Row rows[] = {{"F1", "game-type-local", "f1"},
                               {"F2", "game-type-master", "f2"},
                               {"F3", "game-type-manual", "f3"},
                               {"Esc", "exit", "escape"}};
    for (;;) {
        const double w = res.x, h = res.y;
        // S is a row's height, X the left margin and N the width of the label box, which leaves
        // one more margin on the right. At 1280x800: S=53, X=85, N=1280-85-138=1057.
        const int S = I(h / 15), X = I(w / 15), N = I(w - X - (X + S));
        DisplayBackground();
        MenuHeader(Lang.lang("game-type"));
        std::vector<std::pair<Zone, std::string>> zones;
        for (int r = 0; r < 4; ++r) {
            // Rows start at a quarter of the height and are spaced 1.5*S apart. At 800 high that
            // gives tops of 200, 279, 358 and 437, so no two zones overlap.
            const int top = I(h / 4) + r * I(1.5 * S);
            BlitRect(X, top, S, S, Role("blue"), 2, Role("black"));
            BlitRect(X + S, top, N, S, Role("black"), 2, Role("black"));
            if (auto fit = ScaleTxt(rows[r].key, S - 2 * space, S))
                DrawText(rows[r].key, fit->size, X + space, top + space + fit->dy, TextRole("black"));
            const std::string label = Lang.lang(rows[r].label);
            if (auto fit = ScaleTxt(label, N - 2 * space, S))
                DrawText(label, fit->size, X + S + space, top + space + fit->dy, TextRole("white"));
            // Only the label box answers a click; the key square beside it does not.
            zones.push_back({Zone{X + S, top, N, S}, rows[r].zone});
        }
        UpdateScreen();

        InputEvent event = Inputs->ListenInputs(kinds, specials, {}, "menus");
        for (const auto& [zone, name] : zones)
            if (IsClicked(zone, event)) event = InputEvent(name);
        if (event == "f1") return "local";
        if (event == "f2") return "netmaster";
        if (event == "f3") return "netmanual";
        // The layout is recomputed at the top of each pass, so after a resize or a fullscreen
        // toggle the loop redraws the menu at the new size.
        if (event == "resize") {
            CreateScreen(false, Inputs->newresolution);
        } else if (event == "TOGGLEFULLSCREEN") {
            CreateScreen(true);
        } else if (event == "+" || event == "-" || event == "VOLUME-UP" || event == "VOLUME-DOWN") {
            AdjustVolume(event.Text());
        } else if (event == "escape") {
            // Escape does not return to a caller: it leaves the program through the ExitRequest
            // exception.
            throw ExitRequest(0);
        }
    }
}

// C++ has no module files to scan: the games are the modules built into the program.
std::vector<std::string> CScreen::GetGameList() {
    std::vector<std::string> names;
    for (const GameModule* m : GameModules()) names.push_back(m->name);
    Logs.Log("DEBUG", fmt::format("Found these games : {}", fmt::join(names, "/")));
    // With no modules built in, the game names listed in the configuration are used instead.
    if (names.empty()) return Config.officialgames;
    return names;
}

std::string CScreen::GetDesc(const std::string& Game) const {
    return Lang.lang("Description-" + Game);
}
