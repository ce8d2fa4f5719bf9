// The master server: scripted requests with the protocol's exact bytes, then the real client.
#include "servers/masterserver/MasterServer.h"

#include <gtest/gtest.h>

#include <future>

#include "net/MasterClient.h"
#include "support/LoopMasterServer.h"
#include "support/Settings.h"
#include "support/TempHome.h"

namespace {

using Json = wire::Json;

// Requests to the master server carry no delimiter, while its replies end with '|'.
const std::string kList = R"({"REQUEST": "LIST"})";

}  // namespace

TEST(MasterServer, DirectoryFollowsCreationJoinLeaveLaunchAndCancel) {
    TempHome home;
    // A fresh temporary home gives each test an empty database.
    LoopMasterServer m((home.Path() / "master.db").string());
    EXPECT_EQ(m.Request(kList), R"({"RESPONSE": "EMPTY"})"
                                "|");
    // Requests without delimiter; the first split in two pieces.
    {
        RawPeer p(m.server.Port());
        // The first half stops in the middle of the name, so the server has to join the pieces.
        p.Send(R"({"REQUEST": "CREATION", "SERVERIP": "10.0.0.2", "SERVERPORT": 5005, "GAMENAME": "soir)");
        // The pause makes the two halves likely to arrive separately.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        p.Send(R"(\u00e9e", "GAMETYPE": "Cricket", "GAMECREATOR": "Ren\u00e9e", "PLAYERS": 2})");
        EXPECT_TRUE(p.Closed());  // one request per connection
    }
    // A port sent as a string stays a string in the listing.
    m.Request(R"({"REQUEST": "CREATION", "SERVERIP": "host.example", "SERVERPORT": "5007", "GAMENAME": "b", )"
              R"("GAMETYPE": "Ho_One", "GAMECREATOR": "bob", "PLAYERS": 1})");
    // JOIN adds to the count: 2 + 3 = 5.
    m.Request(R"({"REQUEST": "JOIN", "GAMENAME": "soir\u00e9e", "PLAYERS": 3})");
    // LEAVE subtracts but stops at zero: 1 - 4 gives 0.
    m.Request(R"({"REQUEST": "LEAVE", "GAMENAME": "b", "PLAYERS": 4})");       // never below 0
    m.Request(R"({"REQUEST": "JOIN", "GAMENAME": "unknown", "PLAYERS": 3})");  // tolerated
    // Entries are listed by ID, in the order they were created.
    EXPECT_EQ(
        m.Request(kList),
        R"([{"ID": 1, "STATUS": "OPEN", "PLAYERS": 5, "GAMENAME": "soir\u00e9e", "SERVERIP": "10.0.0.2", )"
        R"("SERVERPORT": 5005, "GAMECREATOR": "Ren\u00e9e", "GAMETYPE": "Cricket"}, )"
        R"({"ID": 2, "STATUS": "OPEN", "PLAYERS": 0, "GAMENAME": "b", "SERVERIP": "host.example", )"
        R"("SERVERPORT": "5007", "GAMECREATOR": "bob", "GAMETYPE": "Ho_One"}])"
        "|");
    // A new CREATION of the same name replaces the entry.
    m.Request(R"({"REQUEST": "CREATION", "SERVERIP": "10.0.0.3", "SERVERPORT": 5005, "GAMENAME": "b", )"
              R"("GAMETYPE": "Kapital", "GAMECREATOR": "zoe", "PLAYERS": 1})");
    // A launched game drops out of the listing, and a repeated launch changes nothing.
    m.Request(R"({"REQUEST": "LAUNCH", "GAMENAME": "soir\u00e9e"})");
    m.Request(R"({"REQUEST": "LAUNCH", "GAMENAME": "soir\u00e9e"})");  // repeated
    EXPECT_EQ(m.Request(kList),
              R"([{"ID": 3, "STATUS": "OPEN", "PLAYERS": 1, "GAMENAME": "b", "SERVERIP": "10.0.0.3", )"
              R"("SERVERPORT": 5005, "GAMECREATOR": "zoe", "GAMETYPE": "Kapital"}])"
              "|");
    // After CANCEL nothing is listed and the answer is EMPTY.
    m.Request(R"({"REQUEST": "CANCEL", "GAMENAME": "b"})");
    EXPECT_EQ(m.Request(kList), R"({"RESPONSE": "EMPTY"})"
                                "|");
    EXPECT_EQ(m.store.HistoryCount(), 3);
}

