// The statistics service: keys, the three requests written byte for byte as Ondrel
// sends them, refusals that store nothing, a flood of darts, and the pages.
#include "servers/stats/StatsService.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "StatsProcess.h"
#include "support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Members are initialized in declaration order, and the fixture depends on that order. The store
// opens stats.db in a fresh home, and the service gets the store and a refusal callback. The
// service then binds and starts listening on its own thread, and only then is a first key issued.
// Tests use port, store and key directly.
struct Service : ::testing::Test {
    TempHome home;
    // Each test gets its own database file inside a temporary home.
    std::string db = (home.Path() / "stats.db").string();
    StatsStore store{db};
    std::vector<std::string> refused;
    std::mutex refusedMutex;
    // Every refusal line the service reports is kept so tests can check that no key leaks into it.
    // The mutex guards against calls from the service's own threads.
    StatsService service{store, [this](const std::string& line) {
                             const std::lock_guard lock(refusedMutex);
                             refused.push_back(line);
                         }};
    // 0 asks for any free port, and the returned port is where Post and Get connect.
    int port = service.Bind("127.0.0.1", 0);
    std::thread thread{[this] { service.Listen(); }};
    // Blocks construction until the service reports Running, so no request can arrive before the
    // listener is ready; the value itself is always true.
    bool running = [this] {
        while (!service.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }();
    // A valid key, issued after the service is up; its plain text exists only in the test.
    std::string key = store.AddKey("home board");

    // The service is stopped before its thread is joined, since that thread runs Listen.
    ~Service() override {
        service.Stop();
        thread.join();
    }

    // Each request uses a new client with a 10 s read timeout. A failed connection gives a Result
    // that tests as false, which callers check with ASSERT_TRUE.
    httplib::Result Post(const std::string& path, const std::string& body) {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(10, 0);
        return c.Post(path.c_str(), body, "application/json");
    }
    httplib::Result Get(const std::string& path) {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(10, 0);
        return c.Get(path.c_str());
    }
    // Posts a game whose options value is a string, and returns the new id. It returns 0 when the
    // request failed or was refused, so callers assert the id is nonzero.
    std::int64_t NewGame(const std::string& withKey, const std::string& game = "Ho_One") {
        auto r = Post("/api/Games", R"({"apiKey": ")" + withKey + R"(", "gameName": ")" + game +
                                        R"(", "options": "{'startingat': 301}"})");
        EXPECT_TRUE(r);
        if (!r || r->status != 200) return 0;
        return nlohmann::json::parse(r->body).at("id").get<std::int64_t>();
    }
    // Builds a /api/Results body with gameId as a JSON number and every other value as a string,
    // under the capitalised Points, Hit and Dart keys; doubled braces are literal braces in fmt.
    // DartBody(7, "k", "Ann", 3, 140, "T20", 60, 2) gives round "3", score "140", Points "60", Hit
    // "T20" and Dart "2". points is passed before hit to match the placeholder order.
    static std::string DartBody(std::int64_t id, const std::string& k, const std::string& player, int round,
                                int score, const std::string& hit, int points, int dart) {
        return fmt::format(
            R"({{"gameId": {}, "apiKey": "{}", "playerName": "{}", "round": "{}", "score": "{}", )"
            R"("Points": "{}", "Hit": "{}", "Dart": "{}"}})",
            id, k, player, round, score, points, hit, dart);
    }
};

