/*
 * Fixtures that play whole matches in-process, all writing short strings into one event vector
 * owned by MatchWorld, so a test reads the interleaving of strokes, screen calls, network and
 * uploads in one place. ScriptedStrokes hands out queued strokes. RecordingScreen logs every draw
 * and answers record screens from its own queue. FakeClient and FakeUploader log their calls and
 * return fixed or queued values. MatchWorld wires these into MatchServices and calls PlayMatch,
 * with the Referee module mapping hits to turn results. Referee's globals Skipped and Trace are
 * shared by all worlds: a world's constructor resets them and its destructor clears Trace.
 */
#pragma once
// Fixtures for playing whole matches in-process: a stroke source that follows a script, a
// screen that records what the loop draws, fake game server client and uploader, and a
// small game module whose results are chosen by the hit (so every turn code can be thrown).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/MatchLoop.h"
#include "config/GTLocale.h"
#include "core/GameModule.h"
#include "core/IMatchScreen.h"
#include "core/IStrokeSource.h"
#include "net/IGameClient.h"
#include "net/IUploader.h"
#include "scores/CScores2.h"
#include "support/Settings.h"

// ---- strokes

// A stroke of the script: a text, or computed from what the screen shows at that moment.
struct ScriptStroke {
    ScriptStroke(const char* t) : text(t) {}                              // NOLINT
    ScriptStroke(std::string t) : text(std::move(t)) {}                   // NOLINT
    ScriptStroke(std::function<std::string()> f) : make(std::move(f)) {}  // NOLINT
    // Used only when make is empty.
    std::string text;
    // Called when the stroke is popped, not when the script is built, so it can read what the last
    // refresh showed.
    std::function<std::string()> make;
};

class ScriptedStrokes : public IStrokeSource {
  public:
    // Keeps a reference, so the events vector must outlive the source.
    explicit ScriptedStrokes(std::vector<std::string>& events) : events_(events) {}
    // Appends, so the strokes of several Play calls queue up behind one another.
    void Add(const std::vector<ScriptStroke>& strokes) {
        script.insert(script.end(), strokes.begin(), strokes.end());
    }

    // Pops one stroke per call. An exhausted script throws instead of blocking, so a match that
    // asks for more strokes than scripted fails the test with that message.
    std::string ListenStroke() override {
        if (script.empty()) throw std::runtime_error("the script has no stroke left");
        ScriptStroke s = script.front();
        script.pop_front();
        return s.make ? s.make() : s.text;
    }
    // Returns at once without using a stroke; only the "wait-button" event shows that the loop
    // paused for the player button.
    void ListenPlayerButton() override { events_.push_back("wait-button"); }
    void Serial_Flush() override { events_.push_back("flush"); }
    // Fixed size, seen as "create:800x600" after a resize stroke.
    std::pair<int, int> NewResolution() const override { return {800, 600}; }

    // Public so a test can inspect or extend the remaining script.
    std::deque<ScriptStroke> script;

  private:
    std::vector<std::string>& events_;
};

// ---- screen

class RecordingScreen : public IMatchScreen {
  public:
    explicit RecordingScreen(std::vector<std::string>& events) : events(events) {}

    bool PlaySound(const std::string& id) override {
        events.push_back("sound:" + id);
        return true;
    }
    void Sound4Touch(const std::string&) override {}
    void InfoMessage(const std::vector<std::string>& texts, int waitMs, const std::string&,
                     const std::string& position, const std::string& size) override {
        // One event per text, as message:text:wait:position:size, for example
        // "message:T20:1000:middle:huge"; the third string argument is not recorded.
        for (const auto& t : texts)
            events.push_back(fmt::format("message:{}:{}:{}:{}", t, waitMs, position, size));
    }
    void Pause(int) override {}
    void SetTeaming(bool on) override { teaming = on; }
    bool Teaming() const override { return teaming; }

