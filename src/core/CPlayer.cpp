/*
 * Implements a player's record. The constructor sizes the scoreboard row from the configuration,
 * and the column helpers change only cells of the right kind. The Show and per-round methods
 * derive averages rounded by Round2. PlayerList copies clone every record through the virtual
 * Clone, which keeps each game's derived type.
 */
#include "core/CPlayer.h"

#include <algorithm>
#include <cstdlib>

#include "config/CConfig.h"

namespace {
// The game modules write columns 0 to 6 directly, so a record never holds fewer than
// seven cells: a smaller (or negative, or huge) nbcol in the file must not turn into an
// out-of-range write in the middle of a match or a giant allocation.
constexpr long long kMinCol = 6;
constexpr long long kMaxCol = 64;
}  // namespace

// nbcol is declared before LSTColVal, so it is already clamped when the row is sized. A missing
// value gives 6, 3 becomes 6 and 1000 becomes 64, for 7 to 65 cells.
CPlayer::CPlayer(int ident_, int /*nbplayers*/, const CConfig& config, Resolution /*res*/)
    : Config(&config),
      nbcol(static_cast<int>(std::clamp(config.GetValue("SectionGlobals", "nbcol").IntOr(kMinCol), kMinCol, kMaxCol))),
      ident(ident_),
      LSTColVal(static_cast<std::size_t>(nbcol + 1)),
      PlayerName("Player" + std::to_string(ident_ + 1)) {}

void CPlayer::InitStats(const OrderedMap<std::string>& gameRecords) {
    for (const auto& rec : gameRecords) Stats.Set(rec.first, std::string("0"));
}

Value CPlayer::GetColVal(int col) const {
    // at() throws std::out_of_range for a column outside the row rather than reading past it.
    const ColumnCell& c = LSTColVal.at(static_cast<std::size_t>(col));
    if (c.kind == "int") return Number(NumberOf(c.value).Truncated());
    return c.value;
}

bool CPlayer::IncrementColTouch(int col) {
    ColumnCell& c = LSTColVal.at(static_cast<std::size_t>(col));
    if (c.kind != "int" && c.kind != "leds") return false;
    c.value = NumberOf(c.value) + Number(1);
    return true;
}

void CPlayer::IncrementHits(const std::string& hit) {
    switch (Multiplier(hit)) {
        case 1: hits += 1; return;
        case 2: hits += 2; return;
        case 3: hits += 3; return;
        // Any other multiplier reads the hit as a decimal number: "4" adds 4, and text with no
        // leading digits adds 0.
        default: hits += static_cast<int>(std::strtol(hit.c_str(), nullptr, 10));
    }
}

bool CPlayer::IncrementCol(const Number& amount, int col) {
    ColumnCell& c = LSTColVal.at(static_cast<std::size_t>(col));
    if (c.kind != "int") return false;
    c.value = NumberOf(c.value) + amount;
    return true;
}

bool CPlayer::DecrementCol(const Number& amount, int col) {
    ColumnCell& c = LSTColVal.at(static_cast<std::size_t>(col));
    if (c.kind != "int") return false;
    c.value = NumberOf(c.value) - amount;
    return true;
}

std::string CPlayer::GetTouchType(const std::string& hit) {
    std::string out;
    switch (Multiplier(hit)) {
        case 1: out = "Simple "; break;
        case 2: out = "Double "; break;
        case 3: out = "Triple "; break;
        default: return hit;
    }
    std::string rest = HitNumber(hit);
    return out + (rest == "B" ? "Bull" : rest);
}

std::optional<int> CPlayer::GetTouchUnit(const std::string& hit) {
    int m = Multiplier(hit);
    if (m == 0) return std::nullopt;
    return m;
}

Number CPlayer::ModifyScore(const Number& amount) {
    score += amount;
    return score;
}

Number CPlayer::SetScore(const Number& s) {
    score = s;
    return score;
}

Number CPlayer::ShowMPR() const {
    // With no darts thrown this returns 0 instead of dividing by zero. Otherwise it gives hits per
    // three darts: 9 hits in 6 darts give 9 / 6 * 3 = 4.5.
    if (dartsthrown == 0) return Number::Decimal(0.0);
    return Round2(Number(hits) / Number(dartsthrown) * Number(3));
}

Number CPlayer::ShowPPD() const {
    if (dartsthrown == 0) return Number::Decimal(0.0);
    return Round2(TotalPoints / Number(dartsthrown));
}

// Points per three darts: 180 points in 6 darts give 30 per dart, so 90.
Number CPlayer::ShowPPR() const {
    if (dartsthrown == 0) return Number::Decimal(0.0);
    return Round2(TotalPoints / Number(dartsthrown) * Number(3));
}

Number CPlayer::AVG(int round) const { return Round2(TotalPoints / Number(round)); }
Number CPlayer::ScorePerRound(int round) const { return Round2(score / Number(round)); }
Number CPlayer::HitsPerRound(int round) const { return Round2(Number(hits) / Number(round)); }

PlayerList::PlayerList(const PlayerList& o) {
    players_.reserve(o.players_.size());
    for (const auto& p : o.players_) players_.push_back(p->Clone());
}

// Building the copy before touching players_ leaves this list unchanged if a Clone throws. The old
// records are freed by the move.
PlayerList& PlayerList::operator=(const PlayerList& o) {
    if (this != &o) {
        PlayerList copy(o);
        players_ = std::move(copy.players_);
    }
    return *this;
}