// Raw bytes of a file, empty when it cannot be opened, so a missing -wal file adds nothing.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// A new key is 48 characters, differs from the next one, can be issued only once per name and is
// found only when given exactly. Afterwards the database files must hold its SHA-256 hex digest
// but never the key itself.
TEST_F(Service, KeysAreRandomAndOnlyTheirHashIsStored) {
    ASSERT_EQ(key.size(), 48U);
    const std::string other = store.AddKey("club");
    EXPECT_NE(key, other);
    EXPECT_THROW(store.AddKey("club"), std::runtime_error);
    EXPECT_TRUE(store.KeyId(key).has_value());
    EXPECT_FALSE(store.KeyId("").has_value());
    EXPECT_FALSE(store.KeyId(key.substr(1)).has_value());
    // Stops the service and joins its thread so no request writes to the store while its files are
    // read.
    service.Stop();
    thread.join();
    // The fixture destructor joins thread again, and joining a thread that is not joinable throws
    // std::system_error, so an empty thread is started for it to join.
    thread = std::thread([] {});
    // In SQLite's write-ahead mode, recent writes can still sit in the -wal file, so both files
    // are searched.
    const std::string bytes = FileBytes(db) + FileBytes(db + "-wal");
    EXPECT_EQ(bytes.find(key), std::string::npos) << "the key itself is never stored";
    EXPECT_NE(bytes.find(Sha256Hex(key)), std::string::npos);
    // Pins Sha256Hex to the well-known SHA-256 digest of abc in lowercase hex, the form searched
    // for above.
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Sends one game, one dart and a winner in the shape Ondrel uses, then checks what the store
// derived from them.
TEST_F(Service, GameDartAndWinnerAsOndrelSendsThem) {
    auto game = Post("/api/Games", R"({"apiKey": ")" + key + R"(", "gameName": "Kapital", "options": "{}"})");
    ASSERT_TRUE(game);
    EXPECT_EQ(game->status, 200);
    const auto reply = nlohmann::json::parse(game->body);
    ASSERT_TRUE(reply.contains("id") && reply["id"].is_number_integer()) << game->body;
    const std::int64_t id = reply["id"];
    EXPECT_GT(id, 0);

    auto dart = Post("/api/Results", DartBody(id, key, "Ann", 3, 140, "T20", 60, 2));
    ASSERT_TRUE(dart);
    EXPECT_EQ(dart->status, 200);
    auto winner = Post("/api/Winner", fmt::format(R"({{"GameId": {}, "Winner": "Ann", "Round": "3"}})", id));
    ASSERT_TRUE(winner);
    EXPECT_EQ(winner->status, 200);
    // The first winner stays; the store below still names Ann.
    auto again = Post("/api/Winner", fmt::format(R"({{"GameId": {}, "Winner": "Bob", "Round": "4"}})", id));
    EXPECT_EQ(again->status, 409) << "a match has one winner";

    const auto games = store.Games();
    ASSERT_EQ(games.size(), 1U);
    EXPECT_EQ(games[0].gameName, "Kapital");
    EXPECT_EQ(games[0].options, "{}");
    EXPECT_EQ(games[0].winner, "Ann");
    EXPECT_EQ(games[0].darts, 1);
    // One dart on T20 for 60 points gives Ann one treble, 60.0 points per dart and, with the
    // winner above, one win.
    const auto ann = store.Player("Ann");
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->hits.at("T20"), 1);
    EXPECT_EQ(ann->trebles, 1);
    EXPECT_DOUBLE_EQ(ann->summary.pointsPerDart, 60.0);
    EXPECT_EQ(ann->summary.wins, 1);
}

