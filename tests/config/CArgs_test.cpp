// The command line: glibc's long-option rules, the answers GetValue relies on, the help
// page and the endings (0 for help, 1 for a bad option).
#include "config/CArgs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "config/CLogs.h"
#include "core/Exit.h"

namespace {

using ::testing::HasSubstr;

// Drives CArgs through Parse, which builds it from an argument list while capturing stdout and
// stderr, and catches the ExitRequest that help and bad options throw. Parse records the status,
// what was printed, the parsed option pairs and the plain words. Option pairs keep the full long
// name, or the short flag with its dash, and hold an empty value for a bare flag. Later tests
// build CArgs directly to check the lookups on those pairs: GetParamValue, GetParamValue2,
// GetGameType, GetArgument, the network getters that also fill GameName and NetAlias, and
// get_ip_address logging through a CLogs attached with SetLogs.
struct Parsed {
    int status = -1;  // -1: no ExitRequest
    std::string out;
    std::string err;
    std::vector<std::pair<std::string, std::string>> opts;
    std::vector<std::string> args;
};

// Capture starts before construction because CArgs prints its help page and error messages while
// it is being built. Both captures are collected after the try block, so they end whether or not
// ExitRequest was thrown.
Parsed Parse(const std::vector<std::string>& argv) {
    Parsed p;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        CArgs a(argv);
        // opts and args are copied out inside the try, because the CArgs object goes out of scope
        // at its end.
        p.opts = a.opts;
        p.args = a.args;
    } catch (const ExitRequest& e) {
        p.status = e.Status();
    }
    p.err = testing::internal::GetCapturedStderr();
    p.out = testing::internal::GetCapturedStdout();
    return p;
}

using Opts = std::vector<std::pair<std::string, std::string>>;

TEST(CArgsTest, ParsingRules) {
    struct Case {
        std::vector<std::string> argv;
        Opts opts;
        std::vector<std::string> args;
        const char* why;
    };
    // A unique prefix is stored under the full name, so --sol=3 becomes --solo with 3. An exact
    // name beats a longer option it prefixes, as --clear-db does over --clear-local-db. The first
    // plain word, or --, stops option parsing, and everything after it is kept as plain words.
    const Case cases[] = {
        {{"--solo=0"}, {{"--solo", "0"}}, {}, "value after ="},
        {{"--solo", "0"}, {{"--solo", "0"}}, {}, "value as the next argument"},
        {{"--sol=3"}, {{"--solo", "3"}}, {}, "unique prefix is kept under the full name"},
        {{"--full"}, {{"--fullscreen", ""}}, {}, "first four letters of fullscreen"},
        {{"--masterclosegame"}, {{"--masterclosegames", ""}}, {}, "the help page's spelling is a prefix"},
        {{"--clear-db"}, {{"--clear-db", ""}}, {}, "exact name wins over the longer clear-local-db"},
        {{"--solo="}, {{"--solo", ""}}, {}, "empty value"},
        {{"--solo=1", "--solo=2"}, {{"--solo", "1"}, {"--solo", "2"}}, {}, "repeats kept in order"},
        {{"-N", "x", "-ay"}, {{"-N", "x"}, {"-a", "y"}}, {}, "short options with values are accepted"},
        {{"play", "--solo=1"}, {}, {"play", "--solo=1"}, "parsing stops at the first plain word"},
        {{"--noserial", "foo", "bar"}, {{"--noserial", ""}}, {"foo", "bar"}, "plain words after options"},
        {{"--solo=1", "--", "--resx=5"}, {{"--solo", "1"}}, {"--resx=5"}, "-- ends the options"},
        {{"--localplayers=foo,bar", "--gametype", "local"},
         {{"--localplayers", "foo,bar"}, {"--gametype", "local"}},
         {},
         "direct play"},
    };
    for (const auto& c : cases) {
        Parsed p = Parse(c.argv);
        // Status -1 means construction returned normally. stderr is shown on failure so the
        // parser's complaint is visible.
        EXPECT_EQ(p.status, -1) << c.why << "\n" << p.err;
        EXPECT_EQ(p.opts, c.opts) << c.why;
        EXPECT_EQ(p.args, c.args) << c.why;
    }
}

TEST(CArgsTest, BadOptionsPrintTheParsersMessageAndEndWithStatusOne) {
    struct Case {
        std::vector<std::string> argv;
        std::vector<std::string> message;
        const char* why;
    };
    // Each bad option ends with status 1 and leaves stdout empty, even when --help comes before
    // it.
    const Case cases[] = {
        {{"--so=1"},
         {"option '--so=1' is ambiguous; possibilities:", "'--solo'", "'--soundvolume'"},
         "ambiguous prefix"},
        {{"--noserial=1"}, {"option '--noserial' doesn't allow an argument"}, "flag given a value"},
        {{"--solo"}, {"option '--solo' requires an argument"}, "missing value"},
        {{"--bogus"}, {"unrecognized option '--bogus'"}, "unknown option"},
        {{"-x"}, {"invalid option -- 'x'"}, "unknown short option"},
        {{"--help", "--bogus"}, {"unrecognized option '--bogus'"}, "a bad option wins over help"},
    };
    for (const auto& c : cases) {
        Parsed p = Parse(c.argv);
        EXPECT_EQ(p.status, 1) << c.why;
        for (const auto& m : c.message) EXPECT_THAT(p.err, HasSubstr(m)) << c.why;
        EXPECT_EQ(p.out, "") << c.why;
    }
}

