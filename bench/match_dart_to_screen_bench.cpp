// Dart to screen: from the byte the board writes on its line to the end of the presented
// frame that shows the dart's effect (the scoreboard redrawn with the new score before the
// next dart), over a 12-player 301 match at 1920 x 1080: 12 x 3 darts x 20 rounds = 720
// darts. The real match loop, screen and input manager run; the board is a pseudo-terminal
// written the moment the loop starts waiting for a dart. Designed pauses are excluded
// (time scale 0). Reports the median and the 99th percentile; target: p99 under 16.7 ms.
// Runs on SDL's dummy video driver unless DISPLAY is set (then in that X display). With
// animation 0 the scoreboard is drawn at once (animationduration 0), which shows the loop's
// own cost apart from the refresh animation.
// A turn's last dart is shown on the scoreboard only after the end-of-turn message and the
// next turn's two messages, each a whole window drawn on a fresh background (in a match
// they stay seconds); its figures are given apart (last_dart_*), beside the darts shown
// right after their hit message (within_turn_*). first_present_* is the first frame
// after the read, the hit message itself.
// The board throws single 1 to 5 in turn (no player reaches 301, so all 720 darts are
// thrown) and never sends one code more than ten times a second, which the input manager
// would take for a chattering board and drop. Run it from the build folder or the
// repository root: the data folders are looked up in the working folder and the build folder.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "app/MatchLoop.h"
#include "config/CArgs.h"
#include "config/CConfig.h"
#include "config/CLogs.h"
#include "config/DataDirs.h"
#include "config/GTLocale.h"
#include "core/Clock.h"
#include "core/Exit.h"
#include "core/GameModule.h"
#include "input/CInput.h"
#include "scores/CScores2.h"
#include "screen/CScreen.h"