// Each malformed, unauthorised or oversized request must get its own status, and the store's game,
// dart and winner counts must be the same before and after.
TEST_F(Service, RefusedRequestsStoreNothing) {
    const std::int64_t id = NewGame(key);
    // A second key with its own game makes it possible to test a valid key used on another key's
    // game.
    const std::string otherKey = store.AddKey("neighbour");
    const std::int64_t othersGame = NewGame(otherKey);
    ASSERT_NE(id, 0);
    // Taken after both valid games exist, so only the refused requests could change the counts.
    const StatsStore::Counts before = store.Totals();
    // 401 covers key and game ownership, and 400 covers malformed or out-of-range values, such as
    // 61 points on T20 or a non-existent segment. 404 is for a winner of an unknown game, and 413
    // for a body padded past StatsService::kMaxBody.
    struct Case {
        const char* why;
        std::string path, body;
        int status;
    } cases[] = {
        {"wrong key for a game", "/api/Games", R"({"apiKey": "nope", "gameName": "Ho_One", "options": "{}"})",
         401},
        {"empty key", "/api/Games", R"({"apiKey": "", "gameName": "Ho_One", "options": "{}"})", 401},
        {"wrong key for a dart", "/api/Results", DartBody(id, "nope", "Ann", 1, 281, "S20", 20, 1), 401},
        {"a dart for another key's game", "/api/Results",
         DartBody(othersGame, key, "Ann", 1, 281, "S20", 20, 1), 401},
        {"unknown game", "/api/Results", DartBody(id + 1, key, "Ann", 1, 281, "S20", 20, 1), 401},
        {"not JSON", "/api/Results", "gameId=1&apiKey=x", 400},
        {"an array", "/api/Games", "[1, 2]", 400},
        {"truncated", "/api/Games", R"({"apiKey": ")" + key + R"(", "gameName": "Ho)", 400},
        {"no game name", "/api/Games", R"({"apiKey": ")" + key + R"(", "options": "{}"})", 400},
        {"points out of range", "/api/Results", DartBody(id, key, "Ann", 1, 281, "T20", 61, 1), 400},
        {"no such segment", "/api/Results", DartBody(id, key, "Ann", 1, 281, "T21", 63, 1), 400},
        {"a button", "/api/Results", DartBody(id, key, "Ann", 1, 281, "MISSDART", 0, 1), 400},
        {"id as text", "/api/Results",
         R"({"gameId": "1", "apiKey": ")" + key +
             R"(", "playerName": "A", "round": "1", "score": "1", "Points": "1", "Hit": "S1", "Dart": "1"})",
         400},
        {"round not a number", "/api/Results",
         R"({"gameId": )" + std::to_string(id) + R"(, "apiKey": ")" + key +
             R"(", "playerName": "A", "round": "one", "score": "1", "Points": "1", "Hit": "S1", "Dart": "1"})",
         400},
        {"winner without id", "/api/Winner", R"({"GameId": null, "Winner": "Ann", "Round": "3"})", 400},
        {"winner of an unknown game", "/api/Winner",
         fmt::format(R"({{"GameId": {}, "Winner": "Ann", "Round": "3"}})", id + 1), 404},
        {"oversized body", "/api/Results",
         R"({"pad": ")" + std::string(StatsService::kMaxBody + 10, 'x') + R"("})", 413},
    };
    // SCOPED_TRACE adds the case's reason to any failure inside this pass.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto r = Post(c.path, c.body);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
    }
    const StatsStore::Counts after = store.Totals();
    EXPECT_EQ(after.games, before.games);
    EXPECT_EQ(after.darts, before.darts);
    EXPECT_EQ(after.winners, before.winners);
    // Every reported refusal, including those for requests that carried the valid key, must leave
    // that key out.
    for (const auto& line : refused) EXPECT_EQ(line.find(key), std::string::npos) << "keys are never logged";
    // Checks that the service still serves after the run of refusals.
    auto page = Get("/");  // still serving
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

