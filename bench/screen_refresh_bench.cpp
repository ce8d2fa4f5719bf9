// How long a scoreboard refresh takes: 12 players on a 1920 x 1080 window, animation
// off, drawn with the program's own data from the build folder. The first refresh of a
// fresh screen (fonts and pictures not yet opened) and the median of later ones, with
// what the screen keeps (fonts by size, measured and rendered texts, the board of
// panels and cells), and the same drawn by the plain rule: fonts opened at every size
// the fitting rule tries, every text rendered and the whole board drawn every time.
// Targets: 30 ms or less for the first refresh, 4 ms or less for later ones, also with
// a picture cell on every line (Killer, 321 Zlip); 1 ms or less for one present of the
// whole window; 0.2 ms or less to start a sound.
// The animated refresh (the default animationduration of 5 ms) is timed with its pauses
// (wall_ms beside pauses_ms, the designed pauses) and with the pauses taken out
// (cost_ms: drawing and presenting alone); target: within 5 ms of the pauses.
// Each case reports the median wall time and the median processor time of the drawing
// thread (cpu_ms), which a machine busy with other work disturbs less.
// The video driver is SDL's dummy one unless SDL_VIDEODRIVER says otherwise: under a real
// X server (xvfb-run -a env SDL_VIDEODRIVER=x11 ...) presenting costs what players see.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "config/CArgs.h"
#include "config/CConfig.h"
#include "config/CLogs.h"
#include "config/GTLocale.h"
#include "core/CPlayer.h"
#include "core/Clock.h"
#include "screen/CScreen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kHeaders{"D1", "D2", "D3", "", "Rnd", "PPD", "PPR"};

// The data lives in the build folder, one level above this program; HOME is a fresh
// folder so the user's own settings and pictures take no part.
struct Environment {
    Environment() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 0);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        fs::current_path(fs::read_symlink("/proc/self/exe").parent_path().parent_path());
        std::string tmpl = (fs::temp_directory_path() / "ondrel-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        home = tmpl;
        ::setenv("HOME", home.c_str(), 1);
    }
    ~Environment() {
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    fs::path home;
};

struct World {
    explicit World(int w = 1920, int h = 1080, int n = 12, int animation = 0, bool pictures = false)
        : args(std::vector<std::string>{"--resx=" + std::to_string(w), "--resy=" + std::to_string(h),
                                        "--animationduration=" + std::to_string(animation),
                                        "--debuglevel=3"}),
          logs(out),
          config(args, logs) {
        config.CheckConfigFile();
        for (const char* s : {"SectionGlobals", "SectionAdvanced", "SectionKeys"}) config.ReadConfigFile(s);
        logs.SetConfig(config);
        lang = std::make_unique<GTLocale>(logs, config);
        try {
            screen = std::make_unique<CScreen>(config, logs, *lang);
        } catch (...) {
            std::fputs(out.str().c_str(), stderr);  // why the screen could not open
            throw;
        }
        screen->selectedgame = "Ho_One";
        screen->GameOpts =
            GameOptions{{"startingat", std::string("501")}, {"double_out", std::string("True")}};
        for (int i = 0; i < n; ++i) {
            auto p = std::make_unique<CPlayer>(i, n, config, Resolution{w, h});
            p->PlayerName = "Player " + std::to_string(i + 1);
            p->score = Number(501 - 23 * i);
            p->LSTColVal[0] = ColumnCell(std::string("T20"), "str");
            p->LSTColVal[1] = ColumnCell(std::string("S5"), "str");
            p->LSTColVal[4] = ColumnCell(Number(85 + i), "int");
            p->LSTColVal[5] = ColumnCell(Number::Decimal(16.67 + i), "int");
            p->LSTColVal[6] = ColumnCell(Number::Decimal(50.0 + i), "int");
            if (pictures)
                p->LSTColVal[3] =
                    ColumnCell(std::string(i % 2 ? "killer_skull1" : "killer_santiag1"), "image");
            players.Add(std::move(p));
        }
    }
    void Keep(bool on) {
        screen->Fonts().SetCaching(on);
        screen->KeepBoard(on);
    }
    // Wall and thread processor milliseconds of one refresh; the scores change every time.
    std::pair<double, double> RefreshMs(int round) {
        for (std::size_t i = 0; i < players.size(); ++i)
            players[i].score = Number(501 - (round * 7 + static_cast<int>(i) * 23) % 480);
        const double cpu0 = ThreadCpuMs();
        const auto start = Clock::now();
        screen->RefreshGameScreen(players, round, 20, 2, 3, "Ho_One.png", kHeaders, round % players.Count());
        return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
                ThreadCpuMs() - cpu0};
    }
    static double ThreadCpuMs() {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
    }

    std::ostringstream out;
    CArgs args;
    CLogs logs;
    CConfig config;
    std::unique_ptr<GTLocale> lang;
    std::unique_ptr<CScreen> screen;
    PlayerList players;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Every iteration makes a new screen (not timed) and times its first refresh.
