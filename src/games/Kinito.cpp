/*
 * Runs the Kinito darts game on the shared ::CGame turn loop. PreDartsChecks draws player 0's
 * opening minimum at the match's first dart and, at dart 1 of each turn, resets the turn column
 * and closes every kinito. PostDartsChecks judges each dart against the thrower's minimum, scores
 * it, opens a kinito and settles hits on targets, passes half the dart to the next player as his
 * minimum and checks the round limit and the winning score. The minimum and targets are drawn
 * locally unless SetRandom has received them; GetRandom packs the same data for other machines.
 */
#include "games/Kinito.h"

#include <fmt/format.h>

#include "config/CConfig.h"
#include "config/CLogs.h"
#include "core/Random.h"

namespace Kinito {

// Built once on first call; the defaults are 10 rounds, a winning score of 210, a kinito value of
// 21 and master mode off.
const GameModule& Module() {
    static const GameModule module = [] {
        GameModule m;
        m.name = "Kinito";
        m.GameOpts.Set("Max_Round", std::string("10"));
        m.GameOpts.Set("winscore", std::string("210"));
        m.GameOpts.Set("kinito", std::string("21"));
        m.GameOpts.Set("master", std::string("False"));
        m.GameRecords.Set("Points Per Round", "DESC");
        m.nbdarts = 3;
        m.GameLogo = "Kinito.png";
        m.Headers = {"Min", "Total", "K'to", "", "", "", ""};
        SetFactories<CPlayerExtended, CGame>(m);
        return m;
    }();
    return module;
}

// Each player keeps its own copy of the shared module's headers, logo and dart count.
CPlayerExtended::CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res)
    : CPlayer(ident, nbplayers, config, res),
      Headers(Module().Headers),
      GameLogo(Module().GameLogo),
      nbdarts(Module().nbdarts) {
    InitStats(Module().GameRecords);
}

// The three members are filled from the options in the initializer list, with 21 and 210 as the
// OptInt fallbacks; the round limit is read after AdoptModule, falling back to 10.
CGame::CGame(IGameHost& display, const std::string& gameChoice, int nbplayers, const GameOptions& opts,
             CConfig& config, CLogs& logs)
    : ::CGame(display, gameChoice, nbplayers, opts, config, logs),
      kinitoValue_(static_cast<int>(OptInt(GameOpts, "kinito", 21))),
      winScore_(static_cast<int>(OptInt(GameOpts, "winscore", 210))),
      master_(OptOn(GameOpts, "master")) {
    AdoptModule(Module());
    maxround = static_cast<int>(OptInt(GameOpts, "Max_Round", 10));
}

namespace {

// The points of the player's current turn, kept in column 1.
long long TurnPoints(const CPlayer& p) {
    // Any fractional part is dropped; PostDartsChecks and EarlyPlayerButton use this as what a
    // failed turn gives back.
    return NumberOf(p.GetColVal(1)).Truncated();
}

}  // namespace

void CGame::ShowTargets(PlayerList& players) {
    for (std::size_t i = 0; i < players.size(); ++i) {
        auto& p = players.As<CPlayerExtended>(i);
        // Shows every player's KinitoScore in red: empty, OpenerMark or a drawn number.
        p.LSTColVal.at(2) = ColumnCell(p.KinitoScore, "int", "red");
    }
}

bool CGame::AnyKinitoOpen(const PlayerList& players) {
    for (std::size_t i = 0; i < players.size(); ++i)
        if (players.As<CPlayerExtended>(i).kinito) return true;
    return false;
}

bool CGame::IsLastTurnOfMatch(int actualplayer, int actualround) const {
    // Exact match on maxround, unlike the >= test in PostDartsChecks.
    return actualround == maxround && actualplayer == nbplayers - 1;
}

