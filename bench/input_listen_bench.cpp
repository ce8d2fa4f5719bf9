// How much processor ListenInputs takes while the players are away: it waits 20 seconds
// for an event (a pseudo-terminal as the board, SDL's dummy video driver for the window
// events), and the process's CPU time over that wait is reported as a share of one core.
// Target: 0.6 % or less. A bare 10 ms sleep loop is measured beside it for comparison.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "config/CArgs.h"
#include "config/CConfig.h"
#include "config/CLogs.h"
#include "core/Clock.h"
#include "SilentHost.h"
#include "input/CInput.h"

namespace {

constexpr int kWaitMs = 20000;

double ProcessCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

class Pty {
  public:
    Pty() {
        termios raw{};
        ::cfmakeraw(&raw);
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        path_ = name;
    }
    ~Pty() {
        ::close(master_);
        ::close(slave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const std::string& Path() const { return path_; }
    void Send(char c) const {
        if (::write(master_, &c, 1) != 1) throw std::runtime_error("write failed");
    }

  private:
    int master_ = -1, slave_ = -1;
    std::string path_;
};

// A temporary HOME holding a configuration with the player button calibrated.
class Home {
  public:
    explicit Home(const std::string& configText) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ondrel-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
        std::filesystem::create_directories(path_ / ".ondrel");
        std::ofstream(path_ / ".ondrel" / "ondrel.cfg") << configText;
        ::setenv("HOME", path_.c_str(), 1);
    }
    ~Home() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

  private:
    std::filesystem::path path_;
};

void Report(benchmark::State& state, double cpuSeconds, double wallSeconds) {
    state.counters["cpu_share_percent"] = 100.0 * cpuSeconds / wallSeconds;
    state.counters["cpu_ms"] = cpuSeconds * 1000.0;
    state.counters["wait_s"] = wallSeconds;
}

// The match loop waiting for the player button; the board presses it after 20 s.
void BM_ListenInputsWaiting(benchmark::State& state) {
    const bool withBoard = state.range(0) != 0;
    ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    Pty board;
    Home home(withBoard ? "[SectionKeys]\nplayerbutton: p\n" : "[SectionAdvanced]\nnoserial: 1\n");
    std::ostream quiet(nullptr);
    CLogs logs(quiet);
    CArgs args(std::vector<std::string>{"--serialport=" + board.Path()});
    CConfig config(args, logs);
    config.CheckConfigFile();
    for (const char* s : {"SectionGlobals", "SectionAdvanced", "SectionKeys"}) config.ReadConfigFile(s);
    SilentHost host;
    CInput input(logs, config, host);
    input.Serial_Connect();

    for (auto _ : state) {
        std::thread presser([&] {
            TheClock().Sleep(kWaitMs);
            if (withBoard) {
                board.Send('p');
            } else {
                SDL_Event e{};
                e.type = SDL_KEYDOWN;
                e.key.keysym.sym = SDLK_SPACE;
                SDL_PushEvent(&e);
            }
        });
        const auto wall0 = std::chrono::steady_clock::now();
        const double cpu0 = ProcessCpuSeconds();
        InputEvent got =
            input.ListenInputs({"num", "alpha", "fx", "arrows"}, {"PLAYERBUTTON"}, {"PLAYERBUTTON"}, "game");
        const double cpu = ProcessCpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        presser.join();
        if (got != "PLAYERBUTTON") state.SkipWithError("the wait ended with another event");
        Report(state, cpu, wall);
    }
    SDL_Quit();
}
BENCHMARK(BM_ListenInputsWaiting)
    ->ArgName("board")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// What any 10 ms poll costs here, whatever it does between sleeps.
void BM_BareSleepLoop(benchmark::State& state) {
    for (auto _ : state) {
        const auto wall0 = std::chrono::steady_clock::now();
        const double cpu0 = ProcessCpuSeconds();
        const auto end = wall0 + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < end) TheClock().Sleep(10);
        const double cpu = ProcessCpuSeconds() - cpu0;
        Report(state, cpu, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count());
    }
}
BENCHMARK(BM_BareSleepLoop)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
