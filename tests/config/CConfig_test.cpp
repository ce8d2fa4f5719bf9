// The configuration store with real files in a temporary HOME: precedence of the
// answers, the file's sections, the written file and the serial port search.
#include "config/CConfig.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "config/CArgs.h"
#include "config/CLogs.h"
#include "core/Exit.h"
#include "support/Child.h"
#include "support/Settings.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The store before any section is read, for the cases that end the program while reading.
struct Store {
    // The configuration file is written only when text is non-empty, so an empty text means there
    // is no file at all. CConfig is built last, once the file is in place. Unlike Settings, Store
    // reads no section here, so a test can call ReadConfigFile itself and catch the exit it
    // causes.
    explicit Store(const std::string& text = "", const std::vector<std::string>& argv = {})
        : args(argv), logs(log) {
        if (!text.empty()) home.WriteConfig(text);
        config = std::make_unique<CConfig>(args, logs);
    }
    // Returns the status carried by ExitRequest when reading ends the program. It returns -1 when
    // ReadConfigFile comes back normally, which is how the folder case below tells "read without
    // ending" apart from status 1.
    int ReadStatus(const std::string& section) {
        try {
            config->ReadConfigFile(section);
        } catch (const ExitRequest& e) {
            return e.Status();
        }
        return -1;
    }
    // The default file name inside the config folder. When --config is given, the path really used
    // is config->pathfile, so tests of that option compare against pathfile instead.
    std::string Path() const { return (home.ConfigDir() / "ondrel.cfg").string(); }

    // Members are built in declaration order, so log exists before logs takes it, and args and
    // logs exist before the constructor body builds config. Destruction runs in reverse: config
    // goes first, before the logs it writes to, and the temporary home is removed last.
    TempHome home;
    CArgs args;
    std::ostringstream log;
    CLogs logs;
    std::unique_ptr<CConfig> config;
};

// The answer comes from the command line first, then the file, then the built-in default. Values
// from the file or the command line come back as text, such as "5000". Defaults keep their own
// type, such as the whole number 2000, false or none, and the cases compare against exactly that
// type.
TEST(CConfigTest, GetValuePrecedence) {
    struct Case {
        std::string file;
        std::vector<std::string> argv;
        const char* section;
        const char* key;
        SettingValue want;
        const char* why;
    };
    // Notable cases: the value may follow as the next argument ("--solo", "0"), and after a plain
    // word like "play" later options are not read. Key names are lowered ("NBCOL" matches
    // "nbcol"). A command-line option answers for any section, even Cricket. An empty section or
    // key name gives false rather than ending the program.
    const Case cases[] = {
        {"[SectionGlobals]\nsolo:5000\n",
         {"--solo=0"},
         "SectionGlobals",
         "solo",
         "0",
         "command line over the file"},
        {"[SectionGlobals]\nsolo:5000\n",
         {"--solo", "0"},
         "SectionGlobals",
         "solo",
         "0",
         "value as next argument"},
        {"[SectionGlobals]\nsolo:5000\n", {}, "SectionGlobals", "solo", "5000", "the file over the default"},
        {"[SectionGlobals]\nresx:800\n", {}, "SectionGlobals", "solo", 2000, "the default, a whole number"},
        {"", {}, "SectionGlobals", "solo", 2000, "no file at all"},
        {"[SectionGlobals]\nsolo:5000\n",
         {"play", "--solo=0"},
         "SectionGlobals",
         "solo",
         "5000",
         "an option after a plain word is no option"},
        {"[SectionGlobals]\nNBCOL = 7\n", {}, "SectionGlobals", "nbcol", "7", "keys read in lower case"},
        {"", {"--nbcol=9"}, "Cricket", "nbcol", "9", "the command line answers for any section"},
        {"[SectionAdvanced]\nservername=files.example.org\n",
         {},
         "SectionAdvanced",
         "servername",
         "files.example.org",
         "text setting from the file"},
        {"", {}, "SectionAdvanced", "servername", "localhost", "game server default"},
        {"", {}, "SectionGlobals", "masterserver", "localhost", "master server default"},
        {"", {}, "SectionGlobals", "serialport", SettingValue::MakeNone(), "none is a default of its own"},
        {"", {}, "SectionGlobals", "locale", false, "false is a default of its own"},
        {"", {}, "Server", "notifications-passsword", SettingValue::MakeNone(), "the key with three s"},
        {"[SectionKeys]\nT20:a\n", {}, "SectionKeys", "t20", "a", "calibrated key"},
        {"", {}, "SectionKeys", "missdart", "", "keys default to the empty text"},
        {"[Cricket]\ndrinkscore=300\n",
         {},
         "Cricket",
         "drinkscore",
         "300",
         "a game's section read on request"},
        {"", {}, "", "solo", false, "no section"},
        {"", {}, "SectionGlobals", "", false, "no key"},
    };
    // Each case gets fresh Settings, so no file, argument or log carries over from the case
    // before.
    for (const auto& c : cases) {
        Settings s(c.file, c.argv);
        // Settings reads the fixed sections itself, as the warnings in
        // MissingSectionsGiveEmptyTables show. A game's section is read only on request, so this
        // read is what lets the drinkscore case find 300.
        s.config.ReadConfigFile("Cricket");
        EXPECT_EQ(s.config.GetValue(c.section, c.key), c.want) << c.why;
    }
}