// The page as the documentation lays it out: text, tab count, text after the tabs.
std::string ExpectedHelpPage() {
    // Each line is its text, then that many tab characters, then the description. For example
    // {"--resx=", 3, "X resolution (pixels)"} becomes "--resx=", three tabs, "X resolution
    // (pixels)" and a newline.
    struct Line {
        const char* text;
        int tabs;
        const char* after;
    };
    const Line lines[] = {
        {"--- Ondrel Help Page ---", 0, ""},
        {"", 0, ""},
        {"[ Main options ]", 0, ""},
        {"--help | -h", 2, "print this help page"},
        {"--soundvolume=", 2, "set sound volume (%)"},
        {"--debuglevel=", 2, "verbosity level (1-4) 1:Debug 2:Warnings 3:Errors 4:Fatal errors"},
        {"--solo=", 3, "time between players (s) (0 means you need to push PLAYER)"},
        {"--fullscreen", 2, "enable fullscreen (bypass resx and resy)"},
        {"--resx=", 3, "X resolution (pixels)"},
        {"--resy=", 3, "Y resolution (pixels)"},
        {"--config=", 2, "use an alternate config file (relative to your $HOME/.ondrel config folder)"},
        {"--scoreonlogo", 2, "display score on logo instead of displaying it on the middle of the screen"},
        {"", 0, ""},
        {"[ Network options ]", 0, ""},
        {"--netgamename=", 2, "preset network game name"},
        {"--servername=", 2, "preset network game server or ip address"},
        {"--serveralias=", 2,
         "preset network server alias (usefull to send to master server a public IP / behind NAT)"},
        {"--serverport=", 2, "listen or join server on that port. (Default 5005)."},
        {"--masterport=", 2, "listen or join master server on that port (default 5006)"},
        {"", 0, ""},
        {"[ Servers options ]", 0, ""},
        {"--listen=", 2, "listening interface (server & master server only). Default is eth0."},
        {"--serverport=", 2, "listen or join server on that port. (Default 5005)."},
        {"--masterport=", 2, "listen or join master server on that port (default 5006)"},
        {"--notifications=", 1, "Enable (1) or disable (0) Master Server notifications (default 0)"},
        {"--clear-db", 1, "Clear all games history when launching the Master Server (default 0)"},
        {"", 0, ""},
        {"[ Advanced options ]", 0, ""},
        {"--locale=", 2,
         "Select ondrel interface language (en_GB, fr_FR, es_ES, de_DE... more languages soon !)"},
        {"--bypass-stats", 2, "bypass stats updates"},
        {"--noserial", 2, "bypass serial connexion test"},
        {"--serialport=", 2, "specify serial port to use"},
        {"--serialspeed=", 2, "specify serial speed"},
        {"--mastertest", 2, "create fake games in MasterServer (test purpose)"},
        {"--masterclosegame", 2, "close all open games on this Master Server (cleaning purpose)"},
        {"--animationduration=", 1, "duration for every round animation (ms default:5)"},
        {"--forcecalibration", 1, "force board calibration even if config file already exists"},
        {"", 0, ""},
        {"[ Direct-Play Mode ]", 0, ""},
        {"Note : direct play allow you to launch a game without using menus - please refer to the wiki", 0,
         ""},
        {"--gametype=", 2, "preset game type : only \"local\" is supported for now. No default."},
        {"--selectedgame=", 2, "preset game selection (case sensitive). No default."},
        {"--localplayers=", 2, "preset players name, comma separated, lower case. No Default."},
        {"", 3, "exemple : --localplayers=foo,bar"},
    };
    std::string page;
    // The tab count is cast to size_t for the std::string fill constructor. A count of 0 adds
    // nothing, which leaves headings and empty lines as bare text.
    for (const auto& l : lines)
        page += std::string(l.text) + std::string(static_cast<std::size_t>(l.tabs), '\t') + l.after + "\n";
    return page + "\n";  // the printed page ends with one more empty line
}

TEST(CArgsTest, HelpPrintsThePageByteForByteAndEndsWithStatusZero) {
    // Help is recognised by long name, short name, the prefix --he, and among other options. Every
    // form prints the same page with status 0 and nothing on stderr.
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--he"}, {"--solo=1", "-h", "--resx=5"}}) {
        Parsed p = Parse(argv);
        EXPECT_EQ(p.status, 0) << argv[0];
        EXPECT_EQ(p.out, ExpectedHelpPage()) << argv[0];
        EXPECT_EQ(p.err, "");
    }
    // Usage() holds every line with its own newline, and printing adds the final empty line, so
    // Usage() plus "\n" equals the page.
    EXPECT_EQ(CArgs::Usage() + "\n", ExpectedHelpPage());
}

