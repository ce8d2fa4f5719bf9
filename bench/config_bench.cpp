// Reading a settings file with many keys: the time of ReadConfigFile for one section of
// 1,000 to 100,000 keys. Twice the keys should take about twice the time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/CArgs.h"
#include "config/CConfig.h"
#include "config/CLogs.h"

namespace fs = std::filesystem;

namespace {

void BM_ReadConfigFile_Keys(benchmark::State& state) {
    const auto keys = static_cast<int>(state.range(0));
    std::string tmpl = (fs::temp_directory_path() / "ondrel-config-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
        state.SkipWithError("mkdtemp failed");
        return;
    }
    const fs::path home = tmpl;
    fs::create_directories(home / ".ondrel");
    {
        // A game's section: its keys are the game's own, so reading them logs nothing.
        std::ofstream out(home / ".ondrel" / "ondrel.cfg");
        out << "[SectionGlobals]\nsolo:0\n[Cricket]\n";
        for (int i = 0; i < keys; ++i) out << "option" << i << ": value " << i << "\n";
    }
    ::setenv("HOME", home.c_str(), 1);
    std::ostringstream log;
    CLogs logs(log);
    CArgs args(std::vector<std::string>{});
    CConfig config(args, logs);
    for (auto _ : state) benchmark::DoNotOptimize(config.ReadConfigFile("Cricket"));
    state.counters["bytes"] = static_cast<double>(fs::file_size(home / ".ondrel" / "ondrel.cfg"));
    fs::remove_all(home);
}
BENCHMARK(BM_ReadConfigFile_Keys)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
