// SIGINT and SIGTERM end the clock's waits: the one place every pause and every input poll
// sleeps. A signal sent from another thread must end a minute-long pause at once.
#include "core/Clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <thread>

#include "core/Exit.h"

namespace {

// The status the wait ended with, or -1 when it ended without ExitRequest.
int StatusOf(const std::function<void()>& wait) {
    try {
        wait();
    } catch (const ExitRequest& e) {
        return e.Status();
    }
    return -1;
}

}  // namespace

class ClockSignalTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InstallExitSignals(); }
    void SetUp() override {
        ClearExitSignal();
        TheClock().SetManual(false);
        TheClock().SetScale(1);
    }
    void TearDown() override { ClearExitSignal(); }
};

TEST_F(ClockSignalTest, ASignalDuringALongWaitEndsItThroughExitRequest) {
    // clang-format off
    struct Case {
        const char* why;
        int sig;
        std::function<void()> wait;
        int status;
    } cases[] = {
        {"Ctrl-C in a message band's pause", SIGINT, [] { TheClock().Pause(60000); }, 130},
        {"SIGTERM in a pause", SIGTERM, [] { TheClock().Pause(60000); }, 143},
        {"Ctrl-C in the input poll's sleep", SIGINT, [] { TheClock().Sleep(60000); }, 130},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ClearExitSignal();
        // Another thread takes the signal, as the terminal's Ctrl-C may reach any thread.
        std::thread sender([sig = c.sig] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ::kill(::getpid(), sig);
        });
        EXPECT_EQ(StatusOf(c.wait), c.status);
        sender.join();
        EXPECT_EQ(ExitSignalReceived(), c.sig);
    }
}

TEST_F(ClockSignalTest, OnceASignalCameEveryWaitEndsEvenWithoutSleeping) {
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_EQ(StatusOf([] { TheClock().Pause(0); }), 130) << "a band shown without a pause";
    TheClock().SetScale(0);
    EXPECT_EQ(StatusOf([] { TheClock().Pause(3000); }), 130) << "pauses scaled away";
    TheClock().SetManual(true);
    EXPECT_EQ(StatusOf([] { TheClock().Sleep(10); }), 130) << "the manual clock of the tests";
    TheClock().SetManual(false);
}

// The input poll's sleep also tells whether a file descriptor got something to read.
TEST_F(ClockSignalTest, SleepWatchingTellsWhetherTheDescriptorGotData) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int in = fds[0], out = fds[1];
    EXPECT_FALSE(TheClock().SleepWatching(10, -1)) << "nothing watched";
    EXPECT_FALSE(TheClock().SleepWatching(10, in)) << "nothing came";
    std::thread writer([out] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(::write(out, "x", 1), 1);
    });
    // Long enough for the writer even on a busy machine; the sleep ends at the time asked.
    const bool seen = TheClock().SleepWatching(50, in);
    writer.join();
    EXPECT_TRUE(seen) << "data came during the sleep";
    EXPECT_TRUE(TheClock().SleepWatching(10, in)) << "data still waiting";

    TheClock().SetManual(true);
    const std::int64_t t0 = TheClock().NowMs();
    EXPECT_TRUE(TheClock().SleepWatching(10, in)) << "manual clock, data waiting";
    char c = 0;
    ASSERT_EQ(::read(in, &c, 1), 1);
    EXPECT_FALSE(TheClock().SleepWatching(10, in)) << "manual clock, nothing waiting";
    EXPECT_EQ(TheClock().NowMs() - t0, 20) << "the manual clock moves by the sleeps";
    TheClock().SetManual(false);
    ::close(in);
    ::close(out);
}

TEST_F(ClockSignalTest, WithoutASignalWaitsEndNormally) {
    EXPECT_EQ(StatusOf([] { TheClock().Pause(20); }), -1);
    EXPECT_EQ(StatusOf([] { TheClock().Sleep(20); }), -1);
    EXPECT_EQ(ExitSignalReceived(), 0);
}
