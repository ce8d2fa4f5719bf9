// board_simulator: stands in for the dart board. It opens a pseudo-terminal, prints its
// path, and sends the calibrated character of every hit code or button name it is given,
// so that Ondrel can be tried and tested without a board (--serialport=<that path>).
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "config/IniFile.h"
#include "core/Clock.h"
#include "core/PointTable.h"

namespace {

// Printed unchanged by -h or --help, and the text describes the behavior that Main implements
// below.
const char* const kUsage =
    "Usage: board_simulator [OPTION]... [HIT]...\n"
    "Pretends to be an Ondrel dart board. Opens a pseudo-terminal, prints its path as the\n"
    "first line of standard output, waits until a program opens it, then sends the character\n"
    "calibrated in the SectionKeys of the configuration file for each hit it is given.\n"
    "\n"
    "Hits are hit codes (S1..S20, D1..D20, T1..T20, SB, DB) and button names (PLAYERBUTTON,\n"
    "GAMEBUTTON, BACKUPBUTTON, MISSDART), in upper or lower case, separated by blanks or\n"
    "commas. They are taken from the arguments, then from the script file; when neither\n"
    "gives any, from standard input, line by line. Two commands may appear among them:\n"
    "  wait MS     pause MS milliseconds\n"
    "  char TEXT   send TEXT as it is (for boards not calibrated yet)\n"
    "A \"#\" starts a comment that runs to the end of the line.\n"
    "\n"
    "Options:\n"
    "  -c, --config=FILE      configuration file (default: ~/.ondrel/ondrel.cfg)\n"
    "  -s, --script=FILE      read hits from FILE (\"-\" for standard input)\n"
    "  -d, --delay=MS         pause MS milliseconds after every hit (default 0)\n"
    "  -l, --link=PATH        also make PATH a symbolic link to the terminal, removed on exit\n"
    "  -x, --exit-after=MS    exit MS milliseconds after the last hit, or when no program\n"
    "                         opens the terminal or standard input stays silent for MS\n"
    "                         milliseconds (default: run until interrupted, so the program\n"
    "                         reading the board keeps its line)\n"
    "  -h, --help             show this help and exit\n"
    "\n"
    "Without a calibrated configuration file only \"char\" can be sent; calibrate the board\n"
    "with ondrel --forcecalibration, which writes the [SectionKeys] of ~/.ondrel/ondrel.cfg.\n"
    "\n"
    "Example:\n"
    "  board_simulator --link=/tmp/board T20 T20 T20 PLAYERBUTTON &\n"
    "  ondrel --serialport=/tmp/board\n";

// Only OnSignal sets this, for SIGINT and SIGTERM. Each loop that waits or writes checks it, so
// the program leaves through normal returns and the Pty and Link destructors still close the
// terminal and remove the link.
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) {
    gStop = 1;
}

// One step of the played sequence. Send writes bytes to the terminal and echoes label, while Wait
// pauses ms. The waits that --delay adds carry an empty label and are never echoed.
struct Action {
    enum Kind { Send, Wait } kind;
    std::string bytes;  // Send
    int ms = 0;         // Wait
    std::string label;  // what the user wrote, for the echo
};

// Lowers only the ASCII letters A to Z and leaves other bytes unchanged. Keys::Find passes every
// word through it, so "T20" and "t20" both look up the key "t20".
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Accepts only 1 to 9 decimal digits, so stoi cannot overflow (999999999 is below 2^31-1). A sign,
// a blank or an empty string gives nullopt, so "-5" and "+5" are rejected.
std::optional<int> ParseMs(const std::string& s) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(s);
}

// Appended both to the warning that Main prints when no keys were loaded and to the Parser error
// for a name that is known but not calibrated.
const char* const kHowToCalibrate =
    "calibrate the board with \"ondrel --forcecalibration\", which writes the [SectionKeys] of "
    "~/.ondrel/ondrel.cfg; until then only \"char TEXT\" can be sent";

