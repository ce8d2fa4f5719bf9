/*
 * Runs a Cricket match: each dart is matched against the seven headers, adds marks up to three per
 * column and passes the rest to ScoreExtraMarks, which scores them by the normal, cut-throat or
 * team rules; CheckWinner then looks for a leader with every column closed. PreDartsChecks resets
 * the seven cells on the first dart of the match and only then applies the team handicap, so the
 * handicap marks survive. In crazy play the six number headers are redrawn locally, or taken from
 * another machine through SetRandom, after which local drawing stops.
 */
#include "games/Cricket.h"

#include <fmt/format.h>

#include <algorithm>

#include "config/CConfig.h"
#include "config/CLogs.h"
#include "core/Random.h"

namespace Cricket {

namespace {

// Marks that close a column; any mark beyond this becomes an extra mark.
constexpr int kClosed = 3;

// Marks of `p` in column `col` (0 to 5 for numbers, 6 for the bull), its cell value truncated;
// `at` throws when the row has fewer cells.
int Marks(const CPlayer& p, int col) {
    return static_cast<int>(NumberOf(p.LSTColVal.at(static_cast<std::size_t>(col)).value).Truncated());
}

// "['20', '19', ..., 'B']": the header list as it reads in the log.
std::string ListText(const std::vector<std::string>& items) {
    std::string out = "[";
    // Example: {"20", "B"} gives ['20', 'B'].
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", '" : "'") + items[i] + "'";
    return out + "]";
}

}  // namespace

const std::vector<int>& LSTRandom() {
    // Fourteen candidates for six number headers; RandomHeader keeps drawing until it finds one no
    // header shows.
    static const std::vector<int> numbers{20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7};
    return numbers;
}

const GameModule& Module() {
    // Built once on first use; option defaults are texts that OptInt and OptOn read later.
    static const GameModule module = [] {
        GameModule m;
        m.name = "Cricket";
        m.GameOpts.Set("Max_Round", std::string("20"));
        m.GameOpts.Set("optioncrazy", std::string("False"));
        m.GameOpts.Set("optioncutthroat", std::string("False"));
        m.GameOpts.Set("drinkscore", std::string("200"));
        m.GameOpts.Set("Teaming", std::string("False"));
        m.GameOpts.Set("optionteamscore", std::string("False"));
        m.GameOpts.Set("optionhandicap", std::string("False"));
        m.GameRecords.Set("MPR", "DESC");
        m.GameRecords.Set("Hits per round", "DESC");
        m.GameRecords.Set("GiveOut", "ASC");
        m.nbdarts = 3;
        m.GameLogo = "Cricket.png";
        m.Headers = {"20", "19", "18", "17", "16", "15", "B"};
        SetFactories<CPlayerExtended, CGame>(m);
        return m;
    }();
    return module;
}

CPlayerExtended::CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res)
    : CPlayer(ident, nbplayers, config, res) {
    InitStats(Module().GameRecords);
}

CGame::CGame(IGameHost& display, const std::string& gameChoice, int nbplayers_, const GameOptions& opts,
             CConfig& config, CLogs& logs)
    : ::CGame(display, gameChoice, nbplayers_, opts, config, logs), Stats("Cricket", logs), Handicap("Cricket", logs) {
    AdoptModule(Module());
    maxround = static_cast<int>(OptInt(GameOpts, "Max_Round", 20));

    // Every rule here addresses the six number columns and the bull by position.
    const long long configured = config.GetValue("SectionGlobals", "nbcol").IntOr(6);
    if (configured != 6)
        Logs.Log("WARNING", fmt::format("Cricket plays on 7 columns; nbcol {} is not supported, using 6", configured));
    // The seven cells and the bull at index 6 rely on this value, whatever the configuration says.
    nbcol = 6;

    if (OptOn(GameOpts, "Teaming")) {
        // Mate splits the players into two halves, so the count must be even: with 4 players, 0
        // plays with 2 and 1 with 3.
        if (nbplayers >= 4 && nbplayers % 2 == 0) {
            Display.SetTeaming(true);
        } else {
            Logs.Log("ERROR", "Teaming require at least 4 players and a multiple of 2 players. Disabling Teaming");
            GameOpts.Set("Teaming", std::string("False"));
            Display.SetTeaming(false);
        }
    } else {
        // The screen outlives the match: a previous team match must not colour this one.
        Display.SetTeaming(false);
    }
}

bool CGame::CutThroat() const { return OptOn(GameOpts, "optioncutthroat"); }
bool CGame::Teaming() const { return OptOn(GameOpts, "Teaming"); }

