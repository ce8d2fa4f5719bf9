#include "core/Clock.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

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
    if (ms <= 0) return;
    if (manual_) {
        manualNow_ += ms;
        return;
    }
    auto scaled = static_cast<std::int64_t>(ms * scale_);
    if (scaled > 0) std::this_thread::sleep_for(std::chrono::milliseconds(scaled));
}

void Clock::Sleep(int ms) {
    if (ms <= 0) return;
    if (manual_) {
        manualNow_ += ms;
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void Clock::SetManual(bool manual) {
    if (manual && !manual_) manualNow_ = 0;
    manual_ = manual;
}

Clock& TheClock() {
    static Clock clock;
    return clock;
}