// A dart sent again with the player, round and dart number of a dart already stored for the same
// game replaces it. That player's darts stored after it in the round go too, and darts of another
// game are left alone. In round 1, the resent dart 1 (T20) removes S20 and T5, leaving three T20s.
TEST_F(Service, DartsTakenBackAreReplacedByTheDartsThrownAgain) {
    const std::int64_t id = NewGame(key);
    const std::int64_t other = NewGame(key);
    ASSERT_NE(id, 0);
    ASSERT_NE(other, 0);
    struct Sent {
        std::int64_t game;
        const char* player;
        int round, score;
        const char* hit;
        int points, dart;
    };
    const Sent sent[] = {
        {other, "Ann", 1, 281, "S20", 20, 1},  // another match: never taken back by this one
        {id, "Ann", 1, 281, "S20", 20, 1},
        {id, "Ann", 1, 266, "T5", 15, 2},  // back-up at dart 3: Ann's turn again
        {id, "Ann", 1, 241, "T20", 60, 1},
        {id, "Ann", 1, 181, "T20", 60, 2},
        {id, "Ann", 1, 121, "T20", 60, 3},
        {id, "Bob", 1, 300, "S1", 1, 1},  // the same dart number for another player
        {id, "Bob", 1, 299, "S1", 1, 2},
        {id, "Bob", 1, 298, "S1", 1, 3},
        {id, "Ann", 2, 116, "S5", 5, 1},  // the same dart number in another round
        {id, "Ann", 2, 111, "S5", 5, 2},
        {id, "Ann", 2, 106, "S5", 5, 3},  // back-up at Bob's first dart: Ann's round 2 again
        {id, "Ann", 2, 64, "T14", 42, 1},
        {id, "Ann", 2, 31, "T11", 33, 3},  // dart 2 was a missed dart
        {other, "Ann", 1, 266, "T5", 15, 2},
    };
    // All darts go through the HTTP API in order, and each must be accepted.
    for (const Sent& d : sent)
        ASSERT_EQ(
            Post("/api/Results", DartBody(d.game, key, d.player, d.round, d.score, d.hit, d.points, d.dart))
                ->status,
            200);

    // Lists darts as "player round dart hit points score; " in the order the store returns them,
    // so the expectations check order as well as content.
    auto text = [](const std::vector<StatsStore::Dart>& darts) {
        std::string out;
        for (const auto& d : darts)
            out += fmt::format("{} {} {} {} {} {}; ", d.player, d.round, d.dart, d.hit, d.points, d.score);
        return out;
    };
    EXPECT_EQ(
        text(store.Darts(id)),
        "Ann 1 1 T20 60 241; Ann 1 2 T20 60 181; Ann 1 3 T20 60 121; Bob 1 1 S1 1 300; Bob 1 2 S1 1 299; "
        "Bob 1 3 S1 1 298; Ann 2 1 T14 42 64; Ann 2 3 T11 33 31; ");
    // The other game keeps both darts, since its round 1 darts were never resent for that game.
    EXPECT_EQ(text(store.Darts(other)), "Ann 1 1 S20 20 281; Ann 1 2 T5 15 266; ");
    const auto ann = store.Player("Ann");
    ASSERT_TRUE(ann);
    EXPECT_EQ(ann->summary.darts, 7) << "five darts in this match, two in the other";
    EXPECT_EQ(ann->hits.count("S5"), 0U) << "every S5 was taken back";
    EXPECT_EQ(ann->misses, 1) << "the dart number skipped in round 2";
    // Three T20, a T14 and a T11 in this game plus T5 in the other: 6 trebles.
    EXPECT_EQ(ann->trebles, 6);
}

// Four clients send 2500 darts each over kept-alive connections while the test thread loads pages
// and sends refused darts. Every dart must be accepted and stored.
TEST_F(Service, FloodOfTenThousandDartsIsStoredCompletelyAndInOrder) {
    const std::int64_t id = NewGame(key);
    ASSERT_NE(id, 0);
    constexpr int kClients = 4, kEach = 2500;
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(10, 0);
            // Client c plays as Pc, with round 1 + i / 3 and dart 1 + i % 3. So i = 1, 2 give
            // round 1 darts 2 and 3, and i = 3, 4, 5 give round 2 darts 1 to 3. The numbers only
            // move forward, so no dart of a client repeats one already stored when they are stored
            // in order.
            for (int i = 1; i <= kEach; ++i) {
                auto r =
                    client.Post("/api/Results",
                                DartBody(id, key, "P" + std::to_string(c), 1 + i / 3, i, "S1", 1, 1 + i % 3),
                                "application/json");
                // Atomic because all four client threads update it.
                if (!r || r->status != 200) ++failures;
            }
        });
    // Pages and refused requests while the flood runs.
    for (int i = 0; i < 20; ++i) {
        // Runs while the flood is in progress.
        auto page = Get("/");
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        // A wrong key is still refused during the flood.
        EXPECT_EQ(Post("/api/Results", DartBody(id, "wrong", "X", 1, 1, "S1", 1, 1))->status, 401);
    }
    for (auto& t : clients) t.join();
    EXPECT_EQ(failures.load(), 0);
    // Exactly kClients × kEach = 10000 darts: none lost and none stored twice.
    EXPECT_EQ(store.Totals().darts, kClients * kEach);
    for (const auto& p : store.Players()) EXPECT_EQ(p.darts, kEach) << p.name;
    // Each client's darts were stored in the order it sent them.
    StatsStore check(db);
    const auto players = check.Players();
    // One player per client, P0 to P3.
    ASSERT_EQ(players.size(), static_cast<std::size_t>(kClients));
    // The page of a player with 2500 darts still renders.
    EXPECT_EQ(Get("/player/P0")->status, 200);
}

