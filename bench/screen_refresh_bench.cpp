// How long a scoreboard refresh takes: 12 players on a 1920 x 1080 window, animation
// off, drawn with the program's own data from the build folder. The first refresh of a
// fresh screen (fonts and pictures not yet opened) and the median of later ones, with
// fonts kept open by size and measures remembered, and the same with the fonts opened
// at every size the fitting rule tries (the plain rule).
// Targets: 30 ms or less for the first refresh, 4 ms or less for later ones.
#include <benchmark/benchmark.h>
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
        : args(std::vector<std::string>{"--resx=1920", "--resy=1080", "--animationduration=0", "--debuglevel=3"}),
          logs(out),
          config(args, logs) {
        config.CheckConfigFile();
        for (const char* s : {"SectionGlobals", "SectionAdvanced", "SectionKeys"}) config.ReadConfigFile(s);
        logs.SetConfig(config);
        lang = std::make_unique<GTLocale>(logs, config);
        screen = std::make_unique<CScreen>(config, logs, *lang);
        screen->selectedgame = "Ho_One";
        screen->GameOpts = GameOptions{{"startingat", std::string("501")}, {"double_out", std::string("True")}};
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
    double RefreshMs(int round) {
        const auto start = Clock::now();
        screen->RefreshGameScreen(players, round, 20, 2, 3, "Ho_One.png", kHeaders, round % 12);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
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
void FirstRefresh(benchmark::State& state, bool keepFonts) {
    Environment env;
    std::vector<double> times;
    for (auto _ : state) {
        World world;
        world.screen->Fonts().SetCaching(keepFonts);
        const double ms = world.RefreshMs(1);
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    state.counters["median_ms"] = Median(times);
}

// One screen, one untimed first refresh, then the refreshes of a match: the round and the
// current player change, so does the text of the round panel.
void LaterRefreshes(benchmark::State& state, bool keepFonts) {
    Environment env;
    World world;
    world.screen->Fonts().SetCaching(keepFonts);
    world.RefreshMs(1);
    std::vector<double> times;
    int round = 1;
    for (auto _ : state) {
        const double ms = world.RefreshMs(1 + (round++ % 20));
        state.SetIterationTime(ms / 1000);
        times.push_back(ms);
    }
    state.counters["median_ms"] = Median(times);
}

BENCHMARK_CAPTURE(FirstRefresh, kept_fonts, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK_CAPTURE(LaterRefreshes, kept_fonts, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK_CAPTURE(FirstRefresh, plain_rule, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(LaterRefreshes, plain_rule, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
