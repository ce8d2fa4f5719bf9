// The legacy hi-score file: places, moving down, the old-layout conversion, odd names,
// and writes that fail half-way.
#include "scores/CScores.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/CLogs.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own TempHome whose config folder holds scores.txt, and a CLogs that writes
// into an in-memory stream so the tests can search the logged lines.
struct LegacyFile : ::testing::Test {
    TempHome home;
    std::ostringstream log;
    CLogs logs{log};

    fs::path File() const { return home.ConfigDir() / "scores.txt"; }
    void Write(const std::string& text) const { home.WriteConfig(text, "scores.txt"); }
    std::string Read() const {
        std::ifstream in(File());
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The newline is added to the searched text so the match must end where a logged line ends; a
    // longer line starting with the same words does not count.
    bool Logged(const std::string& line) const { return log.str().find(line + "\n") != std::string::npos; }
    // Lists every entry of the config folder, so a failed write can be shown to leave no temporary
    // file beside scores.txt.
    std::vector<std::string> FilesInFolder() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(home.ConfigDir())) names.push_back(e.path().filename());
        return names;
    }
};

std::string Text(const std::optional<ScoreValue>& v) {
    if (!v) return "<none>";
    if (const auto* n = std::get_if<Number>(&*v)) return n->Text();
    if (const auto* s = std::get_if<std::string>(&*v)) return *s;
    return std::get<bool>(*v) ? "true" : "false";
}

}  // namespace

// Constructing CScores without a scores file creates it holding just the game's section, and with
// no stored places any value ranks first, whether or not a kind such as "LOW" is passed. The check
// then goes through the section's places, so a second game's section is added beside the first.
TEST_F(LegacyFile, EmptyFileAndNewGameGetTheSectionAndEveryValueEarnsFirstPlace) {
    CScores scores("Cricket", logs);
    EXPECT_EQ(Read(), "[Cricket]\n");
    EXPECT_TRUE(Logged("[DEBUG] Scores file " + File().string() + " don't exists. Creating..."));
    EXPECT_TRUE(Logged("[DEBUG] Creating section [Cricket] in score file"));
    EXPECT_EQ(scores.CheckHiScorePosition("hiscore", "int", 0), 1);
    EXPECT_EQ(scores.CheckHiScorePosition("darts", "float", Number::Decimal(9.5), "LOW"), 1);

    CScores other("Shanghai", logs);  // a second game adds its own section and keeps the first
    EXPECT_EQ(Read(), "[Cricket]\n[Shanghai]\n");
}

// Each case stores places s_1..s_n in section [Game] and asks which place a value earns under
// prefix "s". A tie with the third place earns nothing, so a value must strictly beat a stored
// one. Example: HI with 100 and 80 stored, 90 beats 80 but not 100, giving place 2; LOW with 10,
// 20, 30, 15.5 lands at 2; HI 22.25 against 22.5 takes the empty place 2.
TEST_F(LegacyFile, PlaceEarnedByAValue) {
    struct Case {
        const char* why;
        std::string section;
        std::string type, kind;
        Number value;
        std::optional<int> place;
    } cases[] = {
        {"places 1 and 2 filled, worse than both", "s_1 = 100\ns_2 = 80\n", "int", "HI", 50, 3},
        {"between 1 and 2", "s_1 = 100\ns_2 = 80\n", "int", "HI", 90, 2},
        {"beats the best", "s_1 = 100\ns_2 = 80\ns_3 = 60\n", "int", "HI", 101, 1},
        {"equal to the third earns nothing", "s_1 = 100\ns_2 = 80\ns_3 = 60\n", "int", "HI", 60,
         std::nullopt},
        {"lower is better", "s_1 = 10\ns_2 = 20\ns_3 = 30\n", "float", "LOW", Number::Decimal(15.5), 2},
        {"lower, worse than all", "s_1 = 10\ns_2 = 20\ns_3 = 30\n", "float", "LOW", 31, std::nullopt},
        {"decimal values", "s_1 = 22.5\n", "float", "HI", Number::Decimal(22.25), 2},
    };
    // A new CScores per case, so each case reads the section it has just written.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Write("[Game]\n" + c.section);
        CScores scores("Game", logs);
        EXPECT_EQ(scores.CheckHiScorePosition("s", c.type, c.value, c.kind), c.place);
    }
}

// A stored value that cannot be read as the asked type is not compared at all; the new score is
// ranked first and a warning names the key.
TEST_F(LegacyFile, UnreadableValueGivesFirstPlaceWithAWarning) {
    Write("[Game]\ns_1 = lots\n");
    CScores scores("Game", logs);
    EXPECT_EQ(scores.CheckHiScorePosition("s", "int", 1), 1);
    EXPECT_TRUE(
        Logged("[WARNING] Problem with your score file for value s_1. You will be set to first place."));
}

