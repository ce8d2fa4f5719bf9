// The game server against scripted clients that send the protocol's exact bytes and
// check the exact bytes of every answer.
#include "servers/gameserver/GameServer.h"

#include <gtest/gtest.h>

#include "support/LoopServers.h"

namespace {

// Every request is first answered with this acknowledgement, and every message on the wire ends
// with '|'.
const std::string ACK = "{\"REQUEST\": \"ACK\"}|";

// The name is pasted in with no escaping, so it must not contain a quote.
std::string Join(const std::string& game) {
    return R"({"REQUEST": "JOIN", "GAMENAME": ")" + game + "\"}|";
}
// The game name is always "partie", and the key order differs from Played; since answers are
// compared byte for byte, the server must build the message it relays and cannot echo the one it
// got.
std::string Play(int round, int player, int dart, const std::string& stroke) {
    return R"({"GAMENAME": "partie", "REQUEST": "PLAY", "ACTUALPLAYER": )" + std::to_string(player) +
           R"(, "ACTUALROUND": )" + std::to_string(round) + R"(, "PLAYERLAUNCH": )" + std::to_string(dart) +
           R"(, "PLAY": ")" + stroke + "\"}|";
}
// WAITFOR is added only when one is given.
std::string Wait(int round, int player, int dart, const std::string& waitfor = "") {
    return R"({"GAMENAME": "partie", "REQUEST": "WAIT4PLAYER", "ACTUALPLAYER": )" + std::to_string(player) +
           R"(, "ACTUALROUND": )" + std::to_string(round) + R"(, "PLAYERLAUNCH": )" + std::to_string(dart) +
           (waitfor.empty() ? "" : R"(, "WAITFOR": ")" + waitfor + "\"") + "}|";
}
// The exact bytes a waiting machine receives for a stroke.
std::string Played(int round, int player, int dart, const std::string& stroke) {
    return R"({"REQUEST": "SOMEONEPLAYED", "ACTUALROUND": )" + std::to_string(round) +
           R"(, "ACTUALPLAYER": )" + std::to_string(player) + R"(, "PLAYERLAUNCH": )" + std::to_string(dart) +
           R"(, "PLAY": ")" + stroke + "\"}|";
}

// Sends `request` and expects the acknowledgement followed by `reply` (nothing more when empty).
void Exchange(RawPeer& p, const std::string& request, const std::string& reply = "") {
    p.Send(request);
    // Exactly acknowledgement plus reply is read, so any extra byte stays unread and makes a later
    // Silent() check fail.
    EXPECT_EQ(p.Read(ACK.size() + reply.size()), ACK + reply) << request;
}

// Two machines in the waiting room of "partie"; the master has sent game and options, the slave
// has read the game. Players: Ren\u00e9e (master), bob and "A|B" (slave).
struct Room {
    // The members are built in declaration order, so the master connection opens before the slave;
    // the first machine to join a name becomes master and the second becomes slave.
    explicit Room(LoopGameServer& s) : server(s), master(s.Port()), slave(s.Port()) {
        Exchange(master,
                 R"({"REQUEST": "GETVERSION", "GAMENAME": "partie"})"
                 "|",
                 R"({"REQUEST": "VERSION", "VERSION": "1.2.0-beta7"})"
                 "|");
        Exchange(master, Join("partie"),
                 R"({"NETSTATUS": "YOUAREMASTER"})"
                 "|");
        Exchange(slave, Join("partie"),
                 R"({"NETSTATUS": "YOUARESLAVE"})"
                 "|");
    }
    // Only a reference is held, so a Room must not outlive its server.
    LoopGameServer& server;
    RawPeer master, slave;
};

}  // namespace

