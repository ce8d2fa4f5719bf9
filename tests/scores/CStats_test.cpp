/*
 * Checks CStats against a playerstats.csv in a TempHome: each line is a name and seven fields,
 * loaded into PlayerStatDict in file order. The fields are cricket marks, cricket darts, MPR, X01
 * darts, X01 points, PPR and PPD, as the written rows show. The tests cover creating a missing
 * file, CSV quoting and line endings, lookup by lowercased name, and refusing unusable or
 * out-of-range numbers. They also cover recomputing the derived fields and saturating totals.
 * Further cases show that WritetoCSV refuses to write, or fails, while leaving the old file whole.
 * Cases that need a file-size limit or another reader run through RunChild.
 */
#include "scores/CStats.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "config/CLogs.h"
#include "support/Child.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte, carriage returns included, for exact comparison.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The search resumes one past each match's start, so overlapping occurrences are counted too.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// A statistics file in a temporary HOME, read by a fresh CStats.
struct StatsFile {
    // An empty text writes nothing, so such a test starts with no config folder at all.
    explicit StatsFile(const std::string& csv) {
        if (!csv.empty()) home.WriteConfig(csv, "playerstats.csv");
    }
    // Each call builds a new CStats, so after a write the file is read again from disk.
    CStats Read() { return CStats("Ho_One", logs); }
    fs::path Path() const { return home.ConfigDir() / "playerstats.csv"; }

    TempHome home;
    std::ostringstream log;
    CLogs logs{log};
};

using Values = std::vector<std::string>;

// A missing file is created empty with a warning. An existing one is only read: nothing is logged
// about creating it and its bytes stay the same.
TEST(CStatsFile, MissingFileIsCreatedEmptyAndAnExistingOneIsLeftAlone) {
    StatsFile f("");
    ASSERT_FALSE(fs::exists(f.home.ConfigDir()));
    CStats stats = f.Read();
    EXPECT_TRUE(stats.PlayerStatDict.empty());
    ASSERT_TRUE(fs::is_regular_file(f.Path()));
    EXPECT_EQ(fs::file_size(f.Path()), 0u);
    EXPECT_NE(f.log.str().find("[WARNING] Stats file " + f.Path().string() + " doesn't exists. Creating..."),
              std::string::npos);

    std::ofstream(f.Path()) << "bob,1,2,3,4,5,6,7\n";
    f.log.str("");
    CStats again = f.Read();
    EXPECT_EQ(f.log.str().find("Creating"), std::string::npos);
    EXPECT_EQ(ReadFile(f.Path()), "bob,1,2,3,4,5,6,7\n");
    EXPECT_EQ(again.PlayerStatDict.At("bob"), (Values{"1", "2", "3", "4", "5", "6", "7"}));
}

