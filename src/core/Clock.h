#pragma once
// The one clock every pause and timing goes through.
// Pause() is a deliberate wait shown to players (message band, game pauses) and is
// scaled by ONDREL_TIME_SCALE (0 = no pauses) so tests and demonstrations run fast.
// Sleep() is the input poll's short sleep and is never scaled.
// In manual mode (tests) nothing sleeps: both only move the clock's own time forward.
// Both raise ExitRequest once SIGINT or SIGTERM has come (core/Exit.h).
#include <cstdint>

class Clock {
  public:
    Clock();

    // Milliseconds since an arbitrary start, monotonic.
    std::int64_t NowMs() const;
    void Pause(int ms);
    void Sleep(int ms);
    // Sleep(ms) that also tells whether `fd` had something to read at some moment of it
    // (one system call for both while nothing comes). A negative fd: Sleep(ms), false.
    bool SleepWatching(int ms, int fd);

    double Scale() const { return scale_; }
    void SetScale(double s) { scale_ = s < 0 ? 0 : s; }
    void SetManual(bool manual);
    bool Manual() const { return manual_; }
    // Manual mode only: moves time forward.
    void Advance(std::int64_t ms) { manualNow_ += ms; }

  private:
    double scale_ = 1.0;
    bool manual_ = false;
    std::int64_t manualNow_ = 0;
};

Clock& TheClock();