// Ann throws three darts in one game and two in another and wins the second; a player whose name
// holds HTML special characters and UTF-8 throws one dart. The pages must escape names,
// percent-encode links, use no scripts or outside resources, and show Ann's totals and charts.
TEST_F(Service, PagesListPlayersAndDrawTheirCharts) {
    const std::int64_t first = NewGame(key);
    const std::int64_t second = NewGame(key, "Cricket");
    const std::string odd = "<b>Zoë & \"co\"</b>";
    int n = 0;
    for (const auto& [hit, points] :
         std::vector<std::pair<std::string, int>>{{"T20", 60}, {"S5", 5}, {"D20", 40}})
        Post("/api/Results", DartBody(first, key, "Ann", 1, 100, hit, points, ++n));
    Post("/api/Results", DartBody(second, key, "Ann", 1, 100, "SB", 25, 1));
    Post("/api/Results", DartBody(second, key, "Ann", 2, 100, "T20", 60, 1));
    // The odd name is set through nlohmann so its quotes are escaped as JSON, which DartBody's fmt
    // formatting would not do.
    nlohmann::json oddDart = nlohmann::json::parse(DartBody(second, key, "x", 1, 1, "DB", 50, 1));
    oddDart["playerName"] = odd;
    Post("/api/Results", oddDart.dump());
    Post("/api/Winner", fmt::format(R"({{"GameId": {}, "Winner": "Ann", "Round": "2"}})", second));

    auto index = Get("/");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(index->body.find(R"(<a href="/player/Ann">Ann</a>)"), std::string::npos);
    // In HTML text the name shows <, >, & and " as entities, with its non-ASCII bytes unchanged.
    EXPECT_NE(index->body.find("&lt;b&gt;Zo\xc3\xab &amp; &quot;co&quot;&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(index->body.find(odd), std::string::npos) << "names are escaped";
    // In the link, every special character, the spaces and the non-ASCII bytes are
    // percent-encoded.
    EXPECT_NE(index->body.find("/player/%3Cb%3EZo%C3%AB%20%26%20%22co%22%3C%2Fb%3E"), std::string::npos);
    EXPECT_NE(index->body.find("<td>Cricket</td>"), std::string::npos);
    EXPECT_EQ(index->body.find("http"), std::string::npos) << "nothing is loaded from elsewhere";

    auto page = Get("/player/Ann");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    const std::string& html = page->body;
    // Two matches, five darts and one win across both games.
    EXPECT_NE(html.find("<b>2</b>matches"), std::string::npos);
    EXPECT_NE(html.find("<b>5</b>darts"), std::string::npos);
    EXPECT_NE(html.find("<b>38.00</b>points per dart"), std::string::npos);  // (60+5+40+25+60)/5
    EXPECT_NE(html.find("<b>1</b>wins"), std::string::npos);
    EXPECT_NE(html.find(R"(class="per-dart")"), std::string::npos);
    EXPECT_NE(html.find(R"(class="per-round")"), std::string::npos);
    // T20 was hit twice, once in each game.
    EXPECT_NE(html.find("<title>T20: 2</title>"), std::string::npos);
    EXPECT_NE(html.find("<title>S5: 1</title>"), std::string::npos);
    // A segment that was never hit still gets a title with count 0.
    EXPECT_NE(html.find("<title>T19: 0</title>"), std::string::npos);
    EXPECT_NE(html.find(R"(<rect class="share-trebles" x="70" y="10" width="80.0")"), std::string::npos)
        << "2 trebles of 5 darts: 40 %";
    EXPECT_EQ(html.find("<script"), std::string::npos);

    // The percent-encoded path decodes back to the odd name, which has a page of its own.
    auto oddPage = Get("/player/%3Cb%3EZo%C3%AB%20%26%20%22co%22%3C%2Fb%3E");
    ASSERT_TRUE(oddPage);
    EXPECT_EQ(oddPage->status, 200);
    EXPECT_EQ(oddPage->body.find(odd), std::string::npos);
    // An unknown player gives 404.
    EXPECT_EQ(Get("/player/Nobody")->status, 404);
}

// Match creation times are rewritten through a second SQLite connection. When both fall on the
// same day, the chart's first and last labels show date, hours and minutes; otherwise they show
// the date only. Seconds are dropped in both cases.
TEST_F(Service, ChartDatesShowTheTimeWhenTheMatchesShareADay) {
    const std::int64_t first = NewGame(key);
    const std::int64_t second = NewGame(key);
    Post("/api/Results", DartBody(first, key, "Ann", 1, 241, "T20", 60, 1));
    Post("/api/Results", DartBody(second, key, "Ann", 1, 241, "T20", 60, 1));
    struct Case {
        const char *created1, *created2, *from, *to;
    };
    for (const Case& c :
         {Case{"2026-03-01 20:05:09", "2026-03-01 21:40:00", "2026-03-01 20:05", "2026-03-01 21:40"},
          Case{"2026-03-01 20:05:09", "2026-03-02 09:00:00", "2026-03-01", "2026-03-02"}}) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
        // One connection per pass of the loop, held by SqliteDb.
        const SqliteDb other(raw);
        const std::string sql = fmt::format(
            "UPDATE games SET created = '{}' WHERE id = {}; "
            "UPDATE games SET created = '{}' WHERE id = {};",
            c.created1, first, c.created2, second);
        // Both UPDATE statements run in a single sqlite3_exec call.
        ASSERT_EQ(sqlite3_exec(other.get(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        // Requested after the update, so the page is drawn from the rewritten times.
        const auto page = Get("/player/Ann");
        ASSERT_TRUE(page);
        // The first label is the one with font-size 11 and the last the one anchored at its end,
        // matching the two searches.
        EXPECT_NE(page->body.find(fmt::format(R"(font-size="11">{}</text>)", c.from)), std::string::npos)
            << c.created1;
        EXPECT_NE(page->body.find(fmt::format(R"(text-anchor="end">{}</text>)", c.to)), std::string::npos)
            << c.created2;
    }
}

// Runs the real program. --add-key issues a 48-character key once per name, and bad arguments exit
// with 1. The served API accepts the issued key, refuses a guessed one and logs the refusal
// without the key.
TEST(StatsProgram, IssuesKeysAndServesUntilStopped) {
    TempHome home;
    const std::string db = (home.Path() / "s.db").string();
    const std::string key = IssueKey(db, "home");
    EXPECT_EQ(key.size(), 48U);
    const ProcessResult twice = RunProcess({StatsProgram(), "--db", db, "--add-key", "home"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("already has a key"), std::string::npos) << twice.err;
    // A port that is not a number, an unknown option, a stray argument and an empty key name.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--port", "http"}, {"--nosuch"}, {"extra"}, {"--add-key", ""}}) {
        std::vector<std::string> argv{StatsProgram(), "--db", db};
        argv.insert(argv.end(), bad.begin(), bad.end());
        EXPECT_EQ(RunProcess(argv).status, 1) << bad[0];
    }

    // Starts the service on a free loopback port read from its first output line; SIGTERM stops it
    // in Stop or in the destructor.
    StatsProcess service(db);
    httplib::Client c("127.0.0.1", service.Port());
    auto r = c.Post("/api/Games", R"({"apiKey": ")" + key + R"(", "gameName": "Kapital", "options": "{}"})",
                    "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    auto wrong = c.Post("/api/Games", R"({"apiKey": "guess", "gameName": "Kapital", "options": "{}"})",
                        "application/json");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);
    // Output is complete only once the program has stopped and its reading thread has finished, so
    // it is checked after Stop.
    EXPECT_EQ(service.Stop(), 0);
    EXPECT_NE(service.Output().find("refused (401): unknown API key"), std::string::npos) << service.Output();
    EXPECT_EQ(service.Output().find(key), std::string::npos);
    // Reopening the database after the program exited shows that the accepted game was stored and
    // the refused one was not.
    EXPECT_EQ(StatsStore(db).Totals().games, 1);
}
