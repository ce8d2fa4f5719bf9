/*
 * Plays one match to its end, one Step per stroke. PlayMatch builds a MatchLoop, and its Run calls
 * SetUp once, then Step until MatchDone is set, then End. Each Step does the following in turn:
 * runs the game object's pre-dart checks; gets a stroke from this machine's IStrokeSource, or from
 * the game server for a remote player; passes segments to the game's post-dart rules; handles the
 * player, back-up, miss and game buttons; uploads the stroke; and moves the round, player and dart
 * counters. Every step shares the loop's state: Players, the game, the three counters, the
 * previous stroke and the list of turn starts. Outside services run through Guarded, so their
 * errors are logged and the match goes on.
 */
#include "app/MatchLoop.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "config/CConfig.h"
#include "config/CLogs.h"
#include "config/GTLocale.h"
#include "core/Exit.h"
#include "core/GameModule.h"
#include "core/IMatchScreen.h"
#include "core/IStrokeSource.h"
#include "core/PointTable.h"
#include "core/Random.h"
#include "net/IGameClient.h"
#include "net/IUploader.h"
#include "scores/CScores2.h"

namespace {

// Changes only the ASCII letters a to z, one byte at a time, so strokes compare with the point
// table's names whatever their case: "t20" becomes "T20".
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
// The lower-case twin of Upper, used to find a stroke among calibration keys that are written in
// lower case.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Runs an outside call whose failure must not stop the match: logged at ERROR with the
// message. The program's own endings (ExitRequest) still travel.
void Guarded(CLogs& logs, const std::function<std::string(const std::string&)>& message,
             const std::function<void()>& call) {
    // Only std::exception is caught; anything else thrown by the call leaves Guarded as it came.
    // The message callback gets what() and builds the log line, so each caller words its own
    // error.
    try {
        call();
    } catch (const ExitRequest&) {
        throw;
    } catch (const std::exception& e) {
        logs.Log("ERROR", message(e.what()));
    }
}

// False when the optional is empty, so a step where that source gave no answer (a button, a
// skipped player) matches no code.
bool Is(const std::optional<TurnResult>& r, TurnResult code) {
    return r && *r == code;
}

// Holds one match's state between steps and is built and run once per PlayMatch call. The
// services, settings, screen, logs and module it refers to must outlive it.
class MatchLoop {
  public:
    MatchLoop(MatchServices& s, const MatchSettings& m)
        : S(s), M(m), screen(s.screen), logs(s.logs), module(*m.module) {}

    // Only a winner, the last round or the game button sets MatchDone, so only those end the loop;
    // otherwise only an exception leaves it.
    MatchResult Run() {
        SetUp();
        while (!MatchDone) Step();
        return End();
    }

  private:
    // The start of a turn actually thrown: the back-up button returns to these.
    struct TurnStart {
        // A full copy of every player at the turn start, put back whole on back-up.
        PlayerList players;
        int round;
        int player;
    };

    // Reads the two timing settings and announces the game to the uploader. Then it creates one
    // player per name in AllPl order, registers the game with the local store, builds the game
    // object and lets it apply handicaps to the players just made.
    void SetUp() {
        // The length of each get-ready message. 1800 ms is used when the setting is absent, false
        // or not a whole number.
        releasedartstime =
            static_cast<int>(WholeSetting(S.config, logs, "SectionGlobals", "releasedartstime", 1800));
        scoreonlogo = WholeSetting(S.config, logs, "SectionGlobals", "scoreonlogo", 0);

        // An upload failure here is only logged: the match is played even if the remote database
        // never hears of it.
        if (S.uploader != nullptr && S.uploader->Enabled())
            Guarded(
                logs,
                [](auto e) {
                    return fmt::format("Unable send game to ondrelnet remote database. Error was {}", e);
                },
                [&] { S.uploader->SaveGame(module.name, M.GameOpts); });

        const int n = static_cast<int>(M.AllPl.size());
        for (int i = 0; i < n; ++i) {
            // Each player is made with its index, the player count and the screen resolution. Its
            // name then comes from AllPl at the same index, so Players keeps the playing order.
            auto p = module.MakePlayer(i, n, S.config, screen.ScreenResolution());
            p->InitPlayerColor(screen.PlayerColor(i));
            p->PlayerName = M.AllPl[static_cast<std::size_t>(i)];
            Players.Add(std::move(p));
        }

        // Without a store the id stays empty and the log shows None; the id is only used for this
        // log line.
        std::optional<long long> id;
        if (S.scores != nullptr) id = S.scores->AddGame({module.name, OptionsText(M.GameOpts), n});
        logs.Log("DEBUG", fmt::format("Local game id is : {}", id ? std::to_string(*id) : "None"));

        screen.SetTeaming(false);
        game = module.MakeGame(screen, module.name, n, M.GameOpts, S.config, logs);
        game->CheckHandicap(Players);
    }

