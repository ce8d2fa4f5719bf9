/*
 * Plays Kapital: fixed tables give each round's contract, each segment's colour and sequence
 * value, and each number's place on the ring. PreDartsChecks resets the turn's state on the first
 * dart and shows the round's contract label on every player's board. PostDartsChecks judges each
 * dart against the contract, collecting the turn's colours, sequence values or board places and
 * points on the game and player objects, adds the points once the contract is met, and halves the
 * score at the third dart when it is not. In the last round, LastRoundCheck uses CheckWinner to
 * turn the last player's turn end into Winner or LastRound.
 */
#include "games/Kapital.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "config/CConfig.h"
#include "config/CLogs.h"

namespace Kapital {

// There are no game options. Column 0 shows the contract label and columns 1-3 show the turn's
// darts.
const GameModule& Module() {
    static const GameModule module = [] {
        GameModule m;
        m.name = "Kapital";
        m.GameRecords.Set("Score", "DESC");
        m.nbdarts = 3;
        m.GameLogo = "Kapital.png";
        m.Headers = {"! ", "D1", "D2", "D3", " ", " ", " "};
        SetFactories<CPlayerExtended, CGame>(m);
        return m;
    }();
    return module;
}

// Round n uses entry n-1. Contracts on a number alternate with the special contracts, and the
// constructor takes the round count from this list's size.
const std::vector<Contract>& Contracts() {
    static const std::vector<Contract> contracts{
        {"K", ContractKind::Capital, 0},       {"20", ContractKind::Number, 20},
        {"Trpl", ContractKind::Triple, 0},     {"19", ContractKind::Number, 19},
        {"Dble", ContractKind::Double, 0},     {"18", ContractKind::Number, 18},
        {"Kolr", ContractKind::Colours, 0},    {"17", ContractKind::Number, 17},
        {"57", ContractKind::Exact57, 0},      {"16", ContractKind::Number, 16},
        {"Suite", ContractKind::Sequence, 0},  {"15", ContractKind::Number, 15},
        {"Kkot", ContractKind::SideBySide, 0}, {"14", ContractKind::Number, 14},
        {"B", ContractKind::Bull, 0},
    };
    return contracts;
}

// Only S, D and T codes for 1 to 20 plus SB and DB are in the table, so any other hit gets colour
// 0 in PostDartsChecks.
const OrderedMap<int>& LSTCouleur() {
    static const OrderedMap<int> table = [] {
        // The usual board with a black 20: these numbers have black singles and red
        // doubles and triples, the other ten white singles and green doubles and triples.
        const std::vector<int> blackSingles{20, 18, 13, 10, 2, 3, 7, 8, 14, 12};
        OrderedMap<int> t;
        for (int n = 1; n <= 20; ++n) {
            const bool black = std::find(blackSingles.begin(), blackSingles.end(), n) != blackSingles.end();
            const std::string number = std::to_string(n);
            t.Set("S" + number, black ? Black : White);
            t.Set("D" + number, black ? Red : Green);
            t.Set("T" + number, black ? Red : Green);
        }
        t.Set("SB", Green);
        t.Set("DB", Red);
        return t;
    }();
    return table;
}

// A hit's sequence value is its number whatever the multiplier, so S7, D7 and T7 are all 7, and
// both bulls are 25.
const OrderedMap<int>& LSTSuite() {
    static const OrderedMap<int> table = [] {
        OrderedMap<int> t;
        for (int n = 1; n <= 20; ++n)
            for (const char* m : {"S", "D", "T"}) t.Set(m + std::to_string(n), n);
        t.Set("SB", SequenceBull);
        t.Set("DB", SequenceBull);
        return t;
    }();
    return table;
}

// Ring neighbours differ by one place, except 20 at place 0 and 5 at place 19, which meet across
// the top of the board.
const std::vector<std::string>& LSTCam() {
    static const std::vector<std::string> order{"20", "1",  "18", "4",  "13", "6",  "10", "15", "2",  "17",
                                                "3",  "19", "7",  "16", "8",  "11", "14", "9",  "12", "5"};
    return order;
}

namespace {

// Black segments are shown as grey, and colour 0 or any unknown code is shown as white.
const char* ColourName(int code) {
    switch (code) {
        case Green:
            return "green";
        case Red:
            return "red";
        case Black:
            return "grey";
        default:
            return "white";
    }
}

// Rounds are counted from 1, and nullptr is returned outside 1 to 15.
const Contract* ContractOf(int round) {
    if (round < 1 || round > static_cast<int>(Contracts().size())) return nullptr;
    return &Contracts()[static_cast<std::size_t>(round - 1)];
}

// Whether one dart fulfils a contract that is judged dart by dart.
bool DartFulfils(const Contract& c, const std::string& key) {
    // A number contract compares the hit's number text, so S20, D20 and T20 all fulfil "20". The
    // kinds judged over several darts fall through to false here.
    switch (c.kind) {
        case ContractKind::Number:
            return HitNumber(key) == std::to_string(c.number);
        case ContractKind::Triple:
            return Multiplier(key) == 3;
        case ContractKind::Double:
            return Multiplier(key) == 2;
        case ContractKind::Bull:
            return key == "SB" || key == "DB";
        default:
            return false;
    }
}

// Bulls and unrecognised numbers get 25, past every ring place (0-19), so they sort to the end of
// a place list. For example, "S18" is place 2.
int BoardPlace(const std::string& key) {
    const std::string number = HitNumber(key);
    if (number == "B") return BullPlace;
    const auto& cam = LSTCam();
    const auto it = std::find(cam.begin(), cam.end(), number);
    return it == cam.end() ? BullPlace : static_cast<int>(it - cam.begin());
}

}  // namespace

CPlayerExtended::CPlayerExtended(int ident, int nbplayers, const CConfig& config, Resolution res)
    : CPlayer(ident, nbplayers, config, res) {
    // Gives each player a "Score" entry, which RefreshStats keeps up to date.
    InitStats(Module().GameRecords);
}

CGame::CGame(IGameHost& display, const std::string& gameChoice, int nbplayers, const GameOptions& opts,
             CConfig& config, CLogs& logs)
    : ::CGame(display, gameChoice, nbplayers, opts, config, logs) {
    AdoptModule(Module());
    // The match has one round per contract, 15 in all.
    maxround = static_cast<int>(Contracts().size());
}

void CGame::HardContract() {
    Display.PlaySound("kapitalhardcontrat");
    Display.Pause(2000);
    Display.PlaySound("kapitalhardcontrat");
}

// This is reached from a failed turn's third dart and from the early button when the contract is
// not done.
void CGame::Division(CPlayer& player) {
    Display.PlaySound("kapitaldivision");
    player.score = player.score / Number(2);
}

TurnResult CGame::PreDartsChecks(PlayerList& players, int actualround, int actualplayer, int playerlaunch) {
    auto& player = players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer));
    // The done flag and the contract points belong to the turn, so they start fresh on its first
    // dart.
    if (playerlaunch == 1) {
        player.ContratDone = false;
        SaveTurn(players);
        player.scoredanscontrat = 0;
        // Empties the three dart cells; column 0 is left for the contract label.
        for (int col = 1; col <= 3; ++col)
            player.LSTColVal.at(static_cast<std::size_t>(col)) = ColumnCell(std::string(), "txt", "grey");
        // The turn's own darts only: a missed first dart must not leave the previous
        // player's darts in the lists or in the jackpot.
        JackPot = 0;
        LSTcouleurdanscontrat.clear();
        LSTSuitedanscontrat.clear();
        LSTcotecote.clear();
    }
    // The intro plays only once, before the match's first dart.
    if (playerlaunch == 1 && actualround == 1 && actualplayer == 0) {
        Display.Pause(1000);
        Display.PlaySound("kapitalintro");
    }
    const Contract* contract = ContractOf(actualround);
    // Every player's column 0 shows the current round's contract; after round 15 the labels are no
    // longer updated.
    if (playerlaunch == 1 && contract != nullptr)
        for (CPlayer& p : players)
            p.LSTColVal.at(0) = ColumnCell(std::string(contract->label), "txt", "white");
    return TurnResult::Continue;
}