TurnResult CGame::PreDartsChecks(PlayerList& players, int actualround, int actualplayer, int playerlaunch) {
    TxtRecap.clear();
    auto& player = players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer));
    if (IsFirstDart(actualround, actualplayer, playerlaunch)) {
        Display.PlaySound("kinitintro");
        // Every minimum column starts at a green 0.
        for (CPlayer& p : players) p.LSTColVal.at(0) = ColumnCell(Number(0), "int", "green");
        // Drawn once: a back-up to the first turn brings back the minimum everybody has seen.
        auto& first = players.As<CPlayerExtended>(0);
        if (!RandomIsFromNet && !first.minscore) first.minscore = static_cast<int>(Rng().Int(1, 20));
    }
    // A player still without a minimum gets 0, which every dart reaches.
    if (!player.minscore) player.minscore = 0;
    TxtRecap += fmt::format("You had to reach at least score {}\n", *player.minscore);
    player.LSTColVal.at(0) = ColumnCell(Number(*player.minscore), "int");
    // At dart 1 the turn column returns to 0 and every kinito and target is cleared, so a kinito
    // lasts only for the turn that opened it.
    if (playerlaunch == 1) {
        SaveTurn(players);
        player.LSTColVal.at(1) = ColumnCell(Number(0), "int");
        for (std::size_t i = 0; i < players.size(); ++i) {
            auto& p = players.As<CPlayerExtended>(i);
            p.kinito = false;
            p.KinitoScore = std::string();
        }
    }
    ShowTargets(players);
    Logs.Log("DEBUG", TxtRecap);
    return TurnResult::Continue;
}

TurnResult CGame::PostDartsChecks(const std::string& hit, PlayerList& players, int actualround,
                                  int actualplayer, int playerlaunch) {
    TxtRecap.clear();
    TurnResult result = TurnResult::Continue;
    auto& player = players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer));
    const int count = players.Count();
    // Wraps around: with 3 players, player 2's next player is player 0.
    auto& next = players.As<CPlayerExtended>(static_cast<std::size_t>((actualplayer + 1) % count));
    const int* found = ScoreMap.Find(hit);
    // A hit missing from ScoreMap counts as 0 points.
    const int p = found ? *found : 0;
    const bool lastDart = playerlaunch >= nbdarts;
    // With 3 darts only darts 1 and 2 can open a kinito.
    const bool opensKinito = p == kinitoValue_ && !lastDart;
    // The T7 that opens a kinito is not judged against the minimum. When another value
    // opens it, the T7 is an ordinary dart (rather than one that counts for nothing).
    const bool unjudged = hit == "T7" && opensKinito;
    const int minimum = player.minscore.value_or(0);

    // Judging stops once the thrower's kinito is open. A dart at or above the minimum raises the
    // minimum to itself and adds to the turn column and score; one below takes the turn column
    // back and ends the turn. Example: minimum 8, darts 12 then 5: the 12 scores and sets the
    // minimum to 12, the 5 falls short and removes the 12 again.
    if (!player.kinito && !unjudged) {
        if (p >= minimum) {
            TxtRecap += fmt::format("Good. You reached {} score\n", p);
            player.minscore = p;
            player.IncrementCol(p, 1);
            player.score += p;
            player.TotalPoints += p;
            Display.Sound4Touch(hit);
        } else {
            TxtRecap += fmt::format("What a mess. You reached {} score\n", p);
            const long long lost = TurnPoints(player);
            player.score -= lost;
            player.TotalPoints -= lost;
            Display.PlaySound("whatamess");
            result = TurnResult::TurnOver;
        }
    }

    // The kinito value goes to score and total but not to the turn column, so the master-mode
    // early button does not take it back. Targets are drawn here only when they are not expected
    // from the network.
    if (opensKinito) {
        player.score += p;
        player.TotalPoints += p;
        TxtRecap += fmt::format("Kinito ! You reached special score ! ({})\n", p);
        Display.PlaySound("kinito");
        Display.InfoMessage({"Kinito !"}, 1000, "", "middle", "big");
        player.kinito = true;
        player.KinitoScore = OpenerMark;
        if (!RandomIsFromNet) KinitoScore(players);
    }

    // Every other player whose numeric target equals the dart pays: the thrower gains the points
    // and that player's score is halved and truncated. Example: target 13, victim at 75: thrower
    // +13, victim 37. Drawn targets are below the kinito value, so the opening dart itself matches
    // none.
    if (player.kinito) {
        for (std::size_t i = 0; i < players.size(); ++i) {
            if (static_cast<int>(i) == actualplayer) continue;
            auto& other = players.As<CPlayerExtended>(i);
            const Number* target = std::get_if<Number>(&other.KinitoScore);
            if (target == nullptr || !(*target == Number(p))) continue;
            player.score += p;
            player.TotalPoints += p;
            other.score = Number((other.score / Number(2)).Truncated());
            TxtRecap += fmt::format("You hit the Kinito score of player {} !\n", i);
            Display.PlaySound("kinito");
        }
    }

    // Each dart overwrites the next player's minimum with the integer half of its points, so a
    // last dart of 15 leaves 7; a lone player keeps this dart as his own minimum.
    if (count > 1) {
        TxtRecap += fmt::format("Hit : {}\n", hit);
        next.minscore = p / 2;
    } else {
        player.minscore = p;
    }

    // Master mode needs the exact score: overshooting bounces back by the excess and ends the
    // turn. Example: winning score 210, score 218 becomes 202.
    if (master_ && player.score > Number(winScore_)) {
        player.score = Number(2 * winScore_) - player.score;
        player.TotalPoints += p;
        Display.PlaySound("toohigh");
        Display.InfoMessage({"Too high !"}, 1000, "", "middle", "big");
        result = TurnResult::TurnOver;
    }

    player.LSTColVal.at(0) = ColumnCell(Number(player.minscore.value_or(0)), "int");
    ShowTargets(players);

    player.IncrementHits(hit);
    player.dartsthrown += 1;
    RefreshStats(players, actualround);

    // The match stops after the last player's final dart in round maxround or later, or earlier in
    // that turn when a failed or overshooting dart ends it.
    if (actualround >= maxround && actualplayer == nbplayers - 1 &&
        (lastDart || result == TurnResult::TurnOver)) {
        TxtRecap += fmt::format("/!\\ Last round reached ({})\n", actualround);
        result = TurnResult::LastRound;
    }
    // Checked last so that a win replaces a LastRound result.
    if (CheckWinner(players, actualplayer, playerlaunch) == static_cast<int>(TurnResult::Winner))
        result = TurnResult::Winner;
    Logs.Log("DEBUG", TxtRecap);
    return result;
}

