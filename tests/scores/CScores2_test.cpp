// The local score database on a real file in a temporary HOME.
#include "scores/CScores2.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <regex>
#include <thread>

#include "core/Random.h"
#include "games/Sample_game.h"
#include "support/Child.h"
#include "support/RecordingHost.h"
#include "support/Settings.h"

namespace fs = std::filesystem;

namespace {

// Reads the file behind the store's back, as text cells ("" for null).
std::vector<std::vector<std::string>> Query(const std::string& path, const std::string& sql) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    SqliteDb db(raw);
    sqlite3_stmt* rawStmt = nullptr;
    // A statement that does not compile throws with SQLite's message, so a mistyped query fails
    // loudly instead of returning no rows.
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &rawStmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.get()));
    SqliteStmt stmt(rawStmt);
    std::vector<std::vector<std::string>> rows;
    // Stepping until no row is left also runs statements with no result, which is how the tests
    // use Query for INSERT and ALTER.
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(stmt.get()); ++c) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), c));
            row.push_back(t ? t : "");
        }
        rows.push_back(row);
    }
    return rows;
}

std::string Count(const std::string& path, const std::string& table) {
    // count(*) always returns exactly one row, so at(0).at(0) is its only cell.
    return Query(path, "SELECT count(*) FROM " + table).at(0).at(0);
}

std::vector<std::string> Names(const std::vector<ScoreTableRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.playername);
    return out;
}

std::vector<std::string> ScoreTexts(const std::vector<ScoreTableRow>& rows) {
    std::vector<std::string> out;
    // TextOf keeps the stored type visible: a real prints with its decimal part, as in 12.0.
    for (const auto& r : rows) out.push_back(TextOf(r.score));
    return out;
}

class CScores2Test : public ::testing::Test {
protected:
    // Plays one match into the store: AddGame, then one row per (player, score).
    long long Match(CScores2& store, const std::string& game, const std::string& options,
                    const std::vector<std::pair<std::string, std::string>>& scores,
                    const std::string& record = "Points Per Dart") {
        // nbplayers is the number of score pairs. When AddGame fails, -1 is returned after the
        // expectation has already reported the failure.
        auto id = store.AddGame({game, options, static_cast<int>(scores.size())});
        EXPECT_TRUE(id.has_value());
        for (const auto& [player, score] : scores)
            EXPECT_TRUE(store.AddScore({game, options, record, score, player}));
        return id.value_or(-1);
    }
    // The file the store is expected to use: scores.db inside the configuration folder of the
    // temporary home.
    std::string DbPath() const { return (settings.home.ConfigDir() / "scores.db").string(); }

    Settings settings;
};

TEST_F(CScores2Test, FirstStartCreatesFolderFileAndBothTables) {
    // Removing the folder checks that the store creates the folder as well as the file.
    fs::remove_all(settings.home.ConfigDir());
    CScores2 store(settings.config, settings.logs);
    EXPECT_TRUE(store.Usable());
    EXPECT_EQ(store.pathdir, settings.home.ConfigDir().string());
    EXPECT_EQ(store.db, DbPath());
    ASSERT_TRUE(fs::is_regular_file(DbPath()));

    // name, declared type, primary key flag
    const std::vector<std::vector<std::string>> games{{"id", "INTEGER", "1"},
                                                      {"date", "DATETIME", "0"},
                                                      {"gamename", "TEXT", "0"},
                                                      {"gameoptions", "TEXT", "0"},
                                                      {"nbplayers", "INT", "0"}};
    const std::vector<std::vector<std::string>> scores{{"id", "INTEGER", "1"},
                                                       {"game_id", "INTEGER", "0"},
                                                       {"scorename", "TEXT", "0"},
                                                       {"score", "FLOAT", "0"},
                                                       {"playername", "TEXT", "0"}};
    EXPECT_EQ(Query(DbPath(), "SELECT name, type, pk FROM pragma_table_info('games')"), games);
    EXPECT_EQ(Query(DbPath(), "SELECT name, type, pk FROM pragma_table_info('scores')"), scores);
    // AUTOINCREMENT shows only in the CREATE text, so it is searched for there. With it, SQLite
    // never reuses the ids of deleted rows.
    EXPECT_EQ(Query(DbPath(),
                    "SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE '%AUTOINCREMENT%' "
                    "ORDER BY name"),
              (std::vector<std::vector<std::string>>{{"games"}, {"scores"}}));
    EXPECT_EQ(Count(DbPath(), "games"), "0");
    EXPECT_EQ(Count(DbPath(), "scores"), "0");
    EXPECT_EQ(settings.log.str().find("[ERROR]"), std::string::npos);
}

TEST_F(CScores2Test, ExistingRowsSurviveARestart) {
    {
        CScores2 store(settings.config, settings.logs);
        Match(store, "Sample_game", "Max_Round=10|", {{"Ann", "12"}});
    }
    CScores2 again(settings.config, settings.logs);
    EXPECT_EQ(Count(DbPath(), "games"), "1");
    EXPECT_EQ(Count(DbPath(), "scores"), "1");
    // The reopened store continues the id sequence of the existing file, so the second match gets
    // 2.
    EXPECT_EQ(again.AddGame({"Sample_game", "Max_Round=10|", 1}), 2) << "ids go on";
}

