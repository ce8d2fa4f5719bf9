// The real game server client against the real game server: three machines play a match.
#include <gtest/gtest.h>

#include <future>

#include "core/Exit.h"
#include "net/CClient.h"
#include "support/LoopServers.h"
#include "support/Settings.h"

namespace {

using Json = wire::Json;

// One machine: its players, its client, and the darts it saw or threw, in order.
struct Machine {
    // The constructor connects at once; log and logs are declared before client, so they exist
    // before the client is built with them.
    Machine(const CConfig& config, int port, std::vector<std::string> players)
        : local(std::move(players)), client(logs, config) {
        client.connect_host("127.0.0.1", port);
    }
    std::ostringstream log;
    CLogs logs{log};
    std::vector<std::string> local;
    CClient client;
    std::vector<std::string> seen;
    std::string status;
    // Every player of the match, in the order the launch gave them.
    std::vector<std::string> all;
    bool IsLocal(const std::string& name) const {
        return std::find(local.begin(), local.end(), name) != local.end();
    }
};

// The strokes each thrower sends for one dart: usually one; with a back-up, the dart, the
// back-up button and the dart thrown again (the same key three times).
std::vector<std::string> Strokes(RandomSource& rng, bool backup) {
    // Some keys are lower case; the thrower's own record upper-cases them to match what the other
    // machines receive.
    static const std::vector<std::string> hits{"T20", "s5", "D12", "SB", "DB", "MISSDART", "t19"};
    std::vector<std::string> s{rng.Choice(hits)};
    if (backup) {
        s.push_back("BACKUPBUTTON");
        s.push_back(rng.Choice(hits));
    }
    return s;
}

// Plays two rounds from this machine's side, as the match loop drives the client.
void PlayMatch(Machine& m, std::uint64_t seed) {
    // The shared seed gives every machine the same script of strokes, including the ones it only
    // waits for.
    RandomSource rng(seed);  // the same on every machine: the script of the match
    const bool master = m.status == "YOUAREMASTER";
    // Draws use a separate generator, so they do not shift the stroke script.
    RandomSource draws(seed + 1);
    for (int round = 1; round <= 2; ++round)
        for (int player = 0; player < static_cast<int>(m.all.size()); ++player)
            for (int dart = 1; dart <= 3; ++dart) {
                // The second dart sends null, which is why the second recorded draw is "random
                // null".
                const Json drawn = dart == 2 ? Json() : Json{{"target", draws.Int(1, 20)}};
                // Only the master sends random values; the slaves fetch and record them, so the
                // master records no draws.
                if (master)
                    m.client.sendRandom(drawn, round, player, dart);
                else
                    m.seen.push_back("random " + wire::Text(m.client.getRandom(round, player, dart)));
                // A back-up happens only on dart 2 of round 1, adding two strokes for each of the
                // 4 players.
                for (const std::string& stroke : Strokes(rng, round == 1 && dart == 2)) {
                    if (m.IsLocal(m.all[player])) {
                        m.client.play(round, player, dart, stroke);
                        // The thrower records the key in upper case, because the strokes are
                        // compared across all machines.
                        std::string upper = stroke;
                        for (char& c : upper)
                            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                        m.seen.push_back(upper);
                    } else {
                        m.seen.push_back(m.client.WaitSomeonePlay(round, player, dart));
                    }
                }
                if (dart == 3) {
                    if (m.IsLocal(m.all[player]))
                        m.client.play(round, player, dart, "PLAYERBUTTON");
                    else
                        m.seen.push_back(
                            m.client.WaitSomeonePlay(round, player, dart, std::string("PLAYERBUTTON")));
                    // A waiting machine has already recorded the button from WaitSomeonePlay, so
                    // only the thrower adds it here.
                    if (m.IsLocal(m.all[player])) m.seen.push_back("PLAYERBUTTON");
                }
            }
}

}  // namespace