// Only the current player's score is checked; winner is set before the Winner code is returned.
int CGame::CheckWinner(const PlayerList& players, int actualplayer, int) {
    const Number& s = players[static_cast<std::size_t>(actualplayer)].score;
    const bool won = master_ ? s == Number(winScore_) : s >= Number(winScore_);
    if (!won) return -1;
    winner = actualplayer;
    return static_cast<int>(TurnResult::Winner);
}

void CGame::KinitoScore(PlayerList& players) {
    // Every hit code's points count once, so a value several codes give comes up more often.
    // Drawing among the values below the kinito value gives the same odds as drawing
    // again until one is below it, and ends also when none is.
    std::vector<int> below;
    // Example: if two hit codes are worth 6 and one is worth 5, a 6 comes up twice as often as a
    // 5.
    for (const auto& [code, points] : ScoreMap)
        if (points < kinitoValue_) below.push_back(points);
    if (below.empty()) {
        Logs.Log("WARNING",
                 fmt::format("No point value is below the kinito value {}: no targets", kinitoValue_));
        return;
    }
    // The opener keeps OpenerMark; everyone else gets an independent draw, so two players can
    // share a target.
    for (std::size_t i = 0; i < players.size(); ++i) {
        auto& p = players.As<CPlayerExtended>(i);
        if (!p.kinito) p.KinitoScore = Number(Rng().Choice(below));
    }
}

ButtonResult CGame::EarlyPlayerButton(PlayerList& players, int actualplayer, int actualround) {
    // In master mode the early button gives back the turn column's points before the round-limit
    // check.
    if (master_) {
        CPlayer& player = players[static_cast<std::size_t>(actualplayer)];
        player.score -= TurnPoints(player);
    }
    if (IsLastTurnOfMatch(actualplayer, actualround)) return TurnResult::LastRound;
    return std::nullopt;
}

