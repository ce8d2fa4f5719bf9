// The game server client against a scripted loopback server. Request bytes are written
// here by hand from the protocol, never produced by the client's own writer.
#include "net/CClient.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/Exit.h"
#include "support/ScriptedPeer.h"
#include "support/Settings.h"

namespace {

using Step = ScriptedPeer::Step;
using Json = wire::Json;

// Every frame ends with '|'. The server sends this acknowledgement before any reply.
const std::string ACK = "{\"REQUEST\": \"ACK\"}|";

// s is declared before client because the client is built from s.logs and s.config.
struct Net {
    Settings s;
    CClient client{s.logs, s.config};

    // gamename is set to "partie", which most expected requests below carry.
    void Connect(const ScriptedPeer& peer) {
        client.connect_host("127.0.0.1", peer.Port());
        client.gamename = "partie";
    }
    // The exit status a call ends the program with; -1 when it returns.
    int StatusOf(const std::function<void()>& call) {
        // A client call that ends the program throws ExitRequest. Its status is returned here, and
        // a normal return gives -1, which the tests compare against.
        try {
            call();
        } catch (const ExitRequest& e) {
            return e.Status();
        }
        return -1;
    }
};

// A single conversation: the peer's script, the bytes the peer must have received, and the call's
// result turned into text for comparison.
struct Exchange {
    const char* name;
    std::function<std::string(CClient&)> call;  // the result as text
    std::vector<Step> script;
    std::string expectedRequests;
    std::string expectedResult;
};

// Renders a reply as text, so a Json result can be compared with an expected string.
std::string Players(const Json& reply) {
    return wire::Text(reply);
}

}  // namespace

