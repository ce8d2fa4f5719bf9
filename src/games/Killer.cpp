/*
 * Runs the Killer darts game on top of the shared ::CGame turn loop. At the match's first dart
 * PreDartsChecks deals distinct home numbers, unless SetRandom already took them from the master
 * client; on the dealing side GetRandom packs those numbers for the other machines. Each dart then
 * goes through PostDartsChecks, which changes counters, killer and alive flags, redraws columns 1
 * and 2 and decides whether the match ends. Dead players are skipped at dart 1 of their turn, and
 * EarlyPlayerButton ends matches that nobody can continue.
 */
#include "games/Killer.h"

#include <fmt/format.h>

#include <algorithm>

#include "config/CConfig.h"
#include "config/CLogs.h"
#include "core/Random.h"

namespace Killer {

// Builds the module description once, on first call, and returns the same object afterwards;
// Max_Round defaults to 100 and both records rank descending.
const GameModule& Module() {
    static const GameModule module = [] {
        GameModule m;
        m.name = "Killer";
        m.GameOpts.Set("Max_Round", std::string("100"));
        m.GameRecords.Set("Score", "DESC");
        m.GameRecords.Set("Points Per Round", "DESC");
        m.nbdarts = 3;
        m.GameLogo = "Killer.png";
        m.Headers = {"Hom", "Hit", "Kil", "-", "-", "-", "-"};
        SetFactories<CPlayerExtended, CGame>(m);
        return m;
    }();
    return module;
}

// Starts each player with the game's record names as stats, so RefreshStats can set Score and
// Points Per Round on every dart.
CPlayerExtended::CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res)
    : CPlayer(ident, nbplayers, config, res) {
    InitStats(Module().GameRecords);
}

CGame::CGame(IGameHost& display, const std::string& gameChoice, int nbplayers, const GameOptions& opts,
             CConfig& config, CLogs& logs)
    : ::CGame(display, gameChoice, nbplayers, opts, config, logs) {
    AdoptModule(Module());
    // Read after AdoptModule, with 100 as the fallback handed to OptInt.
    maxround = static_cast<int>(OptInt(GameOpts, "Max_Round", 100));
}

// Draws numbers in 1..20, dropping repeats, until count distinct ones exist, then sorts them so
// positions get ascending numbers. The early return matters: 21 or more distinct values cannot be
// drawn, so the loop would never end. Example: draws 14, 3, 14, 9 for three players keep 14, 3, 9
// and deal 3, 9, 14 to players 0, 1, 2. Surplus numbers are ignored when the list holds fewer
// players than count.
bool CGame::DefinitCamembert(PlayerList& players, int count) {
    if (count > MaxPlayers) return false;
    std::vector<int> numbers;
    while (static_cast<int>(numbers.size()) < count) {
        const int n = static_cast<int>(Rng().Int(1, 20));
        if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t i = 0; i < numbers.size() && i < players.size(); ++i)
        players.As<CPlayerExtended>(i).Camembert = numbers[i];
    return true;
}

void CGame::ShowCounters(PlayerList& players) {
    for (std::size_t i = 0; i < players.size(); ++i) {
        auto& p = players.As<CPlayerExtended>(i);
        // Replaces the txt cell that PreDartsChecks puts in column 1 at the match's first dart
        // with an int cell.
        p.LSTColVal.at(1) = ColumnCell(Number(p.NbColVal), "int");
    }
}

bool CGame::AnyoneAlive(const PlayerList& players) {
    for (std::size_t i = 0; i < players.size(); ++i)
        if (players.As<CPlayerExtended>(i).alive) return true;
    return false;
}

TurnResult CGame::PreDartsChecks(PlayerList& players, int actualround, int actualplayer, int playerlaunch) {
    // The recap is rebuilt on every call, starting with a separator line.
    TxtRecap = "##########################################\n";
    if (TooManyPlayers()) {
        // Only 20 home numbers exist: refuse the match rather than deal one twice.
        // Every turn is skipped and EarlyPlayerButton ends the match.
        if (IsFirstDart(actualround, actualplayer, playerlaunch)) {
            Logs.Log("ERROR", fmt::format("Killer is played by {} players at most, this match has {}: it ends now.",
                                          MaxPlayers, nbplayers));
            Display.InfoMessage({fmt::format("Killer: {} players at most", MaxPlayers)}, 3000, "", "middle", "big");
        }
        return TurnResult::SkipPlayer;
    }

    auto& player = players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer));
    if (IsFirstDart(actualround, actualplayer, playerlaunch)) {
        // Dealt once: a back-up to the first turn keeps the numbers everybody has seen.
        const bool dealt = players.size() > 0 && players.As<CPlayerExtended>(0).Camembert != NoHomeNumber;
        // A machine whose numbers came from the network never deals, so all machines show the same
        // home numbers.
        if (!RandomIsFromNet && !dealt) DefinitCamembert(players, nbplayers);
        Display.PlaySound("killerintro");
        // Column 0 shows each home number in red, column 1 the counter, which starts at 1.
        for (std::size_t i = 0; i < players.size(); ++i) {
            auto& p = players.As<CPlayerExtended>(i);
            p.LSTColVal.at(0) = ColumnCell(Number(p.Camembert), "txt", "red");
            p.LSTColVal.at(1) = ColumnCell(Number(p.NbColVal), "txt");
        }
    }
    if (playerlaunch == 1 && !player.alive) {
        // A skipped turn keeps no back-up: the back-up button then passes over him to the turn before.
        TxtRecap += fmt::format("Player {} is dead: turn skipped\n", actualplayer);
        Logs.Log("DEBUG", TxtRecap);
        return TurnResult::SkipPlayer;
    }
    // The snapshot is taken once per turn, at dart 1, and only for a living player because the
    // dead-player return comes first.
    if (playerlaunch == 1) SaveTurn(players);
    TxtRecap += fmt::format("Player {} (home {}, counter {})\n", actualplayer, player.Camembert, player.NbColVal);
    Logs.Log("DEBUG", TxtRecap);
    return TurnResult::Continue;
}

