#include "input/ChatterGuard.h"

ChatterGuard::Verdict ChatterGuard::Feed(unsigned char code, std::int64_t nowMs) {
    Run& run = runs_[code];
    run.recent.push_back(nowMs);
    if (run.recent.size() > kMostPerSecond + 1) run.recent.pop_front();
    if (run.stuck) return Verdict::Drop;

    // More than ten within a second: the oldest of the last eleven is less than a second old.
    const bool fast = run.recent.size() == kMostPerSecond + 1 && nowMs - run.recent.front() < 1000;
    if (!fast) {
        run.fastSince.reset();
        return Verdict::Pass;
    }
    if (!run.fastSince) run.fastSince = run.recent.front();
    if (nowMs - *run.fastSince >= kStuckAfterMs) {
        run.stuck = true;
        return Verdict::NowStuck;
    }
    return Verdict::Drop;
}

std::vector<unsigned char> ChatterGuard::Released(std::int64_t nowMs) {
    std::vector<unsigned char> released;
    for (auto it = runs_.begin(); it != runs_.end();) {
        const Run& run = it->second;
        // A code quiet for a second is forgotten; a stuck one is released then.
        if (nowMs - run.recent.back() >= kQuietMs) {
            if (run.stuck) released.push_back(it->first);
            it = runs_.erase(it);
        } else {
            ++it;
        }
    }
    return released;
}
