/*
 * Plays 321 Zlip. Each dart adds its points, and going past WinTotal bounces the score back by the
 * excess. Landing exactly on another player's non-zero score sends that player to 0 and earns the
 * thrower a zlip. Before each dart, PreDartsChecks stores playerlaunch and fills the dart columns
 * with SearchZap plans; PostDartsChecks then applies the hit, the bounce, the win and the zlips,
 * and logs the TxtRecap built over both calls.
 */
#include "games/321_Zlip.h"

#include <fmt/format.h>

#include <algorithm>

#include "config/CConfig.h"
#include "config/CLogs.h"

namespace Zlip321 {

const GameModule& Module() {
    // Built once, on first call. The options are stored as texts such as "10" and "True" and read
    // back through OptInt and OptOn; Zap writes its image into the seventh header column (index
    // 6).
    static const GameModule module = [] {
        GameModule m;
        m.name = "321_Zlip";
        m.GameOpts.Set("Max_Round", std::string("10"));
        m.GameOpts.Set("advanced", std::string("True"));
        m.GameOpts.Set("master", std::string("False"));
        m.GameRecords.Set("Zlips", "DESC");
        m.GameRecords.Set("Zlipped", "ASC");
        m.GameRecords.Set("Points Per Round", "DESC");
        m.nbdarts = 3;
        m.GameLogo = "321_Zlip.png";
        m.Headers = {"D1", "D2", "D3", "", "", "", ""};
        SetFactories<CPlayerExtended, CGame>(m);
        return m;
    }();
    return module;
}

CPlayerExtended::CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res)
    : CPlayer(ident, nbplayers, config, res), x(ident) {
    InitStats(Module().GameRecords);
}

void CPlayerExtended::Zap(bool displayZlip) {
    havezapped += 1;
    // The zlip count always rises, but the image is shown only when the caller asks;
    // PostDartsChecks asks only when master or advanced mode is on.
    if (displayZlip) LSTColVal.at(6) = ColumnCell(std::string("321Zap_zlip"), "image");
}

CGame::CGame(IGameHost& display, const std::string& gameChoice, int nbplayers, const GameOptions& opts,
             CConfig& config, CLogs& logs)
    : ::CGame(display, gameChoice, nbplayers, opts, config, logs),
      advanced_(OptOn(GameOpts, "advanced")),
      master_(OptOn(GameOpts, "master")) {
    AdoptModule(Module());
    // Max_Round gives 10 when it is missing or not a whole number; SB, set to 50 below, keeps its
    // place in ScoreMap because Set replaces in place.
    maxround = static_cast<int>(OptInt(GameOpts, "Max_Round", 10));
    // Both bulls are worth 50 here.
    ScoreMap.Set("SB", 50);
}

bool CGame::IsLastTurnOfMatch(int actualplayer, int actualround) const {
    return actualround == maxround && actualplayer == nbplayers - 1;
}

std::vector<std::string> CGame::SearchZap(int scoreUp, int scoreDown) const {
    // t is the total to throw. With scoreDown 0 it reaches the top exactly; with scoreUp 5 and
    // scoreDown 3, t is 8, which goes 3 past the top and bounces back to 3 below it.
    const int t = scoreUp + scoreDown;
    // The first hit code (in ScoreMap order) of every value: the last dart is looked up here.
    int highest = 0;
    for (const auto& [code, points] : ScoreMap) highest = std::max(highest, points);
    // Each value from 0 to the highest maps to its first code, so every worth() look-up is a
    // single index; negative values and values no code has give null.
    std::vector<const std::string*> firstWorth(static_cast<std::size_t>(highest) + 1, nullptr);
    for (const auto& [code, points] : ScoreMap)
        if (points >= 0 && firstWorth[static_cast<std::size_t>(points)] == nullptr)
            firstWorth[static_cast<std::size_t>(points)] = &code;
    auto worth = [&](int value) -> const std::string* {
        return value < 0 || value > highest ? nullptr : firstWorth[static_cast<std::size_t>(value)];
    };

    // A single dart is tried first, so the shortest plan wins; that dart may itself be the one
    // that bounces.
    if (const std::string* one = worth(t)) return {*one};
    // Every dart but the last stays below scoreUp, so only the last one can bounce.
    if (playerlaunch == 1 || playerlaunch == 2) {
        // Two-dart plans need launch 1 or 2, and three-dart plans need launch 1, matching the
        // darts still left in the turn.
        for (const auto& [a, va] : ScoreMap) {
            if (va >= t || va >= scoreUp) continue;
            if (const std::string* b = worth(t - va)) return {a, *b};
        }
    }
    if (playerlaunch == 1) {
        for (const auto& [a, va] : ScoreMap) {
            if (va >= t || va >= scoreUp) continue;
            for (const auto& [b, vb] : ScoreMap) {
                // The second dart must leave at least 1 for the third, and the first two together
                // must stay under scoreUp.
                if (t - va <= vb || va + vb >= scoreUp) continue;
                if (const std::string* c = worth(t - va - vb)) return {a, b, *c};
            }
        }
    }
    return {};
}