// IsOn is false for an empty value, for "0", for "False" and for " OFF" (case and spaces ignored),
// and for a value whose % makes it unreadable. It is true for "1", for a bare command-line flag
// and for any other text such as "yes". The command line wins even over a 0 in the file.
TEST(CConfigTest, FlagTruth) {
    struct Case {
        std::string file;
        std::vector<std::string> argv;
        const char* key;
        bool on;
        const char* why;
    };
    const Case cases[] = {
        {"[SectionAdvanced]\nnoserial=1\n", {}, "noserial", true, "1 in the file"},
        {"[SectionAdvanced]\nnoserial=0\n",
         {},
         "noserial",
         false,
         "0 in the file, as the template writes it"},
        {"[SectionAdvanced]\nnoserial=\n", {}, "noserial", false, "empty in the file"},
        {"", {}, "noserial", false, "missing: the default false"},
        {"", {"--noserial"}, "noserial", true, "a bare flag on the command line"},
        {"[SectionAdvanced]\nnoserial=0\n", {"--noserial"}, "noserial", true, "the flag wins over the file"},
        {"[SectionAdvanced]\nclear-local-db:0\n", {}, "clear-local-db", false, "0 leaves the database alone"},
        {"[SectionAdvanced]\nforcecalibration:yes\n", {}, "forcecalibration", true, "any other text is on"},
        {"[SectionAdvanced]\nclear-local-db: False\n",
         {},
         "clear-local-db",
         false,
         "False in the file is off"},
        {"[SectionAdvanced]\nnoserial = OFF\n", {}, "noserial", false, "OFF in the file is off"},
        {"[SectionAdvanced]\nlocalplayers=%oops\n", {}, "localplayers", false, "an unreadable value is off"},
    };
    for (const auto& c : cases) {
        Settings s(c.file, c.argv);
        EXPECT_EQ(s.config.GetValue("SectionAdvanced", c.key).IsOn(), c.on) << c.why;
    }
}

// Passing false as the third argument makes a missing key answer false quietly, which the absence
// of FATAL checks. Without it the key is required: with no command line, file or default value,
// GetValue logs FATAL and throws ExitRequest with status 1.
TEST(CConfigTest, RequiredSettingMissingEverywhereEndsWithStatusOne) {
    Settings s;
    EXPECT_EQ(s.config.GetValue("SectionGlobals", "nosuchkey", false), false);
    EXPECT_THAT(s.log.str(), Not(HasSubstr("FATAL")));
    try {
        s.config.GetValue("SectionGlobals", "nosuchkey");
        ADD_FAILURE() << "no ExitRequest";
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.Status(), 1);
    }
    EXPECT_THAT(s.log.str(),
                HasSubstr("[FATAL] Error getting required config value nosuchkey. No command line, no "
                          "config found, no default. Abort\n"));
}

// Each fixed section missing from the file gets its own WARNING, but the one that is present gets
// none. Clearing the log first lets the exact comparison cover only the game section read. That
// read returns false and logs two DEBUG lines instead of a warning, leaving an empty table.
TEST(CConfigTest, MissingSectionsGiveEmptyTables) {
    Settings s("[SectionGlobals]\nsolo=1\n");
    const std::string log = s.log.str();
    EXPECT_THAT(log, HasSubstr("[WARNING] Your config file does not contain a section named SectionKeys.\n"));
    EXPECT_THAT(log,
                HasSubstr("[WARNING] Your config file does not contain a section named SectionAdvanced.\n"));
    EXPECT_THAT(log, Not(HasSubstr("section named SectionGlobals.")));
    EXPECT_TRUE(s.config.Section("SectionKeys").empty());

    s.log.str("");
    EXPECT_FALSE(s.config.ReadConfigFile("Cricket"));
    EXPECT_EQ(s.log.str(),
              "[DEBUG] Working on section Cricket of your config file.\n"
              "[DEBUG] Don't forget that you may create section named Cricket to customize Ondrel\n");
    EXPECT_TRUE(s.config.Section("Cricket").empty());
}

// Iterating the section gives keys in file order, lowered, so the map keeps insertion order rather
// than sorting. Writing a new file and reading again replaces the whole section: t20, absent from
// the new text, falls back to its empty default instead of keeping "a".
TEST(CConfigTest, ReadingKeepsFileOrderAndReplacesTheSection) {
    Settings s("[SectionKeys]\nT20:a\nS1:b\nDB:c\n");
    std::vector<std::string> keys;
    for (const auto& [k, v] : s.config.Section("SectionKeys")) keys.push_back(k + "=" + v.Text());
    EXPECT_EQ(keys, (std::vector<std::string>{"t20=a", "s1=b", "db=c"}));

    s.home.WriteConfig("[SectionKeys]\nS1:z\n");
    EXPECT_TRUE(s.config.ReadConfigFile("SectionKeys"));
    EXPECT_EQ(s.config.Section("SectionKeys").size(), 1u) << "a new read replaces the old section";
    EXPECT_EQ(s.config.GetValue("SectionKeys", "s1"), "z");
    EXPECT_EQ(s.config.GetValue("SectionKeys", "t20"), "") << "back to the default";
}