MissResult CGame::MissButtonPressed(PlayerList&, int actualplayer, int actualround) {
    Logs.Log("DEBUG", "You missed the dart and pressed the miss button");
    if (IsLastTurnOfMatch(actualplayer, actualround)) return TurnResult::LastRound;
    return std::string("Missed!");
}

void CGame::RefreshStats(PlayerList& players, int actualround) {
    // Points Per Round comes from AVG for the current round.
    for (CPlayer& p : players) p.Stats.Set("Points Per Round", p.AVG(actualround));
}

RandomValue CGame::GetRandom(PlayerList& players, int actualround, int actualplayer, int playerlaunch) {
    // While a kinito is open the object carries the first opener's position and one target per
    // player in order, numbers truncated to integers and text cells such as OpenerMark sent as
    // text. Otherwise the kinito fields are null and MINSCORE holds player 0's minimum only at the
    // match's first dart.
    RandomValue data = RandomValue::object();
    for (std::size_t i = 0; i < players.size(); ++i) {
        const auto& p = players.As<CPlayerExtended>(i);
        if (!p.kinito) continue;
        data["PLAYERKINITO"] = i;
        RandomValue scores = RandomValue::array();
        for (std::size_t j = 0; j < players.size(); ++j) {
            const Value& v = players.As<CPlayerExtended>(j).KinitoScore;
            if (const Number* n = std::get_if<Number>(&v))
                scores.push_back(n->Truncated());
            else
                scores.push_back(TextOf(v));
        }
        data["KINITOSCORES"] = scores;
        return data;
    }
    data["PLAYERKINITO"] = nullptr;
    data["KINITOSCORE"] = nullptr;
    data["MINSCORE"] = nullptr;
    const auto& first = players.As<CPlayerExtended>(0);
    if (IsFirstDart(actualround, actualplayer, playerlaunch) && first.minscore)
        data["MINSCORE"] = *first.minscore;
    return data;
}

void CGame::SetRandom(PlayerList& players, int actualround, int actualplayer, int playerlaunch,
                      const RandomValue& value) {
    // Targets are applied only when this machine also sees an open kinito.
    const bool open = AnyKinitoOpen(players);
    for (std::size_t i = 0; i < players.size(); ++i)
        if (players.As<CPlayerExtended>(i).kinito)
            Logs.Log("DEBUG", "KINITO is open ! We wait for random score via network :)");
    const bool isMap = value.is_object();
    if (open && isMap && value.contains("KINITOSCORES")) {
        const RandomValue& scores = value["KINITOSCORES"];
        // Taken by position: the opener gets OpenerMark back whatever was sent, the others take an
        // integer entry; a missing or non-integer entry is logged and that player's target stays
        // as it was.
        for (std::size_t i = 0; i < players.size(); ++i) {
            auto& p = players.As<CPlayerExtended>(i);
            if (p.kinito) {
                p.KinitoScore = OpenerMark;
            } else if (scores.is_array() && i < scores.size() && scores[i].is_number_integer()) {
                p.KinitoScore = Number(scores[i].get<long long>());
            } else {
                Logs.Log("ERROR",
                         fmt::format("Unusable kinito targets from the master client: {}", scores.dump()));
            }
        }
    }
    // Stored on player 0 only at the match's first dart; PreDartsChecks draws only when no minimum
    // is set, so a value stored here is kept.
    if (IsFirstDart(actualround, actualplayer, playerlaunch) && isMap && value.contains("MINSCORE")) {
        const RandomValue& min = value["MINSCORE"];
        if (min.is_number_integer())
            players.As<CPlayerExtended>(0).minscore = static_cast<int>(min.get<long long>());
        else
            Logs.Log("ERROR", fmt::format("Unusable minimum from the master client: {}", min.dump()));
    }
    // Set on every call, even when nothing usable came, so afterwards neither the first minimum
    // nor targets are drawn locally.
    RandomIsFromNet = true;
}

std::vector<std::string> CGame::DefineNextGameOrder(const PlayerList& players) {
    // Lowest score plays first; a stable sort keeps equal scores (and equal names) in order.
    return OrderedNames(players, [](const CPlayer& p) { return p.score; });
}

}  // namespace Kinito
