/*
 * Runs the sample game: every dart adds its ScoreMap points to the score and to TotalPoints, and
 * shows them in that dart's cell. PostDartsChecks never declares a winner; only the player and
 * miss buttons end the match, by returning LastRound on the last player's turn of round maxround.
 */
#include "games/Sample_game.h"

#include <fmt/format.h>

#include "config/CConfig.h"
#include "config/CLogs.h"

namespace Sample_game {

const GameModule& Module() {
    static const GameModule module = [] {
        GameModule m;
        m.name = "Sample_game";
        m.GameOpts.Set("Max_Round", std::string("10"));
        m.GameRecords.Set("Points Per Round", "DESC");
        m.GameRecords.Set("Points Per Dart", "DESC");
        m.nbdarts = 3;
        m.GameLogo = "Sample_game.png";
        m.Headers = {"1", "2", "3", "4", "5", "6", "BULL"};
        SetFactories<CPlayerExtended, CGame>(m);
        return m;
    }();
    return module;
}

CPlayerExtended::CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res)
    : CPlayer(ident, nbplayers, config, res) {
    InitStats(Module().GameRecords);
}

CGame::CGame(IGameHost& display, const std::string& gameChoice, int nbplayers, const GameOptions& opts,
             CConfig& config, CLogs& logs)
    : ::CGame(display, gameChoice, nbplayers, opts, config, logs) {
    // Set once here and only appended to in PreDartsChecks, so each debug log repeats every
    // earlier player line of the match.
    TxtRecap = "###### Your game's debug variable ######\n";
    AdoptModule(Module());
    maxround = static_cast<int>(OptInt(GameOpts, "Max_Round", 10));
}

TurnResult CGame::PreDartsChecks(PlayerList& players, int, int actualplayer, int playerlaunch) {
    TxtRecap += fmt::format("###### Player {} ######\n", actualplayer);
    // The turn is saved once, at dart 1, before any of its darts change the scores.
    if (playerlaunch == 1) SaveTurn(players);
    Logs.Log("DEBUG", TxtRecap);
    return TurnResult::Continue;
}

TurnResult CGame::PostDartsChecks(const std::string& hit, PlayerList& players, int actualround, int actualplayer,
                                  int playerlaunch) {
    const int* points = ScoreMap.Find(hit);
    // A hit that ScoreMap lacks scores 0.
    const int p = points ? *points : 0;
    CPlayer& player = players[static_cast<std::size_t>(actualplayer)];
    player.ModifyScore(p);
    player.TotalPoints += p;
    // Dart 1 fills cell 0 and dart 3 fills cell 2; the other cells are not written here.
    player.LSTColVal.at(static_cast<std::size_t>(playerlaunch - 1)) = ColumnCell(Number(p), "txt");
    player.IncrementHits(hit);
    player.dartsthrown += 1;
    RefreshStats(players, actualround);
    return TurnResult::Continue;
}

bool CGame::IsLastTurnOfMatch(int actualplayer, int actualround) const {
    return actualround == maxround && actualplayer == nbplayers - 1;
}

ButtonResult CGame::EarlyPlayerButton(PlayerList&, int actualplayer, int actualround) {
    Logs.Log("DEBUG", "Pneu func.");
    if (IsLastTurnOfMatch(actualplayer, actualround)) return TurnResult::LastRound;
    // Outside the last turn the button gives no result at all, unlike the miss button's "Missed!"
    // text.
    return std::nullopt;
}

MissResult CGame::MissButtonPressed(PlayerList&, int actualplayer, int actualround) {
    Logs.Log("DEBUG", "You missed the dart and pressed the miss button");
    if (IsLastTurnOfMatch(actualplayer, actualround)) return TurnResult::LastRound;
    return std::string("Missed!");
}

void CGame::RefreshStats(PlayerList& players, int actualround) {
    for (CPlayer& p : players) {
        // Recomputed for every player after each dart, from the round in progress.
        p.Stats.Set("Points Per Round", p.AVG(actualround));
        p.Stats.Set("Points Per Dart", p.ShowPPD());
    }
}

std::vector<std::string> CGame::DefineNextGameOrder(const PlayerList& players) {
    // Lowest score plays first; a stable sort keeps equal scores (and equal names) in order.
    return OrderedNames(players, [](const CPlayer& p) { return p.score; });
}

}  // namespace Sample_game