TEST(MasterServer, TheRealClientListsJoinsAndLeaves) {
    TempHome home;
    Settings s;
    LoopMasterServer m((home.Path() / "master.db").string());
    MasterClient client(s.logs);
    // The server closes each connection after one request, so every client call gets its own
    // connection.
    auto exchange = [&](const std::function<void()>& f) {
        client.connect_master("127.0.0.1", m.server.Port());
        f();
        client.close_cx();
    };
    Json list;
    exchange([&] { list = client.wait_list(2); });
    // An empty directory reaches the client as the number 0.
    EXPECT_EQ(list, Json(0));
    // An empty second address is given for the first game.
    exchange([&] { client.SendGameInfo("192.168.1.5", "", 5005, "partie", "Cricket", "Ann", 10); });
    exchange(
        [&] { client.SendGameInfo("192.168.1.5", "203.0.113.7", "5005", "autre", "Shanghai", "Bob", 2); });
    // 10 + 1 makes 11 players in "partie".
    exchange([&] { client.JoinaGame("partie", 1); });
    // Requests have no answer, so the client cannot know when one is taken: ask until it shows.
    auto listUntil = [&](std::size_t size) {
        for (int i = 0; i < 100; ++i) {
            exchange([&] { list = client.wait_list(2); });
            // An empty directory is the number 0 and not an empty array, so that case is checked
            // on its own.
            if ((size == 0 && list == Json(0)) || (list.is_array() && list.size() == size)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    listUntil(1);
    ASSERT_TRUE(list.is_array()) << wire::Text(list);
    ASSERT_EQ(list.size(), 1u) << wire::Text(list);  // "partie" has 11 players: no room for 2 more
    // The second address given is the one listed as SERVERIP.
    EXPECT_EQ(list[0]["SERVERIP"], "203.0.113.7");
    // Back to 10 players, so "partie" has room again and is listed.
    exchange([&] { client.LeaveaGame("partie", 1); });
    listUntil(2);
    EXPECT_EQ(list.size(), 2u) << wire::Text(list);
    exchange([&] { client.LaunchGame("partie"); });
    exchange([&] { client.CancelGame("autre"); });
    // Both games leave the listing, one launched and one cancelled.
    listUntil(0);
    EXPECT_EQ(list, Json(0));
}

TEST(MasterServer, TheDirectorySurvivesARestartAndTestGamesAreOnlyShown) {
    TempHome home;
    const std::string db = (home.Path() / "master.db").string();
    {
        // The server is closed at the end of this block, so the next one reopens the same file.
        LoopMasterServer m(db);
        m.Request(R"({"REQUEST": "CREATION", "SERVERIP": "h", "SERVERPORT": 5005, "GAMENAME": "kept", )"
                  R"("GAMETYPE": "Cricket", "GAMECREATOR": "a", "PLAYERS": 1})");
        ASSERT_NE(m.Request(kList).find("kept"), std::string::npos);
    }
    MasterServerOptions test;
    // The test game is shown in the list but not stored: the store still holds only "kept".
    test.mastertest = true;
    LoopMasterServer m(db, test);
    const std::string list = m.Request(kList);
    EXPECT_NE(list.find(R"("GAMENAME": "kept")"), std::string::npos);
    EXPECT_NE(list.find(R"("GAMENAME": "test-game-1")"), std::string::npos);
    EXPECT_EQ(m.store.List().size(), 1u);
}

TEST(MasterServer, GarbageSilenceAndOversizedRequestsAreClosed) {
    TempHome home;
    MasterServerOptions quick;
    // A short time limit closes the half-sent request quickly.
    quick.requestSeconds = 0.3;
    LoopMasterServer m((home.Path() / "master.db").string(), quick);
    for (const std::string& bytes :
         {std::string("HELO there"), std::string("[1, 2]"), std::string(R"({"REQUEST": )"),
          "{\"A\": \"" + std::string(wire::kMaxMessageBytes, 'x')}) {
        RawPeer p(m.server.Port());
        p.Send(bytes);
        EXPECT_TRUE(p.Closed());
    }
    // After all the bad connections the server still answers normally.
    EXPECT_EQ(m.Request(kList), R"({"RESPONSE": "EMPTY"})"
                                "|");
}