TurnResult CGame::PostDartsChecks(const std::string& key, PlayerList& players, int actualround,
                                  int actualplayer, int playerlaunch) {
    auto& player = players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer));
    TurnResult result = TurnResult::Continue;
    // Each dart builds its own debug text, which is logged at the end of this method.
    TxtRecap.clear();
    if (playerlaunch == 1) {
        player.ContratDone = false;
        JackPot = 0;
    }

    // A hit that is in none of the tables, such as a miss, gets 0 points, colour 0 and sequence
    // value 0.
    const int* pointsFound = ScoreMap.Find(key);
    const int points = pointsFound ? *pointsFound : 0;
    const int* colourFound = LSTCouleur().Find(key);
    const int colour = colourFound ? *colourFound : 0;
    const int* suiteFound = LSTSuite().Find(key);
    const int suite = suiteFound ? *suiteFound : 0;
    // The dart's cell index is its number (1 to 3), and the cell takes the hit segment's colour.
    player.LSTColVal.at(static_cast<std::size_t>(playerlaunch)) = ColumnCell(key, "txt", ColourName(colour));

    const Contract* contract = ContractOf(actualround);
    const ContractKind kind = contract ? contract->kind : ContractKind::Capital;
    if (contract == nullptr) {
        // Past the fifteenth round no contract can be fulfilled: the turn is halved at its third dart.
    } else if (kind == ContractKind::Capital) {
        player.score += points;
        player.ContratDone = true;
    } else if (kind == ContractKind::Number || kind == ContractKind::Triple || kind == ContractKind::Double ||
               kind == ContractKind::Bull) {
        // Each dart that fits adds its own points, and one such dart is enough to avoid halving;
        // JackPot counts these darts, and a third plays an extra sound.
        if (DartFulfils(*contract, key)) {
            player.ContratDone = true;
            JackPot += 1;
            player.scoredanscontrat += points;
            player.score += points;
            if (kind == ContractKind::Bull)
                HardContract();
            else
                Display.PlaySound("kapitalcontratok");
            if (JackPot == 3) {
                Display.Pause(1000);
                Display.PlaySound("kapital3goodhits");
            }
            // Round 2 is the "20" contract.
            if (actualround == 2) TxtRecap += fmt::format("Bien joué Brovalen ! {} touches !\n", JackPot);
        }
    } else if (kind == ContractKind::Colours) {
        // Points are added to the score only once three darts show three different colours. For
        // example, S20 (black), S1 (white) and T5 (green) add the sum of their three point values.
        player.scoredanscontrat += points;
        LSTcouleurdanscontrat.push_back(colour);
        const auto& c = LSTcouleurdanscontrat;
        // The pressure sound plays when the first two darts differ in colour.
        if (c.size() == 2 && c[0] != c[1]) Display.PlaySound("kapitalpressure");
        if (c.size() == 3 && c[0] != c[1] && c[1] != c[2] && c[0] != c[2]) {
            TxtRecap += "Hehe ! Good Job !\n";
            player.ContratDone = true;
            HardContract();
            player.score += player.scoredanscontrat;
        }
    } else if (kind == ContractKind::Exact57) {
        // Points build up dart by dart and pay only at exactly 57. Reaching it ends the turn
        // early, so a first dart worth 57 stops the turn with 57 added.
        player.scoredanscontrat += points;
        if (player.scoredanscontrat == Number(57)) {
            player.ContratDone = true;
            HardContract();
            player.score += 57;
            result = TurnResult::TurnOver;
        }
    } else if (kind == ContractKind::Sequence) {
        player.scoredanscontrat += points;
        LSTSuitedanscontrat.push_back(suite);
        auto& s = LSTSuitedanscontrat;
        // The sequence values are re-sorted after each dart so the checks see them in ascending
        // order, with bulls (25) last.
        std::sort(s.begin(), s.end());
        // Two darts that are one or two apart, or a bull, could still make a sequence, so the
        // pressure sound plays.
        if (s.size() == 2 &&
            (s[1] == s[0] + 1 || s[1] == s[0] + 2 || s[0] == SequenceBull || s[1] == SequenceBull))
            Display.PlaySound("kapitalpressure");
        if (s.size() == 3) {
            // For example, S7, D9 and T8 sort to 7, 8, 9, which completes the sequence and adds
            // all three darts' points.
            if (CheckSuite(s[0], s[1], s[2])) {
                TxtRecap += "Suite done !\n";
                player.ContratDone = true;
                HardContract();
                player.score += player.scoredanscontrat;
            } else {
                TxtRecap += "Looser !\n";
            }
        }
    } else if (kind == ContractKind::SideBySide) {
        player.scoredanscontrat += points;
        TxtRecap += fmt::format("Votre cote-cote vous rapporte actuellement {} points\n",
                                player.scoredanscontrat.Text());
        // The hit's ring place is stored rather than its number, so neighbouring segments differ
        // by one, such as 20, 1 and 18 at places 0, 1 and 2.
        LSTcotecote.push_back(BoardPlace(key));
        TxtRecap += fmt::format("Votre cote-cote en est ici : {}\n", LSTcotecote);
        auto& k = LSTcotecote;
        // After sorting, a bull's place (25) is always last, which CheckKotKot relies on.
        std::sort(k.begin(), k.end());
        if (k.size() == 3) {
            if (CheckKotKot(k[0], k[1], k[2])) {
                player.ContratDone = true;
                HardContract();
                TxtRecap += "Kotkot réussi !!! Good Job mate !\n";
                player.score += player.scoredanscontrat;
            } else {
                TxtRecap += "Looser.\n";
            }
        }
    }

    // If the contract is not done at the third dart, the score is halved; after round 15 there is
    // no contract, so the score is always halved.
    if (playerlaunch == nbdarts && !player.ContratDone) Division(player);

    player.IncrementHits(key);
    player.dartsthrown += 1;
    RefreshStats(players, actualround);

    // The turn counts as ended only at the third dart; an early end goes through EarlyPlayerButton
    // instead.
    if (auto end = LastRoundCheck(players, actualround, actualplayer, playerlaunch == nbdarts)) result = *end;
    Logs.Log("DEBUG", TxtRecap);
    return result;
}

