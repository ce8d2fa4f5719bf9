// The x01 game's work before and after every dart: the checkout search scans the point
// table up to three deep (62^3 steps for a score with no checkout), and a whole dart
// (PreDartsChecks with the search, SaveTurn copying four players at dart 1, and
// PostDartsChecks) for a four-player league match.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "config/CArgs.h"
#include "config/CConfig.h"
#include "config/CLogs.h"
#include "SilentHost.h"
#include "games/Ho_One.h"

namespace fs = std::filesystem;

namespace {

// A four-player league match in a throw-away HOME, as the match loop sets it up.
struct Fixture {
    Fixture() {
        home = fs::temp_directory_path() / "ondrel-ho-one-bench";
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        config = std::make_unique<CConfig>(args, logs);
        const GameModule& module = *FindGameModule("Ho_One");
        GameOptions opts = module.GameOpts;
        opts.Set("league", std::string("True"));
        opts.Set("double_out", std::string("True"));
        for (int i = 0; i < 4; ++i) players.Add(module.MakePlayer(i, 4, *config, Resolution{}));
        auto made = module.MakeGame(host, "Ho_One", 4, opts, *config, logs);
        game.reset(dynamic_cast<Ho_One::CGame*>(made.release()));
        logs.UpdateFacility(2);  // no DEBUG recap text printed, as in play
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(home, ec);
    }

    fs::path home;
    std::ostringstream log;
    CLogs logs{log};
    CArgs args{std::vector<std::string>{}};
    std::unique_ptr<CConfig> config;
    SilentHost host;
    PlayerList players;
    std::unique_ptr<Ho_One::CGame> game;
};

void BM_CheckoutNoFinish(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) benchmark::DoNotOptimize(f.game->SearchPossibleLaunch(179, 1));
}
BENCHMARK(BM_CheckoutNoFinish)->Unit(benchmark::kMicrosecond);

void BM_CheckoutEveryScore(benchmark::State& state) {
    Fixture f;
    for (auto _ : state)
        for (long long score = 2; score <= 181; ++score)
            benchmark::DoNotOptimize(f.game->SearchPossibleLaunch(score, 1));
}
BENCHMARK(BM_CheckoutEveryScore)->Unit(benchmark::kMillisecond);

// One round of the league match: 4 players x 3 darts of S1, checks before and after each.
void BM_LeagueRound(benchmark::State& state) {
    Fixture f;
    f.game->PreDartsChecks(f.players, 1, 0, 1);
    for (auto _ : state) {
        for (int p = 0; p < 4; ++p) {
            f.players[static_cast<std::size_t>(p)].SetScore(301);
            for (int d = 1; d <= 3; ++d) {
                f.game->PreDartsChecks(f.players, 2, p, d);
                benchmark::DoNotOptimize(f.game->PostDartsChecks("S1", f.players, 2, p, d));
            }
        }
        f.game->TxtRecap.clear();  // keep the recap from growing across iterations
    }
}
BENCHMARK(BM_LeagueRound)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
