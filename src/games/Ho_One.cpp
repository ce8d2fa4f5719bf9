/*
 * Plays x01: Module() registers the game's option defaults, records and board headers, and the
 * constructor adopts them, reads the round limit and drops league play unless there are four
 * players. Before each dart, PreDartsChecks sets every start score on the match's first dart,
 * saves the score at the start of the turn, fills the player's seven board cells with averages and
 * a checkout suggestion, and in league play sets the freeze flag. After each dart, PostDartsChecks
 * applies the opening rule, counts, finishes or busts, and turns the end of the final turn into
 * Winner or LastRound. The game-level Frozen flag and the player's PrePlayScore are written before
 * the dart and read after it, so the two calls must come in that order.
 */
#include "games/Ho_One.h"

#include <fmt/format.h>

#include "config/CConfig.h"
#include "config/CLogs.h"

namespace Ho_One {

namespace {

// There are seven cells per player: 0-2 hold the turn's darts or the suggested checkout, 3 holds
// the freeze mark, 4 the round's points, and 5 and 6 the two averages. Their order matches the
// Headers set in Module().
constexpr std::size_t kCells = 7;
constexpr std::size_t kFrozenCell = 3;
constexpr std::size_t kRoundCell = 4;
constexpr std::size_t kPPDCell = 5;
constexpr std::size_t kPPRCell = 6;

// The first letter of a hit code is its multiplier, so "D20" and "DB" both count as doubles and
// "T19" as a triple.
bool IsDouble(const std::string& hit) {
    return !hit.empty() && hit[0] == 'D';
}
bool IsTriple(const std::string& hit) {
    return !hit.empty() && hit[0] == 'T';
}
// Both SB and DB have "B" as their number, so this accepts either bull.
bool IsBull(const std::string& hit) {
    return HitNumber(hit) == "B";
}

ColumnCell IntCell(Value v) {
    return ColumnCell(std::move(v), "int");
}

}  // namespace

const GameModule& Module() {
    // The module is built on the first call only; option defaults are stored as text and read back
    // through OptInt and OptOn.
    static const GameModule module = [] {
        GameModule m;
        m.name = "Ho_One";
        m.GameOpts.Set("startingat", std::string("301"));
        m.GameOpts.Set("Max_Round", std::string("20"));
        m.GameOpts.Set("double_in", std::string("False"));
        m.GameOpts.Set("double_out", std::string("False"));
        m.GameOpts.Set("master_in", std::string("False"));
        m.GameOpts.Set("master_out", std::string("False"));
        m.GameOpts.Set("league", std::string("False"));
        m.GameRecords.Set("Points Per Round", "DESC");
        m.GameRecords.Set("Points Per Dart", "DESC");
        m.nbdarts = 3;
        m.GameLogo = "Ho_One.png";
        // The empty fourth header sits over the freeze cell.
        m.Headers = {"D1", "D2", "D3", "", "Rnd", "PPD", "PPR"};
        SetFactories<CPlayerExtended, CGame>(m);
        return m;
    }();
    return module;
}

CPlayerExtended::CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res)
    : CPlayer(ident, nbplayers, config, res) {
    // Gives each player one entry per game record, which RefreshStats later overwrites with the
    // current averages.
    InitStats(Module().GameRecords);
}

CGame::CGame(IGameHost& display, const std::string& gameChoice, int nbplayers, const GameOptions& opts,
             CConfig& config, CLogs& logs)
    : ::CGame(display, gameChoice, nbplayers, opts, config, logs),
      Handicap("Ho_One", logs),
      Stats(config.pathdir.empty() ? CStats("Ho_One", logs) : CStats("Ho_One", logs, config.pathdir)) {
    // TxtRecap collects one dart's debug lines; PreDartsChecks logs it and then empties it.
    TxtRecap = "###### x01 debug recap ######\n";
    AdoptModule(Module());
    // The round limit falls back to 20 when the option cannot be read.
    maxround = static_cast<int>(OptInt(GameOpts, "Max_Round", 20));
    // League play needs exactly four players because Mate and the freeze check index players 0 to
    // 3; with any other count the option is switched off in this game's options, so League()
    // returns false from then on.
    if (League() && nbplayers != 4) {
        Logs.Log("ERROR", "League option can only be used with 4 players! Disabling league play!");
        GameOpts.Set("league", std::string("False"));
    } else if (League()) {
        Display.SetTeaming(true);
    }
}