    // Keeps the shown players for later reads and logs player, round and remaining darts. The logo
    // part is added only when onLogo is set, with the wait defaulting to 0.
    void RefreshGameScreen(const PlayerList& players, int Round, int, int RemDarts, int, const std::string&,
                           const std::vector<std::string>&, int actualplayer,
                           const std::optional<std::string>& onLogo, std::optional<int> wait) override {
        shown = players;
        std::string e = fmt::format("refresh p{} r{} rem{}", actualplayer, Round, RemDarts);
        if (onLogo) e += fmt::format(" logo:{}:{}", *onLogo, wait.value_or(0));
        events.push_back(e);
    }
    void DisplayPressPlayer(const std::string& txt, const std::string& color) override {
        events.push_back("press:" + txt + ":" + color);
    }
    // A toggle logs "create:toggle"; otherwise the given resolution, or 0x0 when none is passed.
    void CreateScreen(bool toggle, std::optional<std::pair<int, int>> res) override {
        events.push_back(toggle ? std::string("create:toggle")
                                : fmt::format("create:{}x{}", res ? res->first : 0, res ? res->second : 0));
    }
    bool AdjustVolume(const std::string& key) override {
        events.push_back("volume:" + key);
        return true;
    }
    void SoundStartRound(const std::string& name) override { events.push_back("start:" + name); }
    void SoundEndGame(const std::string& name) override { events.push_back("end:" + name); }
    // Logs record name, current or all, game name and row count, and keeps the rows. Answers come
    // from the answers queue: an empty queue gives "escape", and "throw" raises "cannot draw" so
    // the loop's error path can be checked.
    std::string DisplayRecords(const std::vector<ScoreTableRow>& data, const std::string& record,
                               const std::string& gamename, const std::string&, bool current) override {
        events.push_back(
            fmt::format("records:{}:{}:{}:{}", record, current ? "current" : "all", gamename, data.size()));
        tables.push_back(data);
        if (answers.empty()) return "escape";
        std::string a = answers.front();
        answers.pop_front();
        if (a == "throw") throw std::runtime_error("cannot draw");
        return a;
    }
    void SetGameInfo(const std::string& game, const GameOptions& opts) override {
        gameName = game;
        gameOpts = opts;
    }
    // Puts the position in the red channel so a test can tell which position a player's colour
    // came from; positions above 255 wrap in the uint8_t cast.
    Rgb PlayerColor(int position) const override { return Rgb{static_cast<std::uint8_t>(position), 0, 0}; }
    Resolution ScreenResolution() const override { return {}; }

    std::vector<std::string>& events;
    std::deque<std::string> answers;
    std::vector<std::vector<ScoreTableRow>> tables;
    PlayerList shown;  // the players of the last refresh
    bool teaming = false;
    std::string gameName;
    GameOptions gameOpts;
};

// ---- network and uploader

class FakeClient : public IGameClient {
  public:
    explicit FakeClient(std::vector<std::string>& events) : events(events) {}
    void connect_host(const std::string&, int) override {}
    std::string GetServerVersion(const std::string&) override { return "1.2"; }
    // Always claims the master role.
    std::string join2(const std::string&) override { return "YOUAREMASTER"; }
    void sendGame(const std::string&) override {}
    void sendOpts2(const nlohmann::ordered_json&, int) override {}
    std::string getGame() override { return ""; }
    nlohmann::ordered_json getOpts2() override { return nlohmann::ordered_json::object(); }
    nlohmann::ordered_json SendLocalPlayers(const std::vector<std::string>&) override { return {}; }
    void send(const nlohmann::ordered_json&) override {}
    void LeaveGame(const std::string&, const std::vector<std::string>&, const std::string&) override {}
    void close_host() override { events.push_back("net:close"); }
    void sendRandom(const NetRandomValue& v, int r, int p, int l) override {
        events.push_back(fmt::format("net:sendRandom {} r{} p{} d{}", v.dump(), r, p, l));
    }
    // Logs the call first, then either throws when failRandom is set or returns draw = r*100 +
    // p*10 + l, for example round 1, player 0, dart 2 gives 102.
    NetRandomValue getRandom(int r, int p, int l) override {
        events.push_back(fmt::format("net:getRandom r{} p{} d{}", r, p, l));
        if (failRandom) throw std::runtime_error("server gone");
        return NetRandomValue{{"draw", r * 100 + p * 10 + l}};
    }
    void play(int r, int p, int l, const std::string& stroke) override {
        events.push_back(fmt::format("net:play r{} p{} d{} {}", r, p, l, stroke));
    }
    // When a specific stroke is awaited it is returned at once without using the queue; otherwise
    // the next remote stroke is popped, and an empty queue throws.
    std::string WaitSomeonePlay(int r, int p, int l, const std::optional<std::string>& waitfor) override {
        events.push_back(fmt::format("net:wait r{} p{} d{}{}", r, p, l, waitfor ? " for " + *waitfor : ""));
        if (waitfor) return *waitfor;
        if (remote.empty()) throw std::runtime_error("no remote stroke left");
        std::string s = remote.front();
        remote.pop_front();
        return s;
    }
    std::vector<std::string>& events;
    std::deque<std::string> remote;
    bool failRandom = false;
};

