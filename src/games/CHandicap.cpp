/*
 * Computes match handicaps from players' stored statistics. FindCricketHandicap averages four MPR
 * values into two teams, classes each team average, and reads a mark pattern from a fixed table by
 * the gap between teams. HoOneHandicap scales each start score by the player's points per dart
 * against the best player. Both keep their intermediate results in the CHandicap fields, so
 * ReturnMaxid reflects only the latest Cricket call.
 */
#include "games/CHandicap.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "config/CLogs.h"

namespace {

// The mark patterns (20, 19, 18, 17, 16, 15, bull) and the team difference, in hundredths,
// from which each applies under the threshold columns A, B and C.
struct HandicapRow {
    std::array<int, 7> marks;
    std::array<int, 3> from;  // A, B, C
};

// Thresholds rise row by row in every column, so the last row the gap reaches gives the most
// marks. Example: gap 0.45 under column B is 45 hundredths; it passes rows 10, 30 and 40 and stops
// before 60, which gives one mark on 20, 19 and the bull.
constexpr std::array<HandicapRow, 14> kCricketTable{{
    {{1, 0, 0, 0, 0, 0, 0}, {10, 10, 20}},
    {{1, 0, 0, 0, 0, 0, 1}, {20, 30, 40}},
    {{1, 1, 0, 0, 0, 0, 1}, {30, 40, 60}},
    {{1, 1, 1, 0, 0, 0, 1}, {40, 60, 80}},
    {{1, 1, 1, 1, 0, 0, 1}, {50, 70, 100}},
    {{1, 1, 1, 1, 1, 0, 1}, {60, 90, 120}},
    {{1, 1, 1, 1, 1, 1, 1}, {70, 100, 140}},
    {{2, 1, 1, 1, 1, 1, 1}, {80, 120, 160}},
    {{2, 2, 1, 1, 1, 1, 1}, {90, 130, 180}},
    {{2, 2, 2, 1, 1, 1, 1}, {100, 150, 200}},
    {{2, 2, 2, 2, 1, 1, 1}, {110, 160, 220}},
    {{2, 2, 2, 2, 2, 1, 1}, {120, 180, 240}},
    {{2, 2, 2, 2, 2, 2, 1}, {130, 190, 260}},
    {{2, 2, 2, 2, 2, 2, 2}, {140, 210, 280}},
}};

// Two-decimal values compared as whole hundredths, so 0.2 read from text meets the 0.20 threshold.
long long Hundredths(const Number& n) {
    return std::llround(n.Value() * 100);
}

// Category of one team average: 0.5 up to 1.99, 1 from 2.0 to 2.99, 1.5 from 3.0.
double Category(const Number& average) {
    // Example: an average of 1.995 rounds to 200 hundredths and lands in category 1, not 0.5.
    const long long h = Hundredths(average);
    if (h <= 199) return 0.5;
    if (h <= 299) return 1.0;
    return 1.5;
}

}  // namespace

CHandicap::CHandicap(std::string gameName, CLogs& logs) : GameName(std::move(gameName)), Logs(logs) {}

std::vector<int> CHandicap::FindCricketHandicap(const std::vector<Value>& LSTmpr) {
    auto mpr = [&](std::size_t i) { return i < LSTmpr.size() ? NumberOf(LSTmpr[i]) : Number(0); };
    // Team 0 is players 0 and 2, team 1 is players 1 and 3; a missing entry counts as 0 MPR.
    LSTteammpr = {Round2((mpr(0) + mpr(2)) / Number(2)), Round2((mpr(1) + mpr(3)) / Number(2))};
    Logs.Log("DEBUG", fmt::format("Team MPR: {} / {}", LSTteammpr[0].Text(), LSTteammpr[1].Text()));

    handicol = Number::Decimal(Category(LSTteammpr[0]) + Category(LSTteammpr[1]));
    Logs.Log("DEBUG", fmt::format("Handicap col: {}", handicol.Text()));

    // On equal averages team 0 counts as the stronger one and the gap is 0.
    maxid = LSTteammpr[1] > LSTteammpr[0] ? 1 : 0;
    maxval = LSTteammpr[static_cast<std::size_t>(maxid)];
    minval = LSTteammpr[static_cast<std::size_t>(1 - maxid)];
    diff = Round2(maxval - minval);
    Logs.Log("DEBUG", fmt::format("maxval: {}. minval: {}, maxid: {}, diff: {}", maxval.Text(), minval.Text(),
                                  maxid, diff.Text()));

    // Sum 1.0 takes column A, 1.5 to 2.5 column B, 3.0 column C.
    const double col = handicol.Value();
    const std::size_t column = col < 1.5 ? 0 : (col < 3.0 ? 1 : 2);
    const long long d = Hundredths(diff);
    // A gap below every threshold of the column leaves all seven counts at zero.
    LSThandimarks.assign(7, 0);
    for (const HandicapRow& row : kCricketTable)
        if (row.from[column] <= d) LSThandimarks.assign(row.marks.begin(), row.marks.end());
    return LSThandimarks;
}

std::vector<long long> CHandicap::HoOneHandicap(const std::vector<long long>& LSTPPD,
                                                const OptionValue& ogstartscore,
                                                const PlayerList& /*LSTPlayers*/) {
    const long long start = OptInt(ogstartscore);
    // Lowest start score a weaker player can get. Example: for 501, 500 * 0.4 + 1 gives 201.
    const auto floorScore = static_cast<long long>(static_cast<double>(start - 1) * startpercent + 1);
    LSTHandiPoints.clear();
    maxid = 0;
    maxval = 0;
    if (!LSTPPD.empty()) {
        // The first of several equal bests is taken; the others get a share of 1 and keep the full
        // start.
        const auto best = std::max_element(LSTPPD.begin(), LSTPPD.end());
        maxid = static_cast<int>(best - LSTPPD.begin());
        maxval = *best;
    }
    for (std::size_t i = 0; i < LSTPPD.size(); ++i) {
        const long long value = LSTPPD[i];
        // Nobody with statistics (maxval 0) means no handicap and no division.
        if (static_cast<int>(i) == maxid || value == 0 || maxval.Value() <= 0) {
            playerstartscore = start;
        } else {
            const double share = static_cast<double>(value) / maxval.Value();
            // Rounded to the nearest point, then raised to the floor. Example: start 501 with 20
            // against a best of 40 gives 251; with 5 against 40 it gives 63, raised to 201.
            playerstartscore = static_cast<long long>(static_cast<double>(start) * share + 0.5);
            playerstartscore = std::max(playerstartscore, floorScore);
        }
        Logs.Log("DEBUG", fmt::format("Handicap start score: {} (start {}, points per dart {}, best {})",
                                      playerstartscore, start, value, maxval.Text()));
        LSTHandiPoints.push_back(playerstartscore);
    }
    return LSTHandiPoints;
}