// With four players, half is 2, so 0 pairs with 2 and 1 pairs with 3.
int CGame::Mate(int actualplayer, int nbplayers) {
    const int half = nbplayers / 2;
    return actualplayer < half ? actualplayer + half : actualplayer - half;
}

// Reads each player's dart average from the statistics file by player name and passes the list, in
// player order, to the handicap with the start-score option, or "301" when that option is missing.
std::vector<long long> CGame::HandicapStartScores(const PlayerList& players) {
    Logs.Log("DEBUG", "Checking for handicaps!");
    std::vector<long long> ppd;
    for (const CPlayer& p : players) ppd.push_back(Stats.PlayerPPD(p.PlayerName));
    const OptionValue* start = GameOpts.Find("startingat");
    return Handicap.HoOneHandicap(ppd, start ? *start : OptionValue(std::string("301")), players);
}

void CGame::CheckHandicap(PlayerList& players) {
    HandicapStartScores(players);
}

// With no in-rule every dart opens the score. Double-in needs a double. Master-in also accepts a
// triple or either bull, so S25-style single bull opens under master-in but not under double-in.
bool CGame::OpensScore(const std::string& hit) const {
    const bool doubleIn = OptOn(GameOpts, "double_in");
    const bool masterIn = OptOn(GameOpts, "master_in");
    if (!doubleIn && !masterIn) return true;
    return (doubleIn && IsDouble(hit)) || (masterIn && (IsDouble(hit) || IsTriple(hit) || IsBull(hit)));
}

// Applies the same tests as the opening rule, using the out options.
bool CGame::IsAllowedFinish(const std::string& hit) const {
    const bool doubleOut = OptOn(GameOpts, "double_out");
    const bool masterOut = OptOn(GameOpts, "master_out");
    if (!doubleOut && !masterOut) return true;
    return (doubleOut && IsDouble(hit)) || (masterOut && (IsDouble(hit) || IsTriple(hit) || IsBull(hit)));
}

// Unlike IsAllowedFinish, this never proposes a single bull. Under master-out it allows doubles
// and triples; under double-out it allows doubles only.
bool CGame::IsProposedFinish(const std::string& hit) const {
    const bool doubleOut = OptOn(GameOpts, "double_out");
    const bool masterOut = OptOn(GameOpts, "master_out");
    if (!doubleOut && !masterOut) return true;
    return IsDouble(hit) || (masterOut && IsTriple(hit));
}

// Tries a one-dart finish first, then two darts, then three. Each step returns the first match in
// point-table order, with the finishing dart last, and the result is empty when nothing fits.
std::vector<std::string> CGame::SearchPossibleLaunch(long long Score, int playerlaunch) const {
    // The point table's order decides which of several checkouts is shown.
    for (const auto& [f, fv] : ScoreMap)
        if (IsProposedFinish(f) && fv == Score) return {f};
    // Two darts are searched only at dart 1 or 2, when at least two of the three darts remain.
    if (playerlaunch <= 2) {
        for (const auto& [f, fv] : ScoreMap) {
            // A finishing dart worth the whole score or more leaves nothing positive for the
            // earlier dart, so it is skipped.
            if (!IsProposedFinish(f) || fv >= Score) continue;
            for (const auto& [a, av] : ScoreMap)
                if (av == Score - fv) return {a, f};
        }
    }
    if (playerlaunch == 1) {
        for (const auto& [f, fv] : ScoreMap) {
            if (!IsProposedFinish(f) || fv >= Score) continue;
            for (const auto& [a, av] : ScoreMap) {
                // Skipping here keeps a positive remainder for the middle dart of a three-dart
                // checkout.
                if (av >= Score - fv) continue;
                for (const auto& [b, bv] : ScoreMap)
                    if (bv == Score - fv - av) return {a, b, f};
            }
        }
    }
    return {};
}

