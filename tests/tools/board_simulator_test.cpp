// The board simulator as a user runs it: the built program, started with a script,
// arguments or standard input, and the input manager reading the terminal it prints.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/PointTable.h"
#include "input/CInput.h"
#include "support/RecordingHost.h"
#include "support/Settings.h"

// Passed to posix_spawn so the simulator inherits this process's environment, including the
// temporary HOME that Settings sets and the ONDREL_* variables.
extern char** environ;

using ::testing::HasSubstr;
using Texts = std::vector<std::string>;

namespace {

// The special names ListenInputs may report in the "game" context; hits and these buttons are what
// the tests expect back as event text.
const Texts kGameSpecials{"PLAYERBUTTON", "GAMEBUTTON",   "BACKUPBUTTON", "TOGGLEFULLSCREEN", "resize",
                          "JOKER",        "double-click", "MISSDART",     "VOLUME-UP",        "VOLUME-DOWN"};

// A calibration with a distinct character for each of the 66 names.
std::string FullCalibration() {
    // names[i] gets chars[i], so the first key is 'a', the 24th 'x' and the 26th 'z'; the tests
    // rely on these positions (z comes back as D6, x and a as OrderedDartKeys()[23] and [0]).
    const std::string chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!$&*()";
    std::string text = "[SectionKeys]\n";
    const auto& names = OrderedDartKeys();
    for (std::size_t i = 0; i < names.size(); ++i) text += names[i] + ": " + chars.substr(i, 1) + "\n";
    return text;
}

// Without ONDREL_BINARY_DIR the path is relative to the working folder, "./tools/board_simulator".
std::string Simulator() {
    const char* dir = std::getenv("ONDREL_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/tools/board_simulator";
}

// The simulator as a child process with its three standard streams on pipes.
class Process {
  public:
    explicit Process(const Texts& args) {
        int in[2], out[2], err[2];
        // The pipes are close-on-exec; only the copies that dup2 places on 0, 1 and 2 survive into
        // the child, so the child holds no stray ends that would keep the parent's reads from
        // seeing end of file.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t fa;
        ::posix_spawn_file_actions_init(&fa);
        ::posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        ::posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        ::posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        std::vector<std::string> all{Simulator()};
        all.insert(all.end(), args.begin(), args.end());
        // argv points into the strings of `all`, which therefore must stay alive until posix_spawn
        // has returned.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // argv[0] is a full path, so posix_spawn (not posix_spawnp) needs no PATH search.
        int rc = ::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ);
        ::posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        // The parent keeps the write end of the child's stdin and the read ends of its stdout and
        // stderr; the child's ends were closed just above.
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
        if (rc != 0) throw std::runtime_error("cannot start " + all[0]);
    }
    // A child not yet reaped through Wait or WaitAtMost is killed and reaped, so a failed
    // assertion never leaves a simulator running.
    ~Process() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {in_, out_, err_})
            if (fd >= 0) ::close(fd);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The next line of standard output; nothing at its end or after 10 s.
    std::optional<std::string> ReadLine() {
        // One byte per read, so nothing after the newline is taken from the pipe; end of file, a
        // read error or 10 s without data give nullopt and drop any partial line.
        std::string line;
        char c;
        for (;;) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0 || ::read(out_, &c, 1) != 1) return std::nullopt;
            if (c == '\n') return line;
            line += c;
        }
    }
    void Write(const std::string& text) {
        // ASSERT_EQ needs a void function; a short write ends the calling test.
        ASSERT_EQ(::write(in_, text.data(), text.size()), ssize_t(text.size()));
    }
    // The tests treat SIGTERM as the normal way to stop the board and expect exit status 0 after
    // it.
    void Terminate() { ::kill(pid_, SIGTERM); }
    // Exit status (128 + signal when killed); waits for the end.
    int Wait() {
        if (!status_) {
            int st = 0;
            ::waitpid(pid_, &st, 0);
            // A signal death is mapped as a shell does: killed by SIGKILL (9) gives 137.
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        }
        return *status_;
    }
    // Exit status when the program ends within `ms`; nothing (and still running) otherwise.
    std::optional<int> WaitAtMost(int ms) {
        // Checks every 10 ms without blocking, so ms = 100 makes at most 10 checks; the result is
        // kept in status_, so a later Wait returns it without calling waitpid again.
        for (int waited = 0; !status_ && waited < ms; waited += 10) {
            int st = 0;
            if (::waitpid(pid_, &st, WNOHANG) == pid_) {
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            ::usleep(10000);
        }
        return status_;
    }
    // Everything written on standard error; call after Wait.
    std::string Errors() {
        std::string all;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(err_, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
        return all;
    }

  private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::optional<int> status_;
};

}  // namespace

// Lets gtest print an InputEvent in failure messages through its ToString text.
void PrintTo(const InputEvent& e, std::ostream* os) {
    *os << e.ToString();
}

class BoardSimulatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(Simulator())) << Simulator() << " is not built";
        TheClock().SetManual(true);  // the input manager's polls take no real time
        // The calibration becomes ondrel.cfg in the temporary HOME; the listening CInput reads it
        // through settings->config.
        settings = std::make_unique<Settings>(FullCalibration());
    }
    void TearDown() override { TheClock().SetManual(false); }

    // The input manager on the terminal the simulator printed.
    CInput& Listen(const std::string& port) {
        // The printed terminal (or link) is given as the detected serial port before CInput is
        // built, so Serial_Connect opens it.
        settings->config.detectedserialport = {port};
        input = std::make_unique<CInput>(settings->logs, settings->config, host);
        input->Serial_Connect();
        return *input;
    }
    Texts Events(int n) {
        Texts got;
        // Each ListenInputs call returns one event, so n calls collect the next n events in
        // arrival order.
        for (int i = 0; i < n; ++i)
            got.push_back(input->ListenInputs({}, kGameSpecials, {}, "game").ToString());
        return got;
    }

    std::unique_ptr<Settings> settings;
    RecordingHost host;
    std::unique_ptr<CInput> input;
};

TEST_F(BoardSimulatorTest, AScriptOfTwentyHitsArrivesAsTheSameTwentyEventsInOrder) {
    const auto script = settings->home.Path() / "round.txt";
    std::ofstream(script) << "# two turns and the buttons\n"
                             "T20, T20 T20\n"
                             "PLAYERBUTTON\n"
                             "wait 20\n"
                             "s1 D1 t1   # lower case works too\n"
                             "SB DB\n"
                             "MISSDART\n"
                             "BACKUPBUTTON\n"
                             "S5 D5 T5 PLAYERBUTTON\n"
                             "GAMEBUTTON\n"
                             "T19 D19 S19 T1\n";
    // Twenty events from ten script lines: comments and the wait line send nothing, commas and
    // extra spaces separate hits, and lower case comes back in upper case.
    const Texts expected{"T20",          "T20",        "T20",      "PLAYERBUTTON", "S1",  "D1", "T1",
                         "SB",           "DB",         "MISSDART", "BACKUPBUTTON", "S5",  "D5", "T5",
                         "PLAYERBUTTON", "GAMEBUTTON", "T19",      "D19",          "S19", "T1"};

    Process sim({"--script=" + script.string()});
    // The simulator's first line on stdout is the terminal path to listen on.
    auto path = sim.ReadLine();
    ASSERT_TRUE(path.has_value());
    Listen(*path);
    EXPECT_EQ(Events(20), expected);

    sim.Terminate();
    EXPECT_EQ(sim.Wait(), 0) << "an interruption is the normal end";
    const std::string errors = sim.Errors();
    // O and P are the calibration characters at positions 40 and 41 of chars, those of T20 and T1
    // in OrderedDartKeys.
    EXPECT_THAT(errors, HasSubstr("T20 -> O\n")) << "each hit is echoed with its character";
    EXPECT_THAT(errors, HasSubstr("t1 -> P\n"));
}

TEST_F(BoardSimulatorTest, HitsTypedOnStandardInputAreSentAsTheyCome) {
    Process sim({});
    auto path = sim.ReadLine();
    ASSERT_TRUE(path.has_value());
    Listen(*path);

    sim.Write("t20, PLAYERBUTTON\n");
    EXPECT_EQ(Events(2), (Texts{"T20", "PLAYERBUTTON"}));
    // X99 spoils the whole first line, so S3 is never sent and DB is the next event.
    sim.Write("X99 S3\nDB\n");
    EXPECT_EQ(Events(1), Texts{"DB"}) << "a line with a mistake is skipped whole, the next one is sent";

    sim.Terminate();
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_THAT(sim.Errors(), HasSubstr("unknown hit or command \"X99\""));
}