// Maps hit codes and button names to the character strings calibrated for them in [SectionKeys].
class Keys {
  public:
    // Reads SectionKeys. A file that is missing or has no keys gives no keys, with the reason
    // in `missing` (the board is not calibrated yet: "char" still works); an invalid file is
    // an error with its reason.
    static std::optional<Keys> Load(const std::string& path, std::string& error, std::string& missing) {
        std::ifstream in(path);
        if (!in) {
            // A missing or unreadable file is not an error. An empty Keys comes back with the
            // reason in `missing`, so "char" still works.
            missing = "cannot read " + path + ": " + std::strerror(errno);
            return Keys();
        }
        std::stringstream text;
        text << in.rdbuf();
        IniFile ini = IniFile::Parse(text.str());
        // Unlike a missing file, a file that exists but does not parse stops the program: Main
        // prints `error` and exits with 1.
        if (!ini.Valid()) {
            error = path + " is not a valid configuration file: " + ini.Error();
            return std::nullopt;
        }
        Keys keys;
        // When the section is absent the loop does not run and the empty-keys message below
        // applies.
        if (const auto* section = ini.Sections().Find("SectionKeys"))
            for (const auto& [key, raw] : *section) {
                auto v = ini.Value("SectionKeys", key).value;
                // A key whose value is absent or empty is skipped, so a word naming it later gets
                // the "no character is calibrated" error rather than sending nothing.
                if (v && !v->empty()) keys.chars_.Set(key, *v);
            }
        // Even with no keys the Keys object is returned; only `missing` tells Main to warn.
        if (keys.chars_.empty()) missing = path + " has no calibrated keys in [SectionKeys]";
        return keys;
    }
    // Lowers the word but not the stored key, so an entry matches only when its key is written in
    // lower case in the file.
    const std::string* Find(const std::string& name) const { return chars_.Find(Lower(name)); }

  private:
    OrderedMap<std::string> chars_;
};

// Turns the words of one source into actions. Errors name the word and where it was.
class Parser {
  public:
    // keys_ is only a reference, so the Keys must outlive the Parser; in Main both live until Main
    // returns.
    Parser(const Keys& keys, int delayMs) : keys_(keys), delayMs_(delayMs) {}

    // Appends the actions of one line to out. It stops at the first bad word and returns false
    // with `error` set, but the actions of earlier words of the line stay in out.
    bool Line(const std::string& line, const std::string& where, std::vector<Action>& out,
              std::string& error) {
        // Everything from the first "#" on is dropped; without a "#" find gives npos and the whole
        // line is kept.
        std::string text = line.substr(0, line.find('#'));
        for (char& c : text)
            if (c == ',') c = ' ';
        std::istringstream words(text);
        std::string w;
        while (words >> w) {
            const std::string lw = Lower(w);
            if (lw == "wait") {
                std::string ms;
                // "wait" takes the next word as its number even across arguments, because Main
                // joins them into one line. "wait 500" gives a Wait of 500 ms labelled "wait 500".
                auto v = (words >> ms) ? ParseMs(ms) : std::nullopt;
                if (!v) return Fail(error, "\"wait\" needs a number of milliseconds", where);
                out.push_back({Action::Wait, "", *v, "wait " + ms});
            } else if (lw == "char") {
                std::string t;
                // Only the next word is sent, since >> splits at blanks. Commas and "#" were
                // already removed, so text containing them or blanks cannot be sent with "char".
                if (!(words >> t)) return Fail(error, "\"char\" needs the text to send", where);
                Push(out, t, "char " + t);
            } else if (const std::string* c = keys_.Find(w)) {
                Push(out, *c, w);
            } else if (IsKnownName(w)) {
                return Fail(error, "no character is calibrated for \"" + w + "\"; " + kHowToCalibrate, where);
            } else {
                return Fail(error, "unknown hit or command \"" + w + "\"", where);
            }
        }
        return true;
    }

