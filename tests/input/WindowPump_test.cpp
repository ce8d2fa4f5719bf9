// The input poll pumps window events only when some may have come. Under a real X server
// (run through xvfb-run; skipped under other drivers) no event may be left behind: one on
// the connection, or one Xlib already read while the program talked to the server.
#include "input/WindowPump.h"

// gtest first: Xlib's macros (None, Bool) would rename its names.
#include <gtest/gtest.h>
// clang-format off
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
// clang-format on
#include <poll.h>

#include <cstdlib>
#include <string_view>

namespace {

class WindowPumpUnderX : public ::testing::Test {
  protected:
    // Open for the whole suite: an X server without clients resets, and refuses
    // connections meanwhile, between two tests.
    static void SetUpTestSuite() { other_ = XOpenDisplay(nullptr); }
    static void TearDownTestSuite() {
        if (other_ != nullptr) XCloseDisplay(other_);
        other_ = nullptr;
    }
    void SetUp() override {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        if (driver == nullptr || std::string_view(driver) != "x11")
            GTEST_SKIP() << "needs SDL_VIDEODRIVER=x11 and an X display (xvfb-run)";
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("pump", 0, 0, 200, 100, SDL_WINDOW_SHOWN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_EQ(SDL_GetWindowWMInfo(window_, &info), SDL_TRUE);
        sdlDisplay_ = info.info.x11.display;
        xwindow_ = info.info.x11.window;
        ASSERT_NE(other_, nullptr);
        pump_.Watch(window_);
        ASSERT_TRUE(pump_.Watching());
        // Whatever the window's opening sent is read and dropped; then nothing comes.
        XSync(sdlDisplay_, False);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        pump_.Pump(now_);
    }
    void TearDown() override {
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Another client resizes the window: the server sends it a configure event.
    void ResizeFromOutside(int w, int h) {
        XResizeWindow(other_, xwindow_, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XSync(other_, False);
    }
    bool ConnectionReadable(int timeoutMs) {
        pollfd p{ConnectionNumber(sdlDisplay_), POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }
    // True when SDL's queue holds the resize to w x h.
    static bool ResizeQueued(int w, int h) {
        SDL_Event ev;
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
            if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
                ev.window.data1 == w && ev.window.data2 == h)
                return true;
        return false;
    }

    SDL_Window* window_ = nullptr;
    Display* sdlDisplay_ = nullptr;
    ::Window xwindow_ = 0;
    static inline Display* other_ = nullptr;
    WindowPump pump_;
    std::int64_t now_ = 100'000;
};

TEST_F(WindowPumpUnderX, IdleWaitsSkipThePumpButPumpEverySecond) {
    now_ += 1000;
    EXPECT_TRUE(pump_.Pump(now_)) << "a second since the last pump";
    for (int i = 1; i <= 99; ++i) EXPECT_FALSE(pump_.Pump(now_ + 10 * i)) << "poll " << i;
    EXPECT_TRUE(pump_.Pump(now_ + 1000));
}

TEST_F(WindowPumpUnderX, NoEventIsLeftBehind) {
    enum class Seen { ByPump, InXlibQueue, ByWait };
    struct Case {
        const char* why;
        Seen seen;
        int w, h;
    };
    const Case cases[] = {
        {"event waiting on the connection", Seen::ByPump, 240, 120},
        // the program talked to the server after the event came
        {"event already in Xlib's queue", Seen::InXlibQueue, 260, 130},
        {"event noticed by the poll's sleep", Seen::ByWait, 280, 140},
    };
    for (const Case& c : cases) {
        now_ += 2000;
        ASSERT_TRUE(pump_.Pump(now_)) << c.why;  // the once-a-second pump, then idle
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        now_ += 600;
        ResizeFromOutside(c.w, c.h);
        ASSERT_TRUE(ConnectionReadable(5000)) << c.why;
        if (c.seen == Seen::ByWait) pump_.Wait(10);
        if (c.seen == Seen::InXlibQueue) {
            XSync(sdlDisplay_, False);
            ASSERT_GT(XEventsQueued(sdlDisplay_, QueuedAlready), 0) << c.why;
            ASSERT_FALSE(ConnectionReadable(0)) << c.why << ": the event should be in Xlib's queue only";
        }
        now_ += 10;
        EXPECT_TRUE(pump_.Pump(now_)) << c.why;
        EXPECT_TRUE(ResizeQueued(c.w, c.h)) << c.why;
        // Right after an event the polls keep pumping.
        EXPECT_TRUE(pump_.Pump(now_ + 10)) << c.why;
    }
}

TEST_F(WindowPumpUnderX, AClosedWindowIsPumpedAsAnyOther) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    now_ += 600;
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(pump_.Pump(now_ + 10 * i)) << "poll " << i;
}

}  // namespace