// Requests are checked byte for byte, so key order and escaping count. GETVERSION and JOIN put
// REQUEST first, while READY puts GAMENAME first.
TEST(CClient, EveryRequestByteForByteAndItsReply) {
    const std::string version = R"({"REQUEST": "GETVERSION", "GAMENAME": "partie"})"
                                "|";
    const std::string join = R"({"REQUEST": "JOIN", "GAMENAME": "partie"})"
                             "|";
    const std::string ready =
        R"({"GAMENAME": "partie", "REQUEST": "READY", "PLAYERSNAMES": ["Ren\u00e9e", "bob"]})"
        "|";
    // RANDOMVALUES lists ACTUALROUND before ACTUALPLAYER, but WAIT4PLAYER below lists ACTUALPLAYER
    // first. Each order must match exactly.
    const std::string random = R"({"GAMENAME": "partie", "REQUEST": "RANDOMVALUES", "ACTUALROUND": 2, )"
                               R"("ACTUALPLAYER": 1, "PLAYERLAUNCH": 3})"
                               "|";
    const std::string wait = R"({"GAMENAME": "partie", "REQUEST": "WAIT4PLAYER", "ACTUALPLAYER": 1, )"
                             R"("ACTUALROUND": 2, "PLAYERLAUNCH": 3})"
                             "|";
    const std::string waitButton = R"({"GAMENAME": "partie", "REQUEST": "WAIT4PLAYER", "ACTUALPLAYER": 1, )"
                                   R"("ACTUALROUND": 2, "PLAYERLAUNCH": 3, "WAITFOR": "PLAYERBUTTON"})"
                                   "|";
    // An unfinished SOMEONEPLAYED frame. Cases add the PLAY value, the closing brace and '|'.
    const std::string played = R"({"REQUEST": "SOMEONEPLAYED", "ACTUALROUND": 2, "ACTUALPLAYER": 1, )"
                               R"("PLAYERLAUNCH": 3, "PLAY": )";
    // The two requests of the IAmReady handshake, sent one after the other.
    const std::string readyOld = R"({"GAMENAME": "partie", "REQUEST": "READY", "NBLOCALPLAYERS": 2})"
                                 "|";
    const std::string everybody = R"({"GAMENAME": "partie", "REQUEST": "ISEVERYBODYREADY"})"
                                  "|";

    // In "version" the acknowledgement and the reply are two writes, while in "join" they share
    // one write. The client must therefore split frames both across reads and within one read.
    const Exchange cases[] = {
        {"version",
         [](CClient& c) { return c.GetServerVersion("partie"); },
         {ScriptedPeer::Expect(version), ScriptedPeer::Send(ACK),
          ScriptedPeer::Send(R"({"REQUEST": "VERSION", "VERSION": "1.2.0"})"
                             "|")},
         version,
         "1.2.0"},
        {"join",
         [](CClient& c) { return c.join2("partie"); },
         {ScriptedPeer::Expect(join), ScriptedPeer::Send(ACK + R"({"NETSTATUS": "YOUARESLAVE"})"
                                                               "|")},
         join,
         "YOUARESLAVE"},
        {"send game",
         [](CClient& c) {
             // sendGame gives nothing to compare, so a fixed text is returned and only the request
             // bytes are checked.
             c.sendGame("Cricket");
             return std::string("sent");
         },
         {ScriptedPeer::Expect(
              R"({"GAMENAME": "partie", "REQUEST": "HEREISCHOOSEDGAME", "CHOOSEDGAME": "Cricket"})"
              "|"),
          ScriptedPeer::Send(ACK)},
         R"({"GAMENAME": "partie", "REQUEST": "HEREISCHOOSEDGAME", "CHOOSEDGAME": "Cricket"})"
         "|",
         "sent"},
        {"send options",
         [](CClient& c) {
             c.sendOpts2(Json{{"max_round", "20"},
                              {"Sp\xC3\xA9"
                               "cial",
                               "False"},
                              {"start", 501}},
                         3);
             return std::string("sent");
         },
         {ScriptedPeer::Expect(R"({"GAMENAME": "partie", "REQUEST": "HEREAREGAMEOPTS", "GAMEOPTS": )"
                               R"({"max_round": "20", "Sp\u00e9cial": "False", "start": 501}, "NBDARTS": 3})"
                               "|"),
          ScriptedPeer::Send(ACK)},
         R"({"GAMENAME": "partie", "REQUEST": "HEREAREGAMEOPTS", "GAMEOPTS": )"
         R"({"max_round": "20", "Sp\u00e9cial": "False", "start": 501}, "NBDARTS": 3})"
         "|",
         "sent"},
        {"get game",
         [](CClient& c) { return c.getGame(); },
         {ScriptedPeer::Expect(R"({"GAMENAME": "partie", "REQUEST": "GETCHOOSEDGAME"})"
                               "|"),
          ScriptedPeer::Send(ACK + R"({"CHOOSEDGAME": "Kapital"})"
                                   "|")},
         R"({"GAMENAME": "partie", "REQUEST": "GETCHOOSEDGAME"})"
         "|",
         "Kapital"},
        {"get game after the master left",
         [](CClient& c) { return "[" + c.getGame() + "]"; },
         {ScriptedPeer::Expect(R"({"GAMENAME": "partie", "REQUEST": "GETCHOOSEDGAME"})"
                               "|"),
          ScriptedPeer::Send(ACK + R"({"CHOOSEDGAME": null})"
                                   "|")},
         R"({"GAMENAME": "partie", "REQUEST": "GETCHOOSEDGAME"})"
         "|",
         "[]"},
        {"get options",
         [](CClient& c) { return wire::Text(c.getOpts2()); },
         {ScriptedPeer::Expect(R"({"GAMENAME": "partie", "REQUEST": "GAMEOPTS"})"
                               "|"),
          ScriptedPeer::Send(ACK),
          ScriptedPeer::Send(R"({"GAMEOPTS": {"max_round": 25, "Crazy": "True"}, "NBDARTS": 3})"
                             "|")},
         R"({"GAMENAME": "partie", "REQUEST": "GAMEOPTS"})"
         "|",
         R"({"max_round": 25, "Crazy": "True"})"},
        {"waiting room poll",
         [](CClient& c) {
             return Players(
                 c.SendLocalPlayers({"Ren\xC3\xA9"
                                     "e",
                                     "bob"}));
         },
         {ScriptedPeer::Expect(ready),
          ScriptedPeer::Send(ACK + R"({"REQUEST": "WAIT", "PLAYERSNAMES": ["Ren\u00e9e", "bob", "A|B"]})"
                                   "|")},
         ready,
         R"({"REQUEST": "WAIT", "PLAYERSNAMES": ["Ren\u00e9e", "bob", "A\u007cB"]})"},
        {"launch",
         [](CClient& c) {
             // send writes the given object in its own key order, REQUEST first here.
             c.send(Json{{"REQUEST", "LAUNCH"}, {"GAMENAME", c.gamename}});
             return std::string("sent");
         },
         {ScriptedPeer::Expect(R"({"REQUEST": "LAUNCH", "GAMENAME": "partie"})"
                               "|"),
          ScriptedPeer::Send(ACK)},
         R"({"REQUEST": "LAUNCH", "GAMENAME": "partie"})"
         "|",
         "sent"},
        {"send random values",
         [](CClient& c) {
             // The arguments 2, 1, 3 become ACTUALROUND 2, ACTUALPLAYER 1, PLAYERLAUNCH 3 in the
             // bytes. The null inside the array is kept.
             c.sendRandom(Json{{"7", 14}, {"8", Json::array({"T20", nullptr})}}, 2, 1, 3);
             return std::string("sent");
         },
         {ScriptedPeer::Expect(R"({"GAMENAME": "partie", "REQUEST": "HEREARERANDOMVALUES", "RANDOMVALUES": )"
                               R"({"7": 14, "8": ["T20", null]}, "ACTUALPLAYER": 1, "ACTUALROUND": 2, )"
                               R"("PLAYERLAUNCH": 3})"
                               "|"),
          ScriptedPeer::Send(ACK)},
         R"({"GAMENAME": "partie", "REQUEST": "HEREARERANDOMVALUES", "RANDOMVALUES": )"
         R"({"7": 14, "8": ["T20", null]}, "ACTUALPLAYER": 1, "ACTUALROUND": 2, "PLAYERLAUNCH": 3})"
         "|",
         "sent"},
        {"null random values, after those of another dart",
         [](CClient& c) { return wire::Text(c.getRandom(2, 1, 3)); },
         {ScriptedPeer::Expect(random), ScriptedPeer::Send(ACK),
          ScriptedPeer::Send(R"({"REQUEST": "RANDOMVALUES", "ACTUALROUND": 2, "ACTUALPLAYER": 0, )"
                             R"("PLAYERLAUNCH": 3, "RANDOMVALUES": [1]})"
                             "|"),
          ScriptedPeer::Pause(20),
          ScriptedPeer::Send(R"({"REQUEST": "RANDOMVALUES", "ACTUALROUND": 2, "ACTUALPLAYER": 1, )"
                             R"("PLAYERLAUNCH": 3, "RANDOMVALUES": null})"
                             "|")},
         random,
         "null"},
        {"play",
         [](CClient& c) {
             // play(2, 1, 3, "T20") gives ACTUALROUND 2, ACTUALPLAYER 1, PLAYERLAUNCH 3 and PLAY
             // "T20". Only the acknowledgement is awaited.
             c.play(2, 1, 3, "T20");
             return std::string("sent");
         },
         {ScriptedPeer::Expect(
              R"({"GAMENAME": "partie", "REQUEST": "PLAY", "ACTUALPLAYER": 1, "ACTUALROUND": 2, )"
              R"("PLAYERLAUNCH": 3, "PLAY": "T20"})"
              "|"),
          ScriptedPeer::Send(ACK)},
         R"({"GAMENAME": "partie", "REQUEST": "PLAY", "ACTUALPLAYER": 1, "ACTUALROUND": 2, )"
         R"("PLAYERLAUNCH": 3, "PLAY": "T20"})"
         "|",
         "sent"},
        // a stale dart and the right one in the same segment; "t20" comes back upper case
        {"stale dart then the right one",
         [](CClient& c) { return c.WaitSomeonePlay(2, 1, 3); },
         {ScriptedPeer::Expect(wait),
          ScriptedPeer::Send(ACK +
                             R"({"REQUEST": "SOMEONEPLAYED", "ACTUALROUND": 2, )"
                             R"("ACTUALPLAYER": 1, "PLAYERLAUNCH": 2, "PLAY": "S1"}|)" +
                             played + "\"t20\"}|")},
         wait,
         "T20"},
        {"player button awaited, another stroke dropped",
         [](CClient& c) { return c.WaitSomeonePlay(2, 1, 3, std::string("PLAYERBUTTON")); },
         {ScriptedPeer::Expect(waitButton), ScriptedPeer::Send(ACK), ScriptedPeer::Send(played + "\"S5\"}|"),
          ScriptedPeer::Pause(20), ScriptedPeer::Send(played + "\"PLAYERBUTTON\"}|")},
         waitButton,
         "PLAYERBUTTON"},
        {"leave with a delimiter in a name",
         [](CClient& c) {
             c.LeaveGame("partie",
                         {"A|B",
                          "Ren\xE9"
                          "e"},
                         "YOUARESLAVE");
             return std::string("sent");
         },
         {ScriptedPeer::Expect(R"({"REQUEST": "LEAVE", "GAMENAME": "partie", "NETSTATUS": "YOUARESLAVE", )"
                               R"("PLAYERSNAMES": ["A\u007cB", "Ren\ufffde"]})"
                               "|"),
          ScriptedPeer::Send(ACK)},
         R"({"REQUEST": "LEAVE", "GAMENAME": "partie", "NETSTATUS": "YOUARESLAVE", )"
         R"("PLAYERSNAMES": ["A\u007cB", "Ren\ufffde"]})"
         "|",
         "sent"},
        {"exit",
         [](CClient& c) {
             // close_host sends EXIT and then waits for the acknowledgement.
             c.close_host();
             return std::string("closed");
         },
         {ScriptedPeer::Expect(R"({"GAMENAME": "partie", "REQUEST": "EXIT"})"
                               "|"),
          ScriptedPeer::Send(ACK)},
         R"({"GAMENAME": "partie", "REQUEST": "EXIT"})"
         "|",
         "closed"},
        {"old ready handshake",
         [](CClient& c) {
             // IAmReady(2) sends NBLOCALPLAYERS 2 and waits for the acknowledgement. It then sends
             // ISEVERYBODYREADY and returns on EVERYBODYISREADY, so the peer expects both requests
             // in turn.
             c.IAmReady(2);
             return std::string("ready");
         },
         {ScriptedPeer::Expect(readyOld), ScriptedPeer::Send(ACK), ScriptedPeer::Expect(everybody),
          ScriptedPeer::Send(ACK + R"({"REQUEST": "EVERYBODYISREADY"})"
                                   "|")},
         readyOld + everybody,
         "ready"},
    };
    // Each case gets its own peer and client, so no bytes or state carry over from one case to the
    // next.
    for (const Exchange& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.script);
        Net net;
        net.Connect(peer);
        EXPECT_EQ(c.call(net.client), c.expectedResult);
        // Finish returns everything the client wrote. It is compared after the call, so no later
        // request can slip in unnoticed.
        EXPECT_EQ(peer.Finish(), c.expectedRequests);
    }
}

