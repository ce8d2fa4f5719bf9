#pragma once
// ScriptedMatch: plays a game module's match the way the match loop does, one step per
// dart, with strokes taken from a script instead of the board: skipped players, the
// player, missed-dart and back-up buttons, the end of the match, and the network
// random exchange (a master keeps every GetRandom as JSON text, a slave is fed texts).
// Rule tests use it to check what only shows across turns.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RecordingHost.h"
#include "Settings.h"
#include "core/GameModule.h"

class ScriptedMatch {
public:
    enum class Role { Local, Master, Slave };

    ScriptedMatch(const std::string& gameName, const std::vector<std::string>& names, const GameOptions& overrides = {},
                  Role role = Role::Local)
        : role_(role) {
        const GameModule* module = FindGameModule(gameName);
        if (module == nullptr) throw std::invalid_argument("no game module " + gameName);
        GameOptions opts = module->GameOpts;
        for (const auto& [name, value] : overrides) opts.Set(name, value);
        const int n = static_cast<int>(names.size());
        for (int i = 0; i < n; ++i) {
            players.Add(module->MakePlayer(i, n, settings.config, Resolution{}));
            players[static_cast<std::size_t>(i)].PlayerName = names[static_cast<std::size_t>(i)];
        }
        game = module->MakeGame(host, gameName, n, opts, settings.config, settings.logs);
        game->CheckHandicap(players);
    }

    // A slave takes the master's texts, step by step.
    void FeedRandoms(std::vector<std::string> texts) { feed_ = std::deque<std::string>(texts.begin(), texts.end()); }

    // Plays strokes until the match ends or a player waits for a stroke the script lacks.
    // Gives up after `maxSteps` steps (a match that would turn for ever).
    void Play(const std::vector<std::string>& strokes, int maxSteps = 10000) {
        for (const auto& s : strokes) script_.push_back(s);
        for (int i = 0; i < maxSteps; ++i)
            if (!Step()) return;
        stuck = true;
    }

    // One step of the match loop; false when the match is over or the script is empty.
    bool Step() {
        if (done) return false;
        const int nbdarts = game->nbdarts;
        if (!waiting_) {
            if (role_ == Role::Slave) {
                const std::string text = feed_.empty() ? "null" : feed_.front();
                if (!feed_.empty()) feed_.pop_front();
                game->SetRandom(players, actualround, actualplayer, playerlaunch, RandomValue::parse(text));
            }
            pre_ = game->PreDartsChecks(players, actualround, actualplayer, playerlaunch);
            if (role_ == Role::Master)
                randoms.push_back(game->GetRandom(players, actualround, actualplayer, playerlaunch).dump());
            ++steps;
        }
        std::string stroke;
        std::optional<TurnResult> post;
        std::optional<TurnResult> early;
        std::optional<MissResult> missed;
        if (pre_ != TurnResult::SkipPlayer && playerlaunch <= nbdarts) {
            if (script_.empty()) {
                waiting_ = true;
                return false;
            }
            waiting_ = false;
            stroke = script_.front();
            script_.pop_front();
            thrown.push_back({actualround, actualplayer, playerlaunch, stroke});
            if (!IsButton(stroke)) post = game->PostDartsChecks(stroke, players, actualround, actualplayer,
                                                                playerlaunch);
        } else {
            stroke = prevStroke_ == "BACKUPBUTTON" ? "BACKUPBUTTON" : "PLAYERBUTTON";
            skipped.push_back({actualround, actualplayer, playerlaunch, stroke});
        }

        if (stroke == "BACKUPBUTTON" && (actualplayer > 0 || actualround > 1)) {
            const std::optional<PlayerList>* source = &game->BackUpPlayer;
            if (playerlaunch == 1) {
                source = &game->PreviousBackUpPlayer;
                if (actualplayer == 0) {
                    actualplayer = players.Count() - 1;
                    actualround -= 1;
                } else {
                    actualplayer -= 1;
                }
            }
            if (source->has_value())
                players = **source;
            else
                backupFailures += 1;
            playerlaunch = 0;
        }
        if (stroke == "PLAYERBUTTON" && playerlaunch <= nbdarts)
            early = game->EarlyPlayerButton(players, actualplayer, actualround);
        if (stroke == "MISSDART" && playerlaunch <= nbdarts)
            missed = game->MissButtonPressed(players, actualplayer, actualround);

        auto is = [&](TurnResult code) {
            const bool fromMiss = missed && std::holds_alternative<TurnResult>(*missed) &&
                                  std::get<TurnResult>(*missed) == code;
            return post == code || early == code || fromMiss;
        };
        if (is(TurnResult::Winner)) {
            result = TurnResult::Winner;
            winnerName = players[static_cast<std::size_t>(game->winner)].PlayerName;
            done = true;
        } else if (is(TurnResult::LastRound)) {
            result = TurnResult::LastRound;
            done = true;
        }
        if (stroke == "GAMEBUTTON") done = true;
        if (missed && std::holds_alternative<std::string>(*missed)) shown.push_back(std::get<std::string>(*missed));

        playerlaunch += 1;
        if (playerlaunch > nbdarts || post == TurnResult::TurnOver || post == TurnResult::SkipPlayer ||
            stroke == "PLAYERBUTTON") {
            actualplayer += 1;
            playerlaunch = 1;
        }
        if (actualplayer >= players.Count() && post != TurnResult::LastRound && post != TurnResult::Winner) {
            actualplayer = 0;
            actualround += 1;
        }
        prevStroke_ = stroke;
        return !done;
    }

    template <class T>
    T& P(int i) {
        return players.As<T>(static_cast<std::size_t>(i));
    }
    std::string Log() const { return settings.log.str(); }

    struct Dart {
        int round, player, launch;
        std::string stroke;
    };

    Settings settings;
    RecordingHost host;
    PlayerList players;
    std::unique_ptr<CGame> game;
    int actualround = 1;
    int actualplayer = 0;
    int playerlaunch = 1;
    int steps = 0;
    bool done = false;
    bool stuck = false;
    std::optional<TurnResult> result;  // Winner or LastRound once the match is over
    std::string winnerName;
    std::vector<std::string> randoms;  // master: each step's GetRandom as JSON text
    std::vector<Dart> thrown;          // strokes taken from the script
    std::vector<Dart> skipped;         // steps in which nobody threw
    std::vector<std::string> shown;    // texts of the missed-dart button
    int backupFailures = 0;

private:
    Role role_;
    std::deque<std::string> script_;
    std::deque<std::string> feed_;
    bool waiting_ = false;
    TurnResult pre_ = TurnResult::Continue;
    std::string prevStroke_;
};