// A key the board can never send, or a character two keys share, is named when the keys
// are read, not found out dart by dart. A target skipped at calibration is left empty.
TEST(CConfigTest, KeysTheBoardCannotSendAreNamed) {
    // Each case is a SectionKeys body. An empty warning means no "of section SectionKeys" text may
    // appear. The empty t20 value in the first case is accepted as a skipped target. A duplicate
    // character names both keys and the one that wins the hit (D20).
    struct Case {
        std::string keys;
        std::string warning;  // empty: no WARNING
    } cases[] = {
        {"s20:a\nd20:b\nt20:\n", ""},
        {"s20:ab\n", "Key s20 of section SectionKeys in {} is \"ab\": the board sends one plain character"},
        {"s20:\u00e9\n", "Key s20 of section SectionKeys in {} is \"\u00e9\""},
        {"s20:a\nd20:a\n", "Keys s20 and d20 of section SectionKeys in {} hold the same character \"a\": a hit "
                           "on it counts as D20."},
    };
    for (const auto& c : cases) {
        Settings s("[SectionKeys]\n" + c.keys);
        const std::string log = s.log.str();
        if (c.warning.empty()) {
            EXPECT_THAT(log, Not(HasSubstr("of section SectionKeys"))) << c.keys;
        } else {
            std::string expected = c.warning;
            // The expected text holds {} where the file's path goes. The first {} is swapped for
            // pathfile, because the path lies in a temporary home that is known only at run time.
            expected.replace(expected.find("{}"), 2, s.config.pathfile);
            EXPECT_THAT(log, HasSubstr("[WARNING] " + expected)) << c.keys;
        }
    }
}

// A lone % (as in "20%") cannot be expanded. Only that key becomes none and is logged as an ERROR
// with a DEBUG line giving the reason. The %(resx)s reference in blinktime still expands to resx's
// 1200, and resx itself draws no error.
TEST(CConfigTest, BadPercentSpoilsOnlyItsKey) {
    Settings s("[SectionGlobals]\nsolo=20%\nresx=1200\nblinktime=%(resx)s\n");
    EXPECT_TRUE(s.config.GetValue("SectionGlobals", "solo").IsNone());
    EXPECT_EQ(s.config.GetValue("SectionGlobals", "resx"), "1200");
    EXPECT_EQ(s.config.GetValue("SectionGlobals", "blinktime"), "1200");
    EXPECT_THAT(s.log.str(),
                HasSubstr("[ERROR] Configuration issue with this option : solo\n[DEBUG] Error was : "));
    EXPECT_THAT(s.log.str(), Not(HasSubstr("option : resx")));
}

// A repeated section, a key given twice in different case, a line with no separator, and a key
// before any section header all make the file invalid.
TEST(CConfigTest, InvalidFileEndsWithStatusOne) {
    struct Case {
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {"[SectionGlobals]\nsolo=1\n[SectionKeys]\nS20:a\n[SectionGlobals]\nresx=5\n", "section twice"},
        {"[SectionKeys]\nS20:a\ns20:b\n", "key twice, spelt in two cases"},
        {"[SectionKeys]\nS20:a\nhello\n", "stray line"},
        {"solo=1\n[SectionGlobals]\n", "key before a section"},
    };
    for (const auto& c : cases) {
        // Store is used rather than Settings, because Settings would already have read the fixed
        // sections.
        Store st(c.text);
        // Any section: the whole file is invalid, even where the fault lies elsewhere.
        EXPECT_EQ(st.ReadStatus("SectionAdvanced"), 1) << c.why;
        EXPECT_THAT(st.log.str(), HasSubstr("[FATAL] Your config file " + st.Path() +
                                            " contain errors. Correct them or rename this file (it will be "
                                            "regenerated).\n"))
            << c.why;
    }
}

// Three cases: no file, a file, and --config.
TEST(CConfigTest, CheckConfigFileAndItsPaths) {
    {
        // With no file, CheckConfigFile creates the config folder, logs exactly one WARNING naming
        // it, and leaves configfileexists false. userpath is the temporary home itself, while
        // pathfile lies inside the config folder.
        Store st;
        st.config->CheckConfigFile();
        EXPECT_FALSE(st.config->configfileexists);
        EXPECT_TRUE(fs::is_directory(st.home.ConfigDir()));
        EXPECT_EQ(st.log.str(), "[WARNING] Creating folder " + st.home.ConfigDir().string() + "\n");
        EXPECT_EQ(st.config->userpath, st.home.Path().string());
        EXPECT_EQ(st.config->pathfile, st.Path());
    }
    {
        Store st("[SectionGlobals]\n");
        st.config->CheckConfigFile();
        EXPECT_TRUE(st.config->configfileexists);
        EXPECT_EQ(st.log.str(), "[DEBUG] Config file " + st.Path() + " exists. We use it so...\n");
    }
    {
        // The --config name is resolved when CConfig is built, before CheckConfigFile. That is why
        // pathfile and the DEBUG line are checked right after construction, and why the file can
        // be written afterwards and still be found.
        Store st("", {"--config=other.cfg"});
        st.home.WriteConfig("[SectionGlobals]\nsolo=7\n", "other.cfg");
        EXPECT_EQ(st.config->pathfile, (st.home.ConfigDir() / "other.cfg").string());
        EXPECT_THAT(st.log.str(), HasSubstr("[DEBUG] Using alternative config file other.cfg\n"));
        st.config->CheckConfigFile();
        EXPECT_TRUE(st.config->configfileexists);
        st.config->ReadConfigFile("SectionGlobals");
        EXPECT_EQ(st.config->GetValue("SectionGlobals", "solo"), "7");
    }
}

