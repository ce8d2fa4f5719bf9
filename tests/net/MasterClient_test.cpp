// The master server client against a scripted loopback server; request bytes written by hand.
#include "net/MasterClient.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/ScriptedPeer.h"
#include "support/Settings.h"

namespace {

using Json = wire::Json;
// The exact bytes of a list request: one object with no trailing delimiter, which is why each
// peer's Finish is compared against this text alone.
const std::string LIST = R"({"REQUEST": "LIST"})";

// Builds one directory entry as JSON text. players is inserted raw, so a caller passes either a
// bare number or a quoted string such as "\"4\"", and both forms of the count get tested.
std::string Entry(int id, const std::string& players, const std::string& name) {
    return R"({"ID": )" + std::to_string(id) + R"(, "STATUS": "OPEN", "PLAYERS": )" + players +
           R"(, "GAMENAME": ")" + name +
           R"(", "SERVERIP": "10.0.0.2", "SERVERPORT": 5005, "GAMECREATOR": "bob", "GAMETYPE": "Cricket"})";
}

}  // namespace

TEST(MasterClient, RequestsWithoutAnswerAreOneObjectAndTheConnectionCloses) {
    struct Case {
        const char* name;
        std::function<void(MasterClient&)> call;
        std::string bytes;
    };
    const Case cases[] = {
        {"creation without alias",
         [](MasterClient& m) {
             m.SendGameInfo("darts.example.org", "", 5005,
                            "soir\xC3\xA9"
                            "e",
                            "Cricket",
                            "Ren\xC3\xA9"
                            "e",
                            2);
         },
         R"({"REQUEST": "CREATION", "SERVERIP": "darts.example.org", "SERVERPORT": 5005, "GAMENAME": "soir\u00e9e", )"
         R"("GAMETYPE": "Cricket", "GAMECREATOR": "Ren\u00e9e", "PLAYERS": 2})"},
        {"creation with alias and the port as text",
         [](MasterClient& m) {
             m.SendGameInfo("192.168.1.5", "203.0.113.7", "5005", "g|1", "Ho_One", "bob", 1);
         },
         R"({"REQUEST": "CREATION", "SERVERIP": "203.0.113.7", "SERVERPORT": "5005", "GAMENAME": "g\u007c1", )"
         R"("GAMETYPE": "Ho_One", "GAMECREATOR": "bob", "PLAYERS": 1})"},
        {"join",
         [](MasterClient& m) {
             m.JoinaGame(
                 "soir\xC3\xA9"
                 "e",
                 3);
         },
         R"({"REQUEST": "JOIN", "GAMENAME": "soir\u00e9e", "PLAYERS": 3})"},
        {"leave", [](MasterClient& m) { m.LeaveaGame("g", 2); },
         R"({"REQUEST": "LEAVE", "GAMENAME": "g", "PLAYERS": 2})"},
        {"launch", [](MasterClient& m) { m.LaunchGame("g"); }, R"({"REQUEST": "LAUNCH", "GAMENAME": "g"})"},
        {"cancel", [](MasterClient& m) { m.CancelGame("g"); }, R"({"REQUEST": "CANCEL", "GAMENAME": "g"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script holds only ExpectEnd, so the peer answers nothing and waits for the end of
        // the connection; close_cx provides that end before Finish collects the bytes.
        ScriptedPeer peer({ScriptedPeer::ExpectEnd()});
        Settings s;
        MasterClient master(s.logs);
        master.connect_master("127.0.0.1", peer.Port());
        c.call(master);
        master.close_cx();
        EXPECT_EQ(peer.Finish(), c.bytes);
        EXPECT_TRUE(peer.SawEnd());
    }
}

TEST(MasterClient, ListAnswersAndTheRoomTest) {
    // The list ends with the delimiter. The pieces case cuts it at byte 100 with a 30 ms pause
    // between the parts, so the client must join the parts before parsing.
    const std::string full = "[" + Entry(1, "9", "nine") + ", " + Entry(2, "10", "ten") + ", " +
                             Entry(3, "\"4\"", "four-as-text") + ", " +
                             R"({"ID": 4, "GAMENAME": "no-players"}, )" + R"("not an entry", )" +
                             Entry(5, "\"x\"", "bad-count") + "]|";
    struct Case {
        const char* name;
        std::vector<ScriptedPeer::Step> answer;
        int localPlayers;
        std::string result;  // wire text of what wait_list returned
        const char* logged;
    };
    // The cases show the room rule: an entry is kept when its player count plus localPlayers is at
    // most 12. With 3 local players, 9 gives 12 and is kept, 10 gives 13 and is dropped, and the
    // text "4" gives 7 and is kept. An entry without PLAYERS, a bare string and the count "x" are
    // dropped. EMPTY yields 0, and every failure yields false.
    const std::vector<Case> cases = {
        {"empty directory", {ScriptedPeer::Send(R"({"RESPONSE": "EMPTY"}|)")}, 3, "0", ""},
        {"games with room, the answer in pieces",
         {ScriptedPeer::Send(full.substr(0, 100)), ScriptedPeer::Pause(30),
          ScriptedPeer::Send(full.substr(100))},
         3,
         "[" + Entry(1, "9", "nine") + ", " + Entry(3, "\"4\"", "four-as-text") + "]",
         ""},
        {"every game full", {ScriptedPeer::Send("[" + Entry(1, "10", "ten") + "]|")}, 3, "false", ""},
        {"twelve players exactly",
         {ScriptedPeer::Send("[" + Entry(1, "10", "ten") + "]|")},
         2,
         "[" + Entry(1, "10", "ten") + "]",
         ""},
        {"no answer in time",
         {ScriptedPeer::Pause(1200)},
         1,
         "false",
         "[ERROR] Master Server reached timeout (0.4 sec)"},
        {"closed before the delimiter",
         {ScriptedPeer::Send(R"({"RESPONSE": )"), ScriptedPeer::Close()},
         1,
         "false",
         "[ERROR] Master Server closed the connection"},
        {"empty answer", {ScriptedPeer::Send("|")}, 1, "false", ""},
        {"not JSON", {ScriptedPeer::Send("oops|")}, 1, "false", "[ERROR] Error loading json data for : oops"},
        {"JSON of another shape",
         {ScriptedPeer::Send(R"({"RESPONSE": "FULL"}|)")},
         1,
         "false",
         "[ERROR] Error loading json data for : {\"RESPONSE\": \"FULL\"}"},
        {"answer over the size limit",
         {ScriptedPeer::Send("[" + std::string(wire::kMaxMessageBytes, ' '))},
         1,
         "false",
         "[ERROR] Master Server answer over 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScriptedPeer::Step> script{ScriptedPeer::Expect(LIST)};
        script.insert(script.end(), c.answer.begin(), c.answer.end());
        ScriptedPeer peer(script);
        Settings s;
        MasterClient master(s.logs);
        // 0.4 seconds is the wait for an answer; the 1200 ms pause in the timeout case is three
        // times that, and the logged text repeats the value.
        master.cx_timeout = 0.4;
        master.connect_master("127.0.0.1", peer.Port());
        // wire::Text turns what wait_list returned into text, so a list, the number 0 and false
        // all compare as strings.
        EXPECT_EQ(wire::Text(master.wait_list(c.localPlayers)), c.result);
        master.close_cx();
        // Whatever the answer, the peer received only the list request.
        EXPECT_EQ(peer.Finish(), LIST);
        // An empty logged string is found at position 0 of any log, so a case with "" expects
        // nothing particular in the log.
        EXPECT_NE(s.log.str().find(c.logged), std::string::npos) << s.log.str();
    }
}

TEST(MasterClient, AnUnreachableServerRaises) {
    Settings s;
    MasterClient master(s.logs);
    // Nothing is expected to listen on port 1 of the loopback interface, so the connection fails
    // and connect_master raises instead of returning.
    EXPECT_THROW(master.connect_master("127.0.0.1", 1), std::runtime_error);
}