TEST_F(BoardSimulatorTest, ArgumentsWithDelaysAndALinkThatGoesAwayAtTheEnd) {
    const auto link = settings->home.Path() / "board";
    // Hits come 5 ms apart, "wait 10" pauses, and "char z" sends the raw character z.
    Process sim({"--link=" + link.string(), "--delay=5", "T20", "wait", "10", "char", "z", "SB"});
    auto path = sim.ReadLine();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(std::filesystem::read_symlink(link), *path);

    // Listening on the link checks that CInput follows a symbolic link to the terminal.
    Listen(link.string());  // a user's configuration names the link, not the changing terminal
    EXPECT_EQ(Events(3), (Texts{"T20", "D6", "SB"}))
        << "char sends z as it is, which the calibration gave D6";

    sim.Terminate();
    EXPECT_EQ(sim.Wait(), 0);
    // The link is removed when the simulator ends on SIGTERM.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST_F(BoardSimulatorTest, MistakesStopItBeforeTheBoardStarts) {
    const auto home = settings->home.ConfigDir();
    std::ofstream(home / "partial.cfg") << "[SectionKeys]\nt20: a\n";
    std::ofstream(home / "nokeys.cfg") << "[SectionGlobals]\nsolo: 0\n";
    // The same section given twice makes the file invalid.
    std::ofstream(home / "broken.cfg") << "[SectionKeys]\nt20: a\n[SectionKeys]\n";
    struct Case {
        Texts args;
        const char* message;
        const char* why;
    } cases[] = {
        {{"T21"}, "unknown hit or command \"T21\" (arguments)", "no such segment"},
        {{"--config=" + (home / "partial.cfg").string(), "T20", "D5"},
         "no character is calibrated for \"D5\"",
         "a segment the calibration does not know"},
        {{"--config=" + (home / "absent.cfg").string(), "T20"},
         "no character is calibrated for \"T20\"; calibrate the board with \"ondrel --forcecalibration\"",
         "no configuration file: hits cannot be sent, and it says how to calibrate"},
        {{"--config=" + (home / "nokeys.cfg").string(), "T20"},
         "has no calibrated keys in [SectionKeys]; calibrate the board",
         "no SectionKeys"},
        {{"--config=" + (home / "broken.cfg").string(), "T20"},
         "is not a valid configuration file",
         "a section given twice"},
        {{"--delay=soon", "T20"}, "is not a number of milliseconds", "a delay that is no number"},
        {{"T20", "wait"}, "\"wait\" needs a number of milliseconds", "wait without its time"},
        {{"--script=" + (home / "absent.txt").string()}, "cannot read", "no script file"},
        {{"--bogus"}, "Try 'board_simulator --help'", "an unknown option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Process sim(c.args);
        // Each mistake ends the program before a path is printed, so stdout closes and ReadLine
        // gets end of file instead of a line.
        EXPECT_EQ(sim.ReadLine(), std::nullopt) << "no terminal is offered";
        EXPECT_EQ(sim.Wait(), 1);
        EXPECT_THAT(sim.Errors(), HasSubstr(c.message));
    }
}

TEST_F(BoardSimulatorTest, WithoutACalibrationCharTextIsStillSent) {
    const auto absent = settings->home.ConfigDir() / "absent.cfg";
    // The configuration file is absent, yet char sends x and a as raw characters.
    Process sim({"--config=" + absent.string(), "char", "x", "char", "a"});
    auto path = sim.ReadLine();
    ASSERT_TRUE(path.has_value()) << "the board starts without a calibration";
    Listen(*path);
    // The listening side is calibrated: x and a come back as the names it gives them.
    EXPECT_EQ(Events(2), (Texts{OrderedDartKeys()[23], OrderedDartKeys()[0]}));
    sim.Terminate();
    EXPECT_EQ(sim.Wait(), 0);
    EXPECT_THAT(sim.Errors(), HasSubstr("cannot read " + absent.string() +
                                        ": No such file or directory; calibrate the board with \"ondrel "
                                        "--forcecalibration\""));
}

TEST_F(BoardSimulatorTest, ExitAfterEndsItInEveryState) {
    {
        // No program ever opens the terminal.
        Process sim({"--exit-after=100", "T20"});
        ASSERT_TRUE(sim.ReadLine().has_value());
        // WaitAtMost instead of Wait, so a simulator that never exits fails the test after 10 s
        // instead of blocking it.
        const auto status = sim.WaitAtMost(10000);
        ASSERT_TRUE(status.has_value()) << "still waiting for a reader";
        EXPECT_EQ(*status, 1) << "the hit was never sent";
        EXPECT_THAT(sim.Errors(), HasSubstr("within 100 ms; exiting"));
    }
    {
        // Hits from standard input, which stays open and silent after the last one.
        Process sim({"--exit-after=100"});
        // Here a reader opens the terminal and takes the hit, so the 100 ms silence that follows
        // ends the run with status 0.
        auto path = sim.ReadLine();
        ASSERT_TRUE(path.has_value());
        Listen(*path);
        sim.Write("T20\n");
        EXPECT_EQ(Events(1), Texts{"T20"});
        const auto status = sim.WaitAtMost(10000);
        ASSERT_TRUE(status.has_value()) << "still reading standard input";
        EXPECT_EQ(*status, 0);
    }
}

TEST_F(BoardSimulatorTest, HelpExplainsHowToUseIt) {
    Process sim({"--help"});
    std::string help;
    while (auto line = sim.ReadLine()) help += *line + "\n";
    EXPECT_EQ(sim.Wait(), 0);
    for (const char* part :
         {"Usage: board_simulator [OPTION]... [HIT]...", "--config=FILE", "--script=FILE", "--delay=MS",
          "--link=PATH", "--exit-after=MS", "wait MS", "char TEXT", "PLAYERBUTTON", "ondrel --serialport="})
        EXPECT_THAT(help, HasSubstr(part));
}