// Whole numbers outside their range are pulled to the nearest bound: nbcol -1 gives 6, soundvolume
// 500 gives 100, and serverport 70000 gives 65535. Text that is no number, such as "abc" for
// serialspeed, gives the default 9600 instead. Unknown keys, even in SectionKeys (t21), are named
// but their value is still returned.
TEST(CConfigTest, SettingsThatCannotBeUsedAreNamedWithWhatIsUsedInstead) {
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        SettingValue used;
        const char* warning;  // after "[WARNING] ", with {} for the file's path
    };
    const Case cases[] = {
        {"[SectionGlobals]\nnbcol:-1\n", "SectionGlobals", "nbcol", 6LL,
         "Setting nbcol of section SectionGlobals in {} is \"-1\", outside 6 to 64: 6 is used instead"},
        {"[SectionGlobals]\nsoundvolume:500\n", "SectionGlobals", "soundvolume", 100LL,
         "Setting soundvolume of section SectionGlobals in {} is \"500\", outside 0 to 100: 100 is used "
         "instead"},
        {"[SectionGlobals]\nserialspeed:abc\n", "SectionGlobals", "serialspeed", 9600LL,
         "Setting serialspeed of section SectionGlobals in {} is \"abc\", not a whole number from 1 to "
         "4000000: "
         "9600 is used instead"},
        {"[SectionAdvanced]\nserverport: 70000\n", "SectionAdvanced", "serverport", 65535LL,
         "Setting serverport of section SectionAdvanced in {} is \"70000\", outside 1 to 65535: 65535 is "
         "used "
         "instead"},
        {"[SectionGlobals]\ncolour:red\n", "SectionGlobals", "colour", "red",
         "Unknown setting colour (value \"red\") in section SectionGlobals of {}: ignored"},
        {"[SectionKeys]\nt21:x\n", "SectionKeys", "t21", "x",
         "Unknown setting t21 (value \"x\") in section SectionKeys of {}: ignored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Settings s(c.file);
        // The third argument false keeps a missing key from ending the program. The value compared
        // is the one actually used after range checking, as a whole number (6LL), not the text
        // from the file.
        EXPECT_EQ(s.config.GetValue(c.section, c.key, false), c.used);
        const std::string path = s.config.pathfile;
        std::string warning = c.warning;
        warning.replace(warning.find("{}"), 2, path);
        EXPECT_THAT(s.log.str(), HasSubstr("[WARNING] " + warning + "\n"));
    }
    // Values in range, and keys of a game's own section, pass without a word.
    Settings fine(
        "[SectionGlobals]\nnbcol:7\nsoundvolume: "
        "0\n[SectionAdvanced]\nserverport=5005\n[SectionKeys]\nt20=a\n"
        "[Cricket]\nmyoption=1\n");
    // Reading Cricket here checks that keys in a game's section, such as myoption, are not tested
    // against the known settings.
    fine.config.ReadConfigFile("Cricket");
    EXPECT_THAT(fine.log.str(), Not(HasSubstr("[WARNING]")));
    EXPECT_EQ(fine.config.GetValue("SectionGlobals", "nbcol"), "7");
}

