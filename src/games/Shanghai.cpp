/*
 * Runs Shanghai: each CPlayerExtended keeps its own target in ActualHit, which PostDartsChecks
 * moves from 1 up to the bull, ranked 21 by TargetRank and shown as "B" by TargetValue. After each
 * dart the game re-elects the leader with CheckWinner, and a hit on the bull ends the match at
 * once. Cell 0 of a player's row shows the target, and cell 1, written by ShowMax, shows the best
 * score still reachable. Without a bull hit, the last dart of the last player in the last round
 * ends the match, and a shared lead there gives LastRound.
 */
#include "games/Shanghai.h"

#include <fmt/format.h>

#include "config/CConfig.h"
#include "config/CLogs.h"

namespace Shanghai {

const GameModule& Module() {
    static const GameModule module = [] {
        GameModule m;
        m.name = "Shanghai";
        m.GameOpts.Set("Max_Round", std::string("7"));
        m.GameRecords.Set("Score", "DESC");
        m.GameRecords.Set("Reached Score", "DESC");
        m.GameRecords.Set("Hits", "DESC");
        m.nbdarts = 3;
        m.GameLogo = "Shanghai.png";
        m.Headers = {"HIT", "MAX", "-", "-", "-", "-", "-"};
        SetFactories<CPlayerExtended, CGame>(m);
        return m;
    }();
    return module;
}

Value TargetValue(int target) {
    // Anything from 21 up is the bull, so TargetValue(22) is "B" too.
    if (target >= BullTarget) return std::string("B");
    return Number(target);
}

int TargetRank(const Value& target) {
    if (TextOf(target) == "B") return BullTarget;
    return static_cast<int>(NumberOf(target).Truncated());
}

CPlayerExtended::CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res)
    : CPlayer(ident, nbplayers, config, res) {
    InitStats(Module().GameRecords);
}

CGame::CGame(IGameHost& display, const std::string& gameChoice, int nbplayers, const GameOptions& opts,
             CConfig& config, CLogs& logs)
    : ::CGame(display, gameChoice, nbplayers, opts, config, logs) {
    AdoptModule(Module());
    maxround = static_cast<int>(OptInt(GameOpts, "Max_Round", 7));
}

bool CGame::IsLastTurnOfMatch(int actualplayer, int actualround) const {
    return actualround == maxround && actualplayer == nbplayers - 1;
}

long long CGame::CheckMaxPossibleScore(int playerlaunch, int actualround, const Value& actualhit,
                                       const Number& actualscore) const {
    long long total = actualscore.Truncated();
    // Counts the darts left including the current one, 3 for each round after this one plus 4 -
    // playerlaunch in this round: with maxround 7, round 1, dart 1 that is 21, the whole match.
    int dartsLeft = 3 * maxround + 4 - 3 * actualround - playerlaunch;
    // Every dart left hits the target's triple and moves on; a bull hit ends the match, so counting stops there.
    for (int target = TargetRank(actualhit); dartsLeft > 0 && target <= BullTarget; ++target, --dartsLeft)
        total += target == BullTarget ? 50 : 3 * target;
    // Example: target 20 with 3 darts left adds 60, then 50, and stops at 110; target 19 with 1
    // dart left adds 57.
    return total;
}

void CGame::ShowMax(CPlayerExtended& player, int playerlaunch, int actualround) const {
    player.LSTColVal.at(1) =
        ColumnCell(Number(CheckMaxPossibleScore(playerlaunch, actualround, player.ActualHit, player.score)), "int",
                   "green");
}

TurnResult CGame::PreDartsChecks(PlayerList& players, int actualround, int actualplayer, int playerlaunch) {
    TxtRecap = "##########################################\n";
    if (actualround == 1 && actualplayer == 0 && playerlaunch == 1) Display.PlaySound("shanghai_intro");
    if (playerlaunch == 1) {
        SaveTurn(players);
        for (std::size_t i = 0; i < players.size(); ++i) {
            auto& p = players.As<CPlayerExtended>(i);
            // At dart 1 every row shows its own player's target again, not only the current
            // player's.
            p.LSTColVal.at(0) = ColumnCell(p.ActualHit, "int");
        }
    }
    auto& player = players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer));
    // Shows the maximum before this dart is thrown, counting it among the darts left.
    ShowMax(player, playerlaunch, actualround);
    TxtRecap += fmt::format("Player {} aims at {}\n", actualplayer, TextOf(player.ActualHit));
    Logs.Log("DEBUG", TxtRecap);
    return TurnResult::Continue;
}

