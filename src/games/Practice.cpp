/*
 * Runs the Practice drill. At dart 1 of a turn, PreDartsChecks puts a target in the player's cell
 * 0. The target is drawn by DrawTarget or, for a network slave, is the one SetRandom wrote there.
 * PostDartsChecks checks every dart of the turn against that cell, scores it through Reward and
 * shows the points in the dart's own cell, while GetRandom sends the same cell 0 to other clients.
 * The last dart of the last player in round maxround decides the winner.
 */
#include "games/Practice.h"

#include <fmt/format.h>

#include "config/CConfig.h"
#include "config/CLogs.h"
#include "core/Random.h"

namespace Practice {

const GameModule& Module() {
    // The lambda runs once, on the first call; every later call returns the same module, which
    // both constructors read.
    static const GameModule module = [] {
        GameModule m;
        m.name = "Practice";
        m.GameOpts.Set("Max_Round", std::string("10"));
        m.GameOpts.Set("master", std::string("False"));
        m.GameRecords.Set("Hits per round", "DESC");
        m.GameRecords.Set("MPR", "DESC");
        m.nbdarts = 3;
        m.GameLogo = "Practice.png";
        m.Headers = {"Try", "-", "-", "-", "-", "-", "-"};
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
    AdoptModule(Module());
    // Read after AdoptModule, which fills GameOpts; a missing option gives 10 rounds.
    maxround = static_cast<int>(OptInt(GameOpts, "Max_Round", 10));
    master = OptOn(GameOpts, "master");
}

bool CGame::IsLastTurnOfMatch(int actualplayer, int actualround) const {
    return actualround == maxround && actualplayer == nbplayers - 1;
}

std::string CGame::DrawTarget() const {
    // 22 outcomes: the twenty numbers and the bull twice (single and double in master mode).
    const long long r = Rng().Int(1, 22);
    if (!master) return r > 20 ? std::string("B") : std::to_string(r);
    if (r == 21) return "SB";
    if (r == 22) return "DB";
    static const char* const rings[] = {"S", "D", "T"};
    // Ring and number are drawn separately: r 7 with a ring draw of 2 picks index 1 and gives
    // "D7".
    return rings[Rng().Int(1, 3) - 1] + std::to_string(r);
}

int CGame::Reward(const std::string& hit) const {
    if (hit == "SB") return master ? 5 : 1;
    if (hit == "DB") return master ? 10 : 1;
    // Outside master mode a hit scores its multiplier, 1 to 3; master mode raises doubles to 3 and
    // trebles to 6, and anything else scores 0.
    switch (Multiplier(hit)) {
        case 1: return 1;
        case 2: return master ? 3 : 2;
        case 3: return master ? 6 : 3;
        default: return 0;
    }
}

bool CGame::HitsTarget(const std::string& hit, const std::string& target) const {
    // Outside master mode only HitNumber(hit) is compared with the target; master mode needs the
    // exact text, such as "T3".
    return master ? hit == target : HitNumber(hit) == target;
}

TurnResult CGame::PreDartsChecks(PlayerList& players, int actualround, int actualplayer, int playerlaunch) {
    // Reset on every dart, so each log shows only this dart's recap.
    TxtRecap = "##########################################\n";
    if (actualround == 1 && actualplayer == 0 && playerlaunch == 1) Display.PlaySound("practice_intro");
    if (playerlaunch == 1) {
        SaveTurn(players);
        CPlayer& player = players[static_cast<std::size_t>(actualplayer)];
        // A network slave plays the target the master sent, already in cell 0.
        const Value target = RandomIsFromNet ? player.LSTColVal.at(0).value : Value(DrawTarget());
        for (ColumnCell& cell : player.LSTColVal) cell = ColumnCell(std::string(), "txt");
        player.LSTColVal.at(0) = ColumnCell(target, "txt");
        TxtRecap += fmt::format("Player {} aims at {}\n", actualplayer, TextOf(target));
    }
    Logs.Log("DEBUG", TxtRecap);
    return TurnResult::Continue;
}

TurnResult CGame::PostDartsChecks(const std::string& hit, PlayerList& players, int actualround, int actualplayer,
                                  int playerlaunch) {
    CPlayer& player = players[static_cast<std::size_t>(actualplayer)];
    TurnResult result = TurnResult::Continue;
    if (HitsTarget(hit, TextOf(player.LSTColVal.at(0).value))) {
        player.IncrementHits(hit);
        Display.Sound4Touch(hit);
        const int reward = Reward(hit);
        player.ModifyScore(reward);
        // Dart n writes cell n, so the three rewards sit beside the target in cell 0.
        player.LSTColVal.at(static_cast<std::size_t>(playerlaunch)) = ColumnCell(fmt::format("+{}", reward), "txt");
    }
    if (playerlaunch == nbdarts && IsLastTurnOfMatch(actualplayer, actualround)) {
        // Highest score wins; among equal scores the first in playing order.
        winner = 0;
        for (std::size_t i = 1; i < players.size(); ++i)
            if (players[i].score > players[static_cast<std::size_t>(winner)].score) winner = static_cast<int>(i);
        result = TurnResult::Winner;
    }
    player.dartsthrown += 1;
    RefreshStats(players, actualround);
    return result;
}

ButtonResult CGame::EarlyPlayerButton(PlayerList&, int actualplayer, int actualround) {
    Logs.Log("DEBUG", "Pneu func.");
    if (IsLastTurnOfMatch(actualplayer, actualround)) return TurnResult::LastRound;
    return TurnResult::Continue;
}

MissResult CGame::MissButtonPressed(PlayerList&, int actualplayer, int actualround) {
    Logs.Log("DEBUG", "You missed the dart and pressed the miss button");
    if (IsLastTurnOfMatch(actualplayer, actualround)) return TurnResult::LastRound;
    return std::string("Missed!");
}

void CGame::RefreshStats(PlayerList& players, int actualround) {
    for (CPlayer& p : players) {
        p.Stats.Set("Hits per round", p.HitsPerRound(actualround));
        p.Stats.Set("MPR", p.ShowMPR());
    }
}

RandomValue CGame::GetRandom(PlayerList& players, int, int actualplayer, int playerlaunch) {
    // Only dart 1 carries a target; later darts send a null value.
    if (playerlaunch != 1) return RandomValue();
    return TextOf(players[static_cast<std::size_t>(actualplayer)].LSTColVal.at(0).value);
}

void CGame::SetRandom(PlayerList& players, int, int actualplayer, int, const RandomValue& value) {
    // The flag is set even for null or rejected values, so from now on PreDartsChecks takes cell 0
    // instead of drawing.
    RandomIsFromNet = true;
    if (value.is_null()) return;
    if (!value.is_string()) {
        Logs.Log("ERROR", fmt::format("Ignoring a target from the master client that is no text: {}", value.dump()));
        return;
    }
    const std::string target = value.get<std::string>();
    players[static_cast<std::size_t>(actualplayer)].LSTColVal.at(0) = ColumnCell(target, "txt");
    Logs.Log("DEBUG", fmt::format("Setting random value for player {} to {}", actualplayer, target));
}

std::vector<std::string> CGame::DefineNextGameOrder(const PlayerList& players) {
    // Lowest score plays first; a stable sort keeps equal scores (and equal names) in order.
    return OrderedNames(players, [](const CPlayer& p) { return p.score; });
}

}  // namespace Practice
