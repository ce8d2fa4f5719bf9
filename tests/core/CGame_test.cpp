// The shared part of every game object: the turn back-ups and GameStats. The sample
// game stands in for a game module; what is checked here belongs to the base class.
#include "core/CGame.h"

#include <gtest/gtest.h>

#include "games/Sample_game.h"
#include "support/RecordingHost.h"
#include "support/Settings.h"

namespace {

// Records every row; can be told to fail from a given call on.
class FakeStore : public IScoreStore {
public:
    bool AddScore(const ScoreRow& row) override {
        ++calls;
        if (failAt != 0 && calls >= failAt) return false;
        rows.push_back(row);
        return true;
    }
    // All or nothing, as the real store: a failed row takes the match's earlier rows back.
    bool AddScores(const std::vector<ScoreRow>& match) override {
        const std::size_t before = rows.size();
        for (const ScoreRow& row : match)
            if (!AddScore(row)) {
                rows.resize(before);
                return false;
            }
        return true;
    }
    int calls = 0;
    int failAt = 0;  // 1-based call that fails first; 0 = never
    std::vector<ScoreRow> rows;
};

class CGameTest : public ::testing::Test {
protected:
    CGameTest() : game(host, "Sample_game", 3, Sample_game::Module().GameOpts, settings.config, settings.logs) {
        const char* names[] = {"Ann", "Bob", "Cat"};
        for (int i = 0; i < 3; ++i) {
            players.Add(Sample_game::Module().MakePlayer(i, 3, settings.config, Resolution{}));
            players[static_cast<std::size_t>(i)].PlayerName = names[i];
        }
    }

    Settings settings;
    RecordingHost host;
    Sample_game::CGame game;
    PlayerList players;
};

TEST_F(CGameTest, FirstSaveTurnHasNoPreviousBackupAndTheSecondShiftsIt) {
    const std::string start = game.TxtRecap;
    players[0].ModifyScore(10);
    game.SaveTurn(players);
    ASSERT_TRUE(game.BackUpPlayer.has_value());
    EXPECT_FALSE(game.PreviousBackUpPlayer.has_value());
    EXPECT_EQ(game.TxtRecap, start + "No previous turn to backup.\nScore Backup.\n");

    players[0].ModifyScore(5);  // the first turn is played
    game.SaveTurn(players);
    ASSERT_TRUE(game.PreviousBackUpPlayer.has_value());
    EXPECT_EQ((*game.PreviousBackUpPlayer)[0].score, Number(10)) << "the list as the first turn began";
    EXPECT_EQ((*game.BackUpPlayer)[0].score, Number(15));
    EXPECT_EQ(game.TxtRecap, start + "No previous turn to backup.\nScore Backup.\nScore Backup.\n");

    players[0].ModifyScore(100);  // the back-ups are copies, not views of the live list
    EXPECT_EQ((*game.BackUpPlayer)[0].score, Number(15));
    EXPECT_NO_THROW(game.BackUpPlayer->As<Sample_game::CPlayerExtended>(0));
}

TEST_F(CGameTest, GameStatsStoresEveryRecordPlayerByPlayerInOrder) {
    game.GameOpts.Set("Max_Round", 12LL);  // an edited number
    players[0].Stats.Set("Points Per Round", Number(115) / Number(1));
    players[1].Stats.Set("Points Per Dart", Round2(Number(115) / Number(3)));
    FakeStore store;
    EXPECT_TRUE(game.GameStats(players, 3, &store));

    struct Expected {
        const char* scorename;
        const char* score;
        const char* player;
    };
    const Expected expected[] = {
        {"Points Per Round", "115.0", "Ann"}, {"Points Per Round", "0", "Bob"}, {"Points Per Round", "0", "Cat"},
        {"Points Per Dart", "0", "Ann"},      {"Points Per Dart", "38.33", "Bob"}, {"Points Per Dart", "0", "Cat"},
    };
    ASSERT_EQ(store.rows.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(store.rows[i].gamename, "Sample_game") << i;
        EXPECT_EQ(store.rows[i].gameoptions, "Max_Round=12|") << i;
        EXPECT_EQ(store.rows[i].scorename, expected[i].scorename) << i;
        EXPECT_EQ(store.rows[i].score, expected[i].score) << i;
        EXPECT_EQ(store.rows[i].playername, expected[i].player) << i;
    }
    EXPECT_EQ(settings.log.str().find("[ERROR]"), std::string::npos);
}

TEST_F(CGameTest, GameStatsStoresTheMatchAsOneWholeOrNotAtAll) {
    FakeStore store;
    store.failAt = 4;
    EXPECT_FALSE(game.GameStats(players, 1, &store));
    EXPECT_EQ(store.calls, 4) << "nothing is tried after the failure";
    EXPECT_TRUE(store.rows.empty()) << "no player of the match is kept without the others";
    EXPECT_NE(settings.log.str().find("[ERROR] Error inserting data into local database\n"), std::string::npos);
}

TEST_F(CGameTest, GameStatsWithoutAStoreStoresNothingAndSucceeds) {
    EXPECT_TRUE(game.GameStats(players, 1, nullptr));
    EXPECT_EQ(settings.log.str().find("[ERROR]"), std::string::npos);
}

}  // namespace