// Inserting at place 1 moves every value and its _who name down one place, and the old third place
// (60/Cid) is dropped, so three places remain.
TEST_F(LegacyFile, InsertingMovesThePlacesDownAndDropsTheThird) {
    Write("[Game]\ns_1 = 100\ns_1_who = Ann\ns_2 = 80\ns_2_who = Bob\ns_3 = 60\ns_3_who = Cid\n");
    CScores scores("Game", logs);
    ASSERT_TRUE(scores.InsertHiScore("s", 1, "120", "Dan"));
    EXPECT_EQ(Read(),
              "[Game]\ns_1 = 120\ns_1_who = Dan\ns_2 = 100\ns_2_who = Ann\ns_3 = 80\ns_3_who = Bob\n");
    EXPECT_TRUE(Logged("[DEBUG] Resetting value s_1. Now it is 120/Dan"));
}

// A gap in the places used to write "None" values below it; now the place below keeps its value.
TEST_F(LegacyFile, MovingDownOverAGapKeepsReadableValues) {
    // Place 2 is absent, so inserting at 2 only fills it; s_3 and its name stay as they were.
    Write("[Game]\ns_1 = 100\ns_1_who = Ann\ns_3 = 60\ns_3_who = Cid\n");
    CScores scores("Game", logs);
    ASSERT_TRUE(scores.InsertHiScore("s", 2, "90", "Eve"));
    EXPECT_EQ(Text(scores.GetValue("s_2", "int")), "90");
    EXPECT_EQ(Text(scores.GetValue("s_3", "int")), "60") << "place 2 was empty: place 3 stays";
    EXPECT_EQ(scores.GetPlayerName4Value("s_3"), "Cid");
    // No score read back from the section is left without a value.
    for (const auto& [name, value] : scores.ReadGameScores()) EXPECT_TRUE(value.has_value()) << name;
}

// Asking for a missing name writes the _who key with "DefaultPlayer" straight to the file; asking
// for an absent place also creates its value as 0. New keys follow the existing ones in the order
// they were created.
TEST_F(LegacyFile, MissingPlayerNameIsCreatedWithoutTouchingTheValue) {
    Write("[Game]\ns_1 = 140\n");
    CScores scores("Game", logs);
    EXPECT_EQ(scores.GetPlayerName4Value("s_1"), "DefaultPlayer");
    EXPECT_TRUE(Logged("[DEBUG] No player name for Hi Score value s_1_who, creating with empty score"));
    EXPECT_EQ(Text(scores.GetValue("s_1", "int")), "140");
    EXPECT_EQ(scores.GetPlayerName4Value("s_2"), "DefaultPlayer");
    EXPECT_EQ(Text(scores.GetValue("s_2", "int")), "0") << "a missing value is created as 0";
    EXPECT_EQ(Read(), "[Game]\ns_1 = 140\ns_1_who = DefaultPlayer\ns_2 = 0\ns_2_who = DefaultPlayer\n");
}

// A percent sign is stored doubled and a line break becomes a space, so the name reads back with a
// space where the break was.
TEST_F(LegacyFile, PlayerNamesWithPercentOrLineBreaksReadBack) {
    CScores scores("Game", logs);
    ASSERT_TRUE(scores.UpdateValue("s_1", "77", "100% Ann\nline two"));
    EXPECT_TRUE(Logged("[DEBUG] The score s_1 doesn't exists in the Score file. Creating..."));
    EXPECT_EQ(Read(), "[Game]\ns_1 = 77\ns_1_who = 100%% Ann line two\n");
    CScores again("Game", logs);
    EXPECT_EQ(again.GetPlayerName4Value("s_1"), "100% Ann line two");
    ASSERT_TRUE(again.UpdateValue("s_2", "70", "Bob"));  // the file stays valid for later writes
    EXPECT_EQ(again.GetPlayerName4Value("s_2"), "Bob");
}

// GetValue converts by the asked type: the integer 12 reads as float "12.0", "True" as the boolean
// true, and no type gives the raw text. A missing key gives no value, and a decimal asked for as
// int throws std::invalid_argument. ReadGameScores keeps an unreadable entry ("50%") as a key
// without a value and logs it.
TEST_F(LegacyFile, ValuesByType) {
    Write("[Game]\nw = 12\nd = 2.5\nb = True\nt = hello\nbad = 50%\n");
    CScores scores("Game", logs);
    EXPECT_EQ(Text(scores.GetValue("w", "int")), "12");
    EXPECT_EQ(Text(scores.GetValue("w", "float")), "12.0");
    EXPECT_EQ(Text(scores.GetValue("d", "float")), "2.5");
    EXPECT_EQ(Text(scores.GetValue("b", "boolean")), "true");
    EXPECT_EQ(Text(scores.GetValue("t")), "hello");
    EXPECT_EQ(Text(scores.GetValue("missing", "int")), "<none>");
    EXPECT_THROW(scores.GetValue("d", "int"), std::invalid_argument);
    const auto all = scores.ReadGameScores();
    ASSERT_NE(all.Find("bad"), nullptr);
    EXPECT_FALSE(all.At("bad").has_value());
    EXPECT_EQ(all.At("t"), "hello");
    EXPECT_TRUE(Logged("[DEBUG] HiScore issue with value : bad!"));
}

