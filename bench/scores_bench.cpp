// The local score database after years of play: about 110,000 matches of the nine games
// and about a million score rows. Record tables are timed call by call, each call opening
// its own connection as in the program: the store's GetScoreTable on its indexes, and the
// plain record query (one join, sorted, 12 rows) on the same file and on a copy without
// any index. The counters give the median and the worst call in milliseconds, in wall
// time and in the call's own processor time. GameStats of a 12-player match with three
// records times its 36 rows, stored in one transaction.
//
// The fixture is built once into the system's temporary folder and kept for later runs
// (delete the folder "ondrel-scores-bench-*" there to build it again). The environment
// variable ONDREL_BENCH_DETAIL lists every call of the store with the way it was read.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/CArgs.h"
#include "config/CConfig.h"
#include "config/CLogs.h"
#include "core/Random.h"
#include "games/Sample_game.h"
#include "scores/CScores2.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMatches = 110000;
constexpr const char* kFixtureVersion = "v3";

struct GameSpec {
    const char* name;
    int weight;                                           // share of all matches, in percent
    std::vector<std::pair<const char*, double>> records;  // record name, typical value
    std::vector<const char*> optionSets;                  // by falling popularity
};

// Record names shared by several games have very different value ranges there, as in play.
const std::vector<GameSpec>& Games() {
    static const std::vector<GameSpec> games{
        {"Ho_One",
         30,
         {{"Points Per Round", 45}, {"Points Per Dart", 15}},
         {"startingat=501|doublein=False|doubleout=True|", "startingat=301|doublein=False|doubleout=True|",
          "startingat=301|doublein=False|doubleout=False|", "startingat=701|doublein=True|doubleout=True|"}},
        {"Cricket",
         20,
         {{"MPR", 1.8}, {"Hits per round", 1.8}, {"GiveOut", 60}},
         {"Max_Round=20|cutthroat=False|crazy=False|", "Max_Round=20|cutthroat=True|crazy=False|",
          "Max_Round=15|cutthroat=False|crazy=True|", "Max_Round=25|cutthroat=True|crazy=True|"}},
        {"Practice",
         10,
         {{"Hits per round", 1.2}, {"MPR", 1.2}},
         {"Max_Round=10|", "Max_Round=20|", "Max_Round=5|"}},
        {"Shanghai",
         8,
         {{"Score", 250}, {"Reached Score", 12}, {"Hits", 30}},
         {"Max_Round=7|", "Max_Round=20|", "Max_Round=10|"}},
        {"Killer", 8, {{"Score", 2}, {"Points Per Round", 25}}, {"lifes=5|", "lifes=3|", "lifes=7|"}},
        {"321_Zlip",
         8,
         {{"Zlips", 3}, {"Zlipped", 3}, {"Points Per Round", 40}},
         {"Max_Round=10|advanced=True|master=False|", "Max_Round=10|advanced=False|master=False|",
          "Max_Round=15|advanced=True|master=True|"}},
        {"Kapital", 6, {{"Score", 600}}, {""}},
        {"Kinito", 6, {{"Points Per Round", 35}}, {"Max_Round=10|", "Max_Round=15|"}},
        {"Sample_game",
         4,
         {{"Points Per Round", 60}, {"Points Per Dart", 20}},
         {"Max_Round=10|", "Max_Round=5|"}},
    };
    return games;
}

struct Query {
    std::string game;
    std::string options;
    std::string record;
    std::string orderby;
    bool current;
    long long lastGameId;  // the match that plays the current game
    int matches;           // matches stored with this game and options text
};

struct Fixture {
    fs::path dir;
    std::string indexed;
    std::string bare;
    std::vector<Query> queries;
    std::string summary;
};

void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(fmt::format("{}: {}", what, sqlite3_errmsg(db)));
}

SqliteDb Open(const std::string& path) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    SqliteDb db(raw);
    Check(rc, db.get(), "open");
    return db;
}