TurnResult CGame::PreDartsChecks(PlayerList& players, int actualround, int actualplayer, int launch) {
    playerlaunch = launch;
    // One dart's debug text (with its back-up lines) is logged whole after the dart.
    TxtRecap.clear();
    if (launch == 1 && actualround == 1 && actualplayer == 0) Display.PlaySound("321Zlip_intro");
    if (launch == 1) SaveTurn(players);

    auto& current = players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer));
    // Only this dart's column and the later ones are cleared, so darts already thrown keep their
    // points in the earlier columns.
    for (int col = launch - 1; col <= 2; ++col)
        current.LSTColVal.at(static_cast<std::size_t>(col)) = ColumnCell(std::string(), "txt");
    // Every other player's three columns are wiped to remove old plans; the current player's are
    // kept after the first dart.
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (static_cast<int>(i) == actualplayer && launch != 1) continue;
        for (std::size_t col = 0; col <= 2; ++col)
            players[i].LSTColVal.at(col) = ColumnCell(std::string(), "txt");
    }

    const int mine = static_cast<int>(current.GetScore());
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (static_cast<int>(i) == actualplayer) continue;
        CPlayer& other = players[i];
        const int theirs = static_cast<int>(other.GetScore());
        std::vector<std::string> darts;
        std::string colour;
        // A higher score is reached exactly (green). An equal or lower one can only be landed on
        // by bouncing, so that plan overshoots WinTotal by their distance from it (purple).
        if (theirs > mine) {
            darts = SearchZap(theirs - mine);
            colour = "green";
        } else {
            darts = SearchZap(WinTotal - mine, WinTotal - theirs);
            colour = "purple";
        }
        for (std::size_t d = 0; d < darts.size() && d <= 2; ++d)
            other.LSTColVal.at(d) = ColumnCell(darts[d], "int", colour);
    }

    // The player's own win plan (red) is shown only when reaching WinTotal would win: after a
    // first zlip, or when neither mode is on.
    if (current.GetZap() > 0 || (!advanced_ && !master_)) {
        const std::vector<std::string> darts = SearchZap(WinTotal - mine);
        for (std::size_t d = 0; d < darts.size(); ++d) {
            const std::size_t col = static_cast<std::size_t>(launch - 1) + d;
            if (col <= 2) current.LSTColVal.at(col) = ColumnCell(darts[d], "int", "red");
        }
    }
    return TurnResult::Continue;
}