std::optional<TurnResult> CGame::LastRoundCheck(const PlayerList& players, int actualround, int actualplayer,
                                                bool turnEnds) {
    // Before the final round there is nothing to decide.
    if (actualround != maxround) return std::nullopt;
    // The winner is recomputed after every dart of the final round, so it always reflects the
    // current scores.
    winner = CheckWinner(players);
    if (winner != -1) TxtRecap += fmt::format("Current winner is Player {}\n", winner);
    // Only the end of the last player's turn finishes the match.
    if (actualplayer != nbplayers - 1 || !turnEnds) return std::nullopt;
    TxtRecap += fmt::format("/!\\ Last round reached ({})\n", actualround);
    return winner != -1 ? TurnResult::Winner : TurnResult::LastRound;
}

bool CGame::CheckSuite(int a, int b, int c) {
    // The inputs are sorted, so any bulls are last. Examples: 7, 8, 9 is true; 7, 8, 25 is true;
    // 7, 9, 25 is true because the bull fills 8; and 7, 25, 25 is true.
    const bool noBull = a != SequenceBull && b != SequenceBull && c != SequenceBull;
    // A bull stands in for one missing number, at either end or in the middle.
    return (b == a + 1 && c == b + 1 && noBull) || (b == a + 1 && c == SequenceBull) ||
           (b == a + 2 && c == SequenceBull) || (b == SequenceBull && c == SequenceBull);
}