void Exec(sqlite3* db, const std::string& sql) {
    Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

// The store as the program makes it: HOME pointed at `home`, no command-line options.
struct StoreHost {
    explicit StoreHost(const fs::path& home) {
        ::setenv("HOME", home.c_str(), 1);
        config = std::make_unique<CConfig>(args, logs);
        config->CheckConfigFile();
        config->ReadConfigFile("SectionAdvanced");
        store = std::make_unique<CScores2>(*config, logs);
    }
    std::ostringstream log;
    CLogs logs{log};
    CArgs args{std::vector<std::string>{}};
    std::unique_ptr<CConfig> config;
    std::unique_ptr<CScores2> store;
};

// Which matches each option set gets: a few sets per game by falling popularity, and
// 2 % of the game's matches each with an options text of its own.
struct Plan {
    std::string game;
    std::string options;
    std::vector<long long> ids;
};

void Build(Fixture& f) {
    StoreHost host(f.dir);
    if (!host.store->Usable()) throw std::runtime_error("store not usable: " + host.log.str());
    const std::string path = host.store->db;

    SqliteDb db = Open(path);
    // Load without the indexes and build them afterwards, which is much faster.
    std::vector<std::string> indexSql;
    {
        sqlite3_stmt* raw = nullptr;
        Check(sqlite3_prepare_v2(
                  db.get(), "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL",
                  -1, &raw, nullptr),
              db.get(), "indexes");
        SqliteStmt stmt(raw);
        std::vector<std::string> names;
        while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0)));
            indexSql.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1)));
        }
        stmt.reset();
        for (const auto& n : names) Exec(db.get(), "DROP INDEX \"" + n + "\"");
        // The kept best rows are made in one pass once the rows are in (next start of the store).
        Exec(db.get(), "DROP TRIGGER IF EXISTS scores_keep_best");
    }

    Rng().Seed(20240601);
    const int weights[] = {55, 25, 12, 6};
    Exec(db.get(), "BEGIN");
    sqlite3_stmt* rawGame = nullptr;
    sqlite3_stmt* rawScore = nullptr;
    Check(sqlite3_prepare_v2(
              db.get(),
              "INSERT INTO games (id, date, gamename, gameoptions, nbplayers) VALUES (?1, ?2, ?3, ?4, ?5)",
              -1, &rawGame, nullptr),
          db.get(), "prepare games");
    SqliteStmt insGame(rawGame);
    Check(sqlite3_prepare_v2(
              db.get(), "INSERT INTO scores (game_id, scorename, score, playername) VALUES (?1, ?2, ?3, ?4)",
              -1, &rawScore, nullptr),
          db.get(), "prepare scores");
    SqliteStmt insScore(rawScore);

    std::vector<std::string> players;
    for (int i = 0; i < 60; ++i) players.push_back(fmt::format("Player {}", i));
    std::vector<Plan> plans;
    long long rows = 0;
    int singletons = 0;
    for (long long id = 1; id <= kMatches; ++id) {
        // Game by popularity, then option set by popularity (2 % get a text of their own).
        long long pick = Rng().Int(0, 99);
        const GameSpec* g = nullptr;
        for (const auto& game : Games()) {
            if (pick < game.weight) {
                g = &game;
                break;
            }
            pick -= game.weight;
        }
        std::string options;
        if (Rng().Int(0, 99) < 2) {
            options = fmt::format("{}custom={}|", g->optionSets.front(), ++singletons);
        } else {
            long long w = Rng().Int(0, 97);
            std::size_t k = 0;
            while (k + 1 < g->optionSets.size() && w >= weights[k]) w -= weights[k++];
            options = g->optionSets[k];
        }
        auto plan = std::find_if(plans.begin(), plans.end(),
                                 [&](const Plan& p) { return p.game == g->name && p.options == options; });
        if (plan == plans.end()) {
            plans.push_back({g->name, options, {}});
            plan = plans.end() - 1;
        }
        plan->ids.push_back(id);

        const int counts[] = {1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 6, 6, 7, 8};
        const int nbplayers = counts[Rng().Int(0, 19)];
        // Matches spread over ten years.
        const long long day = id * 3650 / kMatches;
        const std::string date =
            fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", 2015 + day / 365, 1 + (day % 365) / 31 % 12,
                        1 + day % 28, Rng().Int(10, 23), Rng().Int(0, 59), Rng().Int(0, 59));
        sqlite3_reset(insGame.get());
        sqlite3_bind_int64(insGame.get(), 1, id);
        sqlite3_bind_text(insGame.get(), 2, date.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insGame.get(), 3, g->name, -1, SQLITE_STATIC);
        sqlite3_bind_text(insGame.get(), 4, options.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insGame.get(), 5, nbplayers);
        Check(sqlite3_step(insGame.get()), db.get(), "insert game");
        for (const auto& [record, typical] : g->records) {
            for (int p = 0; p < nbplayers; ++p) {
                const double v = typical * static_cast<double>(Rng().Int(10, 190)) / 100.0;
                const std::string score = fmt::format("{:.2f}", v);
                const std::string& name = players[static_cast<std::size_t>(Rng().Int(0, 59))];
                sqlite3_reset(insScore.get());
                sqlite3_bind_int64(insScore.get(), 1, id);
                sqlite3_bind_text(insScore.get(), 2, record, -1, SQLITE_STATIC);
                sqlite3_bind_text(insScore.get(), 3, score.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insScore.get(), 4, name.c_str(), -1, SQLITE_TRANSIENT);
                Check(sqlite3_step(insScore.get()), db.get(), "insert score");
                ++rows;
            }
        }
    }
    insGame.reset();
    insScore.reset();
    Exec(db.get(), "COMMIT");
    for (const auto& sql : indexSql) Exec(db.get(), sql);
    db.reset();
    if (!StoreHost(f.dir).store->Usable()) throw std::runtime_error("store not usable after loading");

    // The same data without any index.
    fs::copy_file(path, f.bare, fs::copy_options::overwrite_existing);
    SqliteDb bare = Open(f.bare);
    for (const auto& sql : indexSql) {
        // "CREATE INDEX IF NOT EXISTS name ON ..." -> "DROP INDEX name"
        std::istringstream words(sql);
        std::string w, name;
        while (words >> w && w != "ON") name = w;
        Exec(bare.get(), "DROP INDEX " + name);
    }
    Exec(bare.get(), "DROP TRIGGER IF EXISTS scores_keep_best");
    Exec(bare.get(), "DROP TABLE IF EXISTS record_best");
    Exec(bare.get(), "VACUUM");
    bare.reset();

    // Queries: per game its most played set, the second, the least played named set and
    // one single-match set, for every record; the current match's table of the top set.
    std::ofstream out(f.dir / "queries.txt");
    for (const auto& game : Games()) {
        std::vector<const Plan*> sets;
        for (const auto& p : plans)
            if (p.game == game.name) sets.push_back(&p);
        std::stable_sort(sets.begin(), sets.end(),
                         [](const Plan* a, const Plan* b) { return a->ids.size() > b->ids.size(); });
        std::vector<const Plan*> named;
        for (const Plan* p : sets)
            if (p->ids.size() > 1) named.push_back(p);
        std::vector<const Plan*> chosen{named.front()};
        if (named.size() > 1) chosen.push_back(named[1]);
        if (named.size() > 2) chosen.push_back(named.back());
        if (sets.back()->ids.size() == 1) chosen.push_back(sets.back());
        for (const Plan* p : chosen)
            for (const auto& [record, typical] : game.records) {
                const char* order =
                    std::string(record) == "GiveOut" || std::string(record) == "Zlipped" ? "ASC" : "DESC";
                out << game.name << '\t' << p->options << '\t' << record << '\t' << order << "\t0\t"
                    << p->ids.back() << '\t' << p->ids.size() << '\n';
            }
        out << game.name << '\t' << chosen.front()->options << '\t' << game.records.front().first
            << "\tDESC\t1\t" << chosen.front()->ids.back() << '\t' << chosen.front()->ids.size() << '\n';
    }
    std::ofstream(f.dir / "complete") << kFixtureVersion << ' ' << rows << ' ' << plans.size() << '\n';
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        parts.push_back(line.substr(start, tab - start));
    parts.push_back(line.substr(start));
    return parts;
}