TEST(GameServer, WaitingRoomGameAndOptionsTravelFromMasterToSlave) {
    LoopGameServer server;
    Room room(server);
    // The slave asks before the master chose: the answer waits, only the acknowledgement comes.
    Exchange(room.slave, R"({"GAMENAME": "partie", "REQUEST": "GETCHOOSEDGAME"})"
                         "|");
    // The answer is held back: only the acknowledgement has arrived so far.
    EXPECT_TRUE(room.slave.Silent());
    Exchange(room.master,
             R"({"GAMENAME": "partie", "REQUEST": "HEREISCHOOSEDGAME", "CHOOSEDGAME": "Cricket"})"
             "|");
    // The held answer reaches the slave as soon as the master's choice arrives; the slave's
    // acknowledgement was already read.
    EXPECT_EQ(room.slave.ReadMessage(), R"({"CHOOSEDGAME": "Cricket"})"
                                        "|");
    // The server stores the options, and they come back with the same bytes when the slave asks
    // for them at the end.
    Exchange(room.master, R"({"GAMENAME": "partie", "REQUEST": "HEREAREGAMEOPTS", "GAMEOPTS": )"
                          R"({"max_round": "20", "Sp\u00e9cial": 3}, "NBDARTS": 3})"
                          "|");
    // READY is answered with WAIT and every player registered so far, here only the master's.
    Exchange(room.master,
             R"({"GAMENAME": "partie", "REQUEST": "READY", "PLAYERSNAMES": ["Ren\u00e9e"]})"
             "|",
             R"({"REQUEST": "WAIT", "PLAYERSNAMES": ["Ren\u00e9e"]})"
             "|");
    // The slave's players follow the master's; a name holding the delimiter goes out escaped, so
    // the '|' never ends a message early.
    Exchange(room.slave,
             R"({"GAMENAME": "partie", "REQUEST": "READY", "PLAYERSNAMES": ["bob", "A\u007cB"]})"
             "|",
             R"({"REQUEST": "WAIT", "PLAYERSNAMES": ["Ren\u00e9e", "bob", "A\u007cB"]})"
             "|");
    // A slave cannot launch; the master can.
    Exchange(room.slave, R"({"REQUEST": "LAUNCH", "GAMENAME": "partie"})"
                         "|");
    // The list has not changed and the answer is still WAIT, so the slave's LAUNCH was ignored.
    Exchange(room.master,
             R"({"GAMENAME": "partie", "REQUEST": "READY", "PLAYERSNAMES": ["Ren\u00e9e"]})"
             "|",
             R"({"REQUEST": "WAIT", "PLAYERSNAMES": ["Ren\u00e9e", "bob", "A\u007cB"]})"
             "|");
    // LAUNCH gets only the acknowledgement; the slave learns of it from its next READY.
    Exchange(room.master, R"({"REQUEST": "LAUNCH", "GAMENAME": "partie"})"
                          "|");
    // After the launch, READY is answered with LAUNCH instead of WAIT, with the full list of
    // players.
    Exchange(room.slave,
             R"({"GAMENAME": "partie", "REQUEST": "READY", "PLAYERSNAMES": ["bob", "A\u007cB"]})"
             "|",
             R"({"REQUEST": "LAUNCH", "PLAYERSNAMES": ["Ren\u00e9e", "bob", "A\u007cB"]})"
             "|");
    // The stored options come back wrapped together with NBDARTS.
    Exchange(room.slave,
             R"({"GAMENAME": "partie", "REQUEST": "GAMEOPTS"})"
             "|",
             R"({"GAMEOPTS": {"max_round": "20", "Sp\u00e9cial": 3}, "NBDARTS": 3})"
             "|");
}

TEST(GameServer, ShuffleReordersThePlayersOfTheRoom) {
    LoopGameServer server(7);
    Room room(server);
    Exchange(room.master,
             R"({"GAMENAME": "partie", "REQUEST": "READY", "PLAYERSNAMES": ["a", "b", "c"]})"
             "|",
             R"({"REQUEST": "WAIT", "PLAYERSNAMES": ["a", "b", "c"]})"
             "|");
    Exchange(room.slave,
             R"({"GAMENAME": "partie", "REQUEST": "READY", "PLAYERSNAMES": ["d", "e", "f"]})"
             "|",
             R"({"REQUEST": "WAIT", "PLAYERSNAMES": ["a", "b", "c", "d", "e", "f"]})"
             "|");
    // Each shuffle's order is stored as text; more than one distinct order over five tries shows
    // reordering, and sorting each list shows no name was lost or doubled.
    std::set<std::string> orders;
    for (int i = 0; i < 5; ++i) {
        Exchange(room.master, R"({"REQUEST": "SHUFFLE", "GAMENAME": "partie"})"
                              "|");
        // The request is sent by hand and its acknowledgement read on its own, because the
        // shuffled reply cannot be known in advance.
        room.slave.Send(R"({"GAMENAME": "partie", "REQUEST": "READY", "PLAYERSNAMES": ["d", "e", "f"]})"
                        "|");
        ASSERT_EQ(room.slave.Read(ACK.size()), ACK);
        const std::string reply = room.slave.ReadMessage();
        // The trailing '|' is cut off before the message is parsed.
        auto m = wire::Parse(reply.substr(0, reply.size() - 1));
        ASSERT_TRUE(m) << reply;
        auto names = (*m)["PLAYERSNAMES"].get<std::vector<std::string>>();
        orders.insert(wire::Text((*m)["PLAYERSNAMES"]));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    }
    EXPECT_GT(orders.size(), 1u);
}