TEST(CArgsTest, ParamValueAnswers) {
    // One parse holds repeats, a bare flag, an empty value and a repeated short option, so each
    // lookup rule is checked against the same pairs.
    CArgs a(
        std::vector<std::string>{"--solo=1", "--noserial", "--resx=", "--solo=2", "-N", "n1", "-N", "n2"});
    struct Case {
        SettingValue got;
        SettingValue want;
        const char* why;
    };
    // GetParamValue2 takes the bare name and returns the first value; it returns true for a flag
    // or an empty value and false when the option is absent. GetParamValue needs the exact stored
    // name with dashes and returns the last value. GetGameType accepts only "local".
    const Case cases[] = {
        {a.GetParamValue2("solo"), "1", "first occurrence wins for settings"},
        {a.GetParamValue("--solo"), "2", "last occurrence wins for the exact name"},
        {a.GetParamValue2("noserial"), true, "a bare flag is true"},
        {a.GetParamValue2("resx"), true, "an empty value counts as given"},
        {a.GetParamValue2("resy"), false, "absent"},
        {a.GetParamValue2("N"), "n1", "short option found by its letter"},
        {a.GetParamValue("-N"), "n2", "short option, last wins"},
        {a.GetParamValue("solo"), false, "GetParamValue wants the dashes"},
        {CArgs::GetGameType("local"), "local", "local direct play"},
        {CArgs::GetGameType("net"), false, "other types are refused"},
        {CArgs::GetGameType(false), false, "not set"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.why;

    // GetArgument matches only the plain words after the options, never the text of an option.
    CArgs plain(std::vector<std::string>{"--solo=1", "go", "now"});
    EXPECT_TRUE(plain.GetArgument("go"));
    EXPECT_TRUE(plain.GetArgument("now"));
    EXPECT_FALSE(plain.GetArgument("--solo=1"));
}

TEST(CArgsTest, NetworkLookups) {
    // With no arguments, every network getter answers false.
    CArgs none(std::vector<std::string>{});
    EXPECT_FALSE(none.NetRequested());
    EXPECT_EQ(none.NetGameName(), false);
    EXPECT_EQ(none.GetNetAlias(), false);
    EXPECT_EQ(none.GetNetServer(), false);
    EXPECT_EQ(none.GetNetPort(), false);

    // GetNetServer and GetNetPort return the stored text, so the port stays the string "5010".
    CArgs server(std::vector<std::string>{"--servername=host1", "--serverport=5010", "--netgamename=friday"});
    EXPECT_TRUE(server.NetRequested());
    EXPECT_EQ(server.NetGameName(), "friday");
    EXPECT_EQ(server.GameName, "friday");
    EXPECT_EQ(server.GetNetServer(), "host1");
    EXPECT_EQ(server.GetNetAlias(), "host1") << "the alias falls back to the server name";
    EXPECT_EQ(server.NetAlias, "host1");
    EXPECT_EQ(server.GetNetPort(), "5010");

    CArgs alias(std::vector<std::string>{"--servername=host1", "--serveralias=public.example.org"});
    EXPECT_EQ(alias.GetNetAlias(), "public.example.org");
    EXPECT_TRUE(CArgs(std::vector<std::string>{"--localplayers=a"}).NetRequested());
}

TEST(CArgsTest, IpAddressOfAnInterfaceOrOfAnAddress) {
    // Logs are written to a string stream through SetLogs, so the lookup's debug and warning lines
    // can be checked.
    std::ostringstream log;
    CLogs logs(log);
    CArgs a(std::vector<std::string>{});
    a.SetLogs(logs);

    EXPECT_EQ(a.get_ip_address("lo"), "127.0.0.1");
    EXPECT_THAT(log.str(), HasSubstr("[DEBUG] Found thoses interfaces : "));
    EXPECT_THAT(log.str(), HasSubstr("[DEBUG] Searching address matching interface name : lo"));
    EXPECT_THAT(log.str(), ::testing::Not(HasSubstr("WARNING")));

    // The log is emptied so the warning checked next comes only from the address lookup.
    log.str("");
    EXPECT_EQ(a.get_ip_address("127.0.0.1"), "127.0.0.1") << "an address of this machine is its own answer";
    EXPECT_THAT(log.str(),
                HasSubstr("[WARNING] Ip lookup from interface name (127.0.0.1) failed. Trying from IP."));

    // An unknown interface name and an address no interface has both return nullopt instead of a
    // string.
    EXPECT_EQ(a.get_ip_address("no-such-interface0"), std::nullopt);
    EXPECT_EQ(a.get_ip_address("192.0.2.77"), std::nullopt) << "a documentation address no interface has";
}

}  // namespace