// Four ways the file cannot be used: it is a folder, a --config file is missing, --config gives an
// absolute path, or the file cannot be read.
TEST(CConfigTest, SettingsFilesThatCannotBeReadAreNamed) {
    {
        // A folder where the file should be: no settings, and no FATAL for an "invalid" file.
        Store st;
        // A folder at the file's path counts as no file. Reading then returns normally (-1) and
        // uses defaults, instead of treating the folder as an invalid file with status 1.
        fs::create_directories(st.Path());
        st.config->CheckConfigFile();
        EXPECT_FALSE(st.config->configfileexists);
        EXPECT_EQ(st.ReadStatus("SectionGlobals"), -1) << "read without ending the program";
        EXPECT_THAT(st.log.str(),
                    HasSubstr("[WARNING] The settings file " + st.Path() +
                              " is a folder: no settings are read from it, the built-in defaults "
                              "are used\n"));
    }
    {
        Store st("", {"--config=mine.cfg"});
        st.config->CheckConfigFile();
        EXPECT_THAT(st.log.str(),
                    HasSubstr("[WARNING] The settings file " + (st.home.ConfigDir() / "mine.cfg").string() +
                              " given with --config does not exist: the built-in defaults are used "
                              "until a calibration writes it\n"));
    }
    {
        // An absolute --config path is not used as given. It is joined under the config folder, so
        // /etc/ondrel.cfg becomes <config folder>/etc/ondrel.cfg, and the warning names both
        // paths.
        Store st("", {"--config=/etc/ondrel.cfg"});
        const std::string inside = (st.home.ConfigDir() / "etc/ondrel.cfg").string();
        EXPECT_EQ(st.config->pathfile, inside);
        EXPECT_THAT(st.log.str(),
                    HasSubstr("[WARNING] --config /etc/ondrel.cfg is an absolute path, but the settings "
                              "file is looked for in " +
                              st.home.ConfigDir().string() + ": " + inside + " is used\n"));
    }
    {
        // A file its reader may not open: root reads everything, so the reader is nobody.
        Store st("[SectionGlobals]\nsolo=5\n");
        // Others get only execute on the two folders, just enough to pass through to the file. The
        // file keeps only owner_write, so no plain reader, owner included, may read it.
        fs::permissions(st.home.Path(), fs::perms::owner_all | fs::perms::others_exec);
        fs::permissions(st.home.ConfigDir(), fs::perms::owner_all | fs::perms::others_exec);
        fs::permissions(st.Path(), fs::perms::owner_write);
        // The reading happens in a child process. It exits 0 only when solo still has its default
        // 2000, meaning the unreadable file gave no values and did not end the program.
        const ChildResult child = RunChild(
            [&](std::ostream& log) {
                CLogs logs(log);
                CConfig config(st.args, logs);
                config.CheckConfigFile();
                config.ReadConfigFile("SectionGlobals");
                return config.GetValue("SectionGlobals", "solo") == SettingValue(2000) ? 0 : 1;
            },
            true);
        EXPECT_EQ(child.status, 0) << child.log;
        EXPECT_THAT(child.log, HasSubstr("[WARNING] Cannot read the settings file " + st.Path() +
                                         " (Permission denied): the built-in defaults are used\n"));
    }
}

// localplayers is split on commas into names. Unset and set-to-nothing both give an empty list,
// not a list holding one empty name.
TEST(CConfigTest, PlayersNames) {
    struct Case {
        std::string file;
        std::vector<std::string> argv;
        std::vector<std::string> names;
        const char* why;
    };
    const Case cases[] = {
        {"[SectionAdvanced]\nlocalplayers=foo,bar\n", {}, {"foo", "bar"}, "from the file"},
        {"", {"--localplayers=ann,bob,cat"}, {"ann", "bob", "cat"}, "from the command line"},
        {"[SectionAdvanced]\nlocalplayers=solo\n", {}, {"solo"}, "one name"},
        {"", {}, {}, "not set"},
        {"[SectionAdvanced]\nlocalplayers=\n", {}, {}, "set to nothing"},
        // names travel to other machines as UTF-8: a Latin-1 file must not make them differ there
        {"[SectionAdvanced]\nlocalplayers=Ren\xE9" "e,Ren\xC3\xA9" "e\n", {}, {"Ren\xEF\xBF\xBD" "e", "Ren\xC3\xA9" "e"},
         "Latin-1 bytes become U+FFFD"},
    };
    for (const auto& c : cases) {
        Settings s(c.file, c.argv);
        EXPECT_EQ(s.config.GetPlayersNames(), c.names) << c.why;
    }
}

// --- The written file -----------------------------------------------------------

// The file as documented, with the calibrated key lines at KEYS.
const char* const kTemplate = R"([SectionGlobals]
### Serial configuration - GNU/Linux exemple : /dev/ttyACM0 - Windows example : COM3) - Default 9600 bauds
serialport:PORT
#serialspeed:9600

### Blink time of main information (ms) (good is 3000)
#blinktime:3000
### Wait between player in ms - (Solo Option - put to 0 disable it - good is 10000)
#solo:2000
### Time to release darts safely after a hit on player button (good is 1000-3000)
#releasedartstime:1800
### Screen resolution - if fullscreen is set to 1, resolution is bypassed
#resx:1000
#resy:700
#fullscreen:0
### How many columns in tab without BULL's eye. Will be moved to a game setting, a day.
#nbcol:6
### Default sound volume (percent)
#soundvolume:100
### Color set (clear|dark|grayscale|make_your_own)
#colorset:clear
### Espeak path (to use voice synthesis - example on linux : /usr/bin/espeak)
#espeakpath:/usr/bin/espeak
### Debug level : 1=Debug|2=Warnings|3=Errors|4=Fatal Errors (Default 2)
#debuglevel:2
### Master Server : the server which can host Game List
#masterserver:localhost
#masterport:5006
### Localization (en_GB, fr_FR, de_DE, es_ES, ...)
#locale:en_GB
### Score display on logo instead of normal display (0/1)
#scoreonlogo:0

### SectionKeys store mandatory configuration linked to your arduino configuration. Check wiki online in any doubt.
[SectionKeys]
KEYS

