// The web uploader against a loopback HTTP server: exact bodies, the id rules, slow,
// stopped and failing services, and that the match never waits for the service.
#include "net/ondrelnet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "core/GameModule.h"
#include "net/CurlLibrary.h"
#include "support/LoopbackHttp.h"
#include "support/Settings.h"

namespace {

using namespace std::chrono_literals;

// Builds the text of the advanced section. An empty key or address leaves its line out, so the
// program's default applies.
std::string Config(const std::string& key, const std::string& url) {
    std::string text = "[SectionAdvanced]\n";
    if (!key.empty()) text += "ondrelnet_apikey = " + key + "\n";
    if (!url.empty()) text += "ondrelnet_url = " + url + "\n";
    return text;
}

// An uploader over a fresh HOME pointed at the test's server.
struct Uploader {
    // CheckStartup runs here, so every test starts with the uploader enabled whenever a key is
    // set.
    explicit Uploader(const std::string& url, const std::string& key = "k3y-secret")
        : settings(Config(key, url)), net(std::make_unique<ondrelnet>(settings.logs, settings.config)) {
        net->CheckStartup();
    }
    // Waits for the worker, then reads the log (the worker writes it).
    std::string Log() {
        // Flush waits up to 15 seconds for the worker to empty its queue; reading the log earlier
        // would race the worker's writes.
        EXPECT_TRUE(net->Flush(15s));
        return settings.log.str();
    }
    // settings is declared before net, so it is built first and destroyed last, and it outlives
    // the uploader's shutdown, which still writes to its log.
    Settings settings;
    std::unique_ptr<ondrelnet> net;
};

// Options of a registered game module; the result of FindGameModule is dereferenced, so the name
// must be one of the known games.
const GameOptions& Opts(const std::string& game) {
    return FindGameModule(game)->GameOpts;
}

// The bodies of the requests sent to one path, in the order the server received them.
std::vector<std::string> Bodies(const LoopbackHttp& http, const std::string& path) {
    std::vector<std::string> out;
    for (const auto& r : http.Requests())
        if (r.path == path) out.push_back(r.body);
    return out;
}

}  // namespace

TEST(OndrelnetStartup, KeyAndAddressDecideWhetherItRuns) {
    // Each case checks what CheckStartup returns, the enabled field and the one line it adds to
    // the log. No key disables with a warning, and a plain http address stays enabled but warns
    // that the key travels in clear. An https address or the default one adds nothing, and any
    // other scheme disables.
    struct Case {
        std::string key, url;
        bool enabled;
        std::string warning;  // empty: no WARNING at all
    } cases[] = {
        {"", "http://127.0.0.1:1", false, "Ondrelnet stats tool disabled cause no apikey is set."},
        {"", "", false, "Ondrelnet stats tool disabled cause no apikey is set."},
        {"abc", "http://127.0.0.1:1", true, "is not https: your API key travels in clear."},
        {"abc", "https://stats.example.org", true, ""},
        {"abc", "", true, ""},  // the default address is https
        {"abc", "ftp://stats.example.org", false, "must begin with https://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " " + c.url);
        // When the key is empty but an address is given, an explicit empty assignment is appended,
        // so both a missing key line and an empty one are covered.
        Settings s(Config(c.key, c.url) + (c.key.empty() && !c.url.empty() ? "ondrelnet_apikey =\n" : ""));
        ondrelnet net(s.logs, s.config);
        // Only lines written after this mark are compared, that is, the lines from CheckStartup
        // itself.
        const std::size_t mark = s.log.str().size();
        EXPECT_EQ(net.CheckStartup(), c.enabled);
        EXPECT_EQ(net.enabled, c.enabled);
        const std::string added = s.log.str().substr(mark);
        if (c.warning.empty()) {
            EXPECT_EQ(added, "");
        } else {
            EXPECT_EQ(added.rfind("[WARNING] ", 0), 0U) << added;
            EXPECT_NE(added.find(c.warning), std::string::npos) << added;
        }
        if (!c.enabled) {
            EXPECT_FALSE(net.Enabled());
            // A disabled uploader refuses darts at once and queues nothing.
            EXPECT_FALSE(net.SaveDart("Ann", "1", "20", "20", "S20", "1")) << "nothing is queued";
        }
    }
}

TEST(OndrelnetStartup, DefaultAddressIsHttpsAndNeverSendsTheKeyInClear) {
    LoopbackHttp http;  // speaks plain HTTP: a TLS client cannot talk to it
    // The uploader is told to use https toward a server that speaks plain HTTP. The handshake
    // fails, the game request errors out, and the key appears in no body the server received.
    Uploader up("https://127.0.0.1:" + std::to_string(http.Port()));
    Settings defaults;
    ondrelnet plain(defaults.logs, defaults.config);
    // With no address in the configuration, the game endpoint starts with https.
    EXPECT_EQ(plain.url_game.rfind("https://", 0), 0U) << plain.url_game;

    up.net->SaveGame("Kapital", Opts("Kapital"));
    const std::string log = up.Log();
    EXPECT_NE(log.find("[ERROR] Unable send game to ondrelnet remote database. Error was "),
              std::string::npos)
        << log;
    for (const auto& r : http.Requests()) EXPECT_EQ(r.body.find("k3y-secret"), std::string::npos);
}

// The HTTP library is opened only by a machine that has a key to upload with. Each case runs
// in a fresh process (a death test re-runs this binary), where nothing else opened it before.
TEST(OndrelnetStartup, TheHttpLibraryIsOpenedOnlyWithAKey) {
    // The threadsafe style runs each death test in a freshly executed copy of the binary, so a
    // library opened earlier in this process cannot show up in the check.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto curlMapped = [] {
        // The process map lists every mapped shared object; a path containing /libcurl means the
        // library was opened.
        std::ifstream maps("/proc/self/maps");
        const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
        return text.find("/libcurl") != std::string::npos;
    };
    auto check = [&](const std::string& key, bool expected) {
        Settings s(Config(key, "http://127.0.0.1:1"));
        ondrelnet net(s.logs, s.config);
        net.CheckStartup();
        // The exit code carries the result out of the child: 0 only when both the mapping and
        // Enabled match what is expected.
        std::exit(curlMapped() == expected && net.Enabled() == expected ? 0 : 1);
    };
    EXPECT_EXIT(check("", false), ::testing::ExitedWithCode(0), "") << "no key, no libcurl";
    EXPECT_EXIT(check("abc", true), ::testing::ExitedWithCode(0), "") << "a key opens it";
}