// Runs before every dart of the turn, not only the first.
TurnResult CGame::PreDartsChecks(PlayerList& players, int actualround, int actualplayer, int playerlaunch) {
    Frozen = false;
    TxtRecap +=
        fmt::format("###### Round {} player {} dart {} ######\n", actualround, actualplayer, playerlaunch);
    // On the first dart of the match, every player's start score is set at once.
    if (actualround == 1 && actualplayer == 0 && playerlaunch == 1) {
        const std::vector<long long> startScores = HandicapStartScores(players);
        const long long startingat = OptInt(GameOpts, "startingat", 301);
        for (CPlayer& p : players) {
            const auto id = static_cast<std::size_t>(p.ident);
            // In league play each player starts from the handicap score at its ident; when that
            // entry is missing, it falls back to the start-score option.
            p.SetScore(League() && id < startScores.size() ? startScores[id] : startingat);
            TxtRecap += fmt::format("{} starts at {}\n", p.PlayerName, p.score.Text());
        }
        Display.PlaySound("ho_one_intro");
    }

    auto& player = players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer));
    // On the turn's first dart, the round's points are reset, SaveTurn is called before anything
    // changes, and the score is saved for a bust to return to.
    if (playerlaunch == 1) {
        player.pointsinround = 0;
        SaveTurn(players);
        player.PrePlayScore = player.score;
        player.LSTColVal.assign(kCells, IntCell(std::string()));
    }
    // Makes sure all seven cells exist, even on a later dart whose turn did not pass through the
    // reset above.
    if (player.LSTColVal.size() < kCells) player.LSTColVal.resize(kCells, IntCell(std::string()));

    // On the player's very first dart nothing has been thrown yet, so zeros are shown instead of
    // the averages.
    if (actualround == 1 && playerlaunch == 1) {
        player.LSTColVal[kPPDCell] = IntCell(Number::Decimal(0.0));
        player.LSTColVal[kPPRCell] = IntCell(Number::Decimal(0.0));
    } else {
        player.LSTColVal[kPPDCell] = IntCell(player.ShowPPD());
        player.LSTColVal[kPPRCell] = IntCell(player.ShowPPR());
    }

    // Clears this dart's cell and the later ones, so an earlier suggestion does not linger. For
    // example, at dart 2 cells 1 and 2 are cleared while cell 0 keeps dart 1's points.
    for (int c = playerlaunch - 1; c < nbdarts; ++c)
        player.LSTColVal.at(static_cast<std::size_t>(c)) = IntCell(std::string());
    // The search returns no more darts than remain in a three-dart turn, so the green suggestion
    // cells from playerlaunch-1 onward stay within the first three cells.
    const std::vector<std::string> suggestion = SearchPossibleLaunch(player.GetScore(), playerlaunch);
    for (std::size_t k = 0; k < suggestion.size(); ++k)
        player.LSTColVal.at(static_cast<std::size_t>(playerlaunch - 1) + k) =
            ColumnCell(suggestion[k], "int", "green");

    // A player is frozen when the teammate's remaining score is at least the two opponents'
    // combined. For example, a teammate on 100 against opponents on 40 and 50 (90 together) is
    // frozen.
    if (League()) {
        const int mate = Mate(actualplayer, nbplayers);
        const bool evenTeam = actualplayer % 2 == 0;
        // Players 0 and 2 form one team and players 1 and 3 the other, matching Mate's pairs for
        // four players.
        const Number opponents = players[evenTeam ? 1 : 0].score + players[evenTeam ? 3 : 2].score;
        Frozen = players[static_cast<std::size_t>(mate)].score >= opponents;
        if (Frozen) Logs.Log("DEBUG", "FROZEN!!!");
        player.LSTColVal[kFrozenCell] = ColumnCell(std::string(Frozen ? "FRZ" : ""), "str", "red");
    }
    // The player keeps a copy of the flag, but PostDartsChecks reads the game's own Frozen flag.
    player.Frozen = Frozen;

    Logs.Log("DEBUG", TxtRecap);
    // Each dart logs its own lines (and those the previous dart's checks added): kept whole,
    // the log of a match would grow with the square of its darts.
    TxtRecap.clear();
    return TurnResult::Continue;
}