void FirstRefresh(benchmark::State& state, bool keep) {
    Environment env;
    std::vector<double> times, cpu;
    for (auto _ : state) {
        World world;
        world.Keep(keep);
        const auto [ms, cpuMs] = world.RefreshMs(1);
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
        cpu.push_back(cpuMs);
    }
    state.counters["median_ms"] = Median(times);
    state.counters["cpu_ms"] = Median(cpu);
}

// One screen, one untimed first refresh, then the refreshes of a match: the scores, the
// round, the current player and the round panel's number change.
void LaterRefreshes(benchmark::State& state, bool keep, bool pictures) {
    Environment env;
    World world(1920, 1080, 12, 0, pictures);
    world.Keep(keep);
    world.RefreshMs(1);
    std::vector<double> times, cpu;
    int round = 1;
    for (auto _ : state) {
        const auto [ms, cpuMs] = world.RefreshMs(1 + (round++ % 20));
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
        cpu.push_back(cpuMs);
    }
    state.counters["median_ms"] = Median(times);
    state.counters["cpu_ms"] = Median(cpu);
    state.counters["presents_per_refresh"] =
        static_cast<double>(world.screen->PresentCount()) / static_cast<double>(round);
}

// The refresh with the default animation: n players on a w x h window.
void AnimatedRefresh(benchmark::State& state) {
    Environment env;
    const int n = static_cast<int>(state.range(0)), w = static_cast<int>(state.range(1)),
              h = static_cast<int>(state.range(2));
    World world(w, h, n, 5);
    world.RefreshMs(1);
    const double pauses = n * (world.screen->TableColumns() + 2) * 5.0;
    std::vector<double> wall, cost;
    int round = 1;
    for (auto _ : state) {
        const auto [ms, cpuMs] = world.RefreshMs(1 + (round++ % 20));
        (void)cpuMs;
        TheClock().SetManual(true);  // the same refresh with its pauses taken out
        const auto [costMs, cpu2] = world.RefreshMs(1 + (round++ % 20));
        (void)cpu2;
        TheClock().SetManual(false);
        state.SetIterationTime(ms / 1000);
        wall.push_back(ms);
        cost.push_back(costMs);
    }
    state.counters["wall_ms"] = Median(wall);
    state.counters["pauses_ms"] = pauses;
    state.counters["cost_ms"] = Median(cost);
}

// One present of the whole window.
void PresentWholeWindow(benchmark::State& state) {
    Environment env;
    World world(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 1);
    world.RefreshMs(1);
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        world.screen->UpdateScreen();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    state.counters["median_ms"] = Median(times);
}

// Starting the sound of a dart (the dummy audio driver plays it).
void SoundPerDart(benchmark::State& state) {
    Environment env;
    World world(1000, 700, 1);
    if (!world.screen->AudioOn()) {
        state.SkipWithError("no audio");
        return;
    }
    const char* hits[] = {"T20", "D5", "S1", "SB"};
    std::vector<double> times;
    int k = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        world.screen->Sound4Touch(hits[k++ % 4]);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
        if (k % 8 == 0) Mix_HaltChannel(-1);
    }
    state.counters["median_ms"] = Median(times);
}

BENCHMARK_CAPTURE(FirstRefresh, kept, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(LaterRefreshes, kept, true, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK_CAPTURE(LaterRefreshes, kept_picture_cells, true, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK_CAPTURE(FirstRefresh, plain_rule, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(LaterRefreshes, plain_rule, false, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(AnimatedRefresh)
    ->Args({4, 1000, 700})
    ->Args({12, 1000, 700})
    ->Args({4, 1920, 1080})
    ->Args({12, 1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK(PresentWholeWindow)
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK(SoundPerDart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