// The second "anna" line is skipped with a single warning, and the map keeps file order, with anna
// first.
TEST(CStatsFile, FirstLineOfADuplicatedNameWinsWithOneWarning) {
    StatsFile f("anna,1,2,3,4,5,6,7\nanna,9,9,9,9,9,9,9\nbob,0,0,0,0,0,0,0\n");
    CStats stats = f.Read();
    EXPECT_EQ(stats.PlayerStatDict.At("anna"), (Values{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(Count(f.log.str(), "[WARNING] This name is duplicated in the file!  Skipping!\n"), 1u);
    ASSERT_EQ(stats.PlayerStatDict.size(), 2u);
    EXPECT_EQ(stats.PlayerStatDict.begin()->first, "anna");
}

// The leading UTF-8 byte-order mark does not become part of "zoe". Doubled quotes collapse to one,
// commas and line breaks inside quotes stay in the name, a CRLF ending loses its CR, and the blank
// line adds no player.
TEST(CStatsFile, ReadsQuotedFieldsLineEndingsAndBlankLines) {
    StatsFile f(
        "\xEF\xBB\xBF"
        "zoe,1,1,3.0,1,1,3.0,1.0\r\n"
        "\n"
        "\"smith, j\",1,2,3,4,5,6,7\n"
        "\"say \"\"hi\"\"\",8,8,8,8,8,8,8\n"
        "\"two\nlines\",5,5,5,5,5,5,5\n");
    CStats stats = f.Read();
    std::vector<std::string> keys;
    for (const auto& [key, values] : stats.PlayerStatDict) keys.push_back(key);
    EXPECT_EQ(keys, (Values{"zoe", "smith, j", "say \"hi\"", "two\nlines"}));
    EXPECT_EQ(stats.PlayerStatDict.At("zoe").back(), "1.0");  // no stray carriage return
    EXPECT_EQ(stats.PlayerStatDict.At("smith, j").size(), 7u);
}

// The asked name is lowered but stored keys are compared as they are, so the key "Bob" is never
// found and yields 0 and "0.0". PPD 15.7 gives 15, and LowerName lowers "É" but leaves a character
// with no lower case unchanged.
TEST(CStatsFile, PlayersAreLookedUpByTheirNameInLowerCase) {
    StatsFile f(
        "alice,0,0,0.0,10,200,60.0,20.0\nBob,3,3,3.0,10,200,60.0,20.0\némile,0,0,2.5,3,45,45.0,15.7\n");
    CStats stats = f.Read();
    EXPECT_EQ(stats.PlayerPPD("Alice"), 20);
    EXPECT_EQ(stats.PlayerPPD("ALICE"), 20);
    EXPECT_EQ(stats.PlayerPPD("Bob"), 0) << "a key with capitals is never found";
    EXPECT_EQ(stats.PlayerMPR("Bob").Text(), "0.0");
    EXPECT_EQ(stats.PlayerPPD("Émile"), 15)
        << "accented capitals are lowered too; PPD is cut to a whole number";
    EXPECT_EQ(stats.PlayerMPR("ÉMILE").Text(), "2.5");
    EXPECT_EQ(LowerName("A×B"), "a×b") << "the multiplication sign has no lower case";
}

TEST(CStatsFile, UnusableStatisticsCountAsNoStatistics) {
    struct Case {
        const char* line;
        const char* why;
    } cases[] = {
        {"carl,1,2", "line ends before the MPR and PPD fields"},
        {"carl,1,2,abc,4,5,6,x7", "text where numbers belong"},
        {"carl,1,2,nan,4,5,6,nan", "nan is no statistic"},
        {"carl,1,2,inf,4,5,6,inf", "infinity is no statistic"},
        {"carl,1,2,,4,5,6,", "empty fields"},
        {"carl", "name only"},
    };
    // Each line leaves MPR or PPD missing, non-numeric, NaN, infinite or empty; the lookups fall
    // back to 0 and "0.0", and a warning names the key carl.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StatsFile f(std::string(c.line) + "\n");
        CStats stats = f.Read();
        EXPECT_EQ(stats.PlayerPPD("Carl"), 0);
        EXPECT_EQ(stats.PlayerMPR("Carl").Text(), "0.0");
        EXPECT_NE(f.log.str().find("[WARNING] Stats of carl"), std::string::npos) << f.log.str();
    }
    // A negative points-per-dart figure would lift a weaker player above the full start score.
    StatsFile f("carl,1,2,1.5,4,5,6,-12.5\n");
    // -12.5 parses but is refused as out of range, giving PPD 0.
    EXPECT_EQ(f.Read().PlayerPPD("carl"), 0);
    EXPECT_NE(f.log.str().find("out of range"), std::string::npos);
}

// Failing to create or to read the file is logged as an error, not thrown, and leaves an empty
// table whose lookups give zero.
TEST(CStatsFile, AFileThatCannotBeCreatedOrReadLeavesEveryPlayerWithoutStatistics) {
    {
        // The folder's place is taken by a plain file: nothing can be created under it.
        StatsFile f("");
        std::ofstream(f.home.Path() / ".ondrel") << "not a folder";
        CStats stats = f.Read();
        EXPECT_TRUE(stats.PlayerStatDict.empty());
        EXPECT_EQ(stats.PlayerPPD("anyone"), 0);
        EXPECT_NE(f.log.str().find("[ERROR] Cannot create the stats file"), std::string::npos);
    }
    {
        // The file's place is taken by a folder.
        StatsFile f("");
        fs::create_directories(f.Path());
        CStats stats = f.Read();
        EXPECT_TRUE(stats.PlayerStatDict.empty());
        EXPECT_EQ(stats.PlayerMPR("anyone").Text(), "0.0");
        EXPECT_NE(f.log.str().find("[ERROR] Cannot read the stats file"), std::string::npos);
    }
}

// Each increase adds to the stored totals. MPR is marks times 3 over cricket darts, PPR is points
// times 3 over X01 darts, and PPD is points over X01 darts: 120 × 3 / 90 = 4.0, 900 × 3 / 50 =
// 54.0, 900 / 50 = 18.0.
TEST(CStatsFile, UpdatesRecomputeTheDerivedFieldsAndWriteBackInTableOrder) {
    StatsFile f("zed,1,1,3.0,0,0,0,0\n");
    CStats stats = f.Read();
    // The Part's example: 120 marks in 90 darts, 900 points in 50 darts.
    stats.IncreaseCricketMarks("new", 100);
    stats.IncreaseCricketMarks("new", 20);
    stats.IncreaseCricketThrows("new", 90);
    EXPECT_EQ(stats.MPR("new").Text(), "4.0");
    stats.Increase01Points("new", 900);
    stats.Increase01Throws("new", 50);
    EXPECT_EQ(stats.PPR("new").Text(), "54.0");
    EXPECT_EQ(stats.PPD("new").Text(), "18.0");
    EXPECT_NE(f.log.str().find("[DEBUG] Marks:120, Throws:90 , MPR:4.0"), std::string::npos);

    // Rounding: six places for MPR, two for PPD and PPR.
    stats.IncreaseCricketMarks("zed", 99);  // 100 marks
    stats.IncreaseCricketThrows("zed", 6);  // 7 darts
    // 100 × 3 / 7 = 42.857142… rounds to six places; 55 / 3 = 18.333… gives PPD 18.33, and 55 × 3
    // / 3 gives PPR 55.0.
    EXPECT_EQ(stats.MPR("zed").Text(), "42.857143");
    stats.Increase01Points("zed", 55);
    stats.Increase01Throws("zed", 3);
    EXPECT_EQ(stats.PPD("zed").Text(), "18.33");
    EXPECT_EQ(stats.PPR("zed").Text(), "55.0");

    // Rows go out in table order: zed, read from the file, comes first, and the new player is
    // appended after it.
    ASSERT_TRUE(stats.WritetoCSV());
    EXPECT_EQ(ReadFile(f.Path()), "zed,100,7,42.857143,3,55,55.0,18.33\nnew,120,90,4.0,50,900,54.0,18.0\n");
    EXPECT_EQ(f.Read().PlayerPPD("new"), 18);
}

TEST(CStatsFile, NamesWithCommasQuotesOrLineBreaksSurviveAWriteAndRead) {
    StatsFile f("\"smith, j\",1,2,3.0,4,100,75.0,25.0\n");
    CStats stats = f.Read();
    stats.Increase01Throws("say \"hi\"\nthere", 3);
    stats.Increase01Points("say \"hi\"\nthere", 30);
    // The PPD call stores 30 / 3 = 10.0 in the row; MPR and PPR are never asked for, so their
    // fields are written as 0.
    stats.PPD("say \"hi\"\nthere");
    ASSERT_TRUE(stats.WritetoCSV());
    EXPECT_EQ(ReadFile(f.Path()),
              "\"smith, j\",1,2,3.0,4,100,75.0,25.0\n\"say \"\"hi\"\"\nthere\",0,0,0,3,30,0,10.0\n");
    CStats again = f.Read();
    // Quoting on write lets the multi-line, quoted name read back into an equal table, and "Smith,
    // J" lowered finds "smith, j" with PPD 25.
    EXPECT_EQ(again.PlayerStatDict, stats.PlayerStatDict);
    EXPECT_EQ(again.PlayerPPD("Smith, J"), 25);
}

// With no darts the derived values are 0, and the stored 9.9 figures are replaced by "0", while
// marks 5 and points 40 stay.
TEST(CStatsFile, DerivedValuesAreZeroWithoutDarts) {
    StatsFile f("nil,5,0,9.9,0,40,9.9,9.9\n");
    CStats stats = f.Read();
    EXPECT_EQ(stats.MPR("nil"), Number(0));
    EXPECT_EQ(stats.PPD("nil"), Number(0));
    EXPECT_EQ(stats.PPR("nil"), Number(0));
    EXPECT_EQ(stats.PlayerStatDict.At("nil"), (Values{"5", "0", "0", "0", "40", "0", "0"}));
}

TEST(CStatsFile, AFileThatCannotBeReadIsNeverOverwritten) {
    // A file its reader may not read but may write: root reads everything, so the reader
    // is nobody. Writing the table would replace every player with this match's alone.
    StatsFile f("ann,1,2,3.0,4,5,6,7\nbob,1,2,3.0,4,5,6,7\n");
    // The home allows others only to pass through, the config folder allows everything, and the
    // file can be written but not read by its owner or by others.
    fs::permissions(f.home.Path(), fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(f.home.ConfigDir(), fs::perms::all);
    fs::permissions(f.Path(), fs::perms::owner_write | fs::perms::others_write);
    // The child returns 0 only when WritetoCSV refuses and returns false.
    const ChildResult child = RunChild(
        [&](std::ostream& log) {
            CLogs logs(log);
            CStats stats("Ho_One", logs);
            stats.Increase01Throws("carl", 3);
            return stats.WritetoCSV() ? 1 : 0;
        },
        true);
    EXPECT_EQ(child.status, 0) << child.log;
    EXPECT_NE(child.log.find("[ERROR] Not writing the stats file " + f.Path().string()), std::string::npos)
        << child.log;
    EXPECT_EQ(ReadFile(f.Path()), "ann,1,2,3.0,4,5,6,7\nbob,1,2,3.0,4,5,6,7\n");
}

TEST(CStatsFile, AFullDiskLeavesTheOldFileWhole) {
    const std::string before = "ann,1,2,3.0,4,5,6,7\nbob,1,2,3.0,4,5,6,7\n";
    StatsFile f(before);
    // Two hundred new players make the table far larger than the 100-byte limit set below.
    const ChildResult child = RunChild([&](std::ostream& log) {
        CLogs logs(log);
        CStats stats("Ho_One", logs);
        for (int i = 0; i < 200; ++i) stats.Increase01Throws("player number " + std::to_string(i), 3);
        // The disk is full after 100 bytes of any file.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        return stats.WritetoCSV() ? 1 : 0;
    });
    EXPECT_EQ(child.status, 0) << child.log;
    EXPECT_NE(
        child.log.find("[ERROR] Cannot write the stats file " + f.Path().string() + "; it is left as it was"),
        std::string::npos)
        << child.log;
    EXPECT_EQ(ReadFile(f.Path()), before) << "no cut line, no lost player";
    // Counts every entry in the config folder; only playerstats.csv may remain.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(f.home.ConfigDir())) ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

// Totals saturate at the largest long long. From max − 5, adding 3 fits quietly; adding 3 more
// stops at max with a warning, and adding max points twice also stays at max.
TEST(CStatsFile, TotalsStopAtTheLargestWholeNumberInsteadOfOverflowing) {
    const long long top = std::numeric_limits<long long>::max();
    StatsFile f("ann," + std::to_string(top - 5) + ",10,0,1,0,0,0\n");
    CStats stats = f.Read();
    stats.IncreaseCricketMarks("ann", 3);
    EXPECT_EQ(stats.PlayerStatDict.At("ann")[CStats::CricketMarks], std::to_string(top - 2)) << "room for 3";
    EXPECT_EQ(f.log.str().find("overflows"), std::string::npos);
    stats.IncreaseCricketMarks("ann", 3);
    EXPECT_EQ(stats.PlayerStatDict.At("ann")[CStats::CricketMarks], std::to_string(top));
    EXPECT_NE(f.log.str().find("[WARNING] Stats of ann: adding 3 to field 2 (" + std::to_string(top - 2) +
                               ") overflows; kept at " + std::to_string(top)),
              std::string::npos)
        << f.log.str();
    stats.Increase01Points("ann", top);
    stats.Increase01Points("ann", top);
    EXPECT_EQ(stats.PlayerStatDict.At("ann")[CStats::X01Points], std::to_string(top));
}

}  // namespace