int CGame::Mate(int actualplayer, int nbplayers_) const {
    if (!Teaming()) return -1;
    // Example with 6 players: half is 3, so player 1 pairs with 4 and 4 with 1.
    const int half = nbplayers_ / 2;
    return actualplayer < half ? actualplayer + half : actualplayer - half;
}

TurnResult CGame::PreDartsChecks(PlayerList& players, int actualround, int actualplayer, int playerlaunch) {
    TxtRecap.clear();
    const bool firstDartOfMatch = actualround == 1 && actualplayer == 0 && playerlaunch == 1;
    if (firstDartOfMatch) {
        Display.PlaySound("cricket");
        for (CPlayer& p : players) {
            // Seven cells whatever the configured column count (see the constructor).
            p.nbcol = nbcol;
            p.LSTColVal.assign(static_cast<std::size_t>(nbcol + 1), ColumnCell(Number(0), "leds", "grey2"));
        }
        // The handicap comes after the reset above; applied earlier, its marks would be cleared.
        if (OptOn(GameOpts, "optionhandicap") && Teaming()) CheckHandicap(players);
    }
    if (playerlaunch == 1) {
        // roundhits counts this turn's scoring darts for the "chaussette" sound.
        players[static_cast<std::size_t>(actualplayer)].roundhits = 0;
        // Once SetRandom has taken headers from the network this machine stops drawing; on the
        // first dart of the match all six number columns are drawn.
        if (OptOn(GameOpts, "optioncrazy") && !RandomIsFromNet) RandomHeader(players, firstDartOfMatch);
        Logs.Log("DEBUG", fmt::format("Active columns : {}", ListText(Headers)));
        SaveTurn(players);
    }
    return TurnResult::Continue;
}

void CGame::RandomHeader(const PlayerList& players, bool force) {
    // Only the six number columns are visited; the bull header at index 6 never changes.
    for (int x = 0; x < nbcol; ++x) {
        // Without `force`, a column is redrawn when some player has marked it and nobody has
        // closed it; a closed column stops the redraw whatever order the players come in.
        bool redraw = force;
        if (!force) {
            for (const CPlayer& p : players) {
                const int m = Marks(p, x);
                if (m >= kClosed) {
                    // Someone has closed it: the column stays whatever the others have.
                    redraw = false;
                    break;
                }
                if (m > 0) redraw = true;
            }
        }
        if (!redraw) continue;
        std::string drawn;
        // The draw repeats until the number is in no header, this column's own included, so a
        // redrawn column always changes number.
        do {
            drawn = std::to_string(Rng().Choice(LSTRandom()));
        } while (std::find(Headers.begin(), Headers.end(), drawn) != Headers.end());
        TxtRecap += fmt::format("Column {} becomes {} (was {})\n", x, drawn, Headers[static_cast<std::size_t>(x)]);
        Headers[static_cast<std::size_t>(x)] = drawn;
    }
}

TurnResult CGame::PostDartsChecks(const std::string& key, PlayerList& players, int actualround, int actualplayer,
                                  int playerlaunch) {
    const int mate = Mate(actualplayer, players.Count());
    const bool shareMarks = Teaming() && OptOn(GameOpts, "optionteamscore");
    const std::string column = HitNumber(key);
    const int multiplier = Multiplier(key);
    auto& thrower = players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer));
    thrower.dartsthrown += 1;

    const auto found = std::find(Headers.begin(), Headers.end(), column);
    // Misses, multiplier 0, and numbers outside the headers add nothing.
    if (found != Headers.end() && multiplier > 0) {
        const int c = static_cast<int>(found - Headers.begin());
        bool closedIt = false;
        bool markedIt = false;
        int extra = 0;
        // Each unit of the multiplier is one mark until the column closes; the rest are extra.
        // Example: with two marks on 20, a triple closes the column with its first mark and leaves
        // two extra.
        for (int k = 0; k < multiplier; ++k) {
            if (Marks(thrower, c) < kClosed) {
                thrower.IncrementColTouch(c);
                // Shared marks: both rows of a team always hold the same marks.
                if (shareMarks) players[static_cast<std::size_t>(mate)].IncrementColTouch(c);
                thrower.hits += 1;
                thrower.roundhits += 1;
                if (Marks(thrower, c) == kClosed)
                    closedIt = true;
                else if (k == 0)
                    markedIt = true;
            } else {
                extra += 1;
            }
        }
        TxtRecap += fmt::format("Player {} hits {}: column {} has {} marks, {} extra\n", actualplayer, key, column,
                                Marks(thrower, c), extra);
        // Extra marks that score count their number in hits but only one scoring dart in
        // roundhits.
        if (extra > 0 && ScoreExtraMarks(players, actualplayer, c, extra, column)) {
            thrower.hits += extra;
            thrower.roundhits += 1;
            markedIt = true;
        }
        if (closedIt)
            Display.PlaySound("closed");
        else if (markedIt)
            Display.Sound4Touch(key);
    } else {
        TxtRecap += fmt::format("Player {} hits {}: not an active column\n", actualplayer, key);
    }

    RefreshStats(players, actualround);
    if (playerlaunch == nbdarts && thrower.roundhits == 0) Display.PlaySound("chaussette");

    TurnResult result = TurnResult::Continue;
    // LastRound only after the last dart of the last player; a winner found below replaces it.
    if (actualround >= maxround && actualplayer == nbplayers - 1 && playerlaunch == nbdarts)
        result = TurnResult::LastRound;
    if (const int w = CheckWinner(players); w >= 0) {
        winner = w;
        result = TurnResult::Winner;
        TxtRecap += fmt::format("Winner: player {}\n", w);
    }
    Logs.Log("DEBUG", TxtRecap);
    return result;
}