[SectionAdvanced]
### You can test ondrel without any dart board connected, using this option : 
#noserial:0
### If you do not want the stats to be updated, please use this option : 
#bypass-stats:0
### Frequency in second for the client to poll the server for players names
#clientpolltime:5
### Stats format ('old','csv', or coming soon : 'sqlite'
#stats-format:old
### Clear score DB (for Sqlite fomat)
#clear-local-db:0
### Web statistics service (ondrel-stats): its address and the API key it issued you
#ondrelnet_url:https://stats.example.org:8080
#ondrelnet_apikey:your-api-key

[Server]
### Clear Server (Game Server or Master Server) Database at startup : 
#clear-db:0
### Enable or not notifications (Master Server) : 
#notifications:0
### SMTP server that will send notifications (Master Server): 
#notifications-smtp-server:smtp.example.org
### The email address used as the sender address (Master Server) : 
#notifications-sender:ondrel@example.org
### The email address used as the reply-to address (Master Server) : 
#notifications-reply:no-reply@example.org
### Username used to authenticate on smtp server (Master Server) : 
#notifications-username:your-username
### Password used to authenticate on smtp server (Master Server) : 
#notifications-password:your-password
### Use the Master server in Test mode (0 or 1) - (Create fake games) : 
#mastertest:0
### Close all open games in MasterServer (0 or 1) : 
#masterclosegames:0
)";

