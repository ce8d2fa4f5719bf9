// Load figure of the game server program: GAMES games of 4 machines each relay darts as fast
// as the clients can send them. Prints plays relayed per second, the relay latency (from a
// PLAY sent to the SOMEONEPLAYED read by a waiting machine) and the server's memory.
// Usage: gameserver_bench [games=200] [darts per game=36] [client threads=4]
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "net/TcpConnection.h"
#include "net/Wire.h"

// The process environment, handed unchanged to the spawned server by posix_spawn.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// One client machine: its connection plus a buffer of bytes already read but not yet split into
// messages. Next returns the next whole message, reading up to 64 KiB at a time with a 30 s
// deadline per read, and throws as soon as a read brings no data.
struct Peer {
    TcpConnection cx;
    wire::MessageBuffer buffer;
    std::string Next() {
        std::string m;
        while (buffer.Next(m) != wire::MessageBuffer::Status::Message) {
            auto r = cx.ReadSome(65536, Clock::now() + std::chrono::seconds(30));
            if (r.status != TcpConnection::ReadStatus::Data)
                throw std::runtime_error("server gone: " + r.error);
            buffer.Append(r.bytes);
        }
        return m;
    }
};

std::string ReadFile(const std::string& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Returns the number after a /proc status field, e.g. "VmRSS:   5120 kB" gives 5120 (stol skips
// the spaces and stops at " kB"); -1 if no line starts with the field.
long StatusKb(pid_t pid, const char* field) {
    std::istringstream in(ReadFile(fmt::format("/proc/{}/status", pid)));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field) + 1));
    return -1;
}

// Each worker builds its own games, named game<first> onward so workers never share a game, then
// plays every dart in all of them in lockstep.
void RunGames(int port, int first, int count, int darts, std::vector<double>& latencies) {
    std::vector<std::vector<Peer>> games(count);
    for (int g = 0; g < count; ++g) {
        games[g].resize(4);
        const std::string name = fmt::format("game{}", first + g);
        for (int i = 0; i < 4; ++i) {
            Peer& p = games[g][i];
            p.cx.Connect("127.0.0.1", port, 10);
            p.cx.SendAll(fmt::format(R"({{"REQUEST": "JOIN", "GAMENAME": "{}"}})", name) + "|");
            // A join is answered with two messages, both read before the next machine joins.
            p.Next();
            p.Next();
        }
        games[g][0].cx.SendAll(fmt::format(R"({{"REQUEST": "LAUNCH", "GAMENAME": "{}"}})", name) + "|");
        games[g][0].Next();
    }
    for (int d = 0; d < darts; ++d) {
        // Darts go three per player, four players per round, e.g. d=13 gives thrower 0, round 2,
        // dart 2; the default 36 darts make three full rounds.
        const int thrower = (d / 3) % 4, round = d / 12 + 1, dart = d % 3 + 1;
        const std::string key =
            fmt::format(R"("ACTUALPLAYER": {}, "ACTUALROUND": {}, "PLAYERLAUNCH": {})", thrower, round, dart);
        // The other three machines send WAIT4PLAYER before the PLAY, so each gets an
        // acknowledgement now and the dart later.
        for (auto& game : games)
            for (int i = 0; i < 4; ++i)
                if (i != thrower)
                    game[i].cx.SendAll(R"({"GAMENAME": "x", "REQUEST": "WAIT4PLAYER", )" + key + "}|");
        std::vector<Clock::time_point> sent(count);
        for (int g = 0; g < count; ++g) {
            // Stamped just before this game's PLAY, so each latency also counts the time spent
            // reading the earlier games' replies in this worker.
            sent[g] = Clock::now();
            games[g][thrower].cx.SendAll(R"({"GAMENAME": "x", "REQUEST": "PLAY", )" + key +
                                         R"(, "PLAY": "T20"}|)");
        }
        for (int g = 0; g < count; ++g) {
            // The thrower's one reply to its PLAY.
            games[g][thrower].Next();
            for (int i = 0; i < 4; ++i) {
                if (i == thrower) continue;
                games[g][i].Next();  // acknowledgement
                games[g][i].Next();  // the dart
                latencies.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - sent[g]).count());
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    IgnoreSigpipe();
    const int games = argc > 1 ? std::atoi(argv[1]) : 200;
    const int darts = argc > 2 ? std::atoi(argv[2]) : 36;
    const int threads = argc > 3 ? std::atoi(argv[3]) : 4;
    // Two levels up from this program, e.g. build/bench/gameserver_bench gives build, so the
    // server is build/tools/ondrel-gameserver.
    const std::string dir = std::filesystem::path(argv[0]).parent_path().parent_path().string();
    const std::string program = dir + "/tools/ondrel-gameserver";
    const std::string out =
        std::filesystem::temp_directory_path() / fmt::format("gameserver-bench-{}.out", getpid());
    std::string a0 = program, a1 = "--listen=127.0.0.1", a2 = "--serverport=0", a3 = "--debuglevel=3";
    char* args[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The server's standard output goes to this file, which is read below for the port it
    // announces; port 0 lets the system choose one.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, args, environ) != 0) {
        fmt::print(stderr, "cannot start {}\n", program);
        return 1;
    }
    int port = 0;
    // Polls the output every 10 ms, up to 500 times (about 5 s), until the listening banner
    // appears.
    for (int i = 0; i < 500 && port == 0; ++i) {
        std::smatch m;
        const std::string text = ReadFile(out);
        static const std::regex banner("listening on [0-9.]+:([0-9]+)");
        if (std::regex_search(text, m, banner))
            port = std::stoi(m[1]);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Resident memory once the server listens, before any client connects.
    const long idleKb = StatusKb(pid, "VmRSS:");
    std::vector<std::vector<double>> latencies(threads);
    const auto start = Clock::now();
    {
        std::vector<std::jthread> workers;
        // The last thread takes the remainder, e.g. 200 games on 3 threads gives 66, 66 and 68.
        const int per = games / threads;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back(RunGames, port, t * per, t == threads - 1 ? games - t * per : per, darts,
                                 std::ref(latencies[t]));
    }
    // The jthreads join as the block above ends, so this time covers every worker's games.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // VmHWM is the highest resident size the server has reached.
    const long busyKb = StatusKb(pid, "VmRSS:"), peakKb = StatusKb(pid, "VmHWM:");
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::filesystem::remove(out);

    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    // Nearest-rank by truncation, e.g. 21600 samples at p=0.99 gives index 21383; 1.0 gives the
    // maximum.
    auto pct = [&](double p) {
        return all.empty() ? 0.0 : all[static_cast<std::size_t>(p * (all.size() - 1))];
    };
    // Every play is delivered to three waiting machines, so deliveries per second is three times
    // plays per second.
    const double plays = static_cast<double>(games) * darts;
    fmt::print("games {} x 4 machines, {} darts each, {} client threads\n", games, darts, threads);
    fmt::print("plays relayed: {:.0f} in {:.2f} s = {:.0f} plays/s ({:.0f} deliveries/s)\n", plays, seconds,
               plays / seconds, all.size() / seconds);
    fmt::print("relay latency: p50 {:.0f} us, p99 {:.0f} us, max {:.0f} us\n", pct(0.5), pct(0.99), pct(1.0));
    fmt::print("server memory: idle {} KiB, after the load {} KiB, peak {} KiB; exit status {}\n", idleKb,
               busyKb, peakKb, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}