class FakeUploader : public IUploader {
  public:
    explicit FakeUploader(std::vector<std::string>& events) : events(events) {}
    // Always enabled, so the loop sends every upload.
    bool Enabled() const override { return true; }
    void SaveGame(const std::string& game, const GameOptions&) override {
        events.push_back("up:game " + game);
    }
    bool SaveDart(const std::string& name, const std::string& round, const std::string& score,
                  const std::string& points, const std::string& hit, const std::string& dart) override {
        events.push_back(
            fmt::format("up:dart {} r{} score{} points{} {} d{}", name, round, score, points, hit, dart));
        return true;
    }
    void SaveWinner(const std::string& name, const std::string& round, const GameOptions&) override {
        events.push_back(fmt::format("up:winner {} r{}", name, round));
    }
    std::vector<std::string>& events;
};

// ---- a game whose results are chosen by the hit

// Every hit scores its points. S2 ends the turn (TurnOver), S3 ends it without pause
// (SkipPlayer), S4 wins for the thrower, S5 ends the match (LastRound). Players in
// `Skipped` are skipped by PreDartsChecks. The player and missed-dart buttons end the
// match in round Max_Round for the last player, like the sample game.
namespace Referee {
// Inline globals shared by every game instance and every test; a MatchWorld clears Skipped on
// construction, so tests fill it afterwards.
inline std::set<int> Skipped;
inline std::vector<std::string>* Trace = nullptr;  // "pre r p d" and "set <value>" in call order

class Player : public CPlayer {
  public:
    Player(int ident, int n, const CConfig& config, Resolution res) : CPlayer(ident, n, config, res) {
        // Points ranked descending, Darts ascending, matching the game's records.
        InitStats(OrderedMap<std::string>{{"Points", "DESC"}, {"Darts", "ASC"}});
    }
    // Clones as the derived Player.
    std::unique_ptr<CPlayer> Clone() const override { return std::make_unique<Player>(*this); }
};

class Game : public CGame {
  public:
    Game(IGameHost& d, const std::string& name, int n, const GameOptions& opts, CConfig& c, CLogs& l)
        : CGame(d, name, n, opts, c, l) {
        GameRecords = OrderedMap<std::string>{{"Points", "DESC"}, {"Darts", "ASC"}};
        // Reads Max_Round from the options, 10 when absent; the button handlers compare against
        // it.
        maxround = static_cast<int>(OptInt(GameOpts, "Max_Round", 10));
        ScoreMap = DefaultScoreMap();
        GameLogo = "Referee.png";
        Headers = {"1", "2", "3", "4", "5", "6", "7"};
    }
    // Traces the call before any check, so skipped players still appear as "pre" events. A skipped
    // player returns before SaveTurn, and SaveTurn runs only at dart 1, once per turn.
    TurnResult PreDartsChecks(PlayerList& players, int r, int p, int l) override {
        if (Trace != nullptr) Trace->push_back(fmt::format("pre r{} p{} d{}", r, p, l));
        if (Skipped.count(p) != 0) return TurnResult::SkipPlayer;
        if (l == 1) SaveTurn(players);
        return TurnResult::Continue;
    }
    // Scores the hit through ScoreMap and counts the dart before choosing the result, so S2 to S5
    // still add their points; for example S4 adds 4 and then wins.
    TurnResult PostDartsChecks(const std::string& hit, PlayerList& players, int, int p, int) override {
        CPlayer& pl = players[static_cast<std::size_t>(p)];
        pl.ModifyScore(ScoreMap.At(hit));
        pl.dartsthrown += 1;
        RefreshStats(players, 0);
        if (hit == "S2") return TurnResult::TurnOver;
        if (hit == "S3") return TurnResult::SkipPlayer;
        if (hit == "S4") {
            // Set before returning Winner so the loop can read who won.
            winner = p;
            return TurnResult::Winner;
        }
        if (hit == "S5") return TurnResult::LastRound;
        return TurnResult::Continue;
    }
    ButtonResult EarlyPlayerButton(PlayerList&, int p, int r) override {
        // Only the last player in round maxround ends the match this way; any other press gives no
        // result.
        if (r == maxround && p == nbplayers - 1) return TurnResult::LastRound;
        return std::nullopt;
    }
    MissResult MissButtonPressed(PlayerList&, int p, int r) override {
        if (r == maxround && p == nbplayers - 1) return TurnResult::LastRound;
        // Outside the last player's last round the loop gets a text to show instead of a result.
        return std::string("Missed!");
    }
    void RefreshStats(PlayerList& players, int) override {
        // Rewrites both stats for all players, not only the thrower.
        for (CPlayer& pl : players) {
            pl.Stats.Set("Points", Value(pl.score));
            pl.Stats.Set("Darts", Value(Number(pl.dartsthrown)));
        }
    }
    // The value {"drawn": p} is what a master sends, seen as "net:sendRandom {\"drawn\":0}".
    RandomValue GetRandom(PlayerList&, int, int p, int) override { return RandomValue{{"drawn", p}}; }
    void SetRandom(PlayerList&, int, int, int, const RandomValue& v) override {
        // Only traces the received value, so tests can see it arrive before "pre".
        if (Trace != nullptr) Trace->push_back("set " + v.dump());
    }
    std::vector<std::string> DefineNextGameOrder(const PlayerList& players) override {
        // Orders the next game by truncated score.
        return OrderedNames(players, [](const CPlayer& p) { return p.score.Truncated(); });
    }
};

inline const GameModule& Module() {
    // Built once on first call by the lambda and shared by all tests. Max_Round is stored as the
    // string "10".
    static const GameModule m = [] {
        GameModule g;
        g.name = "Referee";
        g.GameOpts.Set("Max_Round", std::string("10"));
        g.GameRecords = OrderedMap<std::string>{{"Points", "DESC"}, {"Darts", "ASC"}};
        SetFactories<Player, Game>(g);
        return g;
    }();
    return m;
}
}  // namespace Referee