bool CGame::ScoreExtraMarks(PlayerList& players, int actualplayer, int col, int extra, const std::string& column) {
    const int* single = ScoreMap.Find("S" + column);
    // Worth is extras times the column's single value from ScoreMap, 0 when there is no single
    // entry. Example: two extra on 20 give 40, or 20 in team cut-throat.
    Number worth = Number(extra) * Number(single ? *single : 0);
    const bool cutthroat = CutThroat();
    const bool teaming = Teaming();
    // In team cut-throat every award goes to two players, and both players of an open
    // team are visited: half the worth each time gives an open team the whole worth.
    if (teaming && cutthroat) worth = worth / Number(2);

    const int n = players.Count();
    const int mate = Mate(actualplayer, n);
    auto& thrower = players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer));
    // Without teaming the thrower's own closed column is enough; with teaming the mate must have
    // closed it too.
    const bool teamClosed = !teaming || Marks(players[static_cast<std::size_t>(mate)], col) >= kClosed;
    bool counted = false;

    for (int p = 0; p < n; ++p) {
        CPlayer& visited = players[static_cast<std::size_t>(p)];
        // Individual cut-throat: every open player takes the worth; the thrower's column is
        // already closed, so he is skipped.
        if (cutthroat && !teaming) {
            if (Marks(visited, col) < kClosed) {
                visited.ModifyScore(worth);
                thrower.DistribPoints += worth;
                counted = true;
            }
        } else if (cutthroat) {
            // A team deals penalties once both its players have closed the column; each
            // open opponent brings half the worth to himself and to his teammate.
            const bool opponent = p != actualplayer && p != mate;
            // Example: worth 40 halved to 20; with both opponents open, each of the two visits
            // gives 20 to both of them, so each ends with 40; with one open, both get 20.
            if (opponent && teamClosed && Marks(visited, col) < kClosed) {
                visited.ModifyScore(worth);
                players[static_cast<std::size_t>(Mate(p, n))].ModifyScore(worth);
                thrower.DistribPoints += worth;
                counted = true;
            }
        } else if (p == actualplayer && teamClosed) {
            bool someoneOpen = false;
            for (int q = 0; q < n; ++q)
                if (q != mate && Marks(players[static_cast<std::size_t>(q)], col) < kClosed) someoneOpen = true;
            if (someoneOpen) {
                thrower.ModifyScore(worth);
                if (teaming) players[static_cast<std::size_t>(mate)].ModifyScore(worth);
                counted = true;
            }
        }
    }

    if (cutthroat) {
        // Checked after every award so that a teammate's share is noticed at once too.
        const long long drinkscore = OptInt(GameOpts, "drinkscore", 200);
        for (int p = 0; p < n; ++p) {
            auto& visited = players.As<CPlayerExtended>(static_cast<std::size_t>(p));
            // PayDrink keeps the sound to at most once for each player.
            if (!visited.PayDrink && visited.score >= Number(drinkscore)) {
                visited.PayDrink = true;
                Display.PlaySound("buvetrille");
            }
        }
    }
    TxtRecap += fmt::format("Extra marks worth {} {}\n", worth.Text(), counted ? "counted" : "did not count");
    return counted;
}

int CGame::CheckWinner(const PlayerList& players) const {
    // Cut-throat is won on the lowest score, normal play on the highest; the strict comparison
    // keeps the first of tied players as leader.
    const bool lowestWins = CutThroat();
    int best = -1;
    for (int i = 0; i < players.Count(); ++i) {
        const Number& s = players[static_cast<std::size_t>(i)].score;
        if (best < 0 || (lowestWins ? s < players[static_cast<std::size_t>(best)].score
                                    : s > players[static_cast<std::size_t>(best)].score))
            best = i;
    }
    if (best < 0) return -1;
    const CPlayer& leader = players[static_cast<std::size_t>(best)];
    // Only the leader is checked, so a player who has closed everything but trails, or ties a
    // leader listed before him, does not win yet.
    for (int c = 0; c < static_cast<int>(leader.LSTColVal.size()); ++c)
        if (Marks(leader, c) != kClosed) return -1;
    return best;
}

