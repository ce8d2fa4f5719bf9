// How long a scoreboard refresh takes: 12 players on a 1920 x 1080 window, animation
// off, drawn with the program's own data from the build folder. The first refresh of a
// fresh screen (fonts and pictures not yet opened) and the median of later ones, with
// what the screen keeps (fonts by size, measured and rendered texts, the board of
// panels and cells), and the same drawn by the plain rule: fonts opened at every size
// the fitting rule tries, every text rendered and the whole board drawn every time.
// Targets: 30 ms or less for the first refresh, 4 ms or less for later ones.
// Each case reports the median wall time and the median processor time of the drawing
// thread (cpu_ms), which a machine busy with other work disturbs less.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include "screen/CScreen.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kHeaders{"D1", "D2", "D3", "", "Rnd", "PPD", "PPR"};

// The data lives in the build folder, one level above this program; HOME is a fresh
// folder so the user's own settings and pictures take no part.
struct Environment {
    Environment() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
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
    World()
        : args(std::vector<std::string>{"--resx=1920", "--resy=1080", "--animationduration=0",
                                        "--debuglevel=3"}),
          logs(out),
          config(args, logs) {
        config.CheckConfigFile();
        for (const char* s : {"SectionGlobals", "SectionAdvanced", "SectionKeys"}) config.ReadConfigFile(s);
        logs.SetConfig(config);
        lang = std::make_unique<GTLocale>(logs, config);
        screen = std::make_unique<CScreen>(config, logs, *lang);
        screen->selectedgame = "Ho_One";
        screen->GameOpts =
            GameOptions{{"startingat", std::string("501")}, {"double_out", std::string("True")}};
        for (int i = 0; i < 12; ++i) {
            auto p = std::make_unique<CPlayer>(i, 12, config, Resolution{1920, 1080});
            p->PlayerName = "Player " + std::to_string(i + 1);
            p->score = Number(501 - 23 * i);
            p->LSTColVal[0] = ColumnCell(std::string("T20"), "str");
            p->LSTColVal[1] = ColumnCell(std::string("S5"), "str");
            p->LSTColVal[4] = ColumnCell(Number(85 + i), "int");
            p->LSTColVal[5] = ColumnCell(Number::Decimal(16.67 + i), "int");
            p->LSTColVal[6] = ColumnCell(Number::Decimal(50.0 + i), "int");
            players.Add(std::move(p));
        }
    }
    void Keep(bool on) {
        screen->Fonts().SetCaching(on);
        screen->KeepBoard(on);
    }
    // Wall and thread processor milliseconds of one refresh.
    std::pair<double, double> RefreshMs(int round) {
        const double cpu0 = ThreadCpuMs();
        const auto start = Clock::now();
        screen->RefreshGameScreen(players, round, 20, 2, 3, "Ho_One.png", kHeaders, round % 12);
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

// One screen, one untimed first refresh, then the refreshes of a match: the round, the
// current player and the round panel's number change.
void LaterRefreshes(benchmark::State& state, bool keep) {
    Environment env;
    World world;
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
}

BENCHMARK_CAPTURE(FirstRefresh, kept, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(LaterRefreshes, kept, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);
BENCHMARK_CAPTURE(FirstRefresh, plain_rule, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(LaterRefreshes, plain_rule, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