const Fixture& TheFixture() {
    static const Fixture fixture = [] {
        Fixture f;
        f.dir = fs::temp_directory_path() / fmt::format("ondrel-scores-bench-{}", kFixtureVersion);
        f.indexed = (f.dir / ".ondrel" / "scores.db").string();
        f.bare = (f.dir / "bare.db").string();
        if (!fs::exists(f.dir / "complete")) {
            fs::remove_all(f.dir);
            fs::create_directories(f.dir);
            const auto t0 = std::chrono::steady_clock::now();
            Build(f);
            const auto s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            std::fprintf(stderr, "fixture built in %.1f s\n", s);
        }
        std::ifstream in(f.dir / "queries.txt");
        for (std::string line; std::getline(in, line);) {
            auto p = Split(line);
            f.queries.push_back({p[0], p[1], p[2], p[3], p[4] == "1", std::stoll(p[5]), std::stoi(p[6])});
        }
        std::ifstream done(f.dir / "complete");
        std::string version;
        long long rows = 0, sets = 0;
        done >> version >> rows >> sets;
        f.summary = fmt::format("{} score rows, {} matches, {} option sets", rows, kMatches, sets);
        return f;
    }();
    return fixture;
}

// Processor time of this thread: on a machine shared with other work, the part of a
// call's time that is the call's own.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