    // A match is networked only when both a client and a status are present; a client with an
    // empty status plays as local.
    bool Net() const { return M.NetClient != nullptr && !M.NetStatus.empty(); }
    // In a local match every position is local. In a network match a position is local when its
    // name is among this machine's players (LoPl), so players are matched by name.
    bool Local(int position) const {
        if (!Net()) return true;
        const std::string& name = Players[static_cast<std::size_t>(position)].PlayerName;
        return std::find(M.LoPl.begin(), M.LoPl.end(), name) != M.LoPl.end();
    }
    const std::string& Name() const { return Players[static_cast<std::size_t>(actualplayer)].PlayerName; }

    // onLogo and wait are passed only when a segment is shown on the logo (scoreonlogo 1), with a
    // wait of 1000.
    void Refresh(int remaining, const std::optional<std::string>& onLogo = std::nullopt,
                 std::optional<int> wait = std::nullopt) {
        screen.RefreshGameScreen(Players, actualround, game->maxround, remaining, game->nbdarts,
                                 game->GameLogo, game->Headers, actualplayer, onLogo, wait);
    }

    // One pass handles exactly one stroke: a dart, a button, or a stroke made up for a skipped
    // turn. The counters move only at the end, after the upload, so the upload carries the round,
    // player and dart number of the stroke just handled.
    void Step() {
        std::optional<TurnResult> postDarts;
        ButtonResult early;
        std::optional<MissResult> missed;
        // Read once, so the whole step uses the dart count the game had when the step began.
        const int nbdarts = game->nbdarts;

        logs.Log("DEBUG", "###### NEW ROUND #########");
        logs.Log("DEBUG", fmt::format("Game Round {}. Round of player {}. Dart {}.", actualround, Name(),
                                      playerlaunch));

        // The slave sets the master's random value before running its own pre-dart checks. The
        // master reads its value only after its checks, so the value sent is the one those checks
        // left.
        if (Net() && M.NetStatus == "YOUARESLAVE")
            Guarded(
                logs,
                [](auto e) {
                    return fmt::format("Problem getting and setting random value from master client : {}", e);
                },
                [&] {
                    const RandomValue v = M.NetClient->getRandom(actualround, actualplayer, playerlaunch);
                    game->SetRandom(Players, actualround, actualplayer, playerlaunch, v);
                });
        const TurnResult pre = game->PreDartsChecks(Players, actualround, actualplayer, playerlaunch);
        if (Net() && M.NetStatus == "YOUAREMASTER")
            Guarded(
                logs,
                [](auto e) { return fmt::format("Problem sending random value to slave clients : {}", e); },
                [&] {
                    const RandomValue v = game->GetRandom(Players, actualround, actualplayer, playerlaunch);
                    M.NetClient->sendRandom(v, actualround, actualplayer, playerlaunch);
                });

        std::string stroke;
        bool turnStartKept = false;
        // A skipped player, or a dart number already past the turn's darts, throws nothing; the
        // else branch makes up a button stroke instead.
        if (pre != TurnResult::SkipPlayer && playerlaunch <= nbdarts) {
            // Only the first dart of a turn records a turn start, plays the get-ready sequence and
            // flushes the serial input between the two messages.
            if (playerlaunch == 1) {
                // What the game saved for this turn; the players as they are when it saved nothing.
                history.push_back(
                    {game->BackUpPlayer ? *game->BackUpPlayer : Players, actualround, actualplayer});
                turnStartKept = true;
                screen.InfoMessage({S.lang.lang("get-ready")}, releasedartstime, "", "middle", "big");
                S.strokes.Serial_Flush();
                screen.InfoMessage({Name() + " : Go ! "}, releasedartstime, "", "middle", "big");
                screen.SoundStartRound(Name());
            }
            // Darts left, this one included: with 3 darts, dart 1 shows 3 and dart 3 shows 1.
            const int remaining = nbdarts - playerlaunch + 1;
            Refresh(remaining);
            const bool local = Local(actualplayer);
            // In a network match a local stroke is also sent to the game server, which is where
            // WaitSomeonePlay gets it on the other machines.
            if (local) {
                stroke = WaitLocalStroke(remaining);
                logs.Log("DEBUG", fmt::format("You have played : {}", stroke));
                if (Net()) M.NetClient->play(actualround, actualplayer, playerlaunch, stroke);
            } else {
                logs.Log("DEBUG", fmt::format("Waiting for remote player (Player {} and Round {})...",
                                              actualplayer, actualround));
                stroke = M.NetClient->WaitSomeonePlay(actualround, actualplayer, playerlaunch);
            }

            const ConfigSection& keys = S.config.ConfigKeys();
            // The stroke is upper-cased before the point-table lookup, so "t20" and "T20" are the
            // same segment.
            const bool hitCode = DefaultScoreMap().Contains(Upper(stroke));
            // Only the point table's names reach the rules: a key such as "t21" or "foo" in the
            // calibration is a stroke, but no segment. Another machine's dart counts whatever
            // this machine calibrated, or the machines' scores would part.
            const bool configured = !local || keys.Contains(Upper(stroke)) || keys.Contains(Lower(stroke));
            // For example, a calibrated "T20" is a segment. A calibrated "PLAYERBUTTON" is a
            // button, not a segment, and logs no error. A local stroke missing from the
            // calibration is always logged as an error.
            const bool segment = configured && hitCode;
            if (local && (!configured || (!IsButton(stroke) && !segment)))
                logs.Log("ERROR",
                         fmt::format("Key {} has not been found in your local config file. We recommand "
                                     "you to calibrate your board again.",
                                     stroke));
            // Only segments reach PostDartsChecks; for buttons and unknown strokes postDarts stays
            // empty.
            if (segment) {
                postDarts = game->PostDartsChecks(stroke, Players, actualround, actualplayer, playerlaunch);
                if (scoreonlogo == 1)
                    Refresh(remaining, stroke, 1000);
                else
                    screen.InfoMessage({stroke}, 1000, "", "middle", "huge");
            }
            // Called for every thrown stroke, buttons included; the pause itself decides whether
            // the turn is ending.
            EndOfTurnPause(stroke, postDarts, local);
        } else {
            // A skipped turn is ended with a made-up player button. Right after a back-up press it
            // becomes another back-up instead, so BackUp runs again and the skipped player is
            // passed over on the way to an earlier turn.
            stroke = Prev_DartStroke == "BACKUPBUTTON" ? "BACKUPBUTTON" : "PLAYERBUTTON";
        }

        // No back-up on the match's very first turn (player 0, round 1): there the press only uses
        // up the dart.
        if (stroke == "BACKUPBUTTON" && (actualplayer > 0 || actualround > 1)) BackUp(turnStartKept);
        // The game decides what an early turn end means; its answer joins postDarts and missCode
        // in the checks below.
        if (stroke == "PLAYERBUTTON" && playerlaunch <= nbdarts)
            early = game->EarlyPlayerButton(Players, actualplayer, actualround);
        if (stroke == "MISSDART" && playerlaunch <= nbdarts)
            missed = game->MissButtonPressed(Players, actualplayer, actualround);

        std::optional<TurnResult> missCode;
        // A miss answer is either a turn code, treated like a rules result, or a text that the
        // MISSDART branch below shows on screen.
        if (missed && std::holds_alternative<TurnResult>(*missed)) missCode = std::get<TurnResult>(*missed);
        auto any = [&](TurnResult code) {
            return Is(postDarts, code) || Is(early, code) || Is(missCode, code);
        };

        if (any(TurnResult::Winner)) {
            // game->winner is used as an index into Players. The winner goes to the uploader with
            // the current round.
            const std::string name = Players[static_cast<std::size_t>(game->winner)].PlayerName;
            screen.SoundEndGame(name);
            screen.InfoMessage({fmt::format("Winner : {}", name)}, 3000, "", "middle", "big");
            MatchDone = true;
            if (S.uploader != nullptr && S.uploader->Enabled())
                Guarded(
                    logs,
                    [](auto e) {
                        return fmt::format("Unable send winner to ondrelnet remote database. Error was {}",
                                           e);
                    },
                    [&] { S.uploader->SaveWinner(name, std::to_string(actualround), M.GameOpts); });
        }
        // Winner and last round are checked separately, so a step that gives both shows both
        // messages.
        if (any(TurnResult::LastRound)) {
            screen.InfoMessage({S.lang.lang("last-round-reached")}, 3000, "", "middle");
            screen.PlaySound("whatamess");
            MatchDone = true;
        }
        if (stroke == "GAMEBUTTON") {
            logs.Log("DEBUG", "Who has pushed the Game Button ?");
            MatchDone = true;
        }
        if (stroke == "MISSDART") {
            logs.Log("DEBUG", "Missed that dart!");
            if (missed && std::holds_alternative<std::string>(*missed))
                screen.InfoMessage({std::get<std::string>(*missed)}, 1000, "", "middle", "big");
        }
        // Every step uploads, buttons and made-up strokes included. A stroke with no entry in the
        // game's ScoreMap throws and is logged as an upload error, so nothing is sent for it.
        // After a back-up, Name() and the score are the restored player's.
        if (S.uploader != nullptr && S.uploader->Enabled())
            Guarded(
                logs,
                [&](auto e) {
                    return fmt::format(
                        "Unable send your hit : '{}' to ondrelnet remote database. Error was {}", stroke, e);
                },
                [&] {
                    const int* points = game->ScoreMap.Find(stroke);
                    if (points == nullptr) throw std::out_of_range(fmt::format("no points for {}", stroke));
                    // The score sent is the player's score after the rules ran for this stroke.
                    S.uploader->SaveDart(
                        Name(), std::to_string(actualround),
                        std::to_string(Players[static_cast<std::size_t>(actualplayer)].GetScore()),
                        std::to_string(*points), stroke, std::to_string(playerlaunch));
                });

        // With 3 darts, after dart 3 playerlaunch becomes 4, so the next player starts at dart 1.
        // After a back-up playerlaunch was set to 0, so it becomes 1 on the restored turn.
        playerlaunch += 1;
        if (playerlaunch > nbdarts || Is(postDarts, TurnResult::TurnOver) ||
            Is(postDarts, TurnResult::SkipPlayer) || stroke == "PLAYERBUTTON") {
            actualplayer += 1;
            playerlaunch = 1;
        }
        // With 4 players, the end of player 3's turn gives 4, so play goes to player 0 of the next
        // round. When the rules just ended the match no new round begins, so the result keeps the
        // round it ended in.
        if (actualplayer >= Players.Count() && !Is(postDarts, TurnResult::LastRound) &&
            !Is(postDarts, TurnResult::Winner)) {
            actualplayer = 0;
            actualround += 1;
        }
        // Read by the next step when it makes up a stroke for a skipped turn.
        Prev_DartStroke = stroke;
    }