TEST(GameServer, DartsAndRandomValuesWaitForTheThrowerAndRepeatedKeysComeInOrder) {
    LoopGameServer server;
    Room room(server);
    Exchange(room.master, R"({"REQUEST": "LAUNCH", "GAMENAME": "partie"})"
                          "|");
    RawPeer& thrower = room.master;
    RawPeer& watcher = room.slave;
    // Random values asked before the master sent them.
    Exchange(watcher,
             R"({"GAMENAME": "partie", "REQUEST": "RANDOMVALUES", "ACTUALROUND": 1, "ACTUALPLAYER": 0, )"
             R"("PLAYERLAUNCH": 1})"
             "|");
    // The request waits until the master has sent values for that round, player and dart.
    EXPECT_TRUE(watcher.Silent());
    // A null value is relayed as null.
    Exchange(thrower, R"({"GAMENAME": "partie", "REQUEST": "HEREARERANDOMVALUES", "RANDOMVALUES": null, )"
                      R"("ACTUALPLAYER": 0, "ACTUALROUND": 1, "PLAYERLAUNCH": 1})"
                      "|");
    const std::string random = R"({"REQUEST": "RANDOMVALUES", "ACTUALROUND": 1, "ACTUALPLAYER": 0, )"
                               R"("PLAYERLAUNCH": 1, "RANDOMVALUES": null})"
                               "|";
    // The relayed answer has its own key order, not the order the master sent.
    EXPECT_EQ(watcher.Read(random.size()), random);
    // A dart asked before it was thrown.
    Exchange(watcher, Wait(1, 0, 1));
    // The wait stays pending because no stroke has come in for that key yet.
    EXPECT_TRUE(watcher.Silent());
    Exchange(thrower, Play(1, 0, 1, "T20"));
    EXPECT_EQ(watcher.Read(Played(1, 0, 1, "T20").size()), Played(1, 0, 1, "T20"));
    // A back-up replays the key: the next wait gets the next stroke of that key.
    Exchange(thrower, Play(1, 0, 2, "BACKUPBUTTON"));
    Exchange(thrower, Play(1, 0, 1, "S5"));
    Exchange(watcher, Wait(1, 0, 2), Played(1, 0, 2, "BACKUPBUTTON"));
    Exchange(watcher, Wait(1, 0, 1), Played(1, 0, 1, "S5"));
    // The end of the turn: the player button with the last dart's key, awaited after the dart.
    Exchange(thrower, Play(1, 0, 3, "d1"));
    Exchange(thrower, Play(1, 0, 3, "PLAYERBUTTON"));
    Exchange(watcher, Wait(1, 0, 3), Played(1, 0, 3, "d1"));
    // A wait naming PLAYERBUTTON takes the button stroke, after the plain wait took the dart.
    Exchange(watcher, Wait(1, 0, 3, "PLAYERBUTTON"), Played(1, 0, 3, "PLAYERBUTTON"));
    // A machine that waits for the button first skips the dart; the next button wait holds.
    RawPeer late(server.Port());
    Exchange(late, Join("partie"),
             R"({"NETSTATUS": "YOUAREMASTER"})"
             "|");  // launched: a new game
    // Both strokes of (1, 0, 3) were already taken, so this button wait has to wait for a new
    // button press.
    Exchange(watcher, Wait(1, 0, 3, "PLAYERBUTTON"));
    EXPECT_TRUE(watcher.Silent());
    Exchange(thrower, Play(1, 0, 3, "PLAYERBUTTON"));
    EXPECT_EQ(watcher.Read(Played(1, 0, 3, "PLAYERBUTTON").size()), Played(1, 0, 3, "PLAYERBUTTON"));
}

TEST(GameServer, MasterLeavingTheRoomAbortsItAndAnswersTheWaitingSlave) {
    LoopGameServer server;
    Room room(server);
    // With the slave the only one ready, the list holds just its player.
    Exchange(room.slave,
             R"({"GAMENAME": "partie", "REQUEST": "READY", "PLAYERSNAMES": ["bob"]})"
             "|",
             R"({"REQUEST": "WAIT", "PLAYERSNAMES": ["bob"]})"
             "|");
    // This request stays pending until the master leaves.
    Exchange(room.slave, R"({"GAMENAME": "partie", "REQUEST": "GETCHOOSEDGAME"})"
                         "|");
    Exchange(room.master, R"({"REQUEST": "LEAVE", "GAMENAME": "partie", "NETSTATUS": "YOUAREMASTER", )"
                          R"("PLAYERSNAMES": ["Ren\u00e9e"]})"
                          "|");
    // When the master leaves, the pending request is answered with null.
    EXPECT_EQ(room.slave.ReadMessage(), R"({"CHOOSEDGAME": null})"
                                        "|");
    // Any further READY in that room is answered with ABORT and an empty list.
    Exchange(room.slave,
             R"({"GAMENAME": "partie", "REQUEST": "READY", "PLAYERSNAMES": ["bob"]})"
             "|",
             R"({"REQUEST": "ABORT", "PLAYERSNAMES": []})"
             "|");
    // The same name now starts a new game.
    RawPeer next(server.Port());
    // The name is free again: the next joiner becomes master of a new game.
    Exchange(next, Join("partie"),
             R"({"NETSTATUS": "YOUAREMASTER"})"
             "|");
}