// Splits on newlines and drops them. A final newline adds no empty last line, which is why the
// last character is checked separately after comparing lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Builds the expected file from kTemplate: the KEYS marker becomes the given key lines, and the
// serialport:PORT line gets the given port. Every other line is kept exactly.
std::vector<std::string> Expected(const std::string& port, const std::vector<std::string>& keyLines) {
    std::vector<std::string> out;
    for (const auto& l : Lines(kTemplate)) {
        if (l == "KEYS")
            out.insert(out.end(), keyLines.begin(), keyLines.end());
        else if (l == "serialport:PORT")
            out.push_back("serialport:" + port);
        else
            out.push_back(l);
    }
    return out;
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps the bytes exactly as written, so newline handling cannot hide a
    // difference.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A code per key, as the calibration wizard would give it: letters and digits in turn.
OrderedMap<std::string> Calibrated() {
    // Only indexes 0 to 65 are read, one per key of the 66 asserted later.
    const std::string codes = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!?*+-/";
    OrderedMap<std::string> keys;
    std::size_t i = 0;
    // Given in a shuffled order: the file follows the calibration order, not the map's.
    for (auto it = ::OrderedDartKeys().rbegin(); it != ::OrderedDartKeys().rend(); ++it)
        keys.Set(*it, std::string(1, codes[65 - i++]));
    return keys;
}

TEST(CConfigWriteTest, AllKeysWrittenInCalibrationOrder) {
    Settings s;
    // Setting the detected port directly skips the search. The port is what WriteConfigFile puts
    // on the serialport line.
    s.config.detectedserialport = {"/dev/ttyACM0"};
    OrderedMap<std::string> keys = Calibrated();
    s.config.WriteConfigFile(keys);
    EXPECT_THAT(s.log.str(), HasSubstr("[DEBUG] Writing config file : " + s.config.pathfile + "\n"));

    std::vector<std::string> keyLines;
    for (const auto& name : ::OrderedDartKeys()) keyLines.push_back(name + ":" + keys.At(name));
    ASSERT_EQ(keyLines.size(), 66u);
    EXPECT_EQ(keyLines.front(), "S20:a");
    EXPECT_EQ(keyLines[20], "D20:u") << "doubles start at D20";

    const std::string text = ReadFile(s.config.pathfile);
    EXPECT_EQ(Lines(text), Expected("/dev/ttyACM0", keyLines));
    // The template lines, the three statistics-service lines that kTemplate ends up holding, and
    // one line per key: 66 key lines replace the single KEYS marker.
    EXPECT_EQ(Lines(text).size(), 67u + 3u + 66u);  // the template, the statistics service lines, the keys
    EXPECT_EQ(text.back(), '\n');

    // What was written reads back as the same keys.
    s.config.ReadConfigFile("SectionKeys");
    s.config.ReadConfigFile("SectionGlobals");
    EXPECT_EQ(s.config.Section("SectionKeys").size(), 66u);
    for (const auto& [name, code] : keys) {
        std::string lower = name;
        // Key names are read back lowered, so each calibrated name is lowered before lookup.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(s.config.GetValue("SectionKeys", lower), code) << name;
    }
    EXPECT_EQ(s.config.GetValue("SectionGlobals", "serialport"), "/dev/ttyACM0");
    // Every other template line is commented with #, so reading the written file changes no
    // defaults: solo stays the whole number 2000.
    EXPECT_EQ(s.config.GetValue("SectionGlobals", "solo"), 2000) << "commented lines leave the defaults";
}

// Erased keys get no line at all, not an empty one. With no detected port, the serialport line
// holds the text False.
TEST(CConfigWriteTest, MissingKeyIsLeftOutAndNoPortWritesFalse) {
    Settings s;
    OrderedMap<std::string> keys = Calibrated();
    keys.Erase("T20");
    keys.Erase("MISSDART");
    s.config.WriteConfigFile(keys);

    std::vector<std::string> keyLines;
    for (const auto& name : ::OrderedDartKeys())
        if (keys.Contains(name)) keyLines.push_back(name + ":" + keys.At(name));
    ASSERT_EQ(keyLines.size(), 64u);
    EXPECT_EQ(Lines(ReadFile(s.config.pathfile)), Expected("False", keyLines));
}

// Each code is a single character that means something in the file's syntax.
TEST(CConfigWriteTest, CodesThatLookLikeFileSyntaxReadBackUnchanged) {
    Settings s;
    OrderedMap<std::string> keys{{"S20", "%"}, {"S1", ":"},  {"S18", "="},
                                 {"S4", "#"},  {"S13", ";"}, {"S6", "["}};
    s.config.WriteConfigFile(keys);
    // '%' is written doubled as "%%" so that reading expands it back to one '%'. The other
    // characters follow the separator unchanged, since only the first ':' splits key from value.
    EXPECT_THAT(ReadFile(s.config.pathfile), HasSubstr("\nS20:%%\nS1::\nS18:=\nS4:#\nS13:;\nS6:[\n"));
    s.config.ReadConfigFile("SectionKeys");
    for (const auto& [name, code] : keys) {
        std::string lower = name;
        // Every name here is 'S' followed by digits, so lowering only the first letter gives the
        // name as read.
        lower[0] = 's';
        EXPECT_EQ(s.config.GetValue("SectionKeys", lower), code) << name;
    }
    EXPECT_THAT(s.log.str(), Not(HasSubstr("ERROR")));
}

// The fresh file holds the port and the keys alone: the file it replaces, with the player's
// other settings, is kept beside it, once per different content, and a private file stays private.
TEST(CConfigWriteTest, TheReplacedFileIsKeptBesideTheNewOne) {
    Settings s;
    const std::string before =
        "[SectionGlobals]\nondrelnet_apikey: KEY123\ncolorset: dark\n[Cricket]\ndrinkscore: 300\n";
    fs::create_directories(fs::path(s.config.pathfile).parent_path());
    {
        std::ofstream(s.config.pathfile) << before;
    }
    fs::permissions(s.config.pathfile, fs::perms::owner_read | fs::perms::owner_write);
    // Collects the contents of every .bak file beside the settings file and sorts them, so
    // comparisons do not depend on how the copies are named.
    auto copies = [&] {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(fs::path(s.config.pathfile).parent_path()))
            if (e.path().extension() == ".bak") found.push_back(ReadFile(e.path().string()));
        std::sort(found.begin(), found.end());
        return found;
    };

    s.config.WriteConfigFile(Calibrated());
    const std::string first = ReadFile(s.config.pathfile);
    EXPECT_EQ(Lines(first).size(), 67u + 3u + 66u) << "the fresh file as always";
    EXPECT_EQ(copies(), std::vector<std::string>{before});
    // Masking with perms::all ignores the file-type bits, so only the access bits are compared:
    // the fresh file keeps owner read and write only.
    EXPECT_EQ(fs::status(s.config.pathfile).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // No file with the .new suffix may remain once the write has finished.
    EXPECT_FALSE(fs::exists(s.config.pathfile + ".new"));
    EXPECT_THAT(s.log.str(), HasSubstr("[WARNING] The previous config file is kept as " + s.config.pathfile + "."));

    OrderedMap<std::string> fewer = Calibrated();
    fewer.Erase("S20");
    // The file being replaced now holds the first calibration, which differs from the first copy,
    // so it is kept too.
    s.config.WriteConfigFile(fewer);
    std::vector<std::string> both{before, first};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(copies(), both) << "a second calibration keeps both earlier files";

    // The file being replaced already holds exactly this text, so no third copy is made.
    s.config.WriteConfigFile(fewer);
    EXPECT_EQ(copies().size(), 2u) << "the same text again needs no copy";
}

TEST(CConfigWriteTest, UnwritableFileEndsWithStatusOne) {
    Settings s;
    // A folder where the file should be: no write permission check is needed, so this holds for root too.
    fs::create_directories(s.config.pathfile);
    try {
        s.config.WriteConfigFile(Calibrated());
        ADD_FAILURE() << "no ExitRequest";
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.Status(), 1);
    }
    EXPECT_THAT(s.log.str(), HasSubstr("[FATAL] Unable to write config file " + s.config.pathfile +
                                       ". Please check permissions. Exiting.\n"));
    EXPECT_FALSE(fs::exists(s.config.pathfile + ".new")) << "nothing half-written left behind";
}

// --- Serial port search ------------------------------------------------------------

// A pseudo-terminal standing in for a board; closed with the test.
struct Pty {
    Pty() {
        char name[256] = {};
        // openpty gives an open master and slave pair and writes the slave's device name into
        // name. That name is what the tests link to, as a board would appear.
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        path = name;
    }
    // Both ends are closed when the test ends.
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    int master = -1;
    int slave = -1;
    std::string path;
};