    // Waits for the stroke of a player at this machine; window switches and the volume are
    // handled here and do not use up the dart.
    std::string WaitLocalStroke(int remaining) {
        // Loops until an event that is a stroke arrives. Window and volume events are handled in
        // place, and the same dart is awaited again.
        for (;;) {
            const std::string event = S.strokes.ListenStroke();
            if (event == "TOGGLEFULLSCREEN") {
                // The screen is recreated, then redrawn so the scoreboard shows again with the
                // same darts left.
                screen.CreateScreen(true);
                Refresh(remaining);
            } else if (event == "resize") {
                screen.CreateScreen(false, S.strokes.NewResolution());
                Refresh(remaining);
            } else if (event == "VOLUME-UP" || event == "VOLUME-DOWN") {
                screen.AdjustVolume(event);
            } else if (event == "JOKER") {
                const ConfigSection& keys = S.config.ConfigKeys();
                if (keys.empty()) {
                    logs.Log("DEBUG", "No calibrated key to draw a joker from: the joker is dropped.");
                    continue;
                }
                auto it = keys.begin();
                // A joker stands for a calibrated key taken at an index drawn from 0 to size-1. It
                // is returned upper-cased, like a thrown segment.
                std::advance(it, Rng().Int(0, static_cast<long long>(keys.size()) - 1));
                return Upper(it->first);
            } else {
                return event;
            }
        }
    }