TEST(CScores2ClearTest, ClearLocalDbEmptiesTheTablesAtEveryStart) {
    struct Case {
        bool filled;
        std::vector<std::string> args;
        std::string configText;
        bool cleared;
        const char* why;
    };
    // Clearing is asked for on the command line or with clear-local-db:1 in the advanced section;
    // 0 or no setting at all leaves the rows in place.
    const Case cases[] = {
        {false, {"--clear-local-db"}, "", true, "brand-new file: start-up goes on, tables created"},
        {true, {"--clear-local-db"}, "", true, "filled file: everything gone"},
        {true, {}, "[SectionAdvanced]\nclear-local-db:1\n", true, "on from the configuration file"},
        {true, {}, "[SectionAdvanced]\nclear-local-db:0\n", false, "0 leaves the database untouched"},
        {true, {}, "", false, "off by default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Settings settings(c.configText, c.args);
        const std::string path = (settings.home.ConfigDir() / "scores.db").string();
        if (c.filled) {
            // A file filled by an earlier run without the flag (in a home of its own).
            Settings plain;
            // The filled file is built in a separate home and copied over, so the store under test
            // opens it for the first time with clearing on.
            CScores2 earlier(plain.config, plain.logs);
            earlier.AddGame({"Cricket", "", 2});
            earlier.AddScore({"Cricket", "", "MPR", "2.5", "Ann"});
            fs::copy_file(earlier.db, path, fs::copy_options::overwrite_existing);
            ASSERT_EQ(Count(path, "scores"), "1");
        }
        CScores2 store(settings.config, settings.logs);
        EXPECT_TRUE(store.Usable());
        const std::string warning = "[WARNING] Squeezing any existing table in " + path + "\n";
        // The warning names the file and appears exactly in the cases that clear.
        EXPECT_EQ(settings.log.str().find(warning) != std::string::npos, c.cleared);
        // What is emptied is kept first, beside the file, with the date in the name; an
        // empty database leaves no copy behind.
        const bool copied = c.filled && c.cleared;
        // BackupFile stays empty unless there were rows to clear, so a brand-new file is cleared
        // without a copy.
        EXPECT_EQ(!store.BackupFile().empty(), copied);
        if (copied) {
            const fs::path copy = store.BackupFile();
            EXPECT_EQ(copy.parent_path(), settings.home.ConfigDir());
            // The copy is named scores- followed by groups of four, two, two and six digits.
            EXPECT_TRUE(std::regex_match(copy.filename().string(),
                                         std::regex(R"(scores-\d{4}-\d{2}-\d{2}-\d{6}\.db)")))
                << copy;
            // The copy still holds the cleared row, so the data can be taken back from it.
            EXPECT_EQ(Query(copy.string(), "SELECT playername, score FROM scores"),
                      (std::vector<std::vector<std::string>>{{"Ann", "2.5"}}));
            EXPECT_NE(settings.log.str().find("[WARNING] Before clearing it, the score database " + path +
                                              " was copied to " + copy.string()),
                      std::string::npos)
                << settings.log.str();
        }
        int files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(settings.home.ConfigDir())) ++files;
        // The folder holds the database, the configuration file when one was written, and the copy
        // when one was made. Nothing else remains, no journal and no temporary file.
        EXPECT_EQ(files, (c.configText.empty() ? 1 : 2) + (copied ? 1 : 0)) << "no other file is left";
        EXPECT_EQ(Count(path, "games"), c.filled && !c.cleared ? "1" : "0");
        EXPECT_EQ(Count(path, "scores"), c.filled && !c.cleared ? "1" : "0");
        // After a clear the next game id is 1 again, so clearing also restarts the id sequence;
        // without a clear the next id is 2.
        EXPECT_EQ(store.AddGame({"Cricket", "", 2}), c.filled && !c.cleared ? 2 : 1);
    }
}

