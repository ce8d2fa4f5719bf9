#include "input/WindowPump.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <utility>

#include "core/Clock.h"

namespace {
// After an event, every poll pumps for a while: a player who just pressed a key or clicked
// is likely to go on, and SDL completes some changes (focus) on later pumps.
constexpr std::int64_t kBusyMs = 500;
// Pumped at least this often when nothing comes: SDL keeps the screen saver off and
// finishes pending window changes inside the pump.
constexpr std::int64_t kIdlePumpMs = 1000;
}  // namespace

void WindowPump::Watch(SDL_Window* window) {
    display_ = nullptr;
    fd_ = -1;
    if (window == nullptr) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr)
        return;
    display_ = info.info.x11.display;
    windowId_ = SDL_GetWindowID(window);
    fd_ = ConnectionNumber(info.info.x11.display);
}

void WindowPump::Wait(int ms) {
    readable_ = TheClock().SleepWatching(ms, display_ != nullptr ? fd_ : -1);
}

bool WindowPump::MayHaveEvents(std::optional<bool> seenInWait) const {
    // Events Xlib read while the program drew (a present waits for the server's replies)
    // sit in its queue, not on the connection.
    if (XEventsQueued(static_cast<Display*>(display_), QueuedAlready) > 0) return true;
    if (seenInWait) return *seenInWait;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    // A failing poll or a closed connection is left to SDL to report.
    return ready != 0 || p.revents != 0;
}

bool WindowPump::Pump(std::int64_t nowMs) {
    // What the last Wait saw counts for this pump only.
    const std::optional<bool> seen = std::exchange(readable_, std::nullopt);
    // The connection belongs to the video subsystem the window came from.
    if (display_ != nullptr && SDL_GetWindowFromID(windowId_) == nullptr) display_ = nullptr;
    if (display_ != nullptr && nowMs - lastEventMs_ >= kBusyMs && nowMs - lastPumpMs_ < kIdlePumpMs &&
        !MayHaveEvents(seen))
        return false;
    SDL_PumpEvents();
    lastPumpMs_ = nowMs;
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) lastEventMs_ = nowMs;
    return true;
}