    // Pauses only after the turn's last dart or a TurnOver result, and never when the rules just
    // ended the match.
    void EndOfTurnPause(const std::string& stroke, const std::optional<TurnResult>& postDarts, bool local) {
        const bool turnEnds = playerlaunch == game->nbdarts || Is(postDarts, TurnResult::TurnOver);
        if (!turnEnds || Is(postDarts, TurnResult::LastRound) || Is(postDarts, TurnResult::Winner)) return;
        const bool button = IsButton(stroke);
        // With solo 0 the turn ends on the player button. A local player presses it here, and the
        // press is sent to the game server; for a remote player this machine waits for that press
        // from the server. A button stroke skips the wait.
        if (local && M.solo == 0 && !button) {
            Refresh(0);
            screen.DisplayPressPlayer(S.lang.lang("press-player"));
            S.strokes.ListenPlayerButton();
            if (Net()) M.NetClient->play(actualround, actualplayer, playerlaunch, "PLAYERBUTTON");
        } else if (!local && M.solo == 0 && !button) {
            Refresh(0);
            screen.DisplayPressPlayer(S.lang.lang("press-player-remote"), "blue");
            logs.Log("DEBUG", "Waiting for remote player to push PLAYERBUTTON...");
            M.NetClient->WaitSomeonePlay(actualround, actualplayer, playerlaunch, "PLAYERBUTTON");
        } else if (M.solo > 0 && stroke != "PLAYERBUTTON" && stroke != "GAMEBUTTON" &&
                   stroke != "BACKUPBUTTON") {
            screen.InfoMessage({S.lang.lang("release-darts")}, M.solo, "", "middle", "big");
            S.strokes.Serial_Flush();
        }
    }