TEST_F(CScores2Test, AddGameRegistersTheMatchWithTheDatabaseTime) {
    CScores2 store(settings.config, settings.logs);
    // Ids start at 1 and follow the order of registration.
    EXPECT_EQ(store.AddGame({"321_Zlip", "Max_Round=10|advanced=True|master=False|", 3}), 1);
    EXPECT_EQ(store.AddGame({"Kapital", "", 2}), 2);
    // The store keeps the last registered match as its current one, and these fields feed later
    // AddScore and GetScoreTable calls.
    EXPECT_EQ(store.game_id, 2);
    EXPECT_EQ(store.gamename, "Kapital");
    EXPECT_EQ(store.gameoptions, "");
    EXPECT_EQ(store.nbplayers, 2);
    auto rows =
        Query(DbPath(), "SELECT id, date, gamename, gameoptions, nbplayers, typeof(nbplayers) FROM games");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][2], "321_Zlip");
    EXPECT_EQ(rows[0][3], "Max_Round=10|advanced=True|master=False|");
    EXPECT_EQ(rows[0][4], "3");
    // nbplayers is stored as an integer, not as text.
    EXPECT_EQ(rows[0][5], "integer");
    EXPECT_TRUE(std::regex_match(rows[0][1], std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")))
        << rows[0][1];
    // The database's own UTC clock, not the local one.
    EXPECT_EQ(
        Query(DbPath(), "SELECT abs(strftime('%s', 'now') - strftime('%s', date)) < 60 FROM games")[0][0],
        "1");
}

TEST_F(CScores2Test, NumericTextIsStoredAsARealAndOtherTextStaysText) {
    CScores2 store(settings.config, settings.logs);
    Match(store, "Sample_game", "Max_Round=10|", {{"Ann", "12"}, {"Bob", "38.33"}, {"Cat", "n/a"}});
    // Score text that reads as a number is stored as a real; anything else stays text.
    EXPECT_EQ(Query(DbPath(), "SELECT typeof(score) FROM scores ORDER BY id"),
              (std::vector<std::vector<std::string>>{{"real"}, {"real"}, {"text"}}));
    auto rows = store.GetScoreTable("Points Per Dart", "ASC").value();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(TextOf(rows[0].score), "12.0") << "\"12\" comes back as the real 12.0";
    // Even a whole value comes back as a real, so IsWhole is false and TextOf prints 12.0.
    EXPECT_FALSE(std::get<Number>(rows[0].score).IsWhole());
    EXPECT_EQ(TextOf(rows[1].score), "38.33");
    // SQLite orders every number before any text, so in ascending order the text row comes last.
    EXPECT_EQ(rows[2].score, Value(std::string("n/a"))) << "text sorts after every number in ascending order";
}

TEST_F(CScores2Test, OutsideTextIsStoredAndMatchedAsItIs) {
    CScores2 store(settings.config, settings.logs);
    // The texts hold quotes, a semicolon, a statement fragment, LIKE wildcards and a non-ASCII
    // letter. Each is used as player, option value and record name, and each is stored and matched
    // as an exact value.
    const std::vector<std::string> awkward = {
        "O'Neil", "Say \"hi\"", "a;b", "x'); DROP TABLE scores; --", "%_*", "Zoë",
    };
    for (const std::string& text : awkward) {
        SCOPED_TRACE(text);
        const std::string options = "Max_Round=" + text + "|";
        const std::string record = "Rec " + text;
        Match(store, "Sample_game", options, {{text, "7"}}, record);
        auto rows = store.GetScoreTable(record, "DESC");
        ASSERT_TRUE(rows.has_value());
        ASSERT_EQ(rows->size(), 1u);
        EXPECT_EQ((*rows)[0].playername, text);
        // hiscore is 1 because the row belongs to the match just registered.
        EXPECT_EQ((*rows)[0].hiscore, 1);
    }
    // There is one row per awkward text, so none of them ended a statement early or removed the
    // table.
    EXPECT_EQ(Count(DbPath(), "scores"), std::to_string(awkward.size())) << "no statement was cut short";
    // The options of the first match are stored unchanged, apostrophe included.
    EXPECT_EQ(Query(DbPath(), "SELECT gameoptions FROM games WHERE id = 1")[0][0], "Max_Round=O'Neil|");
}

TEST_F(CScores2Test, OrderFollowsTheRecordsDirection) {
    CScores2 store(settings.config, settings.logs);
    Match(store, "Cricket", "", {{"Ann", "2.5"}, {"Bob", "10"}, {"Cat", "-1"}, {"Dan", "7.25"}});
    // The sort is numeric: 10 is above 7.25, and -1 is the lowest.
    EXPECT_EQ(Names(store.GetScoreTable("Points Per Dart", "DESC").value()),
              (std::vector<std::string>{"Bob", "Dan", "Ann", "Cat"}))
        << "numbers by value, not as text: 10 above 7.25";
    EXPECT_EQ(Names(store.GetScoreTable("Points Per Dart", "ASC").value()),
              (std::vector<std::string>{"Cat", "Ann", "Dan", "Bob"}));
    // The direction must be exactly DESC or ASC. Any other text, lower case or appended SQL
    // included, makes GetScoreTable return no value.
    EXPECT_FALSE(store.GetScoreTable("Points Per Dart", "desc").has_value()) << "only the two fixed keywords";
    EXPECT_FALSE(store.GetScoreTable("Points Per Dart", "DESC; DROP TABLE games").has_value());
    // The refused direction ran nothing: the games table still holds its one row.
    EXPECT_EQ(Count(DbPath(), "games"), "1");
}

TEST_F(CScores2Test, AllTimeTableKeepsTheBestTwelveAndFlagsThisMatch) {
    CScores2 store(settings.config, settings.logs);
    // Earlier matches: 10 values 1..10; this match: 5 values 20, 3, 30, 0, 25.
    for (int i = 1; i <= 10; i += 2)
        Match(store, "Shanghai", "Max_Round=7|",
              {{"Old" + std::to_string(i), std::to_string(i)},
               {"Old" + std::to_string(i + 1), std::to_string(i + 1)}});
    // This match stores 20, 3, 30, 0 and 25, after five earlier matches with two values each, 1 to
    // 10.
    const long long current = Match(store, "Shanghai", "Max_Round=7|",
                                    {{"A", "20"}, {"B", "3"}, {"C", "30"}, {"D", "0"}, {"E", "25"}});

    auto all = store.GetScoreTable("Points Per Dart", "DESC").value();
    // Fifteen rows share this record and option set, and the table keeps the best 12.
    ASSERT_EQ(all.size(), 12u) << "15 values stored, 12 shown";
    // Descending: 30, 25 and 20 from this match, then 10 down to 4, then the two 3s. The values 2,
    // 1 and 0 fall outside.
    EXPECT_EQ(ScoreTexts(all), (std::vector<std::string>{"30.0", "25.0", "20.0", "10.0", "9.0", "8.0", "7.0",
                                                         "6.0", "5.0", "4.0", "3.0", "3.0"}));
    std::vector<int> flags;
    for (const auto& r : all) flags.push_back(r.hiscore);
    // hiscore flags the rows of the current match. Equal scores keep the order of their ids, so
    // the earlier 3 comes before this match's 3.
    EXPECT_EQ(flags, (std::vector<int>{1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}))
        << "the older 3 comes first among equals, this match's 3 after it";
    EXPECT_EQ(all[10].playername, "Old3");

    // The third argument limits the table to the current match: its five rows in ascending order,
    // all flagged.
    auto mine = store.GetScoreTable("Points Per Dart", "ASC", true).value();
    EXPECT_EQ(Names(mine), (std::vector<std::string>{"D", "B", "A", "E", "C"}));
    for (const auto& r : mine) EXPECT_EQ(r.hiscore, 1);
    // Reading the tables leaves the current match unchanged.
    EXPECT_EQ(store.game_id, current);
}

TEST_F(CScores2Test, CurrentTableStopsAtTwelvePlayers) {
    CScores2 store(settings.config, settings.logs);
    std::vector<std::pair<std::string, std::string>> scores;
    for (int i = 0; i < 14; ++i) scores.push_back({"P" + std::to_string(i), std::to_string(i)});
    Match(store, "Practice", "", scores);
    // Fourteen rows, P0 to P13, with scores 0 to 13. Descending, the 12 kept run from 13 down to
    // 2.
    auto rows = store.GetScoreTable("Points Per Dart", "DESC", true).value();
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows.front().playername, "P13");
    EXPECT_EQ(rows.back().playername, "P2");
}