TurnResult CGame::PostDartsChecks(const std::string& key, PlayerList& players, int actualround, int actualplayer,
                                  int playerlaunch) {
    auto& thrower = players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer));
    // The multiplier is the amount by which every counter change below moves.
    const std::string number = HitNumber(key);
    const int m = Multiplier(key);
    TurnResult result = TurnResult::Continue;

    CPlayerExtended* victim = nullptr;
    // Finds another player whose home number, as text, equals the hit number; home numbers are
    // distinct, so at most one matches. The thrower's own number is never a victim and falls to
    // the own-number branch; a number nobody holds changes no counter.
    for (std::size_t i = 0; i < players.size(); ++i) {
        auto& p = players.As<CPlayerExtended>(i);
        if (static_cast<int>(i) != actualplayer && std::to_string(p.Camembert) == number) victim = &p;
    }

    if (victim != nullptr) {
        if (!victim->alive) {
            // Shooting at a corpse costs the thrower.
            if (thrower.killer)
                Display.Sound4Touch(key);
            else
                Display.PlaySound("whatamess");
            // Going below 0 here is picked up by the status pass, which marks the thrower dead.
            thrower.NbColVal -= m;
        } else if (!thrower.killer) {
            Display.PlaySound("whatamess");
            thrower.NbColVal -= m;
            if (thrower.NbColVal < 0) {
                thrower.alive = false;
                Display.PlaySound("harmonica");
            }
        } else {
            // Only a killer scores here. Example: a victim at 5 hit by a triple falls to 2 and
            // stops being a killer; a victim at 1 hit by a double falls to -1 and dies.
            Display.PlaySound("gunshotsimple");
            thrower.IncrementHits(key);
            thrower.ModifyScore(m);
            victim->NbColVal -= m;
            if (victim->NbColVal >= 1 && victim->NbColVal <= 4) victim->killer = false;
            if (victim->NbColVal < 0) {
                victim->alive = false;
                Display.PlaySound("harmonica");
            }
        }
        ShowCounters(players);
    } else if (number == std::to_string(thrower.Camembert)) {
        Display.Sound4Touch(key);
        if (thrower.NbColVal < 5 && !thrower.killer) {
            thrower.NbColVal += m;
            thrower.IncrementHits(key);
            thrower.ModifyScore(m);
        }
        if (thrower.killer) {
            thrower.NbColVal -= m;
            if (thrower.NbColVal < 5) {
                thrower.killer = false;
                Display.PlaySound("whatamess");
            }
        }
        if (thrower.NbColVal >= 5) {
            thrower.killer = true;
            Display.PlaySound("yiha");
        }
        ShowCounters(players);
    }

    // Status pass, rule after rule, for every player.
    for (std::size_t i = 0; i < players.size(); ++i) {
        auto& p = players.As<CPlayerExtended>(i);
        ColumnCell& status = p.LSTColVal.at(2);
        // alive is recomputed from the counter here, so a counter below 0 ends up dead whichever
        // branch lowered it.
        if (p.NbColVal < 0) {
            status = ColumnCell(std::string("killer_skull1"), "image");
            p.alive = false;
        } else {
            status = ColumnCell(std::string(), "txt");
            p.alive = true;
        }
        // Killers show the killer_santiag1 image; a counter of 1 to 4 then clears both the flag
        // and the image.
        if (p.killer) status = ColumnCell(std::string("killer_santiag1"), "image");
        if (!p.killer && p.alive) status = ColumnCell(std::string(), "txt");
        if (p.NbColVal >= 1 && p.NbColVal <= 4) {
            p.killer = false;
            status = ColumnCell(std::string(), "txt");
        }
    }

    // Runs after the status pass so it sees the deaths this dart caused.
    const int found = CheckWinner(players, nbplayers);
    if (found != -1) {
        winner = found;
        Display.PlaySound("harmonica");
        Display.Pause(5000);
        result = TurnResult::Winner;
    } else if (!AnyoneAlive(players)) {
        // Every turn would be skipped from now on: nobody can win, so the match ends here.
        Logs.Log("DEBUG", "Every player is dead: the match ends without a winner.");
        result = TurnResult::LastRound;
    }

    // Stats are refreshed on every dart, winning or not.
    RefreshStats(players, actualround);

    // After the last player's final dart in round maxround or later the match stops, unless this
    // dart produced a winner.
    if (actualround >= maxround && actualplayer == nbplayers - 1 && playerlaunch == nbdarts &&
        result != TurnResult::Winner)
        result = TurnResult::LastRound;
    return result;
}