// The acknowledgement and reply are cut at points that do not fall on frame boundaries. The client
// must join the pieces and still see two frames.
TEST(CClient, AcknowledgementAndReplyArriveHoweverTcpCutsThem) {
    // A reply over 1 KiB, built by hand, sent with the acknowledgement split 10 + 9 and the reply in three
    // pieces.
    std::string names, reply = R"({"REQUEST": "LAUNCH", "PLAYERSNAMES": [)";
    for (int i = 0; i < 100; ++i) {
        const std::string n = "player" + std::to_string(i);
        // The first name gets no leading comma, so the result is a valid JSON array of 100 texts.
        reply += (i ? ", \"" : "\"") + n + "\"";
        names += (i ? "," : "") + n;
    }
    reply += "]}|";
    // 100 names of 7 or 8 characters, plus quotes and separators, push the frame past 1 KiB.
    ASSERT_GT(reply.size(), 1024u);
    const std::string request = R"({"GAMENAME": "partie", "REQUEST": "READY", "PLAYERSNAMES": ["me"]})"
                                "|";
    // The acknowledgement is 19 bytes, sent as 10 and then 9, with the 9 sharing a write with the
    // first 300 reply bytes. Bytes 300 to 899 and then the rest follow, each after a 30 ms pause.
    ScriptedPeer peer({ScriptedPeer::Expect(request), ScriptedPeer::Send(ACK.substr(0, 10)),
                       ScriptedPeer::Pause(30), ScriptedPeer::Send(ACK.substr(10) + reply.substr(0, 300)),
                       ScriptedPeer::Pause(30), ScriptedPeer::Send(reply.substr(300, 600)),
                       ScriptedPeer::Pause(30), ScriptedPeer::Send(reply.substr(900))});
    Net net;
    net.Connect(peer);
    const Json got = net.client.SendLocalPlayers({"me"});
    EXPECT_EQ(got["REQUEST"], "LAUNCH");
    ASSERT_EQ(got["PLAYERSNAMES"].size(), 100u);
    EXPECT_EQ(got["PLAYERSNAMES"][99], "player99");
    // Only the single READY request went out while the pieces were being joined.
    EXPECT_EQ(peer.Finish(), request);
}

