// The built program's first steps, run as a player would start it: in a temporary HOME,
// from the build folder where its catalogues live.
#include "app/Startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/CArgs.h"
#include "support/Process.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Runs the built binary as a child process in a temporary HOME and checks its exit status, stdout
// and stderr at each start-up stage. The stages are help and bad options before any configuration,
// creating the configuration folder on first start, the debug level from the file or the command
// line, fatal start-up errors, and the optional phase timing marks. OndrelBinary::Run finds the
// binary through ONDREL_BINARY_DIR and passes extra environment variables to the child. The
// fixture's TempHome gives each test its own folder for writing configuration. kBanner and
// kCorrupted are the exact texts expected on a good start and on a failed start-up.
const char* const kBanner =
    "################ Welcome to Ondrel ##########################\n"
    "#      A Free, Open-Source and Open-Hardware Darts Game      #\n"
    "#             Please check the website to know more          #\n"
    "#               README.md               #\n"
    "#                     or check the Wiki                      #\n"
    "#         README.md         #\n"
    "#            or use --help for available options             #\n"
    "##############################################################\n";

// This text comes right before the "[FATAL] Error was" line when start-up itself fails. A
// configuration file that cannot be parsed gets a different message instead.
const char* const kCorrupted =
    "[FATAL] Unable to load internal first level dependancies or to create basic instances. Your download "
    "seems "
    "corrupted. Please download ondrel again.\n";

// gtest builds a new fixture for each test, so each test gets a fresh TempHome and a configuration
// written by one test never reaches another.
class OndrelBinary : public ::testing::Test {
  protected:
    ProcessResult Run(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {}) {
        const char* dir = std::getenv("ONDREL_BINARY_DIR");
        // A missing variable throws instead of skipping, so running these tests outside ctest
        // fails rather than passing silently.
        if (dir == nullptr) throw std::runtime_error("ONDREL_BINARY_DIR is not set (ctest sets it)");
        // argv[0] is the binary's full path, and the caller's arguments follow it unchanged.
        std::vector<std::string> argv{std::string(dir) + "/ondrel"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProcess(argv, env);
    }
    TempHome home;
};

TEST_F(OndrelBinary, HelpPageEndsWithStatusZero) {
    // Both spellings must print exactly CArgs::Usage() plus one newline to stdout, leave stderr
    // empty, and end with status 0.
    for (const char* option : {"--help", "-h"}) {
        ProcessResult r = Run({option});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.out, CArgs::Usage() + "\n") << option;
        EXPECT_EQ(r.err, "") << option;
    }
    EXPECT_FALSE(fs::exists(home.ConfigDir())) << "the help page comes before the configuration";
}