TEST(OndrelnetStartup, AnHttpLibraryThatCannotBeOpenedIsNamedWithTheReason) {
    // A library that cannot be opened yields a null handle and an error naming the file, without
    // throwing.
    const CurlLoad& missing = LoadCurl("libcurl-not-installed.so.4");
    EXPECT_EQ(missing.library, nullptr);
    EXPECT_NE(missing.error.find("libcurl-not-installed.so.4"), std::string::npos) << missing.error;
    // The real one: opened once, the same table for every caller.
    const CurlLoad& real = LoadCurl();
    ASSERT_NE(real.library, nullptr) << real.error;
    // LoadCurl with no argument returns the same object on every call, so the library is opened
    // once per process.
    EXPECT_EQ(&LoadCurl(), &real);
    EXPECT_EQ(LoadCurl().library, real.library);
}

TEST(OndrelnetOptions, TextFormOfTheOptions) {
    // OptionsText writes the options inside braces with single-quoted keys and ': ' and ', '
    // separators. Integers are bare and text is single-quoted. Text holding an apostrophe is
    // double-quoted instead. Backslash and newline are written as escapes, which is why the
    // backslash appears doubled.
    struct Case {
        GameOptions opts;
        std::string text;
    } cases[] = {
        {Opts("321_Zlip"), "{'Max_Round': '10', 'advanced': 'True', 'master': 'False'}"},
        {Opts("Kapital"), "{}"},
        {GameOptions{{"startingat", 301LL}, {"double_out", "True"}},
         "{'startingat': 301, 'double_out': 'True'}"},
        {GameOptions{{"name", "it's"}}, "{'name': \"it's\"}"},
        {GameOptions{{"a\\b", "x\ny"}}, "{'a\\\\b': 'x\\ny'}"},
    };
    for (const auto& c : cases) EXPECT_EQ(ondrelnet::OptionsText(c.opts), c.text);
}

