#include "input/ChatterGuard.h"

ChatterGuard::Verdict ChatterGuard::Feed(unsigned char code, std::int64_t nowMs) {
    auto it = runs_.find(code);
    if (it == runs_.end()) {
        runs_[code] = {nowMs, nowMs, false};
        return Verdict::Pass;
    }
    Run& run = it->second;
    const std::int64_t gap = nowMs - run.last;
    run.last = nowMs;
    if (run.stuck) return Verdict::Drop;
    if (gap >= kRepeatMs) {
        run.start = nowMs;
        return Verdict::Pass;
    }
    if (nowMs - run.start >= kStuckAfterMs) {
        run.stuck = true;
        return Verdict::NowStuck;
    }
    return Verdict::Drop;
}

std::vector<unsigned char> ChatterGuard::Released(std::int64_t nowMs) {
    std::vector<unsigned char> released;
    for (auto it = runs_.begin(); it != runs_.end();) {
        const Run& run = it->second;
        if (run.stuck && nowMs - run.last >= kQuietMs) released.push_back(it->first);
        // Quiet codes are forgotten; a stuck one only once it is released.
        if ((run.stuck && nowMs - run.last >= kQuietMs) || (!run.stuck && nowMs - run.last >= kRepeatMs))
            it = runs_.erase(it);
        else
            ++it;
    }
    return released;
}

bool ChatterGuard::Stuck(unsigned char code) const {
    auto it = runs_.find(code);
    return it != runs_.end() && it->second.stuck;
}