// A section that appears twice makes the file invalid: UpdateValue returns false and logs an
// error, and the file keeps every byte.
TEST_F(LegacyFile, FileThatBreaksTheRulesIsNeverRewritten) {
    const std::string broken = "[Game]\ns_1 = 1\n[Game]\ns_1 = 2\n";
    Write(broken);
    CScores scores("Game", logs);
    EXPECT_FALSE(scores.UpdateValue("s_1", "5", "Ann"));
    EXPECT_EQ(Read(), broken);
    EXPECT_NE(log.str().find("[ERROR] Score file " + File().string() + " contains errors"),
              std::string::npos);
}

// A write cut short by the file-size limit (the process either ignores SIGXFSZ and sees
// EFBIG, or is killed by it) must leave the previous file complete.
TEST_F(LegacyFile, WriteFailingHalfWayLeavesTheOldFile) {
    // Three full places; this text's size becomes the child's file-size limit, so rewriting s_1's
    // name as 4096 characters cannot fit.
    std::string before = "[Game]\n";
    for (int i = 1; i <= 3; ++i)
        before += "s_" + std::to_string(i) + " = 1\ns_" + std::to_string(i) + "_who = A\n";
    // Each outcome runs in a forked child so that the lowered limit and the changed SIGXFSZ
    // handling never reach the test process.
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed by SIGXFSZ" : "write gets EFBIG");
        Write(before);
        // The child reports through its exit code: 0 only when UpdateValue returned false and
        // logged that the previous file is kept. _exit leaves without running the parent's exit
        // handlers in the child.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::ostringstream childLog;
            CLogs childLogs(childLog);
            CScores scores("Game", childLogs);
            if (!killed) std::signal(SIGXFSZ, SIG_IGN);
            const rlim_t limit = before.size();
            const rlimit r{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &r);
            const bool ok = scores.UpdateValue("s_1", "1", std::string(4096, 'Z'));
            const bool logged = childLog.str().find("The previous file is kept.") != std::string::npos;
            ::_exit(!ok && logged ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A killed child never reports, so only its signal is checked; the file check below holds
        // for both outcomes.
        if (killed) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write is reported";
            EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"scores.txt"})
                << "the temporary file is removed";
        }
        EXPECT_EQ(Read(), before);
    }
}

// The conversion adds place 1 to every key without a place number, in every section, and leaves
// numbered keys such as Shanghai's alone. A second call finds nothing to convert, returns false
// and logs nothing.
TEST_F(LegacyFile, OldLayoutIsConvertedOnce) {
    Write(
        "[Cricket]\nhiscore = 120\nhiscore_who = Ann\nbest_score = 9\nbest_score_who = Bob\n"
        "[Shanghai]\nhiscore_1 = 50\nhiscore_1_who = Cid\n");
    CScoresPatches patches(logs);
    EXPECT_TRUE(patches.Patch_08_01_Score_format());
    EXPECT_EQ(Read(),
              "[Cricket]\nhiscore_1 = 120\nhiscore_1_who = Ann\nbest_score_1 = 9\nbest_score_1_who = Bob\n"
              "[Shanghai]\nhiscore_1 = 50\nhiscore_1_who = Cid\n");
    EXPECT_TRUE(
        Logged("[WARNING] The patch named \"PATCH_08_01_Score_format\" has been applied to your ondrel "
               "score.txt file. Please refer to the Changelog to know more."));
    log.str("");
    EXPECT_FALSE(patches.Patch_08_01_Score_format());
    EXPECT_EQ(log.str(), "");

    // After conversion hiscore_1 = 120 is the only place, so 100 ranks second.
    CScores scores("Cricket", logs);  // the converted file reads with the three-place rules
    EXPECT_EQ(scores.CheckHiScorePosition("hiscore", "int", 100), 2);
    EXPECT_EQ(scores.GetPlayerName4Value("best_score_1"), "Bob");
}

// ConvertName puts "_1" before a trailing "_who", or at the end otherwise, and leaves names that
// already carry a place number unchanged.
TEST(LegacyNames, ConversionOfNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"hiscore", "hiscore_1"},
        {"hiscore_who", "hiscore_1_who"},
        {"best_score", "best_score_1"},
        {"best_score_who", "best_score_1_who"},  // "1" goes before "who", not after the first part
        {"hiscore_2", "hiscore_2"},
        {"hiscore_3_who", "hiscore_3_who"},
    };
    for (const auto& [from, to] : cases) EXPECT_EQ(CScoresPatches::ConvertName(from), to) << from;
}