TEST_F(CScores2Test, NoMatchingRowsGiveAnEmptyTable) {
    CScores2 store(settings.config, settings.logs);
    Match(store, "Cricket", "", {{"Ann", "5"}});
    // A record with no rows gives an empty table, which is a value, unlike the missing value
    // returned on failure.
    auto other = store.GetScoreTable("No such record", "DESC");
    ASSERT_TRUE(other.has_value());
    EXPECT_TRUE(other->empty());

    // The new match becomes current, so the current-only table is empty even though another match
    // has rows.
    store.AddGame({"Kapital", "", 2});  // a new match with no rows yet
    auto none = store.GetScoreTable("Points Per Dart", "DESC", true);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

TEST_F(CScores2Test, DifferentOptionsOrNamesNeverShareATable) {
    CScores2 store(settings.config, settings.logs);
    struct Case {
        const char* game;
        const char* options;
        const char* player;
        const char* why;
    };
    // Each case differs from the first by one detail. Options compare as whole text, so the order
    // of the pairs, one value or the trailing bar is enough to separate them. Game names compare
    // with case.
    const Case cases[] = {
        {"321_Zlip", "Max_Round=10|advanced=True|master=False|", "Base", "the reference match"},
        {"321_Zlip", "advanced=True|Max_Round=10|master=False|", "Order", "same options in another order"},
        {"321_Zlip", "Max_Round=11|advanced=True|master=False|", "Value", "one value differs"},
        {"321_Zlip", "Max_Round=10|advanced=True|master=False", "Bar", "no trailing bar"},
        {"Shanghai", "Max_Round=10|advanced=True|master=False|", "Game", "another game, same text"},
        {"321_zlip", "Max_Round=10|advanced=True|master=False|", "Case", "names are exact"},
    };
    for (const auto& c : cases) Match(store, c.game, c.options, {{c.player, "50"}});
    // Each match, made current again, sees only its own row.
    for (const auto& c : cases) {
        // Registering the same game and options again makes a new current match with no rows. The
        // only row seen is the earlier one, flagged 0 because it belongs to another match.
        store.AddGame({c.game, c.options, 1});
        auto rows = store.GetScoreTable("Points Per Dart", "DESC").value();
        EXPECT_EQ(Names(rows), std::vector<std::string>{c.player}) << c.why;
        EXPECT_EQ(rows.at(0).hiscore, 0) << c.why;
    }
}

TEST_F(CScores2Test, RowsOfAMissingGameNeverMatch) {
    CScores2 store(settings.config, settings.logs);
    Match(store, "Cricket", "", {{"Ann", "5"}});
    // A score row pointing at game 99, which does not exist, is written directly. The table joins
    // scores with games, so this row is left out.
    Query(DbPath(),
          "INSERT INTO scores (game_id, scorename, score, playername) VALUES (99, 'Points Per Dart', 9, "
          "'Ghost')");
    EXPECT_EQ(Names(store.GetScoreTable("Points Per Dart", "DESC").value()), std::vector<std::string>{"Ann"});
}

TEST_F(CScores2Test, NothingIsReadOrStoredBeforeAMatchIsRegistered) {
    CScores2 store(settings.config, settings.logs);
    // Before any AddGame there is no current match: storing fails and reading gives no value.
    EXPECT_FALSE(store.AddScore({"Cricket", "", "MPR", "1", "Ann"}));
    EXPECT_FALSE(store.GetScoreTable("MPR", "DESC").has_value());
    EXPECT_EQ(Count(DbPath(), "scores"), "0");
}

TEST_F(CScores2Test, AFailedAddGameNeverFilesRowsUnderThePreviousMatch) {
    CScores2 store(settings.config, settings.logs);
    const long long first = Match(store, "Cricket", "", {{"Ann", "5"}});
    // Renaming games away makes the next insert into games fail, while scores stays writable.
    Query(DbPath(), "ALTER TABLE games RENAME TO games_moved");  // the next insert fails

    EXPECT_FALSE(store.AddGame({"Kapital", "", 2}).has_value());
    EXPECT_NE(settings.log.str().find("[ERROR] no such table: games"), std::string::npos)
        << settings.log.str();
    // The failed registration clears the current id, so later rows cannot be filed under the
    // previous match, while gamename already takes the new name.
    EXPECT_FALSE(store.game_id.has_value()) << "match " << first << " is no longer the current one";
    EXPECT_EQ(store.gamename, "Kapital");
    EXPECT_FALSE(store.AddScore({"Kapital", "", "Score", "80", "Bob"}));
    // scores still holds only the first match's row.
    EXPECT_EQ(Count(DbPath(), "scores"), "1") << "Bob's row did not land on Ann's match";
    EXPECT_FALSE(store.GetScoreTable("Score", "DESC").has_value());

    // The match itself goes on: GameStats reports the failure, nothing is thrown.
    RecordingHost host;
    Sample_game::CGame game(host, "Sample_game", 1, Sample_game::Module().GameOpts, settings.config,
                            settings.logs);
    PlayerList players;
    players.Add(Sample_game::Module().MakePlayer(0, 1, settings.config, Resolution{}));
    // GameStats reports the refused rows by returning false, without throwing.
    EXPECT_FALSE(game.GameStats(players, 1, &store));
}

TEST_F(CScores2Test, GameStatsOfASampleMatchReadsBackAsRecordTables) {
    CScores2 store(settings.config, settings.logs);
    RecordingHost host;
    Sample_game::CGame game(host, "Sample_game", 2, Sample_game::Module().GameOpts, settings.config,
                            settings.logs);
    PlayerList players;
    for (int i = 0; i < 2; ++i)
        players.Add(Sample_game::Module().MakePlayer(i, 2, settings.config, Resolution{}));
    players[0].PlayerName = "Ann";
    players[1].PlayerName = "Bob";
    // The match is registered with OptionsText of the game's own options.
    ASSERT_EQ(store.AddGame({game.GameChoice, OptionsText(game.GameOpts), 2}), 1);
    int dart = 1;
    // The first player's three darts score 60, 5 and 50, and 115 over 3 darts gives 38.33 points
    // per dart. The second player's single S1 dart gives 1.0.
    for (const char* hit : {"T20", "S5", "DB"}) game.PostDartsChecks(hit, players, 1, 0, dart++);
    game.PostDartsChecks("S1", players, 1, 1, 1);

    EXPECT_TRUE(game.GameStats(players, 1, &store));
    // GameStats wrote four rows for the two players.
    EXPECT_EQ(Count(DbPath(), "scores"), "4");
    auto ppd = store.GetScoreTable("Points Per Dart", "DESC", true).value();
    ASSERT_EQ(ppd.size(), 2u);
    EXPECT_EQ(ppd[0].playername, "Ann");
    EXPECT_EQ(TextOf(ppd[0].score), "38.33");
    // The 1 comes back as the real 1.0.
    EXPECT_EQ(TextOf(ppd[1].score), "1.0");
}

// Matches written in one transaction, straight into the file: a store with hundreds of
// matches per option set, where the record tables take their faster way.
void Bulk(const std::string& path, const std::string& game, const std::string& options, int matches,
          const std::function<std::string(int match, int player)>& score) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    SqliteDb db(raw);
    sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);
    for (int m = 0; m < matches; ++m) {
        // The seconds of the date cycle from 10 to 59 with the match number, and every match
        // counts 3 players.
        const std::string g =
            "INSERT INTO games (date, gamename, gameoptions, nbplayers) VALUES ('2020-01-01 10:00:" +
            std::to_string(10 + m % 50) + "', '" + game + "', '" + options + "', 3)";
        ASSERT_EQ(sqlite3_exec(db.get(), g.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        const long long id = sqlite3_last_insert_rowid(db.get());
        for (int p = 0; p < 3; ++p) {
            const std::string value = score(m, p);
            // The text NULL is written bare, as an SQL null. Any other value is quoted text, which
            // the FLOAT column turns into a real when it reads as a number. Player names combine
            // game, options, match and player index, so every row is distinct.
            const std::string sc = "INSERT INTO scores (game_id, scorename, score, playername) VALUES (" +
                                   std::to_string(id) + ", 'MPR', " + (value == "NULL" ? value : "'" + value + "'") +
                                   ", '" + game + options + std::to_string(m) + "-" + std::to_string(p) + "')";
            ASSERT_EQ(sqlite3_exec(db.get(), sc.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
    }
    ASSERT_EQ(sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
}

TEST_F(CScores2Test, KeptBestRowsGiveThePlainQuerysRows) {
    CScores2 store(settings.config, settings.logs);
    // A fixed seed gives the same random scores on every run.
    Rng().Seed(7);
    // Cricket A: values 0.00..3.00 with many ties and three texts. Cricket B: all values
    // above Practice's. The rows are written straight into the file: the kept rows follow.
    // Cricket C: the highest values, and some nulls, which sort before every number.
    Bulk(store.db, "Cricket", "A|", 700, [](int m, int) {
        // Matches 5, 238 and 471 give all three players the text n/a. The others draw from 0.00 to
        // 3.00 in steps of 0.01, so ties are frequent.
        return m % 233 == 5 ? std::string("n/a")
                            : fmt::format("{:.2f}", static_cast<double>(Rng().Int(0, 300)) / 100);
    });
    // B draws from 2.00 to 3.00, Practice from 0.00 to 1.00, and C from 3.50 to 4.00.
    Bulk(store.db, "Cricket", "B|", 1500,
         [](int, int) { return fmt::format("{:.2f}", static_cast<double>(Rng().Int(200, 300)) / 100); });
    Bulk(store.db, "Practice", "P|", 520,
         [](int, int) { return fmt::format("{:.2f}", static_cast<double>(Rng().Int(0, 100)) / 100); });
    Bulk(store.db, "Cricket", "C|", 500, [](int m, int p) {
        // The first player of matches 7, 107, 207, 307 and 407 gets a null score.
        return m % 100 == 7 && p == 0 ? std::string("NULL")
                                      : fmt::format("{:.2f}", static_cast<double>(Rng().Int(350, 400)) / 100);
    });

    struct Case {
        const char* game;
        const char* options;
        const char* order;
        const char* why;
    };
    const Case cases[] = {
        {"Cricket", "A|", "DESC", "texts sort above every number; ties at the 12th place"},
        {"Cricket", "A|", "ASC", "lowest first, texts last"},
        {"Cricket", "B|", "DESC", "the highest values of the record"},
        {"Cricket", "B|", "ASC", "B's lowest lie above thousands of other rows"},
        {"Practice", "P|", "DESC", "other games hold all the best values"},
        {"Practice", "P|", "ASC", "Practice's lowest are among the lowest"},
        {"Cricket", "C|", "DESC", "C holds the best values"},
        {"Cricket", "C|", "ASC", "nulls first, then values above every other match's"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.game) + " " + c.options + " " + c.order);
        // Each case registers a new current match with one row of 1.5, so the flag column is
        // checked as well.
        ASSERT_TRUE(store.AddGame({c.game, c.options, 3}).has_value());
        ASSERT_TRUE(store.AddScore({c.game, c.options, "MPR", "1.5", "This match"}));
        auto rows = store.GetScoreTable("MPR", c.order);
        ASSERT_TRUE(rows.has_value());

        // The reference is the plain join, ordered by score in the case's direction with ties
        // broken by row id and limited to 12, where the current match's rows get a 1.
        // GetScoreTable must return the same rows, field for field.
        const auto expected = Query(
            store.db,
            fmt::format("SELECT CASE WHEN s.game_id = {} THEN 1 ELSE 0 END, g.date, s.playername, s.score "
                        "FROM scores AS s JOIN games AS g ON g.id = s.game_id WHERE g.gamename = '{}' AND "
                        "g.gameoptions = '{}' AND s.scorename = 'MPR' ORDER BY s.score {}, s.id LIMIT 12",
                        *store.game_id, c.game, c.options, c.order));
        ASSERT_EQ(rows->size(), expected.size()) << c.why;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const ScoreTableRow& r = (*rows)[i];
            EXPECT_EQ(
                (std::vector<std::string>{std::to_string(r.hiscore), r.date, r.playername, TextOf(r.score)}),
                expected[i])
                << c.why << ", row " << i;
        }
    }
}

// A file written by an earlier version has no kept rows: they are made from the stored
// rows at the first start, and again after an earlier version dropped the tables.
TEST_F(CScores2Test, FilesOfEarlierVersionsGetTheirKeptRows) {
    // The same reference query, for options X| of the given game.
    auto plain = [&](const std::string& game, long long current, const std::string& order) {
        return Query(DbPath(), fmt::format("SELECT CASE WHEN s.game_id = {} THEN 1 ELSE 0 END, g.date, "
                                           "s.playername, s.score FROM scores AS s JOIN games AS g ON g.id = "
                                           "s.game_id WHERE g.gamename = '{}' AND g.gameoptions = 'X|' AND "
                                           "s.scorename = 'MPR' ORDER BY s.score {}, s.id LIMIT 12",
                                           current, game, order));
    };
    auto rowsOf = [](const std::vector<ScoreTableRow>& rows) {
        std::vector<std::vector<std::string>> out;
        for (const auto& r : rows)
            out.push_back({std::to_string(r.hiscore), r.date, r.playername, TextOf(r.score)});
        return out;
    };
    // What an earlier version leaves: the two tables and their rows, nothing kept.
    auto earlier = [&](bool dropFirst) {
        // Creates only the two tables as declared. With dropFirst it drops them first, which
        // empties the file the way a clear would.
        sqlite3* raw = nullptr;
        // The folder is created here because no store has run yet in this home.
        fs::create_directories(settings.home.ConfigDir());
        ASSERT_EQ(sqlite3_open(DbPath().c_str(), &raw), SQLITE_OK);
        SqliteDb db(raw);
        const std::string sql =
            std::string(dropFirst ? "DROP TABLE scores; DROP TABLE games; " : "") +
            "CREATE TABLE games (id INTEGER PRIMARY KEY AUTOINCREMENT, date DATETIME, gamename "
            "TEXT, gameoptions TEXT, nbplayers INT);"
            "CREATE TABLE scores (id INTEGER PRIMARY KEY AUTOINCREMENT, game_id INTEGER, "
            "scorename TEXT, score FLOAT, playername TEXT);";
        ASSERT_EQ(sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db.get());
    };
    // The file holds the bare tables, and 60 matches are then written into it, all before any
    // store opens it.
    earlier(false);
    Rng().Seed(11);
    Bulk(DbPath(), "Cricket", "X|", 60,
         [](int, int) { return fmt::format("{:.1f}", static_cast<double>(Rng().Int(0, 30)) / 10); });
    {
        // The store opens a file it has never seen. Both directions must still equal the plain
        // query over the 60 stored matches plus the new row.
        CScores2 store(settings.config, settings.logs);
        ASSERT_TRUE(store.Usable());
        ASSERT_TRUE(store.AddGame({"Cricket", "X|", 1}).has_value());
        ASSERT_TRUE(store.AddScore({"Cricket", "X|", "MPR", "2.95", "New"}));
        for (const char* order : {"DESC", "ASC"})
            EXPECT_EQ(rowsOf(store.GetScoreTable("MPR", order).value()),
                      plain("Cricket", *store.game_id, order))
                << order;
    }
    // An earlier version cleared the file (its rows were kept here) and stored new matches.
    earlier(true);
    // The tables were dropped and recreated behind the store's back, so all Cricket rows are gone
    // and 30 Practice matches follow.
    Bulk(DbPath(), "Practice", "X|", 30,
         [](int, int) { return fmt::format("{:.1f}", static_cast<double>(Rng().Int(0, 30)) / 10); });
    CScores2 store(settings.config, settings.logs);
    ASSERT_TRUE(store.AddGame({"Cricket", "X|", 1}).has_value());
    // The new store shows nothing for Cricket, even though that record had rows before the drop.
    EXPECT_EQ(store.GetScoreTable("MPR", "DESC").value().size(), 0u) << "no Cricket rows are left";
    ASSERT_TRUE(store.AddGame({"Practice", "X|", 1}).has_value());
    EXPECT_EQ(rowsOf(store.GetScoreTable("MPR", "DESC").value()), plain("Practice", *store.game_id, "DESC"));
}

TEST(CScores2UnusableTest, AnUnusableDatabaseIsLoggedAndThePlayGoesOn) {
    struct Case {
        void (*spoil)(const fs::path& dir);
        const char* error;
        const char* why;
    };
    // Three ways to spoil the folder: a plain file where the folder should be, a folder at the
    // database path, and 4096 bytes that are not a database.
    const Case cases[] = {
        {[](const fs::path& dir) {
             fs::remove_all(dir);
             std::ofstream(dir) << "not a folder";
         },
         "[ERROR] Not a directory", "the folder cannot be created"},
        {[](const fs::path& dir) { fs::create_directories(dir / "scores.db"); },
         "[ERROR] unable to open database file", "the file is a folder"},
        {[](const fs::path& dir) { std::ofstream(dir / "scores.db") << std::string(4096, 'x'); },
         "[ERROR] file is not a database", "the file is no database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Settings settings;
        c.spoil(settings.home.ConfigDir());
        std::optional<CScores2> store;
        // optional lets the construction sit inside ASSERT_NO_THROW while the object stays alive
        // for the checks below.
        ASSERT_NO_THROW(store.emplace(settings.config, settings.logs));
        EXPECT_FALSE(store->Usable());
        EXPECT_NE(settings.log.str().find(c.error), std::string::npos) << settings.log.str();
        // Once the store is unusable, every operation fails by returning no value or false.
        EXPECT_FALSE(store->AddGame({"Cricket", "", 2}).has_value());
        EXPECT_FALSE(store->AddScore({"Cricket", "", "MPR", "1", "Ann"}));
        EXPECT_FALSE(store->GetScoreTable("MPR", "DESC").has_value());
    }
    // A file that is no database is left as it was, never overwritten.
    Settings settings;
    // A text file at the database path must be neither initialised nor overwritten when the store
    // opens it.
    std::ofstream(settings.home.ConfigDir() / "scores.db") << "my notes";
    CScores2 store(settings.config, settings.logs);
    std::ifstream in(settings.home.ConfigDir() / "scores.db");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "my notes");
}

// ---- Faults of the file: locks, permissions, damage, a full disk, a kill ----------------

// One match of 12 players and 3 records: 36 rows that belong together.
std::vector<ScoreRow> MatchRows(int match) {
    // Each score is the match times 100 plus the player index, so no two players of a match share
    // a score; the long names make each row larger.
    std::vector<ScoreRow> rows;
    for (const char* record : {"MPR", "Hits per round", "GiveOut"})
        for (int p = 0; p < 12; ++p)
            rows.push_back({"Cricket", "", record, std::to_string(match * 100 + p),
                            fmt::format("Player {} of match {} with a rather long name", p, match)});
    return rows;
}

// Every match with rows has all 36 of them, and SQLite finds the file sound.
void ExpectWholeMatches(const std::string& path) {
    // Any group counting other than 36 is a match with some of its rows missing.
    EXPECT_EQ(Query(path, "SELECT game_id, count(*) FROM scores GROUP BY game_id HAVING count(*) != 36"),
              (std::vector<std::vector<std::string>>{}))
        << "a match with some players missing";
    // integrity_check returns the single row ok for a sound file.
    EXPECT_EQ(Query(path, "PRAGMA integrity_check"), (std::vector<std::vector<std::string>>{{"ok"}}));
}

// Another program's write transaction on the file, ended on request or after a delay.
class Locker {
public:
    explicit Locker(const std::string& path) {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        db_.reset(raw);
        // EXCLUSIVE keeps readers out too: every operation of the store meets the lock.
        EXPECT_EQ(sqlite3_exec(db_.get(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~Locker() {
        // The release thread uses db_, so it is joined before the destructor calls Release itself.
        if (thread_.joinable()) thread_.join();
        Release();
    }
    void Release() {
        // COMMIT ends the transaction and reset closes the connection, so a second call finds db_
        // empty and does nothing.
        if (db_) sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr);
        db_.reset();
    }
    void ReleaseAfter(std::chrono::milliseconds delay) {
        // The lock is released from another thread while the test's own thread is blocked in the
        // store's constructor.
        thread_ = std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            Release();
        });
    }

private:
    SqliteDb db_;
    std::thread thread_;
};

TEST_F(CScores2Test, ALockIsWaitedOutAndNeverSwitchesTheStoreOff) {
    { CScores2 first(settings.config, settings.logs); }
    {
        // A lock held for a second and a half at start-up: waited out.
        Locker lock(DbPath());
        lock.ReleaseAfter(std::chrono::milliseconds(1500));
        // The store waits longer than the 1500 ms hold, so start-up succeeds.
        CScores2 store(settings.config, settings.logs);
        EXPECT_TRUE(store.Usable()) << settings.log.str();
    }
    // A lock held longer than the store waits: start-up fails, naming the file, but the
    // store checks again before the next operation and works once the lock is gone.
    Locker lock(DbPath());
    // The third argument gives a wait shorter than this lock's hold, so start-up fails.
    CScores2 store(settings.config, settings.logs, 100);
    EXPECT_FALSE(store.Usable());
    ASSERT_TRUE(store.LastFailure().has_value());
    EXPECT_EQ(store.LastFailure()->file, DbPath());
    // The reason is SQLite's own text for a busy file.
    EXPECT_EQ(store.LastFailure()->reason, "database is locked");
    EXPECT_NE(settings.log.str().find("[ERROR] Cannot read the score database " + DbPath() + ": database is locked"),
              std::string::npos)
        << settings.log.str();
    lock.Release();
    // No new store is needed: AddGame checks the file again, succeeds and clears the failure.
    ASSERT_TRUE(store.AddGame({"Cricket", "", 12}).has_value());
    EXPECT_TRUE(store.Usable());
    EXPECT_FALSE(store.LastFailure().has_value());

    // Locked when the match is stored: nothing of it is stored, the failure names the
    // file, and the same rows go in whole once the lock is gone.
    Locker again(DbPath());
    // AddScores stores a match's rows together, so under the lock none of the 36 is written.
    EXPECT_FALSE(store.AddScores(MatchRows(1)));
    ASSERT_TRUE(store.LastFailure().has_value());
    EXPECT_EQ(store.LastFailure()->file, DbPath());
    EXPECT_NE(settings.log.str().find("[ERROR] Cannot store the results of this match in the score database " +
                                      DbPath() + ": database is locked"),
              std::string::npos);
    // A failed read gives no value, so a caller cannot mistake it for an empty table.
    EXPECT_FALSE(store.GetScoreTable("MPR", "DESC").has_value()) << "a table that could not be read is no empty table";
    again.Release();
    EXPECT_TRUE(store.AddScores(MatchRows(1)));
    // All 36 rows land once the lock is gone, and the table shows the best 12.
    EXPECT_EQ(Count(DbPath(), "scores"), "36");
    auto table = store.GetScoreTable("MPR", "DESC");
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->size(), 12u);
}

TEST(CScores2FileTest, AReadOnlyDatabaseIsFoundAtStartUpAndNamed) {
    struct Case {
        fs::perms folder;
        fs::perms file;
        const char* why;
    };
    // In one case the file is read-only. In the other the folder has no write permission, so
    // SQLite cannot create its journal beside the file.
    const Case cases[] = {
        {fs::perms::all, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, "read-only file"},
        {fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
             fs::perms::others_read | fs::perms::others_exec,
         fs::perms::all, "read-only folder: no journal can be made"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Settings settings;
        const std::string path = (settings.home.ConfigDir() / "scores.db").string();
        { CScores2 first(settings.config, settings.logs); }
        // The number of schema entries, compared afterwards to show the file was not written.
        const std::string before = Query(path, "SELECT count(*) FROM sqlite_master")[0][0];
        // Permissions bind only a user other than root: the store runs as nobody in a child.
        fs::permissions(settings.home.Path(), fs::perms::owner_all | fs::perms::others_exec);
        fs::permissions(path, c.file);
        fs::permissions(settings.home.ConfigDir(), c.folder);
        // The child's return code names the check that failed: 1 if the store came up usable, 2 if
        // the failure does not name the file, 3 if AddGame succeeded. 0 means all held.
        const ChildResult child = RunChild(
            [&](std::ostream& log) {
                CLogs logs(log);
                CScores2 store(settings.config, logs);
                if (store.Usable()) return 1;
                if (!store.LastFailure() || store.LastFailure()->file != path) return 2;
                if (store.AddGame({"Cricket", "", 2}).has_value()) return 3;
                return 0;
            },
            true);
        // Write permission comes back to the folder before the parent reads the file again.
        fs::permissions(settings.home.ConfigDir(), fs::perms::all);
        EXPECT_EQ(child.status, 0) << child.log;
        EXPECT_NE(child.log.find("[ERROR] Cannot write the score database " + path + ": "), std::string::npos)
            << child.log;
        EXPECT_EQ(Query(path, "SELECT count(*) FROM sqlite_master")[0][0], before) << "the file is untouched";
    }
}

TEST(CScores2FileTest, ADamagedDatabaseIsFoundAtStartUpAndLeftAsItIs) {
    struct Case {
        std::streamoff at;
        const char* why;
    };
    // A filled file has pages of tables and indexes after the schema page; page size 4096.
    const Case cases[] = {{0, "the header is gone"}, {4096 * 3, "a table page is overwritten"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Settings settings;
        const std::string path = (settings.home.ConfigDir() / "scores.db").string();
        {
            CScores2 first(settings.config, settings.logs);
            // Ten full matches grow the file well past the page that gets overwritten.
            for (int m = 0; m < 10; ++m) {
                ASSERT_TRUE(first.AddGame({"Cricket", "", 12}).has_value());
                ASSERT_TRUE(first.AddScores(MatchRows(m)));
            }
        }
        {
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(c.at);
            // A whole page of junk bytes replaces the header or a table page.
            const std::string junk(4096, '\x55');
            f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        }
        const auto bytes = [&] {
            std::ifstream in(path, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        };
        const std::string damaged = bytes();
        // The log is emptied so that the path found below was logged by this start-up.
        settings.log.str("");
        CScores2 store(settings.config, settings.logs);
        EXPECT_FALSE(store.Usable()) << "found at start-up, not when a match is stored";
        ASSERT_TRUE(store.LastFailure().has_value());
        EXPECT_EQ(store.LastFailure()->file, path);
        EXPECT_NE(settings.log.str().find(path), std::string::npos) << settings.log.str();
        EXPECT_FALSE(store.AddGame({"Cricket", "", 12}).has_value());
        EXPECT_FALSE(store.GetScoreTable("MPR", "DESC").has_value());
        // The file is byte for byte what it was before the store opened it.
        EXPECT_EQ(bytes(), damaged) << "the file is kept for whoever can mend it";
    }
}

TEST(CScores2FileTest, AFullDiskStoresWholeMatchesOrNothingAndSaysWhere) {
    Settings settings;
    const std::string path = (settings.home.ConfigDir() / "scores.db").string();
    { CScores2 first(settings.config, settings.logs); }
    // Return codes: 1 when the store starts unusable, 2 when the limit cannot be set, 4 when 1000
    // matches never hit it, and 3 when the failure does not name the file. Only 0 passes.
    const ChildResult child = RunChild([&](std::ostream& log) {
        CLogs logs(log);
        CScores2 store(settings.config, logs);
        if (!store.Usable()) return 1;
        // The disk is full a little past the present size: a write beyond fails (EFBIG).
        std::signal(SIGXFSZ, SIG_IGN);
        // The size limit applies to this child only, 64 KiB above the present file. With SIGXFSZ
        // ignored, a write past it fails with an error instead of killing the process.
        const rlimit limit{static_cast<rlim_t>(fs::file_size(path) + 64 * 1024),
                           static_cast<rlim_t>(fs::file_size(path) + 64 * 1024)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        // A match is registered and then its rows stored. The first failure of either ends the
        // loop, so whichever step fills the disk is covered.
        for (int m = 0; m < 1000; ++m) {
            if (!store.AddGame({"Cricket", "", 12}) || !store.AddScores(MatchRows(m)))
                return store.LastFailure() && store.LastFailure()->file == path ? 0 : 3;
        }
        return 4;  // never full
    });
    EXPECT_EQ(child.status, 0) << child.log;
    EXPECT_NE(child.log.find("[ERROR] "), std::string::npos);
    EXPECT_NE(child.log.find(path), std::string::npos) << child.log;
    // At least some matches fit before the limit, so the check below has rows to look at.
    EXPECT_NE(Count(path, "scores"), "0") << "the disk filled only after some matches";
    // The match cut by the full disk left either all 36 rows or none.
    ExpectWholeMatches(path);
}

TEST(CScores2FileTest, AKilledProgramLeavesEveryMatchWholeOrAbsent) {
    Settings settings;
    const std::string path = (settings.home.ConfigDir() / "scores.db").string();
    { CScores2 first(settings.config, settings.logs); }
    for (int round = 0; round < 6; ++round) {
        // Each round forks a child that keeps storing matches until it is killed.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child leaves with _exit, which skips the test framework's teardown and the static
        // destructors of the copied process.
        if (pid == 0) {
            std::ostringstream log;
            CLogs logs(log);
            CScores2 store(settings.config, logs);
            for (int m = 0; m < 100000; ++m)
                if (store.AddGame({"Cricket", "", 12})) store.AddScores(MatchRows(m));
            ::_exit(0);
        }
        // Killed at a different moment each round, mostly in the middle of storing.
        std::this_thread::sleep_for(std::chrono::milliseconds(40 + 37 * round));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // The delays grow from 40 to 225 ms across the six rounds. WIFSIGNALED confirms the child
        // was still running when the kill came.
        EXPECT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the child ended before the kill";
    }
    // Opening the file rolls back what a killed program left half done.
    CScores2 store(settings.config, settings.logs);
    ASSERT_TRUE(store.Usable());
    EXPECT_NE(Count(path, "scores"), "0");
    // Every match with rows has all 36 of them, and the file passes SQLite's check.
    ExpectWholeMatches(path);
}

}  // namespace