TEST(CConfigSerialTest, FindsPortsThatOpenAndNeverWritesToThem) {
    Settings s;
    Pty board;
    // The slave's line is set to 38400 baud before the search, so any change the search makes to
    // its settings shows in the checks below.
    termios before{};
    ASSERT_EQ(tcgetattr(board.slave, &before), 0);
    cfsetospeed(&before, B38400);
    cfsetispeed(&before, B38400);
    ASSERT_EQ(tcsetattr(board.slave, TCSANOW, &before), 0);

    const fs::path dev = s.home.Path() / "dev";
    fs::create_directories(dev);
    fs::create_symlink(board.path, dev / "ttyBOARD");
    // ttyGONE points nowhere and cannot be opened. ttyFILE opens but is not a terminal. "other"
    // matches no tty pattern. Only ttyBOARD should be found.
    fs::create_symlink(dev / "nowhere", dev / "ttyGONE");  // does not open
    std::ofstream(dev / "ttyFILE") << "not a terminal";    // opens, but is no serial line
    fs::create_symlink(board.path, dev / "other");         // outside the pattern
    // The glob pattern decides which names are tried, letting the search look in the test's own
    // folder instead of the system's.
    s.config.serialpattern = (dev / "tty[A-Za-z0-9]*").string();

    s.config.FindSerialPort();
    EXPECT_EQ(s.config.detectedserialport, std::vector<std::string>{(dev / "ttyBOARD").string()});
    EXPECT_THAT(s.log.str(), HasSubstr("[DEBUG] Your operating system has been detected as : Linux\n"));
    EXPECT_THAT(s.log.str(), HasSubstr("[DEBUG] Great ! We found only one suitable serial port : " +
                                       (dev / "ttyBOARD").string() +
                                       ". We will use it in your freshly created config file !\n"));

    // Nothing reached the board's side, and its line settings are as they were.
    int flags = fcntl(board.master, F_GETFL);
    // With the master non-blocking, a read returns -1 at once when the search wrote nothing to the
    // board, instead of waiting forever.
    fcntl(board.master, F_SETFL, flags | O_NONBLOCK);
    char c;
    EXPECT_EQ(::read(board.master, &c, 1), -1);
    termios after{};
    ASSERT_EQ(tcgetattr(board.slave, &after), 0);
    // Unchanged speed and local flags show that the search opened the port without reconfiguring
    // the line.
    EXPECT_EQ(cfgetospeed(&after), B38400);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

// A folder of stand-in device names, removed with the test.
struct DevFolder {
    DevFolder() {
        std::string tmpl = (fs::temp_directory_path() / "ondrel-dev-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself, so the string's own writable data is
        // passed and then kept as the path.
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path = tmpl;
    }
    // Removal uses an error code, so a failure during cleanup cannot throw from the destructor.
    ~DevFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Two ports open through the links. A configured port is added to the list even when it does not
// open (3), and a configured port already found is not listed twice (2). Every case finds more
// than one port and logs so.
TEST(CConfigSerialTest, ConfiguredPortJoinsTheListWithoutDuplicates) {
    Pty a, b;
    DevFolder dev;
    fs::create_symlink(a.path, dev.path / "ttyA");
    fs::create_symlink(b.path, dev.path / "ttyB");
    const std::string portA = (dev.path / "ttyA").string();
    struct Case {
        std::vector<std::string> argv;
        std::size_t count;
        const char* why;
    };
    const Case cases[] = {
        {{}, 2, "two ports that open"},
        {{"--serialport=/dev/ttyUSB9"}, 3, "a configured port is added even when it does not open"},
        {{"--serialport=" + portA}, 2, "a configured port already found is not repeated"},
    };
    for (const auto& c : cases) {
        Settings s("", c.argv);
        // Only the two links in this test's folder match, whatever devices the machine itself has.
        s.config.serialpattern = (dev.path / "tty*").string();
        s.config.FindSerialPort();
        EXPECT_EQ(s.config.detectedserialport.size(), c.count) << c.why;
        EXPECT_THAT(s.log.str(), HasSubstr("[DEBUG] We found multiple port suitable for ondrel : ")) << c.why;
    }
}

TEST(CConfigSerialTest, NoPortAtAll) {
    // The port a calibration without a board writes is no port.
    Settings s("[SectionGlobals]\nserialport:False\n");
    s.config.serialpattern = (s.home.Path() / "nothing-here*").string();
    s.config.FindSerialPort();
    EXPECT_TRUE(s.config.detectedserialport.empty());
    EXPECT_THAT(s.log.str(),
                HasSubstr("[WARNING] Sorry dude... We found no suitable serial port... Please double "
                          "check and/or adapt your config file.\n"));

    // An empty pattern means no known device naming, so the search warns about the operating
    // system instead of searching.
    s.config.serialpattern = "";
    s.config.FindSerialPort();
    EXPECT_THAT(s.log.str(),
                HasSubstr("[WARNING] Unsupported operating system... Unable to detect serial port "
                          "format.\n"));
}

}  // namespace