TEST(OndrelnetBodies, GameDartAndWinnerByteForByte) {
    LoopbackHttp http;
    // The game request is answered with id 17, which the dart and winner bodies must carry.
    http.SetAnswer("/api/Games", {200, R"({"id": 17})"});
    Uploader up(http.Url());

    up.net->SaveGame("Kapital", Opts("Kapital"));
    EXPECT_TRUE(up.net->SaveDart("Ann", "3", "140", "60", "T20", "2"));
    up.net->SaveWinner("Ann", "3", Opts("Kapital"));
    const std::string log = up.Log();

    const auto requests = http.Requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[0].path, "/api/Games");
    // The game body puts apiKey first. options is the OptionsText string, here {} for a game
    // without options.
    EXPECT_EQ(requests[0].body, R"({"apiKey": "k3y-secret", "gameName": "Kapital", "options": "{}"})");
    EXPECT_EQ(requests[1].path, "/api/Results");
    EXPECT_EQ(requests[1].body,
              R"({"gameId": 17, "apiKey": "k3y-secret", "playerName": "Ann", "round": "3", )"
              R"("score": "140", "Points": "60", "Hit": "T20", "Dart": "2"})");
    EXPECT_EQ(requests[2].path, "/api/Winner");
    // The winner body carries no key, and its id field is GameId with a capital G, unlike the
    // dart's gameId.
    EXPECT_EQ(requests[2].body, R"({"GameId": 17, "Winner": "Ann", "Round": "3"})");
    for (const auto& r : requests) EXPECT_EQ(r.contentType, "application/json");

    // The debug lines show the same bodies with apiKey removed; the dart answer defaults to {} and
    // is logged as received.
    for (
        const char* line : {
            R"([DEBUG] Sending game creation to Ondrelnet : {"gameName": "Kapital", "options": "{}"})",
            "[DEBUG] Ondrelnet remote game id is 17",
            R"([DEBUG] Sending Dart score to Ondrelnet remote webservice : {"gameId": 17, "playerName": "Ann", )"
            R"("round": "3", "score": "140", "Points": "60", "Hit": "T20", "Dart": "2"})",
            "[DEBUG] Received from Ondrelnet remote webservice : {}",
            R"([DEBUG] Sending winner to Ondrelnet : {"GameId": 17, "Winner": "Ann", "Round": "3"})",
        })
        EXPECT_NE(log.find(line + std::string("\n")), std::string::npos) << line << "\n" << log;
    // The key appears in request bodies only, never in the log.
    EXPECT_EQ(log.find("k3y-secret"), std::string::npos) << "the key must never be logged";
    EXPECT_EQ(log.find("[ERROR]"), std::string::npos) << log;
}

TEST(OndrelnetBodies, NonAsciiNamesAreEscapedAndTextIdsKept) {
    LoopbackHttp http;
    http.SetAnswer("/api/Games", {200, R"({"id": "g-1"})"});
    Uploader up(http.Url());
    // The integer 501 appears bare in the options string.
    up.net->SaveGame("Ho_One", GameOptions{{"startingat", 501LL}});
    up.net->SaveDart("Zoë \"Z\"", "1", "481", "20", "S20", "1");
    up.Log();
    const auto darts = Bodies(http, "/api/Results");
    ASSERT_EQ(darts.size(), 1U);
    EXPECT_EQ(
        darts[0].rfind(R"({"gameId": "g-1", "apiKey": "k3y-secret", "playerName": "Zo\u00eb \"Z\"", )", 0),
        0U)
        << darts[0];
    EXPECT_EQ(Bodies(http, "/api/Games")[0],
              R"({"apiKey": "k3y-secret", "gameName": "Ho_One", "options": "{'startingat': 501}"})");
}