namespace {

using Ms = std::chrono::duration<double, std::milli>;
using Steady = std::chrono::steady_clock;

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

// Segments S1..S5 on the board's codes a..e.
constexpr std::array<char, 5> kCodes{'a', 'b', 'c', 'd', 'e'};
const char* const kKeys = "[SectionKeys]\ns1: a\ns2: b\ns3: c\ns4: d\ns5: e\nplayerbutton: p\n";
// Above ten of a code within a second is chatter; one each 110 ms stays below.
constexpr auto kSameCodeGap = std::chrono::milliseconds(110);

// Ends the run with a message when a dart is not taken: a wait that never ends printed nothing.
class Watchdog {
  public:
    Watchdog()
        : thread_([this] {
              while (!stop_) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
                  if (Ms(Steady::now() - Steady::time_point(Steady::duration(lastDart_.load()))).count() >
                      kLimitMs) {
                      std::fprintf(stderr,
                                   "match_dart_to_screen_bench: the match loop has taken no dart for %d s "
                                   "(a byte dropped or a wait that does not end); stopping.\n",
                                   kLimitMs / 1000);
                      std::_Exit(3);
                  }
              }
          }) {}
    ~Watchdog() {
        stop_ = true;
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
    void Tick() { lastDart_ = Steady::now().time_since_epoch().count(); }

  private:
    static constexpr int kLimitMs = 20000;
    std::atomic<Steady::rep> lastDart_{Steady::now().time_since_epoch().count()};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The real input manager; the board sends the dart's byte when the loop starts to wait.
class TimedBoard : public IStrokeSource {
  public:
    TimedBoard(CInput& input, const Pty& pty, Watchdog& watchdog)
        : input_(input), pty_(pty), watchdog_(watchdog) {}
    std::string ListenStroke() override {
        if (++strokes > 2000) throw std::runtime_error("the match does not end");
        watchdog_.Tick();
        const std::size_t i = static_cast<std::size_t>(strokes) % kCodes.size();
        // Before the measure starts: the wait keeps the board from looking like chatter.
        if (lastSent_[i] != Steady::time_point{}) std::this_thread::sleep_until(lastSent_[i] + kSameCodeGap);
        sent = Steady::now();
        lastSent_[i] = sent;
        pending = true;
        pty_.Send(kCodes[i]);
        std::string stroke = input_.ListenStroke();
        read = Steady::now();
        return stroke;
    }
    void ListenPlayerButton() override { input_.ListenPlayerButton(); }
    void Serial_Flush() override { input_.Serial_Flush(); }
    std::pair<int, int> NewResolution() const override { return input_.NewResolution(); }

    Steady::time_point sent;
    Steady::time_point read;  // when the input manager handed the stroke to the loop
    bool pending = false;
    int strokes = 0;

  private:
    CInput& input_;
    const Pty& pty_;
    Watchdog& watchdog_;
    std::array<Steady::time_point, kCodes.size()> lastSent_{};
};

// The real screen; the first scoreboard presented after a dart closes its measure.
class TimedScreen : public IMatchScreen {
  public:
    TimedScreen(CScreen& s, TimedBoard& board) : s_(s), board_(board) {}
    bool PlaySound(const std::string& id) override { return s_.PlaySound(id); }
    void Sound4Touch(const std::string& hit) override { s_.Sound4Touch(hit); }
    void InfoMessage(const std::vector<std::string>& t, int w, const std::string& c, const std::string& p,
                     const std::string& z) override {
        s_.InfoMessage(t, w, c, p, z);
        Shown();
    }
    void Pause(int ms) override { s_.Pause(ms); }
    void SetTeaming(bool on) override { s_.SetTeaming(on); }
    bool Teaming() const override { return s_.Teaming(); }
    void RefreshGameScreen(const PlayerList& p, int r, int m, int rem, int n, const std::string& logo,
                           const std::vector<std::string>& h, int a, const std::optional<std::string>& t,
                           std::optional<int> w) override {
        s_.RefreshGameScreen(p, r, m, rem, n, logo, h, a, t, w);
        if (board_.pending) {
            const auto shown = Steady::now();
            latencies.push_back(Ms(shown - board_.sent).count());
            fromRead.push_back(Ms(shown - board_.read).count());
            (messages_ > 1 ? lastDart : withinTurn).push_back(fromRead.back());
            board_.pending = false;
        }
        Shown();
    }
    void DisplayPressPlayer(const std::string& t, const std::string& c) override {
        s_.DisplayPressPlayer(t, c);
    }
    void CreateScreen(bool t, std::optional<std::pair<int, int>> r) override { s_.CreateScreen(t, r); }
    bool AdjustVolume(const std::string& k) override { return s_.AdjustVolume(k); }
    void SoundStartRound(const std::string& n) override { s_.SoundStartRound(n); }
    void SoundEndGame(const std::string& n) override { s_.SoundEndGame(n); }
    std::string DisplayRecords(const std::vector<ScoreTableRow>&, const std::string&, const std::string&,
                               const std::string&, bool) override {
        return "escape";
    }
    void SetGameInfo(const std::string& g, const GameOptions& o) override { s_.SetGameInfo(g, o); }
    Rgb PlayerColor(int p) const override { return s_.PlayerColor(p); }
    Resolution ScreenResolution() const override { return s_.ScreenResolution(); }

    std::vector<double> latencies;
    std::vector<double> fromRead;
    std::vector<double> firstPresent;  // read to the first frame after it
    std::vector<double> withinTurn;    // read to screen, darts shown right after their hit message
    std::vector<double> lastDart;      // read to screen, with the turn's change in between

  private:
    // Pauses are scaled to nothing: a message or refresh ends as its frame is presented.
    void Shown() {
        if (!board_.pending) {
            messages_ = 0;
            return;
        }
        if (messages_++ == 0) firstPresent.push_back(Ms(Steady::now() - board_.read).count());
    }
    CScreen& s_;
    TimedBoard& board_;
    int messages_ = 0;
};

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

void BM_DartToScreen(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) ::setenv("SDL_VIDEODRIVER", "dummy", 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    TheClock().SetScale(0);
    Pty board;
    // No speech: the synthesiser is another process, whose processor time on a small machine
    // would be measured as the loop's.
    Home home(std::string(kKeys) + "[SectionGlobals]\nespeakpath:\n[SectionAdvanced]\nbypass-stats: 1\n");
    std::ostream quiet(nullptr);
    CLogs logs(quiet);
    std::vector<std::string> argv{"--serialport=" + board.Path(), "--resx=1920", "--resy=1080",
                                  "--debuglevel=4"};
    // Argument 0: the scoreboard drawn at once, without its line-by-line animation.
    if (state.range(0) == 0) argv.push_back("--animationduration=0");
    CArgs args(argv);
    CConfig config(args, logs);
    config.CheckConfigFile();
    for (const char* s : {"SectionGlobals", "SectionAdvanced", "SectionKeys"}) config.ReadConfigFile(s);
    GTLocale lang(logs, config);
    CScreen screen(config, logs, lang);
    CInput input(logs, config, screen);
    screen.SetInputs(input);
    input.WatchWindow(screen.Window());  // as the program does
    input.Serial_Connect();
    CScores2 scores(config, logs);

    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) names.push_back("Player " + std::to_string(i + 1));
    for (auto _ : state) {
        Watchdog watchdog;
        TimedBoard timedBoard(input, board, watchdog);
        TimedScreen timedScreen(screen, timedBoard);
        MatchServices services{timedScreen, timedBoard, config, logs, lang, &scores, nullptr};
        MatchSettings match;
        match.module = FindGameModule("Ho_One");
        match.GameOpts = match.module->GameOpts;
        match.AllPl = names;
        match.LoPl = names;
        match.solo = 1;  // the release pause, scaled to nothing
        const auto cpu0 = std::clock();
        const auto wall0 = Steady::now();
        PlayMatch(services, match);
        const double wall = Ms(Steady::now() - wall0).count();
        const double cpu = 1000.0 * static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
        const auto& l = timedScreen.latencies;
        state.counters["darts"] = static_cast<double>(l.size());
        state.counters["median_ms"] = Percentile(l, 0.5);
        state.counters["p99_ms"] = Percentile(l, 0.99);
        state.counters["max_ms"] = Percentile(l, 1.0);
        // The byte is written as the wait starts, so the figures above include a whole
        // 10 ms poll; a dart thrown at a random moment waits half of one on average.
        // From the stroke read to the screen is the loop's and the screen's own part.
        state.counters["read_to_screen_median_ms"] = Percentile(timedScreen.fromRead, 0.5);
        state.counters["read_to_screen_p99_ms"] = Percentile(timedScreen.fromRead, 0.99);
        state.counters["within_turn_p99_ms"] = Percentile(timedScreen.withinTurn, 0.99);
        state.counters["last_dart_median_ms"] = Percentile(timedScreen.lastDart, 0.5);
        state.counters["last_dart_p99_ms"] = Percentile(timedScreen.lastDart, 0.99);
        state.counters["first_present_p99_ms"] = Percentile(timedScreen.firstPresent, 0.99);
        state.counters["match_cpu_share_percent"] = 100.0 * cpu / wall;
    }
}
BENCHMARK(BM_DartToScreen)
    ->ArgName("animation")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The data folders, as the program looks them up, with the build folder (this program's
// folder's parent) in place of the program's folder.
bool FindData() {
    std::vector<DataDirs::Place> places{{"working folder", {}}};
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) places.push_back({"build folder", exe.parent_path().parent_path()});
    CLogs logs(std::cerr);
    try {
        DataDirs::Locate(logs, "bench/README.md", places);
    } catch (const ExitRequest&) {
        std::cerr << "match_dart_to_screen_bench: the program's data folders were not found; build the "
                     "program (cmake --build build --target ondrel) and run this from the build folder.\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!FindData()) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const ExitRequest& e) {
        std::cerr << "match_dart_to_screen_bench: the program asked to stop with status " << e.Status()
                  << " (see its messages above).\n";
        return e.Status() != 0 ? e.Status() : 1;
    }
    benchmark::Shutdown();
    return 0;
}