using Call = std::function<std::optional<std::size_t>(const Query&)>;

// Times every query of the list `passes` times, one call per timing, and reports the
// median and the worst call (wall time, and the processor time of the call itself).
// `logText`, when given, is the store's log, from which the detail view (environment
// variable ONDREL_BENCH_DETAIL) takes the way each table was read.
void TimeQueries(benchmark::State& state, const Call& call, int passes, bool current,
                 const std::ostringstream* logText = nullptr) {
    const Fixture& f = TheFixture();
    const bool detail = std::getenv("ONDREL_BENCH_DETAIL") != nullptr;
    struct Timing {
        double wall;
        double cpu;
        const Query* query;
        std::string way;
    };
    std::vector<Timing> timings;
    for (auto _ : state) {
        timings.clear();
        for (int pass = 0; pass < passes; ++pass)
            for (const Query& q : f.queries) {
                if (q.current != current) continue;
                const double c0 = ThreadCpuMs();
                const auto t0 = std::chrono::steady_clock::now();
                const auto rows = call(q);
                const double wall =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                const double cpu = ThreadCpuMs() - c0;
                if (!rows || *rows == 0) state.SkipWithError("query failed or found nothing");
                std::string way;
                if (detail && logText) {
                    const std::string text = logText->str();
                    const auto at = text.rfind("read ");
                    if (at != std::string::npos) way = text.substr(at + 5, text.find('\n', at) - at - 5);
                }
                timings.push_back({wall, cpu, &q, way});
            }
    }
    if (timings.empty()) return;
    if (detail) {
        for (std::size_t i = timings.size() - timings.size() / static_cast<std::size_t>(passes);
             i < timings.size(); ++i) {
            const Timing& t = timings[i];
            std::fprintf(stderr, "%8.2f cpu %8.2f wall  %-12s %6d  %-18s %-4s  %s\n", t.cpu, t.wall,
                         t.query->game.c_str(), t.query->matches, t.query->record.c_str(),
                         t.query->orderby.c_str(), t.way.c_str());
        }
    }
    std::vector<double> wall, cpu;
    for (const Timing& t : timings) {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    const Timing& worst = *std::max_element(timings.begin(), timings.end(),
                                            [](const Timing& a, const Timing& b) { return a.wall < b.wall; });
    state.counters["calls"] = static_cast<double>(timings.size());
    state.counters["median_ms"] = Percentile(wall, 0.5);
    state.counters["p90_ms"] = Percentile(wall, 0.9);
    state.counters["max_ms"] = worst.wall;
    state.counters["cpu_median_ms"] = Percentile(cpu, 0.5);
    state.counters["cpu_max_ms"] = *std::max_element(cpu.begin(), cpu.end());
    state.SetLabel(fmt::format("{}; slowest: {} \"{}\" {} ({} matches)", f.summary, worst.query->game,
                               worst.query->options, worst.query->record, worst.query->matches));
}

// The store as the program uses it: its indexes, one connection per call.
void StoreQueries(benchmark::State& state, bool current) {
    const Fixture& f = TheFixture();
    StoreHost host(f.dir);
    CScores2& store = *host.store;
    TimeQueries(
        state,
        [&](const Query& q) -> std::optional<std::size_t> {
            store.game_id = q.lastGameId;
            store.gamename = q.game;
            store.gameoptions = q.options;
            auto rows = store.GetScoreTable(q.record, q.orderby, q.current);
            if (!rows) return std::nullopt;
            return rows->size();
        },
        5, current, &host.log);
}

// The plain record query, one connection per call, on a file with or without the store's indexes.
void PlainQueries(benchmark::State& state, bool withIndexes, int passes) {
    const Fixture& f = TheFixture();
    const std::string path = withIndexes ? f.indexed : f.bare;
    TimeQueries(
        state,
        [&](const Query& q) -> std::optional<std::size_t> {
            SqliteDb db = Open(path);
            const std::string sql = fmt::format(
                "SELECT CASE WHEN s.game_id = ?1 THEN 1 ELSE 0 END, g.date, s.playername, s.score FROM "
                "scores AS s "
                "LEFT JOIN games AS g ON s.game_id = g.id WHERE g.gamename = ?2 AND g.gameoptions = ?3 AND "
                "s.scorename = ?4 ORDER BY s.score {} LIMIT 12",
                q.orderby == "ASC" ? "ASC" : "DESC");
            sqlite3_stmt* raw = nullptr;
            if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
                return std::nullopt;
            SqliteStmt stmt(raw);
            sqlite3_bind_int64(stmt.get(), 1, q.lastGameId);
            sqlite3_bind_text(stmt.get(), 2, q.game.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt.get(), 3, q.options.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt.get(), 4, q.record.c_str(), -1, SQLITE_TRANSIENT);
            std::size_t n = 0;
            while (sqlite3_step(stmt.get()) == SQLITE_ROW) ++n;
            return n;
        },
        passes, false);
}

void BM_GetScoreTable_AllTime(benchmark::State& state) {
    StoreQueries(state, false);
}
void BM_GetScoreTable_ThisMatch(benchmark::State& state) {
    StoreQueries(state, true);
}
void BM_PlainQuery_StoreIndexes(benchmark::State& state) {
    PlainQueries(state, true, 2);
}
// Without indexes every call scans the tables: one pass is enough to see it.
void BM_PlainQuery_NoIndexes(benchmark::State& state) {
    PlainQueries(state, false, 1);
}

BENCHMARK(BM_GetScoreTable_AllTime)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetScoreTable_ThisMatch)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainQuery_StoreIndexes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainQuery_NoIndexes)->Iterations(1)->Unit(benchmark::kMillisecond);

