// Ondrel's uploader against the real ondrel-stats program on loopback: matches played
// through the real rules arrive complete and in order, and a wrong key stores nothing.
#include <gtest/gtest.h>

#include "StatsProcess.h"
#include "servers/stats/StatsStore.h"
#include "support/TempHome.h"
#include "support/UploadedMatch.h"

namespace {

using namespace std::chrono_literals;

// Concatenates `times` copies of one turn; zero or fewer gives an empty script. Example: the
// six-stroke Kapital turn repeated 30 times gives 180 strokes.
std::vector<std::string> Repeat(const std::vector<std::string>& turn, int times) {
    std::vector<std::string> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), turn.begin(), turn.end());
    return out;
}

}  // namespace

TEST(StatsUpload, PlayedMatchesAreStoredAsPlayed) {
    TempHome home;
    const std::string db = (home.Path() / "stats.db").string();
    // The key is issued into the same database file the service then opens, so the uploader sends
    // a key the service holds.
    const std::string key = IssueKey(db, "home board");
    StatsProcess service(db);

    Settings settings("[SectionAdvanced]\nondrelnet_apikey = " + key + "\nondrelnet_url = " + service.Url() +
                      "\n");
    ondrelnet net(settings.logs, settings.config);
    ASSERT_TRUE(net.CheckStartup());

    std::vector<UploadedMatch> played;
    std::vector<nlohmann::json> ids;
    // Flush waits up to 30 s before RemoteId is read, so ids[m] belongs to played[m]. An ASSERT
    // inside the lambda returns only from the lambda, not from the test.
    auto play = [&](const std::string& game, const std::vector<std::string>& names,
                    const std::vector<std::string>& strokes, const GameOptions& overrides = {}) {
        played.push_back(PlayUploaded(net, game, names, strokes, overrides));
        ASSERT_TRUE(net.Flush(30s));
        ids.push_back(net.RemoteId());
    };
    // 301: Ann 180, Bob three singles, Ann checks 121 out.
    play("Ho_One", {"Ann", "Bob"}, {"T20", "T20", "T20", "S1", "S1", "S1", "T20", "T20", "S1"});
    // Shanghai over its seven rounds, with a miss button and a player button among the darts.
    std::vector<std::string> shanghai;
    // Round n adds six strokes (Sn, Tn, miss button, S20, Dn, player button), so seven rounds give
    // 42 strokes.
    for (int round = 1; round <= 7; ++round) {
        const std::string n = std::to_string(round);
        shanghai.insert(shanghai.end(), {"S" + n, "T" + n, "MISSDART", "S20", "D" + n, "PLAYERBUTTON"});
    }
    play("Shanghai", {"Cid", "Dee"}, shanghai);
    play("Kapital", {"Ann", "Cid", "Eve"}, Repeat({"S20", "D19", "T18", "SB", "DB", "S5"}, 30));

    // The service stops first, so the test then reads the database file on its own.
    service.Stop();
    StatsStore store(db);
    const auto totals = store.Totals();
    EXPECT_EQ(totals.games, 3);
    std::size_t darts = 0;
    int winners = 0;
    // For each match, the remote id must be an integer, every played dart must be stored in the
    // same order with equal fields, and the game row must carry the played name, options and
    // winner.
    for (std::size_t m = 0; m < played.size(); ++m) {
        SCOPED_TRACE(played[m].game);
        ASSERT_TRUE(ids[m].is_number_integer()) << ids[m];
        darts += played[m].darts.size();
        EXPECT_FALSE(played[m].darts.empty());
        const auto stored = store.Darts(ids[m].get<std::int64_t>());
        ASSERT_EQ(stored.size(), played[m].darts.size());
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const auto& e = played[m].darts[i];
            const auto& s = stored[i];
            EXPECT_EQ(std::tie(s.player, s.round, s.score, s.points, s.hit, s.dart),
                      std::tie(e.player, e.round, e.score, e.points, e.hit, e.dart))
                << "dart " << i;
        }
        bool found = false;
        for (const auto& g : store.Games())
            if (g.id == ids[m].get<std::int64_t>()) {
                found = true;
                EXPECT_EQ(g.gameName, played[m].game);
                EXPECT_EQ(g.options, played[m].options);
                EXPECT_EQ(g.winner, played[m].winner);
            }
        EXPECT_TRUE(found);
        // Only matches that ended with a named winner count toward totals.winners.
        if (!played[m].winner.empty()) ++winners;
    }
    // Ann's 180 leaves 121 of 301. Bob scores 3, and Ann's T20, T20, S1 makes 60+60+1 = 121,
    // checking out.
    EXPECT_EQ(played[0].winner, "Ann");
    EXPECT_EQ(totals.darts, static_cast<int>(darts));
    EXPECT_EQ(totals.winners, winners);
    // None of the three uploads may log an error.
    EXPECT_EQ(settings.log.str().find("[ERROR]"), std::string::npos) << settings.log.str();
}

TEST(StatsUpload, WrongKeyStoresNothingAndTheMatchGoesOn) {
    TempHome home;
    const std::string db = (home.Path() / "stats.db").string();
    // The database holds a valid key, but the uploader sends a different one.
    IssueKey(db, "home board");
    StatsProcess service(db);
    Settings settings("[SectionAdvanced]\nondrelnet_apikey = not-the-key\nondrelnet_url = " + service.Url() +
                      "\n");
    ondrelnet net(settings.logs, settings.config);
    ASSERT_TRUE(net.CheckStartup());
    const UploadedMatch m = PlayUploaded(net, "Ho_One", {"Ann", "Bob"},
                                         {"T20", "T20", "T20", "S1", "S1", "S1", "T20", "T20", "S1"});
    // Flush succeeds even though the service refuses the upload, and the match still ends with Ann
    // as the winner.
    ASSERT_TRUE(net.Flush(30s));
    EXPECT_EQ(m.winner, "Ann");
    const std::string log = settings.log.str();
    EXPECT_NE(
        log.find("[ERROR] Unable send game to ondrelnet remote database. Error was the service answered HTTP "
                 "401\n"),
        std::string::npos)
        << log;
    // With no accepted upload, the uploader has no remote id and logs that as well.
    EXPECT_NE(log.find("[ERROR] Ondrelnet remote game id is not defined."), std::string::npos);
    service.Stop();
    // The refused upload leaves no game and no darts in the store.
    const auto totals = StatsStore(db).Totals();
    EXPECT_EQ(totals.games, 0);
    EXPECT_EQ(totals.darts, 0);
}
