#pragma once
// ChatterGuard: tells darts from a chattering board. Nobody throws two darts into one
// segment within 100 ms, so a code that comes again that fast is no dart and is dropped;
// when such a run has gone on for two seconds the segment is stuck, which the caller
// reports once. A stuck code stays dropped until it has been quiet for a second.
#include <cstdint>
#include <map>
#include <vector>

class ChatterGuard {
  public:
    static constexpr std::int64_t kRepeatMs = 100;  // faster than 10 a second
    static constexpr std::int64_t kStuckAfterMs = 2000;
    static constexpr std::int64_t kQuietMs = 1000;

    enum class Verdict { Pass, Drop, NowStuck };

    // One byte received at `nowMs`.
    Verdict Feed(unsigned char code, std::int64_t nowMs);
    // Stuck codes that have been quiet long enough; they count again from now on.
    std::vector<unsigned char> Released(std::int64_t nowMs);
    bool Stuck(unsigned char code) const;

  private:
    struct Run {
        std::int64_t start = 0;
        std::int64_t last = 0;
        bool stuck = false;
    };
    std::map<unsigned char, Run> runs_;
};