// A game request that does not give a usable id refuses the match's darts, even after an
// earlier match of the run had one; the winner request then carries no id.
TEST(OndrelnetIds, FailedGameRequestRefusesTheMatchsDarts) {
    // Each case is a way the game request can fail to give a usable id. These are no id field, a
    // body that is not JSON, and a non-success status even when the body holds an id. The last is
    // a body over 65536 bytes, where the padding alone is 70000.
    struct Case {
        const char* why;
        LoopbackHttp::Answer answer;
        std::string error;
    } cases[] = {
        {"no id", {200, R"({"status": "ok"})"}, "the response holds no id"},
        {"not JSON", {200, "<html>busy</html>"}, "the response is not JSON"},
        {"error status with an id", {500, R"({"id": 9})"}, "the service answered HTTP 500"},
        {"unauthorised", {401, R"({"id": 9})"}, "the service answered HTTP 401"},
        {"oversized",
         {200, R"({"id": 9, "pad": ")" + std::string(70000, 'x') + "\"}"},
         "the response is longer than 65536 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        LoopbackHttp http;
        // A first match gets id 5 and sends one dart, so there is a stale id that the failing
        // match must not reuse.
        http.SetAnswer("/api/Games", {200, R"({"id": 5})"});
        Uploader up(http.Url());
        up.net->SaveGame("Cricket", Opts("Cricket"));
        up.net->SaveDart("Ann", "1", "0", "20", "S20", "1");
        ASSERT_TRUE(up.net->Flush(10s));
        EXPECT_EQ(up.net->RemoteId(), 5);

        // The same server now answers the second game request with the failing answer.
        http.SetAnswer("/api/Games", c.answer);
        up.net->SaveGame("Cricket", Opts("Cricket"));
        // SaveDart still returns true, because the dart is only queued; the worker refuses it
        // later and logs the missing id once per dart.
        EXPECT_TRUE(up.net->SaveDart("Bob", "1", "0", "19", "S19", "1"));
        up.net->SaveDart("Bob", "1", "0", "18", "S18", "2");
        up.net->SaveWinner("Bob", "1", Opts("Cricket"));
        const std::string log = up.Log();

        // The failed request cleared the id instead of leaving 5 in place.
        EXPECT_TRUE(up.net->RemoteId().is_null());
        EXPECT_EQ(Bodies(http, "/api/Results").size(), 1U) << "only the first match's dart was sent";
        EXPECT_NE(
            log.find("[ERROR] Unable send game to ondrelnet remote database. Error was " + c.error + "\n"),
            std::string::npos)
            << log;
        const std::string refused =
            "[ERROR] Ondrelnet remote game id is not defined. Unable to send darts data without it.\n";
        const auto first = log.find(refused);
        ASSERT_NE(first, std::string::npos) << log;
        EXPECT_NE(log.find(refused, first + 1), std::string::npos) << "both darts are refused";
        const auto winners = Bodies(http, "/api/Winner");
        ASSERT_EQ(winners.size(), 1U);
        // The winner request is still sent, with GameId null.
        EXPECT_EQ(winners[0], R"({"GameId": null, "Winner": "Bob", "Round": "1"})");
    }
}