TEST(GameServer, AMachineLeavingARunningMatchEndsTheOthersAndTheGameIsForgotten) {
    // The same ending is checked for a LEAVE request and for a dropped connection.
    for (const bool viaLeave : {false, true}) {
        SCOPED_TRACE(viaLeave ? "LEAVE" : "disconnect");
        LoopGameServer server;
        Room room(server);
        RawPeer third(server.Port());
        Exchange(third, Join("partie"),
                 R"({"NETSTATUS": "YOUARESLAVE"})"
                 "|");
        Exchange(room.master, R"({"REQUEST": "LAUNCH", "GAMENAME": "partie"})"
                              "|");
        // The third machine is left with a pending wait, so the test also shows that a waiting
        // machine is closed.
        Exchange(third, Wait(1, 0, 1));
        {
            // The other game lives in this block, so it is closed before the next pass of the
            // loop.
            RawPeer other(server.Port());  // another game goes on untouched
            Exchange(other, Join("other"),
                     R"({"NETSTATUS": "YOUAREMASTER"})"
                     "|");
            if (viaLeave)
                Exchange(room.slave,
                         R"({"REQUEST": "LEAVE", "GAMENAME": "partie", "NETSTATUS": "YOUARESLAVE", )"
                         R"("PLAYERSNAMES": ["bob"]})"
                         "|");
            else
                room.slave.cx.Close();
            // Both the master and the other slave are disconnected.
            EXPECT_TRUE(room.master.Closed());
            EXPECT_TRUE(third.Closed());
            EXPECT_TRUE(other.Silent());
            // The match named "partie" is no longer counted.
            EXPECT_EQ(server.Games(), 1u);  // only the other game is left
        }
    }
}

TEST(GameServer, EveryoneLeavingForgetsTheGameSoItCanBeCreatedAgain) {
    LoopGameServer server;
    {
        Room room(server);
        Exchange(room.master, R"({"REQUEST": "LAUNCH", "GAMENAME": "partie"})"
                              "|");
        // EXIT gets only the acknowledgement.
        Exchange(room.master, R"({"GAMENAME": "partie", "REQUEST": "EXIT"})"
                              "|");
        EXPECT_TRUE(room.slave.Silent());  // EXIT at the end of a match ends nobody else
        // The game stays while any machine is still in it.
        EXPECT_EQ(server.Games(), 1u);
        Exchange(room.slave, R"({"GAMENAME": "partie", "REQUEST": "EXIT"})"
                             "|");
        // The last EXIT removes the game.
        EXPECT_EQ(server.Games(), 0u);
    }
    RawPeer again(server.Port());
    Exchange(again, Join("partie"),
             R"({"NETSTATUS": "YOUAREMASTER"})"
             "|");
}

TEST(GameServer, GarbageOrOversizedMessagesCloseOnlyTheirConnection) {
    LoopGameServer server;
    Room room(server);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case closes its connection; the oversized case has no delimiter and runs 10 bytes past
    // the limit.
    const Case cases[] = {
        {"not JSON", "hello there|"},
        {"not an object", "[1, 2]|"},
        {"no request", R"({"GAMENAME": "x"})"
                       "|"},
        {"Latin-1", "{\"REQUEST\": \"JOIN\", \"GAMENAME\": \"\xE9\"}|"},
        {"oversized", "{\"REQUEST\": \"" + std::string(wire::kMaxMessageBytes + 10, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each bad message uses a fresh connection.
        RawPeer bad(server.Port());
        bad.Send(c.bytes);
        EXPECT_TRUE(bad.Closed());
        // The room's master is still served after each bad connection; each READY replaces its
        // players, so the list is just "x".
        Exchange(room.master,
                 R"({"GAMENAME": "partie", "REQUEST": "READY", "PLAYERSNAMES": ["x"]})"
                 "|",
                 R"({"REQUEST": "WAIT", "PLAYERSNAMES": ["x"]})"
                 "|");
    }
    EXPECT_NE(server.Log().find("[WARNING] Message over 1048576 bytes"), std::string::npos);
}