TurnResult CGame::PostDartsChecks(const std::string& hit, PlayerList& players, int actualround, int actualplayer,
                                  int playerlaunch) {
    auto& player = players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer));
    TurnResult result = TurnResult::Continue;
    bool gameOver = false;

    // HitNumber(hit) must equal the target's text; the points then come from ScoreMap, 0 for a hit
    // it lacks.
    if (HitNumber(hit) == TextOf(player.ActualHit)) {
        Display.Sound4Touch(hit);
        player.IncrementHits(hit);
        const int* points = ScoreMap.Find(hit);
        player.ModifyScore(points ? *points : 0);
        const int target = TargetRank(player.ActualHit);
        // A bull hit wins at once, whatever the scores.
        if (target == BullTarget) {
            winner = actualplayer;
            result = TurnResult::Winner;
            gameOver = true;
        } else {
            player.ActualHit = TargetValue(target + 1);
        }
    }
    // Otherwise the leader is recomputed on every dart and is -1 while the lead is shared.
    if (!gameOver) winner = CheckWinner(players);

    // At the match's final dart a sole leader wins and a shared lead gives LastRound; after a bull
    // hit, winner is the thrower, so the result stays Winner.
    if (actualround >= maxround && actualplayer == nbplayers - 1 && playerlaunch == nbdarts)
        result = winner != -1 ? TurnResult::Winner : TurnResult::LastRound;

    player.LSTColVal.at(0) = ColumnCell(player.ActualHit, "int");
    // playerlaunch + 1 leaves out the dart just thrown: after dart 3 of round 2 with maxround 7,
    // 15 darts remain.
    ShowMax(player, playerlaunch + 1, actualround);
    player.dartsthrown += 1;
    RefreshStats(players, actualround);
    if (gameOver) Display.InfoMessage({"Game Over !"}, 3000, "", "middle", "big");
    return result;
}

int CGame::CheckWinner(const PlayerList& players) const {
    if (players.size() == 0) return -1;
    Number best = players[0].score;
    for (const CPlayer& p : players) best = std::max(best, p.score);
    std::vector<int> leaders;
    for (std::size_t i = 0; i < players.size(); ++i)
        if (players[i].score == best) leaders.push_back(static_cast<int>(i));
    if (leaders.size() == 1) return leaders.front();

    // Shared score: the further target decides, and a shared target means no leader.
    int bestTarget = 0;
    int leader = -1;
    for (int i : leaders) {
        const int target = TargetRank(players.As<CPlayerExtended>(static_cast<std::size_t>(i)).ActualHit);
        // A further target takes the lead and an equal one cancels it, so ranks 5, 5, 7 give the
        // third leader and ranks 7, 5, 7 give -1.
        if (target > bestTarget) {
            bestTarget = target;
            leader = i;
        } else if (target == bestTarget) {
            leader = -1;
        }
    }
    return leader;
}

ButtonResult CGame::EarlyPlayerButton(PlayerList& players, int actualplayer, int actualround) {
    if (!IsLastTurnOfMatch(actualplayer, actualround)) return TurnResult::Continue;
    // Only at the last turn does the button decide: a sole leader wins and a shared lead gives
    // LastRound.
    winner = CheckWinner(players);
    return winner != -1 ? TurnResult::Winner : TurnResult::LastRound;
}

MissResult CGame::MissButtonPressed(PlayerList&, int actualplayer, int actualround) {
    Logs.Log("DEBUG", "You missed the dart and pressed the miss button");
    if (IsLastTurnOfMatch(actualplayer, actualround)) return TurnResult::LastRound;
    return std::string("Missed!");
}

void CGame::RefreshStats(PlayerList& players, int) {
    for (std::size_t i = 0; i < players.size(); ++i) {
        auto& p = players.As<CPlayerExtended>(i);
        p.Stats.Set("Score", p.score);
        // Holds the target reached, a number or "B", not a score.
        p.Stats.Set("Reached Score", p.ActualHit);
        p.Stats.Set("Hits", Number(p.hits));
    }
}

std::vector<std::string> CGame::DefineNextGameOrder(const PlayerList& players) {
    // Lowest score plays first; a stable sort keeps equal scores (and equal names) in order.
    return OrderedNames(players, [](const CPlayer& p) { return p.score; });
}

}  // namespace Shanghai