// Counts dead players and remembers the last killer seen. The candidate counts only when exactly
// count - 1 players are dead; with all dead, or with no player flagged killer, -1 comes back.
// Example: 3 players, players 0 and 2 dead, player 1 a killer gives 1.
int CGame::CheckWinner(const PlayerList& players, int count) const {
    int dead = 0;
    int candidate = -1;
    for (std::size_t i = 0; i < players.size(); ++i) {
        const auto& p = players.As<CPlayerExtended>(i);
        if (!p.alive) ++dead;
        if (p.killer) candidate = static_cast<int>(i);
    }
    return dead == count - 1 ? candidate : -1;
}

ButtonResult CGame::EarlyPlayerButton(PlayerList& players, int actualplayer, int actualround) {
    // The match loop calls this for every skipped turn too; without these tests a match of dead
    // players would turn for ever, and a dead last player would never reach the round limit.
    if (TooManyPlayers()) return TurnResult::LastRound;
    if (!AnyoneAlive(players)) {
        Logs.Log("DEBUG", "Every player is dead: the match ends without a winner.");
        return TurnResult::LastRound;
    }
    const bool lastPlayerDead =
        actualplayer == nbplayers - 1 && !players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer)).alive;
    if (lastPlayerDead && actualround >= maxround) return TurnResult::LastRound;
    // No value lets the turn go on normally.
    return std::nullopt;
}

MissResult CGame::MissButtonPressed(PlayerList&, int actualplayer, int actualround) {
    Logs.Log("DEBUG", "You missed the dart and pressed the miss button");
    // Tests equality with maxround, while PostDartsChecks uses round >= maxround; otherwise a miss
    // only shows the Missed! message.
    if (actualround == maxround && actualplayer == nbplayers - 1) return TurnResult::LastRound;
    return std::string("Missed!");
}

// Score mirrors the player's score; Points Per Round comes from ScorePerRound for the current
// round.
void CGame::RefreshStats(PlayerList& players, int actualround) {
    for (CPlayer& p : players) {
        p.Stats.Set("Score", p.score);
        p.Stats.Set("Points Per Round", p.ScorePerRound(actualround));
    }
}

RandomValue CGame::GetRandom(PlayerList& players, int actualround, int actualplayer, int playerlaunch) {
    // Only the dealing step at the match's first dart sends numbers; any other call, and an
    // oversize match, gives a null value.
    if (!IsFirstDart(actualround, actualplayer, playerlaunch) || TooManyPlayers()) return RandomValue();
    RandomValue numbers = RandomValue::array();
    // The array follows player position, for example [3, 9, 14] for three players.
    for (std::size_t i = 0; i < players.size(); ++i) numbers.push_back(players.As<CPlayerExtended>(i).Camembert);
    return numbers;
}

void CGame::SetRandom(PlayerList& players, int actualround, int actualplayer, int playerlaunch,
                      const RandomValue& value) {
    if (IsFirstDart(actualround, actualplayer, playerlaunch) && !value.is_null()) {
        // The list comes from the network: take it only when it gives every player a distinct home number.
        std::vector<int> numbers;
        // Each entry is read as a long long first, so large values fail the range test before the
        // int read. Example: [3, 9, 14] passes; [3, 9, 9] or [0, 9, 14] is thrown away whole.
        bool usable = value.is_array() && value.size() == players.size();
        for (std::size_t i = 0; usable && i < value.size(); ++i) {
            const RandomValue& n = value[i];
            usable = n.is_number_integer() && n.get<long long>() >= 1 && n.get<long long>() <= 20 &&
                     std::find(numbers.begin(), numbers.end(), n.get<int>()) == numbers.end();
            if (usable) numbers.push_back(n.get<int>());
        }
        if (!usable) {
            // Without the flag this machine deals its own numbers, so the match stays playable.
            Logs.Log("ERROR", fmt::format("Unusable home numbers from the master client: {}", value.dump()));
            return;
        }
        // Entries are matched to players by ident, not by position; a player whose ident falls
        // outside the list keeps his number.
        for (std::size_t i = 0; i < players.size(); ++i) {
            auto& p = players.As<CPlayerExtended>(i);
            if (p.ident >= 0 && static_cast<std::size_t>(p.ident) < numbers.size())
                p.Camembert = numbers[static_cast<std::size_t>(p.ident)];
        }
    }
    // Set even when no list came or the dart was not the first, so after any call PreDartsChecks
    // no longer deals.
    RandomIsFromNet = true;
}

std::vector<std::string> CGame::DefineNextGameOrder(const PlayerList& players) {
    // Lowest score plays first; a stable sort keeps equal scores (and equal names) in order.
    return OrderedNames(players, [](const CPlayer& p) { return p.score; });
}

}  // namespace Killer
