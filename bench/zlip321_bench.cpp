// 321 Zlip's work before every dart: a suggestion search per other player (a search with
// no answer scans the point table two deep), the player's own finish, and at dart 1 the
// turn back-up copying every record. Measured for a twelve-player match.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include "config/CArgs.h"
#include "config/CConfig.h"
#include "config/CLogs.h"
#include "SilentHost.h"
#include "games/321_Zlip.h"

namespace fs = std::filesystem;

namespace {

// A twelve-player match without modes (so the finish is searched too) in a throw-away HOME.
struct Fixture {
    static constexpr int kPlayers = 12;
    Fixture() {
        home = fs::temp_directory_path() / "ondrel-zlip321-bench";
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        config = std::make_unique<CConfig>(args, logs);
        const GameModule& module = *FindGameModule("321_Zlip");
        GameOptions opts = module.GameOpts;
        opts.Set("advanced", std::string("False"));
        for (int i = 0; i < kPlayers; ++i) players.Add(module.MakePlayer(i, kPlayers, *config, Resolution{}));
        auto made = module.MakeGame(host, "321_Zlip", kPlayers, opts, *config, logs);
        game.reset(dynamic_cast<Zlip321::CGame*>(made.release()));
        logs.UpdateFacility(2);  // no DEBUG recap text printed, as in play
        // Scores spread so that most searches find nothing (the slowest case).
        for (int i = 0; i < kPlayers; ++i) players[static_cast<std::size_t>(i)].SetScore(7 + 23 * i);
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
    std::unique_ptr<Zlip321::CGame> game;
};

void BM_SearchZapNothingFound(benchmark::State& state) {
    Fixture f;
    f.game->playerlaunch = 1;
    for (auto _ : state) benchmark::DoNotOptimize(f.game->SearchZap(179));
}
BENCHMARK(BM_SearchZapNothingFound)->Unit(benchmark::kMicrosecond);

void BM_SearchZapEveryTotal(benchmark::State& state) {
    Fixture f;
    for (auto _ : state)
        for (int launch = 1; launch <= 3; ++launch) {
            f.game->playerlaunch = launch;
            for (int up = 1; up <= Zlip321::WinTotal; ++up) benchmark::DoNotOptimize(f.game->SearchZap(up));
        }
}
BENCHMARK(BM_SearchZapEveryTotal)->Unit(benchmark::kMillisecond);

// The check before the first dart of a turn: back-up of 12 records and 12 searches.
void BM_TwelvePlayersFirstDart(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.game->PreDartsChecks(f.players, 2, 5, 1));
        f.game->TxtRecap.clear();
    }
}
BENCHMARK(BM_TwelvePlayersFirstDart)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