TEST_F(OndrelBinary, BadOptionPrintsTheParsersMessageAndEndsWithStatusOne) {
    // --so is a prefix of both --solo and --soundvolume, so the parser refuses it. The parser's
    // message goes to stderr and stdout stays empty.
    ProcessResult r = Run({"--so=1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("option '--so=1' is ambiguous; possibilities:"));
    EXPECT_THAT(r.err, HasSubstr("'--solo'"));
    EXPECT_THAT(r.err, HasSubstr("'--soundvolume'"));
    EXPECT_EQ(r.out, "") << "nothing else has started";
}

TEST_F(OndrelBinary, FirstStartCreatesTheFolderAndPrintsTheBanner) {
    // In an empty HOME the very first output line must be the folder-creation warning, before the
    // banner and before any section warnings.
    ProcessResult r = Run({});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, StartsWith("[WARNING] Creating folder " + home.ConfigDir().string() + "\n"));
    EXPECT_THAT(r.out, HasSubstr(kBanner));
    EXPECT_THAT(r.out,
                HasSubstr("[WARNING] Your config file does not contain a section named SectionKeys.\n"));
    EXPECT_TRUE(fs::is_directory(home.ConfigDir()));
    EXPECT_FALSE(fs::exists(home.ConfigDir() / "ondrel.cfg"))
        << "the file is written only after a calibration";
}

TEST_F(OndrelBinary, ConfiguredLevelFiltersWhatFollowsIt) {
    struct Case {
        std::string file;
        std::vector<std::string> args;
        bool localeWarning;
        const char* why;
    };
    // With no debuglevel given, level 2 shows the locale warning. Level 3 from the file hides it,
    // and --debuglevel=4 overrides the file's 1, so the warning is hidden there too.
    const Case cases[] = {
        {"[SectionGlobals]\n", {}, true, "level 2: warnings shown"},
        {"[SectionGlobals]\ndebuglevel=3\n", {}, false, "level 3 from the file"},
        {"[SectionGlobals]\ndebuglevel=1\n", {"--debuglevel=4"}, false, "the command line wins"},
    };
    for (const auto& c : cases) {
        home.WriteConfig(c.file);
        // No locale setting and the C locale: the localiser warns about its fallback.
        ProcessResult r =
            Run(c.args, {{"LC_ALL", "C.UTF-8"}, {"LANG", ""}, {"LC_MESSAGES", ""}, {"LANGUAGE", ""}});
        // Whatever the level, each run must still reach the banner and exit with status 0.
        EXPECT_EQ(r.status, 0) << c.why;
        EXPECT_THAT(r.out, HasSubstr(kBanner)) << c.why;
        EXPECT_EQ(r.out.find("Unable to map your locale") != std::string::npos, c.localeWarning)
            << c.why << r.out;
        // Before the level is applied everything shows: the missing sections are reported regardless.
        EXPECT_THAT(r.out,
                    HasSubstr("[WARNING] Your config file does not contain a section named SectionAdvanced."))
            << c.why;
    }
}

TEST_F(OndrelBinary, StartUpFailuresEndWithStatusOne) {
    struct Case {
        std::string file;
        std::vector<std::string> args;
        std::string printed;
        const char* why;
    };
    // A SectionGlobals given twice makes the file unreadable and prints only the configuration
    // message with the file's path. A debuglevel that is not a whole number from 1 to 4, from the
    // file or from the command line, prints kCorrupted followed by the reason.
    const Case cases[] = {
        {"[SectionGlobals]\nsolo=1\n[SectionGlobals]\n",
         {},
         "[FATAL] Your config file " + (home.ConfigDir() / "ondrel.cfg").string() +
             " contain errors. Correct them or rename this file (it will be regenerated).\n",
         "invalid configuration file"},
        {"[SectionGlobals]\ndebuglevel=loud\n",
         {},
         std::string(kCorrupted) +
             "[FATAL] Error was debuglevel must be a whole number from 1 to 4, not \"loud\"\n",
         "debuglevel in the file is no whole number"},
        {"[SectionGlobals]\n",
         {"--debuglevel=2.5"},
         std::string(kCorrupted) +
             "[FATAL] Error was debuglevel must be a whole number from 1 to 4, not \"2.5\"\n",
         "debuglevel on the command line is no whole number"},
    };
    for (const auto& c : cases) {
        home.WriteConfig(c.file);
        ProcessResult r = Run(c.args);
        EXPECT_EQ(r.status, 1) << c.why;
        EXPECT_THAT(r.out, HasSubstr(c.printed)) << c.why;
        // No failing case may get as far as printing the banner.
        EXPECT_THAT(r.out, Not(HasSubstr("Welcome to Ondrel"))) << c.why;
    }
}

// ONDREL_PHASE_TIMES makes start-up print its phases to stderr for measuring, in the order
// start-up runs them, with clocks that only go forward; without it nothing changes.
TEST_F(OndrelBinary, PhaseTimesArePrintedInStartUpOrderOnlyWhenAsked) {
    // A plain run comes first, so the timed run's stdout can be compared with it and shown to be
    // unchanged.
    const ProcessResult plain = Run({});
    // The wall clock is read just before the timed run starts. Every real_us mark is then
    // compared, as microseconds since the epoch, against that moment, while cpu_us starts from 0.
    const auto before = std::chrono::system_clock::now();
    const ProcessResult timed = Run({}, {{"ONDREL_PHASE_TIMES", "1"}});
    ASSERT_EQ(plain.status, 0) << plain.out << plain.err;
    ASSERT_EQ(timed.status, 0) << timed.out << timed.err;
    EXPECT_THAT(plain.err, Not(HasSubstr("ondrel-phase")));
    EXPECT_EQ(timed.out, plain.out) << "the marks go to stderr only";

    std::vector<std::string> names;
    long long lastReal =
        std::chrono::duration_cast<std::chrono::microseconds>(before.time_since_epoch()).count();
    long long lastCpu = 0;
    std::istringstream lines(timed.err);
    for (std::string line; std::getline(lines, line);) {
        // Lines without the "ondrel-phase " prefix are skipped, so other stderr output does not
        // disturb the parse.
        if (line.rfind("ondrel-phase ", 0) != 0) continue;
        std::istringstream words(line);
        std::string tag, name, realTag, cpuTag;
        long long real = 0, cpu = 0;
        // A mark reads as: tag, phase name, real_us, a number, cpu_us, a number. A line that does
        // not match ends the test there.
        ASSERT_TRUE(words >> tag >> name >> realTag >> real >> cpuTag >> cpu) << line;
        EXPECT_EQ(realTag, "real_us") << line;
        EXPECT_EQ(cpuTag, "cpu_us") << line;
        EXPECT_GE(real, lastReal) << line;
        EXPECT_GE(cpu, lastCpu) << line;
        // Each mark is compared with the previous one, so neither clock may go backwards between
        // phases.
        lastReal = real;
        lastCpu = cpu;
        names.push_back(name);
    }
    const std::vector<std::string> order{
        "main",       "config",      "locale", "video",    "image-ttf",     "fonts",  "window",
        "background", "first-frame", "sound",  "surfaces", "inputs-scores", "welcome"};
    // The names must match this exact sequence, with no phase missing, repeated or out of place.
    EXPECT_EQ(names, order) << timed.err;
}

TEST_F(OndrelBinary, FolderThatCannotBeCreatedEndsWithStatusOne) {
    // HOME points at a regular file, so the configuration folder under it cannot be created and
    // start-up fails with status 1.
    const fs::path notAFolder = home.Path() / "file";
    std::ofstream(notAFolder) << "x";
    ProcessResult r = Run({}, {{"HOME", notAFolder.string()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr(kCorrupted));
    EXPECT_THAT(r.out, HasSubstr("[FATAL] Error was "));
    EXPECT_THAT(r.out, Not(HasSubstr("Welcome to Ondrel")));
}

}  // namespace