  private:
    // Upper-cases ASCII letters and compares the result with each entry of OrderedDartKeys().
    static bool IsKnownName(const std::string& w) {
        std::string up = w;
        for (char& c : up)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        for (const auto& k : OrderedDartKeys())
            if (k == up) return true;
        return false;
    }
    // With --delay=200, "T20 T20" becomes Send, Wait 200, Send, Wait 200. The pause also follows
    // the last hit and every "char".
    void Push(std::vector<Action>& out, const std::string& bytes, const std::string& label) const {
        out.push_back({Action::Send, bytes, 0, label});
        if (delayMs_ > 0) out.push_back({Action::Wait, "", delayMs_, ""});
    }
    static bool Fail(std::string& error, const std::string& what, const std::string& where) {
        error = what + (where.empty() ? "" : " (" + where + ")");
        return false;
    }

    const Keys& keys_;
    int delayMs_;
};

// The terminal the board's reader opens. The simulator keeps only the master end, so it
// can tell when a reader has the line open (no hang-up on the master).
class Pty {
  public:
    // Raw mode at 9600 baud is applied to the slave end, so the bytes reach the reader without
    // echo or line editing.
    Pty() {
        termios raw{};
        ::cfmakeraw(&raw);
        ::cfsetispeed(&raw, B9600);
        ::cfsetospeed(&raw, B9600);
        int slave = -1;
        // openpty writes the path of the slave end into this buffer, and that path becomes Path().
        char name[256] = {};
        if (::openpty(&master_, &slave, name, &raw, nullptr) != 0)
            throw std::runtime_error(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
        ::close(slave);
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        path_ = name;
    }
    ~Pty() {
        if (master_ >= 0) ::close(master_);
    }
    // Copies would close the same descriptor twice.
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& Path() const { return path_; }
    bool ReaderPresent() const {
        pollfd p{master_, POLLOUT, 0};
        // The timeout of 0 only samples the state. A failing poll or POLLHUP both count as no
        // reader.
        return ::poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP) == 0;
    }
    bool Write(const std::string& bytes) const {
        std::size_t done = 0;
        // Loops over partial writes. EINTR is retried unless a stop was requested. A return of 0
        // or an error gives false, with errno left for Run's message.
        while (done < bytes.size()) {
            ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR && !gStop) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

  private:
    int master_ = -1;
    std::string path_;
};

class Link {
  public:
    // An empty path makes the object do nothing, neither here nor in the destructor.
    Link(const std::string& link, const std::string& target) : link_(link) {
        if (link_.empty()) return;
        ::unlink(link_.c_str());  // a stale link of an earlier run
        // The exception ends Main; during unwinding the Pty built before this object still closes
        // its terminal.
        if (::symlink(target.c_str(), link_.c_str()) != 0)
            throw std::runtime_error("cannot create the link " + link_ + ": " + std::strerror(errno));
    }
    ~Link() {
        // Removes whatever is at the path at exit, after any --exit-after wait.
        if (!link_.empty()) ::unlink(link_.c_str());
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

  private:
    std::string link_;
};

// Sleeps in short steps so an interruption is noticed at once.
void Wait(int ms) {
    // Sleeps in steps of at most 10 ms: 25 ms becomes 10, 10 and 5. A value of 0 or less does not
    // sleep.
    for (int left = ms; left > 0 && !gStop; left -= 10) TheClock().Sleep(left < 10 ? left : 10);
}

// With --exit-after, no wait of the simulator lasts longer than that.
std::optional<int> gExitAfter;

// False when --exit-after ran out before a program opened the terminal.
bool WaitForReader(const Pty& pty, bool& announced) {
    // waited grows by 10 per empty poll. Without --exit-after the loop ends only when a reader
    // appears or a stop is requested.
    int waited = 0;
    while (!gStop && !pty.ReaderPresent()) {
        // announced is shared by every Run call of the program. The message appears at most once,
        // even when a later reader leaves and the simulator waits again.
        if (!announced) std::cerr << "board_simulator: waiting for a program to open " << pty.Path() << "\n";
        announced = true;
        // Also returns true when gStop is set; Run checks gStop right after.
        if (gExitAfter && waited >= *gExitAfter) {
            std::cerr << "board_simulator: no program opened " << pty.Path() << " within " << *gExitAfter
                      << " ms; exiting\n";
            return false;
        }
        TheClock().Sleep(10);
        waited += 10;
    }
    return true;
}

// Waits too count from the moment the reader has the line open.
bool Run(const Pty& pty, const Action& a, bool& announced) {
    if (!WaitForReader(pty, announced)) return false;
    if (gStop) return false;
    // Waits also wait for a reader first, so pauses count only while the line is open.
    if (a.kind == Action::Wait) {
        Wait(a.ms);
        return true;
    }
    if (!pty.Write(a.bytes)) {
        std::cerr << "board_simulator: cannot write to " << pty.Path() << ": " << std::strerror(errno)
                  << "\n";
        return false;
    }
    // Echoed on standard error; standard output carries only the terminal path.
    std::cerr << a.label << " -> " << a.bytes << "\n";
    return true;
}

// Line means a line was stored. End means end of input, a read error or a stop. Silent means the
// time limit ran out with no input.
enum class LineRead { Line, End, Silent };

// One line of standard input. With a time limit, Silent when nothing more arrives within it.
LineRead ReadStdinLine(std::string& line, std::optional<int> limitMs) {
    // Static so that bytes read after a line feed are kept for the next call; the one caller calls
    // it in a loop.
    static std::string pending;
    line.clear();
    // Counts 10-ms polls without data and resets when bytes arrive. With a limit of 500, 50 empty
    // polls in a row give Silent.
    int silent = 0;
    for (;;) {
        const std::size_t nl = pending.find('\n');
        if (nl != std::string::npos) {
            line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            return LineRead::Line;
        }
        if (gStop) return LineRead::End;
        pollfd p{0, POLLIN, 0};
        // The 10-ms timeout lets a stop be noticed quickly. An EINTR from poll falls into the
        // branch below and counts as silence.
        const int ready = ::poll(&p, 1, 10);
        if (ready < 0 && errno != EINTR) return LineRead::End;
        if (ready <= 0) {
            silent += 10;
            if (limitMs && silent >= *limitMs) return LineRead::Silent;
            continue;
        }
        char buf[512];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // At end of input or on a read error, the remaining bytes become the last line: "T20"
        // without a line feed gives Line, and the next call gives End.
        if (n <= 0) {
            // The last line may lack its line feed.
            line.swap(pending);
            return line.empty() ? LineRead::End : LineRead::Line;
        }
        pending.append(buf, static_cast<std::size_t>(n));
        silent = 0;
    }
}

int Main(int argc, char** argv) {
    std::string config;
    std::string script;
    std::string link;
    int delayMs = 0;
    std::optional<int> exitAfter;

    static const option longOptions[] = {{"config", required_argument, nullptr, 'c'},
                                         {"script", required_argument, nullptr, 's'},
                                         {"delay", required_argument, nullptr, 'd'},
                                         {"link", required_argument, nullptr, 'l'},
                                         {"exit-after", required_argument, nullptr, 'x'},
                                         {"help", no_argument, nullptr, 'h'},
                                         {nullptr, 0, nullptr, 0}};
    int opt;
    // The leading "+" stops option parsing at the first non-option. In "T20 --delay=5" the second
    // word is taken as a hit and rejected as unknown.
    while ((opt = ::getopt_long(argc, argv, "+c:s:d:l:x:h", longOptions, nullptr)) != -1) {
        switch (opt) {
            case 'c':
                config = optarg;
                break;
            case 's':
                script = optarg;
                break;
            case 'l':
                link = optarg;
                break;
            case 'd':
            // --delay and --exit-after share the millisecond parsing; any bad value exits with 1.
            case 'x': {
                auto v = ParseMs(optarg);
                if (!v) {
                    std::cerr << "board_simulator: \"" << optarg << "\" is not a number of milliseconds\n";
                    return 1;
                }
                if (opt == 'd')
                    delayMs = *v;
                else
                    exitAfter = *v;
                break;
            }
            case 'h':
                std::cout << kUsage;
                return 0;
            // getopt_long has already printed what was wrong.
            default:
                std::cerr << "Try 'board_simulator --help'.\n";
                return 1;
        }
    }
    // Without --config the file under $HOME is used; with no HOME the program cannot find it and
    // exits 1.
    if (config.empty()) {
        const char* home = std::getenv("HOME");
        if (!home) {
            std::cerr << "board_simulator: no HOME; name the configuration file with --config\n";
            return 1;
        }
        config = std::string(home) + "/.ondrel/ondrel.cfg";
    }

    std::string error;
    std::string missing;
    // Three outcomes: nullopt means an invalid file (exit 1), keys with `missing` set means a
    // warning only, and keys with `missing` empty means calibrated.
    auto keys = Keys::Load(config, error, missing);
    if (!keys) {
        std::cerr << "board_simulator: " << error << "\n";
        return 1;
    }
    if (!missing.empty()) std::cerr << "board_simulator: " << missing << "; " << kHowToCalibrate << "\n";
    // Set before the first WaitForReader, which reads it.
    gExitAfter = exitAfter;
    Parser parser(*keys, delayMs);

    // Everything given up front is checked before the board "starts", so a typo in a
    // script does not leave a half-played match.
    std::vector<Action> actions;
    // The arguments read as one line, so "wait 500" may be given as two of them.
    std::string argLine;
    // Every argument ends with a blank. No hit arguments give an empty line, which adds no
    // actions.
    for (int i = optind; i < argc; ++i) argLine += std::string(argv[i]) + " ";
    if (!parser.Line(argLine, "arguments", actions, error)) {
        std::cerr << "board_simulator: " << error << "\n";
        return 1;
    }
    // Standard input is read when --script=- is given, or when there is neither a script nor a hit
    // argument. With --script=- the arguments still play first.
    const bool fromStdin = script == "-" || (script.empty() && optind == argc);
    // The whole script is parsed before the terminal opens, so one bad line ends the run before
    // anything is sent.
    if (!script.empty() && script != "-") {
        std::ifstream in(script);
        if (!in) {
            std::cerr << "board_simulator: cannot read " << script << ": " << std::strerror(errno) << "\n";
            return 1;
        }
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            if (!parser.Line(line, script + " line " + std::to_string(n), actions, error)) {
                std::cerr << "board_simulator: " << error << "\n";
                return 1;
            }
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    ::sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);  // no SA_RESTART: a blocked read of standard input ends
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    // Opened only after all parsing succeeded; failure throws to main and exits 1.
    Pty pty;
    // Built after pty, so it is destroyed first and the link disappears before the terminal
    // closes.
    Link linkGuard(link, pty.Path());
    // std::endl flushes, so a program reading this output through a pipe gets the path at once.
    std::cout << pty.Path() << std::endl;

    bool announced = false;
    for (const auto& a : actions)
        if (!Run(pty, a, announced)) return gStop ? 0 : 1;

    if (fromStdin) {
        std::string line;
        while (!gStop) {
            const LineRead got = ReadStdinLine(line, exitAfter);
            // Silence for --exit-after ends the run at once, without the extra wait after the
            // input.
            if (got == LineRead::Silent) return 0;  // --exit-after ran out after the last hit
            if (got == LineRead::End) break;
            std::vector<Action> more;
            // Each line is parsed into its own vector. A line with an error is reported and sends
            // nothing, and reading goes on.
            if (!parser.Line(line, "", more, error)) {
                std::cerr << "board_simulator: " << error << "\n";
                continue;
            }
            for (const auto& a : more)
                if (!Run(pty, a, announced)) return gStop ? 0 : 1;
        }
    }

    // After the last hit, --exit-after gives the reader that long before the terminal closes; a
    // stop request cuts the wait short.
    if (exitAfter) {
        Wait(*exitAfter);
        return 0;
    }
    while (!gStop) TheClock().Sleep(100);
    // Without --exit-after the loop above keeps the terminal open until SIGINT or SIGTERM.
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // Catches what Pty and Link throw, so those failures print a message and exit 1.
        return Main(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "board_simulator: " << e.what() << "\n";
        return 1;
    }
}
