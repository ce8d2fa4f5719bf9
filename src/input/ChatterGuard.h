#pragma once
// ChatterGuard: tells darts from a chattering board. A code that comes more than ten times
// within a second comes faster than darts can be thrown: those repeats are dropped. When
// that has gone on for two seconds the segment is stuck, which the caller reports once;
// a stuck code stays dropped until it has been quiet for a second.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

class ChatterGuard {
  public:
    static constexpr std::size_t kMostPerSecond = 10;
    static constexpr std::int64_t kStuckAfterMs = 2000;
    static constexpr std::int64_t kQuietMs = 1000;

    enum class Verdict { Pass, Drop, NowStuck };

    // One byte received at `nowMs`. Call Released first at every poll.
    Verdict Feed(unsigned char code, std::int64_t nowMs);
    // Stuck codes that have been quiet long enough; they count again from now on.
    std::vector<unsigned char> Released(std::int64_t nowMs);

  private:
    struct Run {
        std::deque<std::int64_t> recent;  // the last kMostPerSecond + 1 arrivals
        std::optional<std::int64_t> fastSince;
        bool stuck = false;
    };
    std::map<unsigned char, Run> runs_;
};
