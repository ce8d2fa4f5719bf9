// The screens of a network game before its match: the form in which a game server is typed
// in, the master server's list of open games, the version check and the waiting room.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "config/CConfig.h"
#include "config/CLogs.h"
#include "config/GTLocale.h"
#include "core/Clock.h"
#include "core/Random.h"
#include "core/Utf8.h"
#include "input/CInput.h"
#include "net/IGameClient.h"
#include "net/MasterClient.h"
#include "screen/CScreen.h"

namespace {

using Json = INetScreens::Json;

// Runs the pre-match screens of a network game as blocking loops that redraw from the current
// window size on every pass and turn clicks on drawn zones into the matching key names before one
// shared dispatch. NetOptions edits four settings and returns them as a JSON object. ServerList
// fetches open games through the master client, waiting and refreshing while there are none, and
// BrowseServerList lets the user pick one. VersionCheck warns when the versions differ, and
// Starting polls the game client for the player list until a launch, an abort or a name clash.
int I(double v) {
    return static_cast<int>(v);
}

// Whole seconds of the shared clock; the refresh and poll deadlines below are kept in this unit,
// so they move in steps of one second.
long long NowSeconds() {
    return TheClock().NowMs() / 1000;
}

// A wait between polls that nobody sees: scaled like every pause, yet never a busy loop
// when the time scale makes the pause nothing.
void PollPause(int ms) {
    const std::int64_t before = TheClock().NowMs();
    TheClock().Pause(ms);
    // If the scaled pause cost under 10 ms of real time, a further 10 ms sleep follows; a pause
    // that takes 0 ms still leaves the calling loop idle for 10 ms.
    if (TheClock().NowMs() - before < 10) TheClock().Sleep(10);
}

// Game names are shown in lower case (the letters of the ASCII range).
std::string Lower(std::string s) {
    // Only bytes 'A'..'Z' change, so multi-byte UTF-8 sequences, whose bytes are all above 0x7F,
    // pass through unchanged.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
    // Only the first occurrence is replaced; a text without what comes back unchanged.
    if (const auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// A single character typed into a field; nothing for key names ("up", "f2") and the space.
std::optional<std::string> Typed(const InputEvent& e) {
    // A number event becomes its digits as text, e.g. 7 gives "7".
    if (e.IsNumber()) return std::to_string(e.Number());
    // Key names are longer than one character, so the length test drops them.
    if (e.IsText() && Utf8Length(e.Text()) == 1 && e.Text() != " ") return e.Text();
    return std::nullopt;
}

// A value of the list as shown: a text as it is, anything else in its JSON form.
std::string CellText(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    // A null value shows as an empty cell rather than the word null.
    if (v.is_null()) return "";
    return v.dump();
}

// Width of a column of the list in units of a 17th of the window's width.
int ColumnFactor(const std::string& key, bool portrait) {
    // Portrait keeps only players and game name, 3 + 8 = 11 of the 17 units.
    if (portrait) return key == "PLAYERS" ? 3 : key == "GAMENAME" ? 8 : 0;
    // The landscape factors add up to 15, and with the one-unit left margin they fill 16 of the 17
    // units; ID and any unknown key get 0, so their columns are skipped.
    static const std::array<std::pair<const char*, int>, 8> factors{{{"ID", 0},
                                                                     {"STATUS", 2},
                                                                     {"PLAYERS", 2},
                                                                     {"GAMENAME", 3},
                                                                     {"SERVERIP", 2},
                                                                     {"SERVERPORT", 2},
                                                                     {"GAMECREATOR", 2},
                                                                     {"GAMETYPE", 2}}};
    for (const auto& [name, factor] : factors)
        if (key == name) return factor;
    return 0;
}

// A name of this machine that the game's list holds more often than this machine does:
// another machine uses it too, and both would play that player.
std::optional<std::string> SharedName(const std::vector<std::string>& all,
                                      const std::vector<std::string>& local) {
    // Example: all {"a","b","a"}, local {"a"}: "a" counts 2 in all and 1 in local, so "a" is
    // returned.
    for (const std::string& name : local)
        if (std::count(all.begin(), all.end(), name) > std::count(local.begin(), local.end(), name))
            return name;
    return std::nullopt;
}

// The maximum length of each field in UTF-8 characters, in the order name, server, alias, port.
// Both arrays are indexed by field number, so they must keep the order of the values in
// NetOptions.
constexpr std::array<std::size_t, 4> kFieldLength{20, 60, 60, 10};
constexpr std::array<const char*, 4> kFieldLabel{"net-options-netgamename", "net-options-servername",
                                                 "net-options-serveralias", "net-options-serverport"};
// The number of rows the game list shows at once; a longer list scrolls.
constexpr int kListRows = 10;

}  // namespace

// ---------------------------------------------------------------- the form

std::optional<Json> CScreen::NetOptions() {
    // The settings are read once per screen object, so a later call shows the values edited before
    // instead of rereading the configuration.
    if (!netOptionsRead_) {
        netOptionsRead_ = true;
        const std::string name = Config.GetValue("SectionAdvanced", "netgamename").Text();
        // An empty setting gets "game" plus five random digits, e.g. game48213. A configured name
        // is lower-cased, matching how it is displayed.
        netgamename = name.empty() ? fmt::format("game{}", Rng().Int(10000, 99999)) : Lower(name);
        servername = Config.GetValue("SectionAdvanced", "servername").Text();
        serveralias = Config.GetValue("SectionAdvanced", "serveralias").Text();
        serverport = Config.GetValue("SectionAdvanced", "serverport").Text();
    }
    static const std::vector<std::string> kinds{"fx", "alpha", "num", "math", "arrows"};
    static const std::vector<std::string> editSpecials{"enter", "backspace", "single-click"};
    static const std::vector<std::string> idleSpecials{"backspace", "enter", "escape", "TOGGLEFULLSCREEN",
                                                       "single-click"};
    // Pointers in F1..F4 order, so an F-key index addresses its value directly.
    const std::array<std::string*, 4> values{&netgamename, &servername, &serveralias, &serverport};
    // The field being typed into; kNone while none is.
    constexpr std::size_t kNone = std::string::npos;
    std::size_t edited = kNone;
    // The text typed since the field was opened; it is copied into the value after every event.
    std::string buffer;
    for (;;) {
        const double w = res.x, h = res.y;
        // X is the side margin, S the row height, fields start at a quarter of the height 3*S
        // apart, and B is the width left for the label and the text. These are computed each pass,
        // so a toggle of full screen takes effect on the next draw.
        const int X = I(w / 15), S = I(h / 22), Y0 = I(h / 4), B = I(w - 2 * X - 2 * S);
        DisplayBackground();
        MenuHeader(Lang.lang("net-options"));
        std::array<Zone, 4> fields;
        for (std::size_t k = 0; k < values.size(); ++k) {
            const int t = Y0 + static_cast<int>(k) * 3 * S;
            BlitRect(X, t - S, B, S, Role("white"));
            const std::string label = Lang.lang(kFieldLabel[k]);
            if (auto fit = ScaleTxt(label, B, S))
                DrawText(label, fit->size, X + space, t - S - 2 + fit->dy, TextRole("black"));

            BlitRect(X, t, S, S, Role(edited == k ? "red" : "blue"), 2, Role("black"));
            const std::string key = fmt::format("F{}", k + 1);
            if (auto fit = ScaleTxt(key, S, S))
                DrawText(key, fit->size, X + fit->dx, t + fit->dy, TextRole("black"));

            BlitRect(X + S, t, B, S, Role("black"), 2, Role("white"));
            std::string shown = edited == k ? buffer : *values[k];
            // Only the display is lowered here; the value returned keeps the case that was typed.
            if (k == 0) shown = Lower(shown);
            if (edited == k) shown += "_";
            if (auto fit = ScaleTxt(shown, B, S))
                DrawText(shown, fit->size, X + S + 2 * space, t + fit->dy + space, TextRole("white"));
            fields[k] = Zone{X, t, 2 * B + S, S};
        }
        const Zone esc = PreviousMenu();
        const Zone enter = PressEnter(Lang.lang("Next"));
        UpdateScreen();

        const bool editing = edited != kNone;
        // While a field is being edited, neither escape nor the full-screen toggle is listened
        // for, so only enter or a click ends the edit.
        InputEvent event = Inputs->ListenInputs(kinds, editing ? editSpecials : idleSpecials, {},
                                                editing ? "editing" : "menus");
        if (event.IsClick()) {
            if (IsClicked(enter, event)) {
                event = InputEvent("enter");
            } else if (IsClicked(esc, event)) {
                event = InputEvent("escape");
            } else {
                bool onField = false;
                for (std::size_t k = 0; k < fields.size() && !onField; ++k)
                    if (IsClicked(fields[k], event)) {
                        // Clicking any field while editing ends the edit instead of switching
                        // fields; when idle, the click acts as that field's F key.
                        event = editing ? InputEvent("enter") : InputEvent(fmt::format("f{}", k + 1));
                        onField = true;
                    }
                // A click that hits no zone is dropped and the screen redrawn.
                if (!onField) continue;
            }
        }

        if (auto f = event.FKeyIndex(); f && *f < values.size()) {
            // The field's value is replaced by what is typed, not extended.
            edited = *f;
            buffer.clear();
        } else if (event == "TOGGLEFULLSCREEN" && !editing) {
            CreateScreen(true);
        } else if (event == "enter" && !editing) {
            // Reached only when idle; enter while editing just closes the field.
            return Json{{"GAMENAME", netgamename},
                        {"SERVERIP", servername},
                        {"SERVERALIAS", serveralias},
                        {"SERVERPORT", serverport}};
        } else if (event == "enter") {
            edited = kNone;
        } else if (event == "backspace" && editing) {
            Utf8PopBack(buffer);
        } else if (auto ch = Typed(event); ch && editing && !event.FKeyIndex()) {
            // At the cap, further characters are ignored, e.g. an 11th character in the port
            // field.
            if (Utf8Length(buffer) < kFieldLength[edited]) buffer += *ch;
        } else if (event == "escape") {
            // Escape only arrives when idle, since the edit listener does not accept it.
            return std::nullopt;
        }
        // Written back on every pass, so opening a field with its F key empties its value at once,
        // and backspacing to nothing leaves it empty.
        if (edited != kNone) *values[edited] = buffer;
    }
}

// ---------------------------------------------------------------- the list of open games

std::vector<CScreen::ListColumn> CScreen::ServerListColumns(const Json& entry) const {
    // Columns run left to right from a one-unit margin, each factor*x wide, in the order
    // entry.items() yields the keys.
    const int x = I(res.x / 17.0);
    const bool portrait = screen_proportions < 1;
    std::vector<ListColumn> columns;
    int left = x;
    if (!entry.is_object()) return columns;
    for (const auto& [key, value] : entry.items()) {
        const int factor = ColumnFactor(key, portrait);
        if (factor == 0) continue;
        // At proportions of exactly 1 the portrait factors are not used, yet only these two
        // columns pass, with landscape widths 3 and 2.
        if (!(screen_proportions > 1 || key == "GAMENAME" || key == "PLAYERS")) continue;
        columns.push_back({key, left, factor * x});
        left += factor * x;
    }
    return columns;
}

std::optional<Json> CScreen::ServerList(MasterClient& NetMasterClient, int NuPl) {
    Inputs->shift = false;
    DisplayBackground();
    InfoMessage({Lang.lang("master-client-connecting")}, 1000);
    // P is the refresh period in seconds, 32 when the setting gives no number.
    const long long P = Config.GetValue("SectionAdvanced", "masterclientpolltime").IntOr(32);
    long long nextRefresh = NowSeconds() + P;
    // Automatic refresh runs only for periods above 10 seconds; with P = 5 the list is refreshed
    // only on demand.
    const bool autoRefresh = P > 10;
    const std::string host = Config.GetValue("SectionGlobals", "masterserver").Text();
    const SettingValue port = Config.GetValue("SectionGlobals", "masterport");
    static const std::vector<std::string> kinds{"arrows", "alpha"};
    static const std::vector<std::string> specials{"escape", "space", "TOGGLEFULLSCREEN", "single-click"};
    for (;;) {
        try {
            const auto number = port.AsInt();
            // A port that is not a number goes through the same path as a failed connection.
            if (!number) throw std::runtime_error("no port number");
            // A new connection is opened for each fetch and closed right after the list is read.
            NetMasterClient.connect_master(host, static_cast<int>(*number));
        } catch (const std::exception& e) {
            Logs.Log("ERROR",
                     fmt::format("Unable to reach Master Server : {} on port : {}", host, port.Text()));
            Logs.Log("DEBUG", fmt::format("Error was {}", e.what()));
            DisplayBackground();
            InfoMessage({Lang.lang("master-client-no-connection")}, 3000);
            return std::nullopt;
        }
        const Json games = NetMasterClient.wait_list(NuPl);
        NetMasterClient.close_cx();
        // An array is the list of games and goes to browsing; a number means there are no games
        // and leads to the wait below; any other reply is a network error.
        if (games.is_array()) return BrowseServerList(games);
        if (!games.is_number()) {
            InfoMessage({Lang.lang("network-error")}, 1000);
            return std::nullopt;
        }

        // No game at all: wait for one, refreshing on demand and every P seconds.
        InfoMessage({Lang.lang("master-client-empty")}, 2000);
        // Setting fetch ends this loop through its condition, and the outer loop then connects
        // again.
        for (bool fetch = false; !fetch;) {
            std::string message = Lang.lang("master-client-refresh");
            if (autoRefresh)
                message += " - " + Replace(Lang.lang("Autorefresh in %sec seconds"), "%sec",
                                           std::to_string(nextRefresh - NowSeconds()));
            InfoMessage({message}, 0, "", "bottom", "normal");
            const Zone refresh = PressEnter(Lang.lang("Refresh"));
            const Zone esc = PreviousMenu();
            UpdateScreen();

            if (const auto event = Inputs->KbdAndMouse(kinds, specials, "menus")) {
                if (*event == "escape" || IsClicked(esc, *event)) return std::nullopt;
                if (*event == "space" || IsClicked(refresh, *event)) {
                    // A manual refresh restarts the countdown from now.
                    nextRefresh = NowSeconds() + P;
                    fetch = true;
                    continue;
                }
                if (*event == "TOGGLEFULLSCREEN") CreateScreen(true);
            }
            if (autoRefresh && NowSeconds() >= nextRefresh) {
                // The deadline advances by P from its old value, so the automatic refreshes keep a
                // fixed period.
                nextRefresh += P;
                fetch = true;
                continue;
            }
            // The screen is checked twice a second.
            PollPause(500);
        }
    }
}

std::optional<Json> CScreen::BrowseServerList(const Json& games) {
    static const std::vector<std::string> kinds{"arrows", "alpha"};
    static const std::vector<std::string> specials{"enter", "escape", "space", "TOGGLEFULLSCREEN",
                                                   "single-click"};
    // f is the first game in the window and s the selected row, so f + s is the index of the
    // selected game; f + m never exceeds N.
    const int N = static_cast<int>(games.size());
    const int m = std::min(N, kListRows);
    int f = 0, s = 0;  // first entry of the window, selected row of the window
    for (;;) {
        const double w = res.x, h = res.y;
        const int x = I(w / 17), y = I(h / 17);
        // Only the first game's keys decide the columns.
        const std::vector<ListColumn> columns = ServerListColumns(games[0]);
        const int end = columns.empty() ? x : columns.back().x + columns.back().w;
        DisplayBackground();
        MenuHeader(Lang.lang("master-client-title"), Lang.lang("master-client-refresh"));
        for (const ListColumn& c : columns) {
            BlitRect(c.x, 3 * y, c.w, y, Role("white"));
            const std::string title = Lang.lang("serverlist-header-" + c.key);
            if (auto fit = ScaleTxt(title, c.w, y))
                DrawText(title, fit->size, c.x + fit->dx, 3 * y + fit->dy, TextRole("black"));
        }
        std::vector<Zone> rows;
        for (int i = 0; i < m; ++i) {
            const Json& entry = games[static_cast<std::size_t>(f + i)];
            const int top = (i + 4) * y;
            // The selected row is grey, and the others alternate between blue and black.
            const char* role = i == s ? "grey" : i % 2 == 0 ? "blue" : "black";
            for (const ListColumn& c : columns) {
                BlitRect(c.x, top, c.w, y, Role(role));
                const std::string text =
                    entry.is_object() && entry.contains(c.key) ? CellText(entry[c.key]) : std::string();
                if (auto fit = ScaleTxt(text, c.w, y))
                    DrawText(text, fit->size, c.x + fit->dx, top + fit->dy, TextRole("white"));
            }
            rows.push_back({x, top, end - x, y});
        }
        std::optional<Zone> up, down;
        // An arrow is drawn only when there are more games above or below the window.
        if (f > 0) up = UpArrow(end, 4 * y, y, y);
        if (f + m < N) down = DownArrow(end, (m - 1 + 4) * y, y, y);
        const Zone esc = PreviousMenu();
        UpdateScreen();

        const InputEvent event = Inputs->ListenInputs(kinds, specials, {}, "menus");
        if (event.IsClick()) {
            if (IsClicked(esc, event)) return std::nullopt;
            // The window moves down one game, and the selection moves up one row so that it stays
            // on the same game, unless it is already on the top row.
            if (IsClicked(down, event)) {
                ++f;
                if (s > 0) --s;  // the same game stays selected
            } else if (IsClicked(up, event)) {
                --f;
                if (s < m - 1) ++s;
            } else {
                for (int i = 0; i < m; ++i)
                    if (IsClicked(rows[static_cast<std::size_t>(i)], event))
                        return games[static_cast<std::size_t>(f + i)];
            }
            continue;
        }
        // Down moves the selection, scrolls once it reaches the bottom row, and wraps to the top
        // from the last game.
        if (event == "down" && s < m - 1 && f + s < N - 1) {
            ++s;
        } else if (event == "down" && s == m - 1 && f + s < N - 1) {
            ++f;
        } else if (event == "down" && s == m - 1) {
            f = s = 0;
        } else if (event == "TOGGLEFULLSCREEN") {
            CreateScreen(true);
        } else if (event == "up" && s > 0) {
            --s;
        } else if (event == "up" && f > 0) {
            --f;
        } else if (event == "up") {
            // Up from the first game wraps to the last. With N = 13, f = 3 and s = 9 select game
            // 12; with N < 10, m = N, so f = 0 and s = N - 1.
            s = m - 1;
            f = std::max(0, N - kListRows);
        } else if (event == "enter") {
            return games[static_cast<std::size_t>(f + s)];
        } else if (event == "escape") {
            return std::nullopt;
        }
    }
}

// ---------------------------------------------------------------- version check

void CScreen::VersionCheck(const std::string& serverversion) {
    const std::string& ours = Config.OndrelVersion;
    // Only the first three characters are compared: "1.2.0" against "1.2.7" passes, "1.3.0" does
    // not. On a mismatch the code only logs and shows a message, and both cases return.
    if (serverversion.substr(0, 3) != ours.substr(0, 3)) {
        Logs.Log("ERROR", fmt::format("Version of client ({}) and server ({}) do not match. This is strongly "
                                      "discouraged ! Please upgrade !",
                                      ours, serverversion));
        InfoMessage({Lang.lang("version-mismatch")}, 8000, "", "middle", "big");
    } else {
        Logs.Log("DEBUG", fmt::format("Version of client ({}) and server ({}) are supposed to be compatible. "
                                      "Continuing...",
                                      ours, serverversion));
    }
}

// ---------------------------------------------------------------- the waiting room

std::optional<std::vector<std::string>> CScreen::Starting(IGameClient& NetClient,
                                                          const std::string& NetStatus,
                                                          const std::vector<std::string>& LoPl,
                                                          const std::string& netgamename,
                                                          const std::string& Game) {
    static const std::vector<std::string> kinds{"fx", "arrows"};
    static const std::vector<std::string> specials{"tab", "enter", "escape", "single-click"};
    // Only the master can launch or shuffle, and only the master gets an OK button.
    const bool master = NetStatus == "YOUAREMASTER";
    const long long pollSeconds = Config.GetValue("SectionAdvanced", "clientpolltime").IntOr(5);
    DisplayBackground();
    std::vector<std::string> AllPl;
    // The first poll happens on the first pass.
    long long nextPoll = NowSeconds();
    bool launchSent = false;
    std::optional<Zone> ok, esc;  // drawn from the first poll on
    for (;;) {
        // No event can arrive on a pass; the loop still polls on schedule.
        std::optional<InputEvent> event = Inputs->KbdAndMouse(kinds, specials, "menus");
        if (event && event->IsClick()) {
            if (IsClicked(ok, *event))
                event = InputEvent("enter");
            else if (IsClicked(esc, *event))
                event = InputEvent("escape");
        }
        if (event && master && *event == "enter" && !launchSent) {
            NetClient.send(Json{{"REQUEST", "LAUNCH"}, {"GAMENAME", netgamename}});
            // The launch must not wait for the next tick, and from now on leaving would
            // strand the other machines in a started match.
            launchSent = true;
            nextPoll = NowSeconds();
        } else if (event && master && *event == "tab") {
            PlaySound("shakeitbaby");
            NetClient.send(Json{{"REQUEST", "SHUFFLE"}, {"GAMENAME", netgamename}});
            InfoMessage({Lang.lang("net-client-randomizing")}, 3000);
        } else if (event && *event == "escape" && !launchSent) {
            if (master) return std::vector<std::string>{};
            return std::nullopt;
        }

        if (NowSeconds() >= nextPoll) {
            InfoMessage({Lang.lang("net-client-refresh-players")}, 0);
            const Json reply = NetClient.SendLocalPlayers(LoPl);
            DisplayBackground();
            // The deadline advances by the period, not from now, so polls stay on a fixed
            // schedule.
            nextPoll += pollSeconds;
            // The list is replaced only when the reply carries an array; otherwise the previous
            // names stay drawn. Entries that are not strings are skipped.
            if (reply.contains("PLAYERSNAMES") && reply["PLAYERSNAMES"].is_array()) {
                AllPl.clear();
                for (const Json& name : reply["PLAYERSNAMES"])
                    if (name.is_string()) AllPl.push_back(name.get<std::string>());
            }
            const std::string request = reply.contains("REQUEST") && reply["REQUEST"].is_string()
                                            ? reply["REQUEST"].get<std::string>()
                                            : "";

            const double w = res.x, h = res.y;
            MenuHeader(Lang.lang(master ? "players-ready-masterplayer" : "players-ready-slaveplayer"),
                       fmt::format("{} : {} - {} : {}", Lang.lang("Game type"), Game, Lang.lang("Game name"),
                                   netgamename));
            // R, the height of a name row, is always even.
            const int R = 2 * I(h / 40), top0 = I(h / 7) + R;
            for (std::size_t i = 0; i < AllPl.size(); ++i) {
                const int top = top0 + static_cast<int>(i) * R;
                BlitRect(0, top, w, R, Role("black"), 1, Role("grey"));
                if (auto fit = ScaleTxt(AllPl[i], w, R))
                    DrawText(AllPl[i], fit->size, fit->dx, top + fit->dy, TextRole("white"));
            }
            esc = PreviousMenu();
            if (master) ok = PressEnter(Lang.lang("OK"));
            UpdateScreen();

            // The master left: never start a match without it, whatever names came along.
            if (request == "ABORT") return std::vector<std::string>{};
            // This check comes before the launch test, so a name clash stops the match even in the
            // reply that launches it.
            if (auto name = SharedName(AllPl, LoPl)) {
                Logs.Log("WARNING",
                         fmt::format("The player name {} is used at another machine of this game too. "
                                     "Leaving the game.",
                                     *name));
                InfoMessage({fmt::format("{} {}", Lang.lang("net-client-duplicate-name"), *name)}, 3000);
                if (master) return std::vector<std::string>{};
                return std::nullopt;
            }
            // The full list from every machine is returned, not only the local players.
            if (request == "LAUNCH") return AllPl;
        }
        // The window is polled, not waited for: without this the room spins a core.
        TheClock().Sleep(10);
    }
}

// ---------------------------------------------------------------- small helpers of the flow

void CScreen::ShowBackground() {
    // Shows the background alone, with no menu on it.
    DisplayBackground();
    UpdateScreen();
}

void CScreen::WaitEscapeEnterOrArrow() {
    // Only these end the wait: a dart or a button of the board is read and dropped.
    Inputs->ListenInputs({"arrows"}, {"escape", "enter"}, {"escape", "enter", "up", "down", "left", "right"},
                         "menus");
}