void CGame::RefreshStats(PlayerList& players, int actualround) {
    for (int i = 0; i < players.Count(); ++i) {
        auto& p = players.As<CPlayerExtended>(static_cast<std::size_t>(i));
        // Fills the per-game records declared in Module, with DistribPoints as GiveOut.
        p.Stats.Set("MPR", p.ShowMPR());
        p.Stats.Set("Hits per round", p.HitsPerRound(actualround));
        p.Stats.Set("GiveOut", p.DistribPoints);
    }
}

bool CGame::IsLastTurnOfMatch(int actualplayer, int actualround) const {
    // Equality, as in every other game: a button in a round past Max_Round ends nothing.
    return actualround == maxround && actualplayer == nbplayers - 1;
}

ButtonResult CGame::EarlyPlayerButton(PlayerList& players, int actualplayer, int actualround) {
    if (players[static_cast<std::size_t>(actualplayer)].roundhits == 0) Display.PlaySound("chaussette");
    if (IsLastTurnOfMatch(actualplayer, actualround)) return TurnResult::LastRound;
    return TurnResult::Continue;
}

MissResult CGame::MissButtonPressed(PlayerList& players, int actualplayer, int actualround) {
    players[static_cast<std::size_t>(actualplayer)].dartsthrown += 1;
    // A miss can end the match; the stored MPR must count that dart.
    RefreshStats(players, actualround);
    if (IsLastTurnOfMatch(actualplayer, actualround)) return TurnResult::LastRound;
    return std::string("Missed!");
}

RandomValue CGame::GetRandom(PlayerList&, int, int, int) {
    if (!OptOn(GameOpts, "optioncrazy")) return RandomValue(false);
    return RandomValue(Headers);
}

void CGame::SetRandom(PlayerList&, int, int, int, const RandomValue& data) {
    // False or null means the master is not in crazy play, so nothing is taken.
    if (data.is_null() || (data.is_boolean() && !data.get<bool>())) return;
    // The value comes from another machine: only a list of texts as long as ours is taken.
    const bool valid = data.is_array() && data.size() == Headers.size() &&
                       std::all_of(data.begin(), data.end(), [](const RandomValue& v) { return v.is_string(); });
    if (!valid) {
        Logs.Log("ERROR", fmt::format("Ignoring invalid Cricket columns from the network: {}", data.dump()));
        return;
    }
    // From here on PreDartsChecks skips local draws.
    Headers = data.get<std::vector<std::string>>();
    RandomIsFromNet = true;
}

std::vector<std::string> CGame::DefineNextGameOrder(const PlayerList& players) {
    // Negating the score reverses the order used in normal play, since cut-throat is won on the
    // lowest score.
    if (CutThroat()) return OrderedNames(players, [](const CPlayer& p) { return -p.score; });
    return OrderedNames(players, [](const CPlayer& p) { return p.score; });
}

void CGame::CheckHandicap(PlayerList& players) {
    if (players.Count() != 4) {
        Logs.Log("WARNING", "Handicap is available in Cricket only for 4 players.");
        return;
    }
    Logs.Log("DEBUG", "Looking for handicaps");
    std::vector<Value> mpr;
    // The MPR values follow player order, which FindCricketHandicap pairs as 0 with 2 and 1 with
    // 3, the same pairs Mate forms for four players.
    for (const CPlayer& p : players) mpr.emplace_back(Stats.PlayerMPR(p.PlayerName));
    const std::vector<int> handimarks = Handicap.FindCricketHandicap(mpr);
    const int maxid = Handicap.ReturnMaxid();
    // The weaker team is the one ReturnMaxid did not pick; on equal averages the table gives no
    // marks anyway.
    const std::vector<std::size_t> weaker = maxid == 0 ? std::vector<std::size_t>{1, 3} : std::vector<std::size_t>{0, 2};
    // Columns up to nbcol cover all seven, bull included; each handicap mark goes through
    // IncrementColTouch like a thrown mark. Example: a pattern starting with 2 gives each weaker
    // player two marks on the first column.
    for (int c = 0; c <= nbcol && c < static_cast<int>(handimarks.size()); ++c) {
        for (std::size_t w : weaker) {
            for (int handmark = 0; handmark < handimarks[static_cast<std::size_t>(c)]; ++handmark) {
                Logs.Log("DEBUG", fmt::format("Handicap : Column = {}, handmark = {}", c, handmark));
                players[w].IncrementColTouch(c);
            }
        }
    }
}

}  // namespace Cricket