// Every segment and button calibrated (the loop reads only the key names).
inline std::string CalibratedKeys() {
    // Lists every key of OrderedDartKeys in lower case under [SectionKeys], the n-th key getting
    // the value "k" followed by n.
    std::string text = "[SectionKeys]\n";
    int n = 0;
    for (const std::string& key : OrderedDartKeys()) {
        std::string lower = key;
        // The unsigned char cast keeps tolower defined for chars with the high bit set.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        text += lower + ": k" + std::to_string(n++) + "\n";
    }
    return text;
}

// A match with the recording screen, the scripted strokes and a real score database.
struct MatchWorld {
    // Members are built in declaration order, events first, so the fakes and services bind to
    // objects that already exist. The store is the real one at &scores; the uploader is null until
    // a test sets services.uploader.
    explicit MatchWorld(const std::string& config = CalibratedKeys(),
                        const std::vector<std::string>& args = {})
        : settings(config, args),
          lang(settings.logs, settings.config),
          screen(events),
          strokes(events),
          scores(settings.config, settings.logs),
          services{screen, strokes, settings.config, settings.logs, lang, &scores, nullptr} {
        // Resets state a previous test left in the Referee globals and sends the trace into this
        // world's events.
        Referee::Skipped.clear();
        Referee::Trace = &events;
    }

    // Builds the settings for one match and plays it in the calling thread. Options set on the
    // world replace the module's defaults. Both player lists hold all names unless a client is
    // set, in which case the local list is localPlayers.
    MatchResult Play(const GameModule& module, const std::vector<std::string>& names,
                     const std::vector<ScriptStroke>& script, int solo = 0) {
        strokes.Add(script);
        MatchSettings m;
        m.module = &module;
        m.GameOpts = opts ? *opts : module.GameOpts;
        m.AllPl = names;
        m.LoPl = names;
        m.solo = solo;
        m.directplay = directplay;
        m.NetStatus = netStatus;
        m.NetClient = net;
        if (net != nullptr) m.LoPl = localPlayers;
        return PlayMatch(services, m);
    }

    // The events that start with one of the prefixes, in order.
    std::vector<std::string> Only(const std::vector<std::string>& prefixes) const {
        // Each event is kept once even when several prefixes match, thanks to the break; rfind(p,
        // 0) == 0 is a starts-with test.
        std::vector<std::string> out;
        for (const auto& e : events)
            for (const auto& p : prefixes)
                if (e.rfind(p, 0) == 0) {
                    out.push_back(e);
                    break;
                }
        return out;
    }
    // Stops the game writing into events after this world is gone.
    ~MatchWorld() { Referee::Trace = nullptr; }
    // No copies: the fakes hold references into events and services refers to sibling members.
    MatchWorld(const MatchWorld&) = delete;
    MatchWorld& operator=(const MatchWorld&) = delete;
    std::string Log() const { return settings.log.str(); }
    // Translated text for a key, so tests do not depend on the language files' wording.
    std::string T(const std::string& key) const { return lang.lang(key); }

    // Declared first so it is built before every member that keeps a reference to it.
    std::vector<std::string> events;
    Settings settings;
    GTLocale lang;
    RecordingScreen screen;
    ScriptedStrokes strokes;
    CScores2 scores;
    MatchServices services;
    // Empty means the module's own options.
    std::optional<GameOptions> opts;
    bool directplay = false;
    std::string netStatus;
    // Null means a local match; set together with netStatus and localPlayers.
    IGameClient* net = nullptr;
    std::vector<std::string> localPlayers;
};

// Scores of every player, "name=score", in playing order.
inline std::vector<std::string> Scores(const PlayerList& players) {
    std::vector<std::string> out;
    // Uses the score's text form, for example "Ann=24".
    for (const CPlayer& p : players) out.push_back(p.PlayerName + "=" + p.score.Text());
    return out;
}