TEST(NetworkPlay, ThreeMachinesPlayAMatchLeaveAndStartAgain) {
    Settings settings;
    LoopGameServer server(11, 2);
    const int port = server.Port();
    // One player name holds the delimiter, so names containing '|' must survive the trip.
    Machine a(settings.config, port, {"Ann"}),
        b(settings.config, port,
          {"B\xC3\xA9"
           "a",
           "Bo|b"}),
        c(settings.config, port, {"Cid"});
    const Json options{{"max_round", "20"}, {"Crazy", "True"}};

    ASSERT_EQ(a.client.GetServerVersion("partie").substr(0, 3), "1.2");
    a.status = a.client.join2("partie");
    ASSERT_EQ(a.status, "YOUAREMASTER");
    a.client.sendGame("Cricket");
    a.client.sendOpts2(options, 3);

    // The lambda returns a result string instead of asserting, and the main thread checks that
    // string.
    auto slave = [&](Machine& m) {
        m.status = m.client.join2("partie");
        if (m.client.getGame() != "Cricket") return std::string("wrong game");
        // The lambda polls for up to about 2 s for the launch.
        for (int poll = 0; poll < 200; ++poll) {
            Json reply = m.client.SendLocalPlayers(m.local);
            if (reply["REQUEST"] == "LAUNCH") {
                m.all = reply["PLAYERSNAMES"].get<std::vector<std::string>>();
                if (m.client.getOpts2() != options) return std::string("wrong options");
                PlayMatch(m, 99);
                return std::string("done");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::string("never launched");
    };
    auto fb = std::async(std::launch::async, slave, std::ref(b));
    auto fc = std::async(std::launch::async, slave, std::ref(c));
    for (int poll = 0; poll < 200; ++poll) {
        Json reply = a.client.SendLocalPlayers(a.local);
        // The loop waits until all 4 players (Ann, two from b, Cid) are registered.
        if (reply["PLAYERSNAMES"].size() == 4) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The players are shuffled before the launch, so every machine must use the order from the
    // launch reply.
    a.client.send(Json{{"REQUEST", "SHUFFLE"}, {"GAMENAME", "partie"}});
    a.client.send(Json{{"REQUEST", "LAUNCH"}, {"GAMENAME", "partie"}});
    Json reply = a.client.SendLocalPlayers(a.local);
    ASSERT_EQ(reply["REQUEST"], "LAUNCH");
    a.all = reply["PLAYERSNAMES"].get<std::vector<std::string>>();
    PlayMatch(a, 99);
    EXPECT_EQ(fb.get(), "done");
    EXPECT_EQ(fc.get(), "done");
    EXPECT_EQ(b.status, "YOUARESLAVE");
    EXPECT_EQ(b.all, a.all);
    EXPECT_EQ(c.all, a.all);
    // Every machine saw the same strokes in the same order; the slaves the same draws.
    auto strokes = [](const Machine& m) {
        std::vector<std::string> out;
        for (const auto& s : m.seen)
            if (s.rfind("random ", 0) != 0) out.push_back(s);
        return out;
    };
    EXPECT_EQ(strokes(b), strokes(a));
    EXPECT_EQ(strokes(c), strokes(a));
    auto draws = [](const Machine& m) {
        std::vector<std::string> out;
        for (const auto& s : m.seen)
            if (s.rfind("random ", 0) == 0) out.push_back(s);
        return out;
    };
    EXPECT_EQ(draws(b), draws(c));
    // There are 2 rounds x 4 players x 3 darts = 24 draws.
    EXPECT_EQ(draws(b).size(), 2u * 4 * 3);
    EXPECT_EQ(draws(b)[1], "random null");
    // This gives 32 + 8 = 40 strokes.
    EXPECT_EQ(strokes(a).size(), 2u * 4 * 4 + 4 * 2);  // 3 darts + button per turn, 2 more per back-up

    for (Machine* m : {&a, &b, &c}) m->client.close_host();
    // The loop waits up to about 1 s for the server to drop the game.
    for (int i = 0; i < 100 && server.Games() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server.Games(), 0u);
    // "startagain": the same game name on the same server is a new game.
    Machine again(settings.config, port, {"Ann"});
    EXPECT_EQ(again.client.join2("partie"), "YOUAREMASTER");
    EXPECT_EQ(a.log.str().find("[FATAL]"), std::string::npos) << a.log.str();
}

TEST(NetworkPlay, AMachineLostMidMatchEndsTheOthersWithTheLostConnectionStatus) {
    Settings settings;
    LoopGameServer server(11, 2);
    // A unique_ptr lets the master be destroyed while the slave is still waiting.
    auto master = std::make_unique<Machine>(settings.config, server.Port(), std::vector<std::string>{"Ann"});
    Machine slave(settings.config, server.Port(), {"Bob"});
    master->client.join2("partie");
    slave.client.join2("partie");
    master->client.SendLocalPlayers(master->local);
    slave.client.SendLocalPlayers(slave.local);
    master->client.send(Json{{"REQUEST", "LAUNCH"}, {"GAMENAME", "partie"}});
    // The slave's lost connection ends its wait with an ExitRequest, whose status is returned.
    auto waiting = std::async(std::launch::async, [&] {
        try {
            slave.client.WaitSomeonePlay(1, 0, 1);
        } catch (const ExitRequest& e) {
            return e.Status();
        }
        return -1;
    });
    // The pause gives the wait time to start before the master disappears.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    master.reset();  // the machine is gone without a word
    // A lost connection ends with status 2.
    EXPECT_EQ(waiting.get(), 2);
    EXPECT_NE(slave.log.str().find("[FATAL] Connection with game server lost"), std::string::npos)
        << slave.log.str();
}