    // Goes back to the start of the current turn (at a later dart) or of the previous turn
    // thrown (at dart 1), from the loop's own record of turn starts: repeated presses keep
    // going back, and skipped players are passed over.
    void BackUp(bool turnStartKept) {
        if (playerlaunch == 1) logs.Log("DEBUG", "Ho Hooooo... Special Backup Turn !");
        // At dart 1 the turn just begun is not the one to go back to.
        const std::size_t needed = (playerlaunch == 1 && turnStartKept) ? 2 : 1;
        if (history.size() < needed) {
            logs.Log("DEBUG", "No earlier turn to go back to: the back-up button only used up the dart.");
            return;
        }
        Guarded(
            logs, [](auto e) { return fmt::format("Backup Turn is not available in this game. : {}", e); },
            [&] {
                if (playerlaunch == 1 && turnStartKept) history.pop_back();
                // Entries are popped as they are used, so repeated presses walk further back.
                TurnStart start = std::move(history.back());
                history.pop_back();
                screen.PlaySound("backup");
                Players = std::move(start.players);
                actualround = start.round;
                actualplayer = start.player;
                // 0, not 1: Step adds one after the back-up, so the restored turn resumes at dart
                // 1.
                playerlaunch = 0;
                logs.Log("DEBUG", "Backup Turn !");
            });
    }