TEST(OndrelnetFailures, DartAndWinnerErrorsAreLoggedAndTheNextDartStillGoes) {
    LoopbackHttp http;
    http.SetAnswer("/api/Games", {200, R"({"id": 3})"});
    // The results and winner paths answer 503 and 404 while the game request succeeds, so only the
    // later steps fail.
    http.SetAnswer("/api/Results", {503, "down"});
    http.SetAnswer("/api/Winner", {404, "{}"});
    Uploader up(http.Url());
    up.net->SaveGame("Shanghai", Opts("Shanghai"));
    up.net->SaveDart("Ann", "1", "1", "3", "T1", "1");
    up.net->SaveDart("Ann", "1", "2", "1", "S1", "2");
    up.net->SaveWinner("Ann", "7", Opts("Shanghai"));
    const std::string log = up.Log();
    // Both darts reached the server: the failure of the first did not stop the second.
    EXPECT_EQ(Bodies(http, "/api/Results").size(), 2U);
    EXPECT_NE(
        log.find("[ERROR] Unable send your hit : 'T1' to ondrelnet remote database. Error was the service "
                 "answered HTTP 503\n"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("[ERROR] Unable send your hit : 'S1' to ondrelnet remote database."),
              std::string::npos);
    EXPECT_NE(
        log.find("[ERROR] Unable send winner to ondrelnet remote database. Error was the service answered "
                 "HTTP 404\n"),
        std::string::npos);
}

TEST(OndrelnetFailures, StoppedServiceIsLoggedAndRefusesTheDarts) {
    auto http = std::make_unique<LoopbackHttp>();
    const std::string url = http->Url();
    // Destroying the server frees its port, so connecting to the saved address is refused.
    http.reset();  // nothing listens on that port any more
    Uploader up(url);
    up.net->SaveGame("Kapital", Opts("Kapital"));
    up.net->SaveDart("Ann", "1", "20", "20", "S20", "1");
    const std::string log = up.Log();
    EXPECT_NE(log.find("[ERROR] Unable send game to ondrelnet remote database. Error was "),
              std::string::npos);
    // The failed game request leaves no id, so the dart that follows is refused in the log.
    EXPECT_NE(log.find("[ERROR] Ondrelnet remote game id is not defined."), std::string::npos) << log;
}

// The service answers the game request after 3 s: the request is abandoned at 2 s and
// logged, and the calls of the match returned while the service still held the request.
TEST(OndrelnetFailures, SlowServiceIsAbandonedWhileTheMatchGoesOn) {
    LoopbackHttp http;
    // The game answer is held back 3000 ms, longer than the limit the uploader applies to a
    // request.
    http.SetAnswer("/api/Games", {200, R"({"id": 1})", 3000ms});
    Uploader up(http.Url());
    up.net->SaveGame("Kapital", Opts("Kapital"));
    // WaitFor(1) returns once the server holds the game request, so the darts below are saved
    // while that request is still open.
    ASSERT_TRUE(http.WaitFor(1));
    // The service holds the game request right now; the match's calls still return.
    for (int dart = 1; dart <= 3; ++dart)
        EXPECT_TRUE(up.net->SaveDart("Ann", "1", "20", "20", "S20", std::to_string(dart)));
    // Only the game request has reached the server; the darts are still waiting in the worker's
    // queue.
    EXPECT_EQ(http.Requests().size(), 1U);
    const std::string log = up.Log();
    // The error text is libcurl's message for a timeout.
    EXPECT_NE(
        log.find("[ERROR] Unable send game to ondrelnet remote database. Error was Operation timed out"),
        std::string::npos)
        << log;
    // The abandoned request yields no id.
    EXPECT_TRUE(up.net->RemoteId().is_null());
}

TEST(OndrelnetQueue, FullQueueDropsDartsInOrderAndExitReportsWhatWasNotSent) {
    LoopbackHttp http;
    http.SetAnswer("/api/Games", {200, R"({"id": 8})"});
    // The fourth field makes the server hold each results request without answering, so the first
    // dart stays in flight.
    http.SetAnswer("/api/Results", {200, "{}", 0ms, true});
    Uploader up(http.Url());
    // The request in flight does not take a place: once dart 1 is held, the queue is empty again.
    up.net->queueLimit = 2;
    up.net->timeout = 30;  // the held request stays in flight until the exit cuts it
    up.net->SaveGame("Kapital", Opts("Kapital"));
    ASSERT_TRUE(up.net->Flush(10s));
    EXPECT_TRUE(up.net->SaveDart("Ann", "1", "20", "20", "S20", "1"));
    ASSERT_TRUE(http.WaitFor(2));  // dart 1 is held by the service, the queue is empty
    EXPECT_TRUE(up.net->SaveDart("Ann", "1", "40", "20", "S20", "2"));
    EXPECT_TRUE(up.net->SaveDart("Ann", "1", "60", "20", "S20", "3"));
    // Dart 1 is in flight and darts 2 and 3 fill the two places, so this fourth dart is dropped
    // and SaveDart returns false; the winner below is dropped the same way.
    EXPECT_FALSE(up.net->SaveDart("Bob", "1", "1", "1", "S1", "1"));
    up.net->SaveWinner("Ann", "1", {});
    up.net.reset();  // exit: two seconds to drain, then the rest is dropped and counted
    const std::string log = up.settings.log.str();
    EXPECT_NE(log.find("[ERROR] Ondrelnet upload queue is full (2 requests): hit 'S1' dropped.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[ERROR] Ondrelnet upload queue is full (2 requests): winner dropped.\n"),
              std::string::npos);
    // The 3 not sent are the held dart 1 and the queued darts 2 and 3.
    EXPECT_NE(log.find("[WARNING] Ondrelnet upload stopped at exit: 3 request(s) not sent.\n"),
              std::string::npos)
        << log;
}

TEST(OndrelnetQueue, DartsArriveInTheOrderPlayed) {
    LoopbackHttp http;
    http.SetAnswer("/api/Games", {200, R"({"id": 2})"});
    Uploader up(http.Url());
    up.net->SaveGame("Practice", Opts("Practice"));
    // Scores 1 to 60 mark the order, while player names cycle through four values, so the order
    // cannot come from the names.
    for (int i = 1; i <= 60; ++i)
        up.net->SaveDart("P" + std::to_string(i % 4), "1", std::to_string(i), "1", "S1", "1");
    up.Log();
    const auto darts = Bodies(http, "/api/Results");
    ASSERT_EQ(darts.size(), 60U);
    // The i-th body received carries score i, so the darts went out one after another in the order
    // saved.
    for (int i = 1; i <= 60; ++i)
        EXPECT_NE(darts[static_cast<std::size_t>(i - 1)].find("\"score\": \"" + std::to_string(i) + "\""),
                  std::string::npos);
}
