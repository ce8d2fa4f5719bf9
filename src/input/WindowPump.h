#pragma once
// WindowPump: brings the window's events into SDL's queue for the input poll. Under X11
// every SDL_PumpEvents reads the X connection several times, even when nothing came, which
// made a program waiting for a dart cost twice a bare sleep loop. While the player does
// nothing the events are pumped only when the X connection has something to read, Xlib
// already holds events, or a second has passed (SDL's screen-saver and focus upkeep).
// Other video drivers, and X11 before a window is watched, are pumped at every call.
#include <cstdint>
#include <optional>

struct SDL_Window;

class WindowPump {
  public:
    // The window whose display connection is watched; nullptr pumps at every call again,
    // and so does every call once that window is gone.
    void Watch(SDL_Window* window);
    // The input poll's sleep, through the clock: the same system call notices whether the
    // X connection got something meanwhile, which the next Pump then need not ask.
    void Wait(int ms);
    // Pumps when something may have come. `nowMs` is a monotonic time in milliseconds.
    // True when SDL_PumpEvents was called.
    bool Pump(std::int64_t nowMs);
    bool Watching() const { return display_ != nullptr; }

  private:
    bool MayHaveEvents(std::optional<bool> seenInWait) const;

    void* display_ = nullptr;  // Xlib's Display
    std::uint32_t windowId_ = 0;
    int fd_ = -1;
    std::int64_t lastPumpMs_ = 0;
    std::int64_t lastEventMs_ = 0;
    std::optional<bool> readable_;  // what the last Wait saw on the connection
};