TurnResult CGame::PostDartsChecks(const std::string& key, PlayerList& players, int actualround,
                                  int actualplayer, int launch) {
    auto& player = players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer));
    const int* found = ScoreMap.Find(key);
    const int p = found ? *found : 0;
    const Number before = player.score;
    const int s = static_cast<int>(player.GetScore());
    TurnResult result = TurnResult::Continue;
    // Starts true only on the turn's last dart; the bounce and the mode resets set it as well, and
    // the last-round check below reads it.
    bool endsTurn = launch >= nbdarts;
    std::string message;

    player.LSTColVal.at(static_cast<std::size_t>(launch - 1)) = ColumnCell(Number(p), "int");

    if (s + p > WinTotal) {
        TxtRecap += fmt::format("/!\\ Going over {}, too much !\n", WinTotal);
        // Bounce: with s = WinTotal - 5 and p = 8 the score becomes WinTotal - 3; these points are
        // not added to TotalPoints or hits.
        player.score = 2 * WinTotal - s - p;
        message = "Damn, you get too high !";
        Display.PlaySound("toohigh");
        result = TurnResult::TurnOver;
        endsTurn = true;
    } else if (s + p == WinTotal) {
        // Master is checked first, so with both switches on the master rule applies.
        if (master_ && player.GetZap() == 0) {
            message = "Ho Dear ! You have to Zlip first !";
            Display.PlaySound("whatamess");
            player.score = 0;
            TxtRecap += "/!\\ Game in master mode - You never zlipped, so back to Zero !\n";
            result = TurnResult::TurnOver;
            endsTurn = true;
        } else if (advanced_ && player.GetZap() == 0) {
            message = "Gosh ! You picked up a free Zlip !";
            Display.PlaySound("zapdamn");
            player.score = 0;
            TxtRecap += "/!\\ Game in advanced mode - You did not Zlip, so you won a Zlip !\n";
            player.Zap(true);
            result = TurnResult::TurnOver;
            endsTurn = true;
        } else {
            Display.PlaySound("zapdamn");
            message = fmt::format("{} won with {} zap !", player.PlayerName, player.GetZap());
            TxtRecap += fmt::format("/!\\ Player {} wins !\n", actualplayer);
            winner = actualplayer;
            player.score = WinTotal;
            // The winning dart is an ordinary scoring dart: it counts in the points per round.
            player.TotalPoints += p;
            player.IncrementHits(key);
            result = TurnResult::Winner;
        }
    } else {
        Display.Sound4Touch(key);
        player.TotalPoints += p;
        player.IncrementHits(key);
        player.score = s + p;
    }

    // A score of 0 zlips nobody, so a player just reset to 0 does not reset others who sit at 0.
    // Each matching player counts as one zlip, so one dart can zlip several players.
    if (player.score > Number(0)) {
        for (std::size_t i = 0; i < players.size(); ++i) {
            if (static_cast<int>(i) == actualplayer) continue;
            auto& other = players.As<CPlayerExtended>(i);
            if (!(other.score == player.score)) continue;
            TxtRecap += fmt::format("The player {} has been zlipped !\n", i);
            other.score = 0;
            message = "Zapped!";
            player.Zap(master_ || advanced_);
            other.SetZapped();
            Display.PlaySound("zapdamn");
        }
    }

    // Only the last message set is shown, so "Zapped!" replaces a bounce or mode message.
    if (!message.empty()) Display.InfoMessage({message}, 3000, "", "middle", "big");
    player.dartsthrown += 1;
    RefreshStats(players, actualround);
    TxtRecap +=
        fmt::format("Score before {}, after {}; player {}, dart {}; zlips {}, zlipped {}; hit {}; hits {}\n",
                    before.Text(), player.score.Text(), actualplayer, launch, player.GetZap(),
                    player.GetZapped(), CPlayer::GetTouchType(key), player.GetTotalHit());

    // The match ends here only when the last player's turn in round maxround or later is over and
    // this dart did not win.
    if (actualround >= maxround && actualplayer == nbplayers - 1 && endsTurn &&
        result != TurnResult::Winner) {
        TxtRecap += fmt::format("/!\\ Dernier round atteint ({})\n", actualround);
        result = TurnResult::LastRound;
    }
    Logs.Log("DEBUG", TxtRecap);
    return result;
}

ButtonResult CGame::EarlyPlayerButton(PlayerList&, int actualplayer, int actualround) {
    // Pressing the player button early on the final turn of the match ends it; elsewhere no code
    // is returned.
    if (IsLastTurnOfMatch(actualplayer, actualround)) return TurnResult::LastRound;
    return std::nullopt;
}

MissResult CGame::MissButtonPressed(PlayerList&, int actualplayer, int actualround) {
    Logs.Log("DEBUG", "You missed the dart and pressed the miss button");
    if (IsLastTurnOfMatch(actualplayer, actualround)) return TurnResult::LastRound;
    // Outside the final turn the loop only shows this text; no score or dart count changes here.
    return std::string("Missed!");
}

void CGame::RefreshStats(PlayerList& players, int actualround) {
    for (std::size_t i = 0; i < players.size(); ++i) {
        auto& p = players.As<CPlayerExtended>(i);
        p.Stats.Set("Zlips", Number(p.GetZap()));
        p.Stats.Set("Zlipped", Number(p.GetZapped()));
        p.Stats.Set("Points Per Round", p.AVG(actualround));
    }
}

std::vector<std::string> CGame::DefineNextGameOrder(const PlayerList& players) {
    // Highest score plays first; a stable sort keeps equal scores (and equal names) in order.
    return OrderedNames(players, [](const CPlayer& p) { return -p.score; });
}

}  // namespace Zlip321
