#include "core/Clock.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "core/Exit.h"

namespace {

// Sleeps in short slices so that SIGINT or SIGTERM ends even a long pause promptly
// (a signal taken by another thread does not cut this thread's sleep short).
constexpr std::int64_t kSliceMs = 50;

void SleepUnlessSignalled(std::int64_t ms) {
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(ms);
    for (;;) {
        ExitIfSignalled();
        const auto left = duration_cast<nanoseconds>(end - steady_clock::now()).count();
        if (left <= 0) return;
        const auto slice = std::min<std::int64_t>(left, kSliceMs * 1'000'000);
        timespec ts{static_cast<time_t>(slice / 1'000'000'000), static_cast<long>(slice % 1'000'000'000)};
        ::nanosleep(&ts, nullptr);
    }
}

}  // namespace

Clock::Clock() {
    if (const char* s = std::getenv("ONDREL_TIME_SCALE"); s && *s) {
        try {
            SetScale(std::stod(s));
        } catch (const std::exception&) {
            // keep real time
        }
    }
}

std::int64_t Clock::NowMs() const {
    if (manual_) return manualNow_;
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Clock::Pause(int ms) {
    ExitIfSignalled();
    if (ms <= 0) return;
    if (manual_) {
        manualNow_ += ms;
        return;
    }
    auto scaled = static_cast<std::int64_t>(ms * scale_);
    if (scaled > 0) SleepUnlessSignalled(scaled);
}

void Clock::Sleep(int ms) {
    ExitIfSignalled();
    if (ms <= 0) return;
    if (manual_) {
        manualNow_ += ms;
        return;
    }
    SleepUnlessSignalled(ms);
}

bool Clock::SleepWatching(int ms, int fd) {
    if (fd < 0 || manual_ || ms <= 0 || ms > kSliceMs) {
        Sleep(ms);
        if (fd < 0) return false;
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) != 0;
    }
    ExitIfSignalled();
    using namespace std::chrono;
    const auto start = steady_clock::now();
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, ms);
    // Woken early (data, or a signal): the rest of the sleep keeps the poll's rhythm.
    const auto left = ms - duration_cast<milliseconds>(steady_clock::now() - start).count();
    if (ready != 0 && left > 0) SleepUnlessSignalled(left);
    ExitIfSignalled();
    // A failed poll says nothing: the caller looks for itself.
    return ready != 0;
}

void Clock::SetManual(bool manual) {
    if (manual && !manual_) manualNow_ = 0;
    manual_ = manual;
}

Clock& TheClock() {
    static Clock clock;
    return clock;
}