    // Closes the network link, lets the game write its stats and shows a store failure on screen.
    // It then shows the record tables; the last record screen's answer decides what the caller
    // does next.
    MatchResult End() {
        logs.Log("DEBUG", "This game is over");
        if (Net()) M.NetClient->close_host();
        Guarded(
            logs,
            [](auto e) {
                return fmt::format("Problem building stats with objGame.GameStats method : {}", e);
            },
            [&] { game->GameStats(Players, actualround, S.scores); });
        // Results that could not be stored are said on screen, naming the file, not only logged.
        if (S.scores != nullptr && S.scores->LastFailure())
            screen.InfoMessage({S.lang.lang("scores-not-stored"), S.scores->LastFailure()->file}, 5000, "red",
                               "middle", "normal");

        std::string answer = "escape";
        try {
            // The store's game name and options are used when the store has a name; otherwise the
            // module name and the merged options.
            const std::string gamename =
                S.scores != nullptr && !S.scores->gamename.empty() ? S.scores->gamename : module.name;
            const std::string gameoptions = S.scores != nullptr && !S.scores->gamename.empty()
                                                ? S.scores->gameoptions
                                                : OptionsText(M.GameOpts);
            // Each record is shown twice, first with current true and then false, and answer keeps
            // only the last screen's answer. With no records it stays escape.
            for (const auto& [record, order] : game->GameRecords) {
                for (bool current : {true, false}) {
                    answer = screen.DisplayRecords(Table(record, order, current), record, gamename,
                                                   gameoptions, current);
                }
            }
        } catch (const ExitRequest&) {
            throw;
        } catch (const std::exception& e) {
            // A table that cannot be read or shown ends the record screens early, counted as an
            // escape.
            logs.Log("ERROR",
                     fmt::format("Problem displaying Stats table with screen.DisplayRecords method : {}",
                                 e.what()));
            answer = "escape";
        }

        // In direct play an escape ends the program here instead of returning to the menus.
        if (answer == "escape" && M.directplay) {
            logs.Log("DEBUG", "Exiting game because of \"directplay\" mode enabled. Bye !");
            throw ExitRequest(0);
        }
        // Players and the game object move to the caller; the loop is not used after End.
        return MatchResult{answer, std::move(Players), std::move(game), actualround};
    }

    // The rows of one record table. A store that is switched off has no rows: an empty table.
    std::vector<ScoreTableRow> Table(const std::string& record, const std::string& order, bool current) {
        // A null or unusable store gives an empty table without error. A usable store that returns
        // nothing throws, and End turns that into escape.
        if (S.scores == nullptr || !S.scores->Usable()) return {};
        auto rows = S.scores->GetScoreTable(record, order, current);
        if (!rows) throw std::runtime_error(fmt::format("the record table {} could not be read", record));
        return *rows;
    }

    MatchServices& S;
    const MatchSettings& M;
    IMatchScreen& screen;
    CLogs& logs;
    const GameModule& module;

    PlayerList Players;
    std::unique_ptr<CGame> game;
    int actualround = 1;
    int actualplayer = 0;
    int playerlaunch = 1;
    // The previous step's stroke, empty before the first step.
    std::string Prev_DartStroke;
    bool MatchDone = false;
    int releasedartstime = 1800;
    // 1 shows each segment on the game logo for a second; any other value shows it as a huge
    // message.
    long long scoreonlogo = 0;
    // Turn starts in the order thrown; BackUp takes them from the end.
    std::vector<TurnStart> history;
};

}  // namespace

MatchResult PlayMatch(MatchServices& services, const MatchSettings& settings) {
    // A missing module is refused before any player or game object is made.
    if (settings.module == nullptr) throw std::invalid_argument("no game module for the match");
    return MatchLoop(services, settings).Run();
}

// Example: releasedartstime "2500" gives 2500, while "fast" gives the fallback with a WARNING. A
// false or none value gives the fallback with no warning.
long long WholeSetting(const CConfig& config, CLogs& logs, const std::string& section, const std::string& key,
                       long long fallback) {
    const SettingValue v = config.GetValue(section, key, false);
    if (v.IsFalse() || v.IsNone()) return fallback;
    if (auto n = v.AsInt()) return *n;
    logs.Log("WARNING", fmt::format("Setting {} is not a whole number (\"{}\"): {} is used instead.", key,
                                    v.Text(), fallback));
    return fallback;
}
