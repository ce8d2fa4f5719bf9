#pragma once
// PlayUploaded: plays a scripted match through the real rules (ScriptedMatch) and calls
// the web uploader at the points where the match loop does: the game once before the
// first dart, every dart that has points with the values of that stroke, and the winner
// at the end. Returns what a service should have received.
#include <functional>
#include <string>
#include <vector>

#include "ScriptedMatch.h"
#include "net/ondrelnet.h"

struct UploadedDart {
    std::string player, round, score;
    int points = 0;
    std::string hit, dart;
};

struct UploadedMatch {
    std::string game;
    std::string options;  // as the game request sends them
    std::vector<UploadedDart> darts;
    std::string winner;  // empty when the match ended without one
    std::string round;
};

inline UploadedMatch PlayUploaded(ondrelnet& net, const std::string& game,
                                  const std::vector<std::string>& names,
                                  const std::vector<std::string>& strokes, const GameOptions& overrides = {},
                                  const std::function<void()>& afterEachDart = {}) {
    GameOptions opts = FindGameModule(game)->GameOpts;
    for (const auto& [name, value] : overrides) opts.Set(name, value);
    UploadedMatch played{game, ondrelnet::OptionsText(opts), {}, {}, {}};
    net.SaveGame(game, opts);
    ScriptedMatch match(game, names, overrides);
    match.Play(strokes, 0);  // queues the script without playing
    match.stuck = false;
    for (int step = 0; step < 100000; ++step) {
        const std::size_t before = match.thrown.size();
        const bool more = match.Step();
        if (match.thrown.size() > before) {
            const ScriptedMatch::Dart& d = match.thrown.back();
            const int* points = match.game->ScoreMap.Find(d.stroke);
            if (points != nullptr) {  // buttons have no points and are not sent
                const CPlayer& p = match.players[static_cast<std::size_t>(d.player)];
                UploadedDart dart{p.PlayerName, std::to_string(d.round), p.score.Text(), *points,
                                  d.stroke,     std::to_string(d.launch)};
                net.SaveDart(dart.player, dart.round, dart.score, std::to_string(dart.points), dart.hit,
                             dart.dart);
                played.darts.push_back(dart);
                played.round = dart.round;
                if (afterEachDart) afterEachDart();
            }
        }
        if (!more) break;
    }
    if (match.result == TurnResult::Winner) {
        played.winner = match.winnerName;
        net.SaveWinner(played.winner, played.round, opts);
    }
    return played;
}
