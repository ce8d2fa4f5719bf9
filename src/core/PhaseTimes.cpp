/*
 * Prints a start-up timing mark to stderr, but only when ONDREL_PHASE_TIMES is set and not empty.
 */
#include "core/PhaseTimes.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {
long long Micros(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    // Seconds are scaled up and nanoseconds divided down: 2 s and 3,500,000 ns give 2,003,500 µs.
    return static_cast<long long>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}
}  // namespace

void MarkPhase(const char* name) {
    const char* asked = std::getenv("ONDREL_PHASE_TIMES");
    if (asked == nullptr || *asked == '\0') return;
    std::fprintf(stderr, "ondrel-phase %s real_us %lld cpu_us %lld\n", name, Micros(CLOCK_REALTIME),
                 Micros(CLOCK_PROCESS_CPUTIME_ID));
}