// Connection loss and timeouts end with status 2 and a FATAL line. Replies that cannot be parsed
// or have the wrong shape end with status 1 and an ERROR line.
TEST(CClient, LostSilentDribblingOrWrongPeersEndTheMatchWithTheirStatus) {
    const std::string play =
        R"({"GAMENAME": "partie", "REQUEST": "PLAY", "ACTUALPLAYER": 0, "ACTUALROUND": 1, )"
        R"("PLAYERLAUNCH": 1, "PLAY": "T20"})"
        "|";
    const std::string wait = R"({"GAMENAME": "partie", "REQUEST": "WAIT4PLAYER", "ACTUALPLAYER": 0, )"
                             R"("ACTUALROUND": 1, "PLAYERLAUNCH": 1})"
                             "|";
    const std::string ready = R"({"GAMENAME": "partie", "REQUEST": "READY", "PLAYERSNAMES": ["me"]})"
                              "|";
    std::vector<Step> dribble{ScriptedPeer::Expect(play)};
    // The 15 characters of an unfinished acknowledgement go out 60 ms apart, which takes 900 ms. A
    // timer that restarted on each byte would never fire, so the expected FATAL means the 0.4 s
    // limit covers the whole acknowledgement.
    for (char c : std::string(R"({"REQUEST": "AC)")) {
        dribble.push_back(ScriptedPeer::Send(std::string(1, c)));
        dribble.push_back(ScriptedPeer::Pause(60));
    }
    // status is the exit code the call must end with. logged is a substring the log must contain.
    struct Case {
        const char* name;
        std::function<void(CClient&)> call;
        std::vector<Step> script;
        int status;
        const char* logged;
    };
    const auto doPlay = [](CClient& c) { c.play(1, 0, 1, "T20"); };
    const auto doWait = [](CClient& c) { c.WaitSomeonePlay(1, 0, 1); };
    const auto doReady = [](CClient& c) { c.SendLocalPlayers({"me"}); };
    const std::vector<Case> cases = {
        {"closed before the acknowledgement",
         doPlay,
         {ScriptedPeer::Expect(play), ScriptedPeer::Close()},
         2,
         "[FATAL] Connection with game server lost (connection closed by peer). Aborting."},
        {"no acknowledgement in time",
         doPlay,
         {ScriptedPeer::Expect(play), ScriptedPeer::Pause(1500)},
         2,
         "[FATAL] Cannot get ACK in delay (0.4 sec) from remote server. Aborting."},
        {"acknowledgement dribbled byte by byte", doPlay, dribble, 2,
         "[FATAL] Cannot get ACK in delay (0.4 sec)"},
        {"closed while a reply is awaited",
         doWait,
         {ScriptedPeer::Expect(wait), ScriptedPeer::Send(ACK), ScriptedPeer::Close()},
         2,
         "[FATAL] Connection with game server lost"},
        {"no reply in time",
         doWait,
         {ScriptedPeer::Expect(wait), ScriptedPeer::Send(ACK), ScriptedPeer::Pause(1500)},
         2,
         "[FATAL] Bad data received or timeout (0.4) has been reached for connection with game server. "
         "Aborting."},
        {"reply that is not JSON",
         doWait,
         {ScriptedPeer::Expect(wait), ScriptedPeer::Send(ACK + "nonsense|")},
         1,
         "[ERROR] Wrong data : nonsense"},
        {"reply in Latin-1",
         doWait,
         {ScriptedPeer::Expect(wait), ScriptedPeer::Send(ACK + "{\"PLAY\": \"\xE9\"}|")},
         1,
         "[ERROR] Wrong data"},
        {"reply that is not an object",
         doWait,
         {ScriptedPeer::Expect(wait), ScriptedPeer::Send(ACK + "[1, 2]|")},
         1,
         "[ERROR] Wrong data : [1, 2]"},
        {"PLAY that is not a text",
         doWait,
         {ScriptedPeer::Expect(wait),
          ScriptedPeer::Send(ACK + R"({"REQUEST": "SOMEONEPLAYED", "ACTUALROUND": 1, )"
                                   R"("ACTUALPLAYER": 0, "PLAYERLAUNCH": 1, "PLAY": 20}|)")},
         1,
         "[ERROR] Wrong data"},
        {"PLAYERSNAMES that is not a list of texts",
         doReady,
         {ScriptedPeer::Expect(ready),
          ScriptedPeer::Send(ACK + R"({"REQUEST": "WAIT", "PLAYERSNAMES": ["a", 2]}|)")},
         1,
         "[ERROR] Wrong data"},
        {"reply over the size limit",
         doWait,
         {ScriptedPeer::Expect(wait),
          ScriptedPeer::Send(ACK + "{\"PLAY\": \"" + std::string(wire::kMaxMessageBytes, 'x'))},
         1,
         "[ERROR] Wrong data : message over 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.script);
        Net net;
        // Both limits are set to 0.4 s, the figure the expected messages quote, so the timeout
        // cases end quickly.
        net.client.ack_timeout = 0.4;
        net.client.timeout = 0.4;
        net.Connect(peer);
        EXPECT_EQ(net.StatusOf([&] { c.call(net.client); }), c.status);
        // The Settings log stream holds every line the client wrote.
        EXPECT_NE(net.s.log.str().find(c.logged), std::string::npos) << net.s.log.str();
        net.client.close_host();  // the connection is gone: an ERROR line at most, never an exit
    }
}

// Either the peer closes, or it stays silent for 1000 ms, past the 0.3 s acknowledgement limit. In
// both cases close_host must return (-1) after an ERROR line, with no FATAL.
TEST(CClient, ClosingOnALostConnectionOnlyLogsAnError) {
    const std::string exitRequest = R"({"GAMENAME": "partie", "REQUEST": "EXIT"})"
                                    "|";
    for (auto last : {ScriptedPeer::Close(), ScriptedPeer::Pause(1000)}) {
        ScriptedPeer peer({ScriptedPeer::Expect(exitRequest), last});
        Net net;
        net.client.ack_timeout = 0.3;
        net.Connect(peer);
        EXPECT_EQ(net.StatusOf([&] { net.client.close_host(); }), -1);
        EXPECT_NE(net.s.log.str().find("[ERROR] "), std::string::npos);
        EXPECT_EQ(net.s.log.str().find("[FATAL]"), std::string::npos);
        // The EXIT request still went out in full before the failure.
        EXPECT_EQ(peer.Finish(), exitRequest);
    }
}

TEST(CClient, ConnectingToAClosedPortRaises) {
    Net net;
    // Nothing listens on port 1 on loopback, and 70000 is beyond the 65535 TCP port range. Both
    // must throw rather than end the program.
    EXPECT_THROW(net.client.connect_host("127.0.0.1", 1), std::runtime_error);
    EXPECT_THROW(net.client.connect_host("127.0.0.1", 70000), std::runtime_error);
}

// Waits are cut into slices, and BetweenSlices is called after each one. A true result means the
// window was closed, and the wait ends with status 2.
TEST(CClient, AWindowClosedBetweenSlicesEndsTheWaitAsALostGame) {
    const std::string play =
        R"({"GAMENAME": "partie", "REQUEST": "PLAY", "ACTUALPLAYER": 0, "ACTUALROUND": 1, )"
        R"("PLAYERLAUNCH": 1, "PLAY": "T20"})"
        "|";
    const std::string wait = R"({"GAMENAME": "partie", "REQUEST": "WAIT4PLAYER", "ACTUALPLAYER": 0, )"
                             R"("ACTUALROUND": 1, "PLAYERLAUNCH": 1})"
                             "|";
    const std::string played = R"({"REQUEST": "SOMEONEPLAYED", "ACTUALROUND": 1, "ACTUALPLAYER": 0, )"
                               R"("PLAYERLAUNCH": 1, "PLAY": "s5"})"
                               "|";
    // status is -1 when the call returns normally.
    struct Case {
        const char* name;
        std::function<std::string(CClient&)> call;
        std::vector<Step> script;
        int closedAtSlice;  // 0: the window stays open
        int status;
    };
    const auto doPlay = [](CClient& c) {
        c.play(1, 0, 1, "T20");
        return std::string("sent");
    };
    const auto doWait = [](CClient& c) { return c.WaitSomeonePlay(1, 0, 1); };
    // The first two cases close the window at slice 3 and slice 2. The third leaves it open for a
    // dart that comes after 400 ms, about eight 50 ms slices.
    const std::vector<Case> cases = {
        {"waiting for a remote dart", doWait, {ScriptedPeer::Expect(wait), ScriptedPeer::Send(ACK)}, 3, 2},
        {"waiting for an acknowledgement", doPlay, {ScriptedPeer::Expect(play)}, 2, 2},
        {"the dart comes after some slices",
         doWait,
         {ScriptedPeer::Expect(wait), ScriptedPeer::Send(ACK), ScriptedPeer::Pause(400),
          ScriptedPeer::Send(played)},
         0,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer holds the connection until the client lets it go (declared first, so it ends last).
        std::vector<Step> script = c.script;
        // ExpectEnd keeps the peer on the line until the client closes, so a slice can only end
        // through BetweenSlices or the dart.
        script.push_back(ScriptedPeer::ExpectEnd());
        ScriptedPeer peer(script);
        Net net;
        // 50 ms slices give several calls to BetweenSlices within the peer's 400 ms pause.
        net.client.slice = 0.05;
        int slices = 0;
        // Returns true exactly on slice closedAtSlice. With 0 it never does, because the counter
        // starts at 1.
        net.client.BetweenSlices = [&] { return ++slices == c.closedAtSlice; };
        net.Connect(peer);
        std::string result;
        EXPECT_EQ(net.StatusOf([&] { result = c.call(net.client); }), c.status);
        if (c.closedAtSlice != 0) {
            EXPECT_EQ(slices, c.closedAtSlice) << "the wait ends at the slice the window was closed";
            EXPECT_NE(net.s.log.str().find(
                          "[FATAL] The window was closed while waiting for the game server. Aborting."),
                      std::string::npos)
                << net.s.log.str();
        } else {
            // The peer sent "s5", and the result comes back upper case.
            EXPECT_EQ(result, "S5");
            EXPECT_GE(slices, 1) << "the window was looked at while the dart was awaited";
        }
    }
}
