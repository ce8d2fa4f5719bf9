// The logger: what each level lets through, and how the configured level is applied.
#include "config/CLogs.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "support/Settings.h"

namespace {

// Clears the stream first so the result holds only this call's output, then logs one "m" under
// each of the five names, lowest first; what comes back is exactly what the current level let
// through, in that order.
std::string LogAllLevels(CLogs& logs, std::ostringstream& out) {
    out.str("");
    for (const char* level : {"NONE", "DEBUG", "WARNING", "ERROR", "FATAL"}) logs.Log(level, "m");
    return out.str();
}

TEST(CLogsTest, FilteringByLevel) {
    struct Case {
        int level;
        const char* printed;
        const char* why;
    };
    // Levels run from 1 to 4, and each lets through its own name and every higher one; NONE is
    // passed in every case yet expected in none.
    const Case cases[] = {
        {1, "[DEBUG] m\n[WARNING] m\n[ERROR] m\n[FATAL] m\n", "everything; NONE never"},
        {2, "[WARNING] m\n[ERROR] m\n[FATAL] m\n", "the default: warnings and above"},
        {3, "[ERROR] m\n[FATAL] m\n", "errors and above"},
        {4, "[FATAL] m\n", "fatal errors only"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        // A fresh logger for each case, so the starting-level check below sees the constructor's
        // value and not a level left behind by an earlier case.
        CLogs logs(out);
        EXPECT_EQ(logs.level, 1) << "everything is printed until the configuration is read";
        logs.level = c.level;
        EXPECT_EQ(LogAllLevels(logs, out), c.printed) << c.why;
    }
}

TEST(CLogsTest, UnknownLevelNameIsAProgrammingError) {
    std::ostringstream out;
    CLogs logs(out);
    // An unknown name throws instead of being dropped or printed, and the check below shows that
    // nothing reached the stream either.
    EXPECT_THROW(logs.Log("INFO", "x"), std::invalid_argument);
    EXPECT_THROW(logs.Log("debug", "x"), std::invalid_argument) << "names are upper case";
    EXPECT_EQ(out.str(), "");
}

TEST(CLogsTest, UpdateFacility) {
    std::ostringstream out;
    CLogs logs(out);
    // The announcement is itself a DEBUG line, and it still shows because the logger starts at
    // level 1; after it, only ERROR and FATAL pass.
    logs.UpdateFacility(3);
    EXPECT_EQ(out.str(), "[DEBUG] Updating debug facility from DEBUG to ERROR and above.\n");
    EXPECT_EQ(LogAllLevels(logs, out), "[ERROR] m\n[FATAL] m\n");

    struct Case {
        SettingValue value;
        int level;
        const char* why;
    };
    // The cases share one logger and run in order, each starting from the level the previous one
    // left: 3 stays through the four refusals, "2" lowers it to 2, 4 raises it to 4 and none
    // leaves it at 4. No case prints anything, so reordering them would change what is expected.
    const Case cases[] = {
        {0, 3, "below the range: ignored"},
        {5, 3, "above the range: ignored"},
        {"abc", 3, "no whole number: ignored"},
        {3, 3, "the same level: nothing to say"},
        {"2", 2, "a text holding a number counts"},
        {4, 4, "silent change: the DEBUG line is filtered out"},
        {SettingValue::MakeNone(), 4, "none: ignored"},
    };
    for (const auto& c : cases) {
        out.str("");
        logs.UpdateFacility(c.value);
        EXPECT_EQ(logs.level, c.level) << c.why;
        EXPECT_EQ(out.str(), "") << c.why;
    }
}

TEST(CLogsTest, SetConfigAppliesDebuglevel) {
    struct Case {
        std::string file;
        std::vector<std::string> argv;
        int level;
        const char* why;
    };
    // The out-of-range case expects 1, not the default 2, because a refused value leaves the level
    // the constructor set.
    const Case cases[] = {
        {"", {}, 2, "the default 2"},
        {"[SectionGlobals]\ndebuglevel=3\n", {}, 3, "from the file"},
        {"[SectionGlobals]\ndebuglevel=3\n", {"--debuglevel=1"}, 1, "the command line wins"},
        {"[SectionGlobals]\ndebuglevel=9\n", {}, 1, "out of range: ignored"},
        {"[SectionGlobals]\ndebuglevel=3\n", {"--debuglevel="}, 1, "an empty value reads as a bare flag, that is 1"},
    };
    for (const auto& c : cases) {
        // Settings builds the configuration from the file text and the arguments; SetConfig reads
        // debuglevel from it and keeps a pointer to that configuration.
        Settings s(c.file, c.argv);
        s.logs.SetConfig(s.config);
        EXPECT_EQ(s.logs.level, c.level) << c.why;
        EXPECT_EQ(s.logs.Config, &s.config);
    }
}

TEST(CLogsTest, SetConfigRefusesALevelThatIsNoWholeNumber) {
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"--debuglevel=high"}, {"--debuglevel=2.5"}}) {
        Settings s("", argv);
        // Unlike an out-of-range number, which is ignored, a value that is no whole number makes
        // SetConfig throw.
        EXPECT_THROW(s.logs.SetConfig(s.config), std::invalid_argument) << argv[0];
    }
}

}  // namespace
