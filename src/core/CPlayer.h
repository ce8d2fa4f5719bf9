#pragma once
// CPlayer: one player's record during one match (name, score, the scoreboard cells,
// running counters and per-match statistics). Game modules derive CPlayerExtended from it.
// Records are copied whole for the back-up button, so everything here is a plain value.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Cell.h"
#include "core/Color.h"
#include "core/Number.h"
#include "core/OrderedMap.h"
#include "core/PointTable.h"
#include "core/Value.h"

class CConfig;

class CPlayer {
public:
    CPlayer(int ident, int nbplayers, const CConfig& config, Resolution res);
    virtual ~CPlayer() = default;
    CPlayer(const CPlayer&) = default;
    CPlayer& operator=(const CPlayer&) = default;
    // A deep copy of the most derived record.
    virtual std::unique_ptr<CPlayer> Clone() const { return std::make_unique<CPlayer>(*this); }

    void InitPlayerColor(Rgb c) { couleur = c; }
    Rgb GetCouleur() const { return couleur; }
    // The cell's value; a whole Number when the cell's kind is "int".
    Value GetColVal(int col) const;
    // "int"/"leds" cells grow by 1; false (cell unchanged) for other kinds.
    bool IncrementColTouch(int col);
    // "S" adds 1, "D" 2, "T" 3 to hits.
    void IncrementHits(const std::string& hit);
    void IncrementHits(int amount = 1) { hits += amount; }
    // "int" cells only; false (cell unchanged) otherwise.
    bool IncrementCol(const Number& amount, int col);
    bool DecrementCol(const Number& amount, int col);
    static std::string GetTouchType(const std::string& hit);
    static std::optional<int> GetTouchUnit(const std::string& hit);
    int GetTotalHit() const { return hits; }
    Number ModifyScore(const Number& amount);
    Number SetScore(const Number& s);
    long long GetScore() const { return score.Truncated(); }
    int GetPreviousPlayerId(int nbplayers) const { return ident == 0 ? nbplayers - 1 : ident - 1; }

    Number ShowMPR() const;
    Number ShowPPD() const;
    Number ShowPPR() const;
    Number AVG(int round) const;
    Number ScorePerRound(int round) const;
    Number HitsPerRound(int round) const;

    const CConfig* Config;
    int nbcol;
    int ident;
    std::vector<ColumnCell> LSTColVal;
    std::string PlayerName;
    OrderedMap<Value> Stats;
    Number score = 0;
    Number TotalPoints = 0;
    int hits = 0;
    int roundhits = 0;
    Number pointsinround = 0;
    int dartsthrown = 0;
    Rgb couleur{};

protected:
    // Sets every record of the module's GameRecords to "0", in order.
    void InitStats(const OrderedMap<std::string>& gameRecords);
};

// PlayerList: the players in playing order, copyable as a deep, independent value
// (the turn back-ups and their restore copy it whole).
class PlayerList {
public:
    PlayerList() = default;
    PlayerList(const PlayerList& o);
    PlayerList& operator=(const PlayerList& o);
    PlayerList(PlayerList&&) noexcept = default;
    PlayerList& operator=(PlayerList&&) noexcept = default;

    void Add(std::unique_ptr<CPlayer> p) { players_.push_back(std::move(p)); }
    std::size_t size() const { return players_.size(); }
    int Count() const { return static_cast<int>(players_.size()); }
    CPlayer& operator[](std::size_t i) { return *players_.at(i); }
    const CPlayer& operator[](std::size_t i) const { return *players_.at(i); }
    // The record as the game module's own type.
    template <class T>
    T& As(std::size_t i) {
        return dynamic_cast<T&>(*players_.at(i));
    }
    template <class T>
    const T& As(std::size_t i) const {
        return dynamic_cast<const T&>(*players_.at(i));
    }
    // Reorders by a permutation of positions (next match's playing order).
    std::vector<std::unique_ptr<CPlayer>>& Raw() { return players_; }

    struct Iter {
        std::vector<std::unique_ptr<CPlayer>>::const_iterator it;
        CPlayer& operator*() const { return **it; }
        Iter& operator++() {
            ++it;
            return *this;
        }
        bool operator!=(const Iter& o) const { return it != o.it; }
    };
    Iter begin() const { return {players_.begin()}; }
    Iter end() const { return {players_.end()}; }

private:
    std::vector<std::unique_ptr<CPlayer>> players_;
};