// GameStats at the end of a 12-player match of a game with three records: 36 rows in one
// transaction on one connection, into a copy of the big file.
void BM_GameStats_12Players_3Records(benchmark::State& state) {
    const Fixture& f = TheFixture();
    const fs::path home = f.dir / "write-home";
    fs::remove_all(home);
    fs::create_directories(home / ".ondrel");
    fs::copy_file(f.indexed, home / ".ondrel" / "scores.db");
    {
        StoreHost host(home);
        CScores2& store = *host.store;
        struct NoScreen : IGameHost {
            bool PlaySound(const std::string&) override { return true; }
            void Sound4Touch(const std::string&) override {}
            void InfoMessage(const std::vector<std::string>&, int, const std::string&, const std::string&,
                             const std::string&) override {}
            void Pause(int) override {}
            void SetTeaming(bool) override {}
            bool Teaming() const override { return false; }
        } screen;
        Sample_game::CGame game(screen, "Sample_game", 12, Sample_game::Module().GameOpts, *host.config,
                                host.logs);
        game.GameRecords.Set("Hits", "DESC");
        PlayerList players;
        for (int i = 0; i < 12; ++i) {
            players.Add(Sample_game::Module().MakePlayer(i, 12, *host.config, Resolution{}));
            for (const auto& [record, order] : game.GameRecords)
                players[static_cast<std::size_t>(i)].Stats.Set(record, Number::Decimal(10.0 + i * 1.5));
        }
        std::vector<double> ms;
        for (auto _ : state) {
            state.PauseTiming();
            store.AddGame({"Sample_game", "Max_Round=10|", 12});
            state.ResumeTiming();
            const auto t0 = std::chrono::steady_clock::now();
            if (!game.GameStats(players, 10, &store)) state.SkipWithError("GameStats failed");
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        state.counters["median_ms"] = Percentile(ms, 0.5);
        state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
        state.counters["per_row_ms"] = Percentile(ms, 0.5) / 36.0;
    }
    fs::remove_all(home);
}
BENCHMARK(BM_GameStats_12Players_3Records)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