bool CGame::CheckKotKot(int a, int b, int c) {
    const bool noBull = c != BullPlace;
    const int last = static_cast<int>(LSTCam().size()) - 1;
    // Covers three ring places in a row, including across the top: 20, 1, 5 (places 0, 1, 19) and
    // 20, 12, 5 (places 0, 18, 19).
    if (noBull && ((b == a + 1 && c == b + 1) || (a == 0 && c == last && (b == 1 || b == last - 1))))
        return true;
    // Two bulls make any third dart count as side by side.
    if (b == BullPlace && c == BullPlace) return true;
    // With one bull, two places one or two apart are enough, since the bull stands in for the
    // missing neighbour.
    if (c == BullPlace && (b - a == 1 || b - a == 2)) return true;
    // Pairs round the top of the board: 20 and 12, 20 and 5, 1 and 5.
    if (c == BullPlace && ((a == 0 && b == last - 1) || (a == 0 && b == last) || (a == 1 && b == last)))
        return true;
    return false;
}

// The first player with the highest score leads. A tie clears when a higher score appears later,
// so only a tie at the top gives -1. For example, 30, 30, 50 gives player 2, while 50, 30, 50
// gives -1.
int CGame::CheckWinner(const PlayerList& players) {
    int leader = -1;
    Number best = 0;
    bool deuce = false;
    for (std::size_t i = 0; i < players.size(); ++i) {
        const Number& s = players[i].score;
        if (leader == -1 || s > best) {
            best = s;
            leader = static_cast<int>(i);
            deuce = false;
        } else if (s == best) {
            deuce = true;
        }
    }
    if (deuce) {
        Logs.Log("DEBUG",
                 fmt::format("/!\\ There is a score deuce ! Two people have {}\n. No winner!", best.Text()));
        return -1;
    }
    return leader;
}

ButtonResult CGame::EarlyPlayerButton(PlayerList& players, int actualplayer, int actualround) {
    // The early button ends the turn here, so an unmet contract is halved at once and the turn
    // counts as ended for the last-round check.
    TxtRecap = "Pneu (or early player buttton) function\n";
    auto& player = players.As<CPlayerExtended>(static_cast<std::size_t>(actualplayer));
    if (!player.ContratDone) Division(player);
    const auto end = LastRoundCheck(players, actualround, actualplayer, true);
    Logs.Log("DEBUG", TxtRecap);
    if (end) return *end;
    return std::nullopt;
}

MissResult CGame::MissButtonPressed(PlayerList&, int actualplayer, int actualround) {
    Logs.Log("DEBUG", "You missed the dart and pressed the miss button");
    // Only a miss by the last player of the final round ends the match; any other miss returns a
    // text.
    if (actualround == maxround && actualplayer == nbplayers - 1) return TurnResult::LastRound;
    return std::string("Missed!");
}

void CGame::RefreshStats(PlayerList& players, int) {
    // All players' scores are copied into their "Score" record after every dart.
    for (CPlayer& p : players) p.Stats.Set("Score", p.score);
}

std::vector<std::string> CGame::DefineNextGameOrder(const PlayerList& players) {
    // Lowest score plays first; a stable sort keeps equal scores (and equal names) in order.
    return OrderedNames(players, [](const CPlayer& p) { return p.score; });
}

}  // namespace Kapital