TurnResult CGame::PostDartsChecks(const std::string& hit, PlayerList& players, int actualround,
                                  int actualplayer, int playerlaunch) {
    auto& player = players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer));
    // A hit code that is not in the point table scores 0.
    const int* points = ScoreMap.Find(hit);
    const long long v = points ? *points : 0;
    const Number s = player.score;
    const Number left = s - Number(v);
    TurnResult result = TurnResult::Continue;

    // Counts the dart: it sets the new score and adds the dart's points to both the round's total
    // and the match total.
    auto count = [&](const Number& newScore) {
        Display.Sound4Touch(hit);
        player.SetScore(newScore);
        player.pointsinround += v;
        player.TotalPoints += v;
    };
    // Goes back to the score saved at the start of the turn (or to the score before this dart if
    // none was saved), takes the round's points back out of the total, and ends the turn.
    auto bust = [&] {
        TxtRecap += fmt::format("{} busts with {}\n", player.PlayerName, hit);
        player.SetScore(player.PrePlayScore.value_or(s));
        player.TotalPoints -= player.pointsinround;
        Display.PlaySound("whatamess");
        result = TurnResult::TurnOver;
    };

    // The count has not started while the score is still the start score: only an
    // opening dart counts. Once it counts it is judged like any other dart, so a low
    // start score can be finished or busted by the opening dart too.
    const bool notOpened = s == Number(OptInt(GameOpts, "startingat", 301)) && !OpensScore(hit);
    if (notOpened) {
        TxtRecap += fmt::format("{} does not open with {}\n", player.PlayerName, hit);
    } else if (left == Number(0)) {
        // A frozen player who reaches zero loses, and the match goes to the neighbouring opponent.
        if (Frozen) {
            Display.InfoMessage({"You were frozen and reached zero!  You lose!"}, 3000, "red", "middle",
                                "huge");
            Display.PlaySound("whatamess");
            // The opponent next to him: 0 <-> 1, 2 <-> 3.
            winner = actualplayer ^ 1;
            result = TurnResult::Winner;
        } else if (IsAllowedFinish(hit)) {
            count(Number(0));
            winner = actualplayer;
            result = TurnResult::Winner;
        } else {
            bust();
        }
    } else if (left == Number(1) && (OptOn(GameOpts, "double_out") || OptOn(GameOpts, "master_out"))) {
        bust();
    } else if (left > Number(0)) {
        count(left);
    } else {
        bust();
    }

    // The turn ends on its last dart or on a bust; the end of the last player's turn in the final
    // round, or any later round, becomes LastRound unless someone has won.
    const bool turnEnds = playerlaunch >= nbdarts || result == TurnResult::TurnOver;
    if (result != TurnResult::Winner && actualround >= maxround && actualplayer == nbplayers - 1 && turnEnds)
        result = TurnResult::LastRound;

    // The counters and cells are updated after the dart is judged, whatever the outcome, so a bust
    // dart still counts as thrown.
    player.dartsthrown += 1;
    player.IncrementHits(hit);
    // After the dart is counted, so the averages on the board include it.
    player.LSTColVal.at(static_cast<std::size_t>(playerlaunch - 1)) = IntCell(Number(v));
    player.LSTColVal.at(kRoundCell) = IntCell(player.pointsinround);
    player.LSTColVal.at(kPPDCell) = IntCell(player.ShowPPD());
    player.LSTColVal.at(kPPRCell) = IntCell(player.ShowPPR());
    RefreshStats(players, actualround);
    return result;
}

// This is true only for the last player in exactly the final round.
bool CGame::IsLastTurnOfMatch(int actualplayer, int actualround) const {
    return actualround == maxround && actualplayer == nbplayers - 1;
}

// The early button changes no score; it only ends the match when it is pressed on the final turn.
ButtonResult CGame::EarlyPlayerButton(PlayerList&, int actualplayer, int actualround) {
    return IsLastTurnOfMatch(actualplayer, actualround) ? TurnResult::LastRound : TurnResult::Continue;
}

MissResult CGame::MissButtonPressed(PlayerList&, int actualplayer, int actualround) {
    Logs.Log("DEBUG", "You missed the dart and pressed the miss button!");
    if (IsLastTurnOfMatch(actualplayer, actualround)) return TurnResult::LastRound;
    // On every other turn, the returned text is shown as the result of the miss.
    return std::string("Missed!");
}

// Every player's averages are rewritten, not only those of the player who threw.
void CGame::RefreshStats(PlayerList& players, int) {
    for (CPlayer& p : players) {
        p.Stats.Set("Points Per Round", p.ShowPPR());
        p.Stats.Set("Points Per Dart", p.ShowPPD());
    }
}

std::vector<std::string> CGame::DefineNextGameOrder(const PlayerList& players) {
    // Highest remaining score plays first; a stable sort keeps ties (and equal names) in order.
    return OrderedNames(players, [](const CPlayer& p) { return -p.score; });
}

}  // namespace Ho_One
