// The network menus on the real screen and input manager: the server form, the master
// server's list (a real master server on loopback), the version check and the waiting
// room (a real game server with two machines' clients, and a scripted client for the
// replies a server rarely gives), checked by results, what was sent, and pixel probes.
#include <arpa/inet.h>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <deque>
#include <functional>
#include <regex>

#include "MenuWorld.h"
#include "net/CClient.h"
#include "net/MasterClient.h"
#include "servers/masterserver/MasterServer.h"
#include "support/LoopServers.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using Json = INetScreens::Json;
using Names = std::vector<std::string>;

namespace {

class NetMenusTest : public ::testing::Test {
  protected:
    // Every net-menu case runs on the manual clock, so message pauses, countdowns and poll
    // intervals are counted instead of waited for.
    void SetUp() override { TheClock().SetManual(true); }
    void TearDown() override { TheClock().SetManual(false); }
};

// The manual clock back at 0, so that a case's times are counted from its start.
void RestartClock() {
    TheClock().SetManual(false);
    TheClock().SetManual(true);
}

// Writes the settings file and reads it again, as a start with that file would.
void Configure(MenuWorld& w, const std::string& text) {
    // The file is checked before the sections are read. All three sections are read, so globals,
    // advanced settings and keys all reflect the new text.
    w.settings.home.WriteConfig(text);
    w.settings.config.CheckConfigFile();
    for (const char* s : {"SectionGlobals", "SectionAdvanced", "SectionKeys"})
        w.settings.config.ReadConfigFile(s);
}

// Counts matches that do not overlap, because each search starts after the previous match. For
// example, "aa" occurs 2 times in "aaaa".
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The band a message leaves on the canvas, and the same band drawn afresh with a given text:
// equal only when the screen showed that text last.
std::vector<Uint32> Band(CScreen& s, const std::string& position = "bottom",
                         const std::string& size = "normal") {
    // This mirrors how a band is placed. For "bottom" and "normal" on 700 pixels, the centre is
    // 466.67 and the height 35, so the top is int(449.17) = 449. The region covers the full width.
    const double band = s.BandHeight(BandValue(size));
    const int top = static_cast<int>(s.BandCentre(BandValue(position), band) - band / 2);
    return Region(s.Canvas(), 0, top, s.res.x, static_cast<int>(band));
}
std::vector<Uint32> BandOf(CScreen& s, const std::string& text, const std::string& position = "bottom",
                           const std::string& size = "normal") {
    // This redraws with a wait of 0, so the clock does not move. It also overwrites the canvas, so
    // the caller must capture Band before calling BandOf.
    s.InfoMessage({text}, 0, "", position, size);
    return Band(s, position, size);
}

// A port on 127.0.0.1 that nobody listens on.
int ClosedPort() {
    // Binding to port 0 lets the system pick a free loopback port. Reading it back and then
    // closing the socket leaves a port with no listener.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// ---------------------------------------------------------------- texts

// The catalogue sources of every language hold every key of these screens with a text, and
// the built catalogues keep the countdown's placeholder.
TEST(NetMenusTexts, EveryKeyIsTranslatedInEveryLanguage) {
    // The catalogue sources are found under this directory; without it the test stops at once.
    const char* source = std::getenv("ONDREL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::vector<std::string> keys{"net-options",
                                        "net-options-netgamename",
                                        "net-options-servername",
                                        "net-options-serveralias",
                                        "net-options-serverport",
                                        "Next",
                                        "master-client-connecting",
                                        "master-client-no-connection",
                                        "master-client-empty",
                                        "master-client-refresh",
                                        "master-client-title",
                                        "Autorefresh in %sec seconds",
                                        "Refresh",
                                        "network-error",
                                        "version-mismatch",
                                        "net-client-randomizing",
                                        "net-client-refresh-players",
                                        "net-client-duplicate-name",
                                        "players-ready-masterplayer",
                                        "players-ready-slaveplayer",
                                        "Game type",
                                        "Game name",
                                        "OK"};
    for (const char* locale : {"en_GB", "fr_FR", "de_DE", "es_ES"}) {
        std::string po;
        // All files in a locale's folder are joined, so a key counts as present in whichever file
        // holds it.
        for (const auto& file : fs::directory_iterator(fs::path(source) / "assets/locales" / locale)) {
            std::ifstream in(file.path());
            po += std::string(std::istreambuf_iterator<char>(in), {});
        }
        for (const std::string& key : keys) {
            // The first check requires a msgstr line right after the key. The second rejects a
            // msgstr that is the empty string.
            EXPECT_THAT(po, HasSubstr("\nmsgid \"" + key + "\"\nmsgstr \"")) << locale;
            EXPECT_THAT(po, Not(HasSubstr("\nmsgid \"" + key + "\"\nmsgstr \"\"\n"))) << locale << ": empty";
        }
        // The built catalogue is loaded through the locale setting. The countdown needs "%sec" to
        // survive translation so the number of seconds can be put in its place.
        Settings settings("[SectionGlobals]\nlocale=" + std::string(locale) + "\n");
        GTLocale lang(settings.logs, settings.config);
        EXPECT_THAT(lang.lang("Autorefresh in %sec seconds"), HasSubstr("%sec")) << locale;
        // A missing translation would fall back to the key itself, which this check rejects.
        EXPECT_NE(lang.lang("net-client-duplicate-name"), "net-client-duplicate-name") << locale;
    }
}

// ---------------------------------------------------------------- the form

// 1000 x 700: X = 66, S = 31, fields at 175, 268, 361, 454; value boxes from 97, 806 wide.
constexpr int kX = 66, kS = 31, kB = 806;
// The step of 93 is three times kS.
constexpr int FieldTop(int k) {
    return 175 + 93 * k;
}

TEST_F(NetMenusTest, FormStartsFromTheSettingsThenFromWhatWasTyped) {
    {
        MenuWorld w;
        CScreen& s = w.S();
        // Seeding the shared source and a separate one with the same value makes "drawn" equal the
        // name the form picks: "game" followed by a number from 10000 to 99999.
        Rng().Seed(7);
        RandomSource same(7);
        const std::string drawn = "game" + std::to_string(same.Int(10000, 99999));
        // Events are queued before the call, and NetOptions reads them. A lone Enter accepts the
        // form as it stands.
        PushKey(SDLK_RETURN);
        const auto first = s.NetOptions();
        ASSERT_TRUE(first);
        EXPECT_EQ(
            *first,
            (Json{
                {"GAMENAME", drawn}, {"SERVERIP", "localhost"}, {"SERVERALIAS", ""}, {"SERVERPORT", "5005"}}))
            << "a name drawn from the seeded source; the alias off gives an empty text";
        EXPECT_TRUE(std::regex_match((*first)["GAMENAME"].get<std::string>(), std::regex("game[0-9]{5}")));

        // Typed values (even of a form left with Escape) are where the next call starts.
        PushKey(SDLK_F2);
        for (const char* c : {"h", "o", "s", "t"}) PushText(c);
        PushKey(SDLK_RETURN);
        PushKey(SDLK_ESCAPE);
        EXPECT_EQ(s.NetOptions(), std::nullopt);
        // A new seed means a fresh draw would not repeat seed 7's sequence, so the unchanged name
        // shows that no new draw took place.
        Rng().Seed(8);
        PushKey(SDLK_RETURN);
        const auto again = s.NetOptions();
        ASSERT_TRUE(again);
        EXPECT_EQ((*again)["GAMENAME"], drawn) << "no new draw";
        EXPECT_EQ((*again)["SERVERIP"], "host");
    }
    {
        MenuWorld w;
        // The mixed-case game name "Soiree" comes back in lower case, while the other values keep
        // their case.
        Configure(w,
                  "[SectionAdvanced]\nnetgamename=Soiree\nservername=Darts.Example\nserveralias=Pub\n"
                  "serverport=6000\n");
        PushKey(SDLK_RETURN);
        EXPECT_EQ(w.S().NetOptions(), (Json{{"GAMENAME", "soiree"},
                                            {"SERVERIP", "Darts.Example"},
                                            {"SERVERALIAS", "Pub"},
                                            {"SERVERPORT", "6000"}}))
            << "the game name of the settings in lower case, the rest as written";
    }
}

TEST_F(NetMenusTest, FormFieldsAreTypedByKeysAndClicks) {
    MenuWorld w;
    CScreen& s = w.S();
    Configure(w, "[SectionAdvanced]\nnetgamename=base\n");
    // Each character is pushed as its own text event, the way typing arrives.
    auto type = [](const std::string& text) {
        for (char c : text) PushText(std::string(1, c));
    };
    struct Case {
        std::function<void()> push;
        std::string field;
        std::string expected;
        const char* why;
    } cases[] = {
        {[] {
             // Opening a field starts its value empty, so ending the edit at once leaves "" rather
             // than the default 5005. The second Enter accepts the form.
             PushKey(SDLK_F4);
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         "SERVERPORT", "", "F4 then Enter empties the port"},
        {[&] {
             PushKey(SDLK_F1);
             // Of 25 characters only the first 20 are kept.
             type(std::string(25, 'x'));
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         "GAMENAME", std::string(20, 'x'), "the game name stops at 20"},
        {[&] {
             PushKey(SDLK_F4);
             type("123456789012");
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         "SERVERPORT", "1234567890", "the port stops at 10"},
        {[&] {
             PushKey(SDLK_F2);
             type(std::string(65, 'h'));
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         "SERVERIP", std::string(60, 'h'), "the server name stops at 60"},
        {[&] {
             PushKey(SDLK_F3);
             type("a.b");
             // The space key carries the text " ", which the alias rejects. The down arrow adds no
             // text, and "é" with backspace removes the whole multi-byte character.
             PushKey(SDLK_SPACE, " ");
             PushKey(SDLK_DOWN);
             PushText("+");
             PushText("é");
             PushKey(SDLK_BACKSPACE);
             type("-1");
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         "SERVERALIAS", "a.b+-1", "no space, no arrow names; backspace takes a whole character"},
        {[&] {
             PushKey(SDLK_F2);
             type("one");
             PushKey(SDLK_F3);  // another F-key moves the edit there
             type("two");
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         "SERVERALIAS", "two", "F-key while editing"},
        {[&] {
             // x = 66 + 31 + 806 + 50 = 953, past the end of the value box at 903, yet still
             // inside the server name field's zone.
             PushClick(kX + kS + kB + 50, FieldTop(1) + 5);  // the zone runs past the value box
             type("clicked");
             PushClick(500, FieldTop(3) + 5);  // a field's zone while editing ends the edit
             PushClick(800, 640);              // the Enter button
         },
         "SERVERIP", "clicked", "clicks on fields and on Enter"},
        {[&] {
             PushKey(SDLK_F1);
             type("AbC");
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         "GAMENAME", "AbC", "returned as typed"},
    };
    // Every case uses the same CScreen, so fields keep values from earlier cases. The quit event
    // follows each script, and the flush drops unread events so the next case starts with an empty
    // queue.
    for (const auto& c : cases) {
        c.push();
        PushQuit();
        const auto got = s.NetOptions();
        ASSERT_TRUE(got) << c.why;
        EXPECT_EQ((*got)[c.field], c.expected) << c.why;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // (70, 640) lies inside the Esc button's zone {66, 630, 46, 46}.
    PushClick(70, 640);  // the Esc button
    EXPECT_EQ(s.NetOptions(), std::nullopt);
    PushKey(SDLK_ESCAPE);
    EXPECT_EQ(s.NetOptions(), std::nullopt);
}

TEST_F(NetMenusTest, FormShowsTheGameNameInLowerCaseAndTheEditedFieldInRed) {
    MenuWorld w;
    CScreen& s = w.S();
    // The same letters typed in two cases into the game name and the server name, the form
    // left with the Esc button while still editing the game name.
    auto draw = [&](const std::string& letters) {
        // F2 and then F1 leave the game name as the field being edited when the Esc button is
        // clicked.
        PushKey(SDLK_F2);
        for (char c : letters) PushText(std::string(1, c));
        PushKey(SDLK_F1);
        for (char c : letters) PushText(std::string(1, c));
        PushClick(70, 640);
        EXPECT_EQ(s.NetOptions(), std::nullopt);
        // Captures the value boxes of the game name and the server name: 806 by 31 pixels from x =
        // 97.
        return std::pair{Region(s.Canvas(), kX + kS, FieldTop(0), kB, kS),
                         Region(s.Canvas(), kX + kS, FieldTop(1), kB, kS)};
    };
    const auto lower = draw("abc");
    const auto mixed = draw("AbC");
    EXPECT_EQ(s.netgamename, "AbC") << "kept as typed";
    EXPECT_TRUE(lower.first == mixed.first) << "the game name (with its _) is shown in lower case";
    EXPECT_FALSE(lower.second == mixed.second) << "the server name keeps its capitals";

    SDL_Surface* cv = s.Canvas();
    // Because the form was left while the game name was being edited, its key box is in the red
    // blend. The other fields use blue.
    EXPECT_TRUE(ColourAt(cv, kX + 2, FieldTop(0) + kS - 3, Blend(kRed, kBackground, 210))) << "edited";
    for (int k = 1; k < 4; ++k) {
        const int t = FieldTop(k);
        EXPECT_TRUE(ColourAt(cv, kX, t, kPanel, 0)) << "2-pixel outline of the key box, " << k;
        EXPECT_TRUE(ColourAt(cv, kX + 2, t + kS - 3, Blend(kBlue, kBackground, 210))) << k;
        EXPECT_TRUE(ColourAt(cv, kX + kS, t, kText, 0)) << "outline of the value box, " << k;
        EXPECT_TRUE(ColourAt(cv, kX + kS + kB - 3, t + kS / 2, Blend(kPanel, kBackground, 210))) << k;
        EXPECT_TRUE(ColourAt(cv, kX + kS + kB + 1, t + kS / 2, kBackground))
            << "box ends at X + S + B, " << k;
        // t - kS + 1 is the first row of the strip that holds the field's label, just above the
        // box.
        EXPECT_TRUE(ColourAt(cv, kX + kB - 2, t - kS + 1, Blend(kText, kBackground, 210)))
            << "label strip, " << k;
        EXPECT_TRUE(ColourAt(cv, kX + kB + 1, t - kS + 1, kBackground)) << "label strip ends at X + B, " << k;
    }
}

// ---------------------------------------------------------------- the list of open games

// A master server on its own thread on 127.0.0.1, its directory filled before it starts.
struct LoopMasterServer {
    struct Game {
        std::string name;
        long long players;
    };
    LoopMasterServer(const fs::path& db, const std::vector<Game>& games) : store(db.string()) {
        for (const Game& g : games)
            store.Create(g.name, Json("127.0.0.1"), Json(5005), Json("Cricket"), Json("ann"), g.players);
        // The work guard keeps io.run from returning while no connection is pending.
        thread = std::thread([this] { io.run(); });
    }
    ~LoopMasterServer() {
        // Stop is posted onto the io thread so the server is stopped from its own thread.
        // Releasing the guard then lets run return, and join waits for it.
        asio::post(io, [this] { server.Stop(); });
        work.reset();
        thread.join();
    }
    int Port() const { return server.Port(); }

    std::ostringstream log;
    CLogs logs{log};
    MasterStore store;
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    // Members are built in declaration order, so logs, store, io and the guard exist before the
    // server uses them. Port 0 lets the system choose the port that Port() reports.
    MasterServer server{io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), logs, store,
                        nullptr};
    std::thread thread;
};

std::string MasterSettings(int port, int polltime = 32) {
    return "[SectionGlobals]\nmasterserver=127.0.0.1\nmasterport=" + std::to_string(port) +
           "\n[SectionAdvanced]\nmasterclientpolltime=" + std::to_string(polltime) + "\n";
}

// g01 .. g16; g08 has 10 players, too many for 3 more.
std::vector<LoopMasterServer::Game> SixteenGames() {
    std::vector<LoopMasterServer::Game> games;
    // Games g01 to g16 each have 1 player, except g08, which has 10.
    for (int i = 1; i <= 16; ++i) games.push_back({fmt::format("g{:02}", i), i == 8 ? 10 : 1});
    return games;
}
// What a machine with 3 players is offered: 15 games.
std::vector<std::string> ListedForThree() {
    std::vector<std::string> names;
    for (const auto& g : SixteenGames())
        if (g.players + 3 <= 12) names.push_back(g.name);
    return names;
}

// 1000 x 700: x = 58, y = 41; header at 123, rows from 164, 41 high; the shown columns
// STATUS, PLAYERS, GAMENAME, SERVERIP, SERVERPORT, GAMECREATOR, GAMETYPE from 58 to 928.
constexpr int kLx = 58, kLy = 41, kListEnd = 928;
constexpr int RowTop(int i) {
    // Row 0 starts at 4 * 41 = 164. RowTop(-1) = 123 gives the header.
    return (i + 4) * kLy;
}

TEST_F(NetMenusTest, ListOfFifteenGamesIsBrowsedTenRowsAtATime) {
    MenuWorld w;
    CScreen& s = w.S();
    LoopMasterServer master(w.Home() / "master.db", SixteenGames());
    Configure(w, MasterSettings(master.Port()));
    MasterClient client(w.settings.logs);
    const std::vector<std::string> listed = ListedForThree();
    ASSERT_EQ(listed.size(), 15u);
    auto keys = [](SDL_Keycode k, int n) {
        for (int i = 0; i < n; ++i) PushKey(k);
    };
    // The arrows sit just right of the list, at x 933: the down arrow on the last visible row (top
    // 533) and the up arrow on the first (top 164).
    const int downArrowY = RowTop(9) + 5, upArrowY = RowTop(0) + 5, arrowX = kListEnd + 5;
    struct Case {
        // The number of players at this machine, checked against each game's count.
        int NuPl;
        std::function<void()> push;
        std::optional<std::string> expected;
        const char* why;
    } cases[] = {
        {3, [] { PushKey(SDLK_RETURN); }, listed[0], "the first game selected"},
        {3,
         [&] {
             // Ten downs from listed[0] reach listed[10], the first game outside the initial
             // 10-row window, so the window scrolls.
             keys(SDLK_DOWN, 10);
             PushKey(SDLK_RETURN);
         },
         listed[10], "down from the tenth row scrolls"},
        {3,
         [&] {
             // The fifteenth down leaves listed[14] and wraps back to listed[0].
             keys(SDLK_DOWN, 15);
             PushKey(SDLK_RETURN);
         },
         listed[0], "down on the last game goes back to the top"},
        {3,
         [&] {
             keys(SDLK_UP, 1);
             PushKey(SDLK_RETURN);
         },
         listed[14], "up on the first game: the last one"},
        {3,
         [&] {
             keys(SDLK_UP, 2);
             PushKey(SDLK_RETURN);
         },
         listed[13], "then up moves in the window"},
        {3,
         [&] {
             // The first up wraps to listed[14], with the window showing listed[5] to listed[14].
             // Ten more reach listed[4], which sits above the window.
             keys(SDLK_UP, 11);
             PushKey(SDLK_RETURN);
         },
         listed[4], "up on the window's first row scrolls"},
        {3,
         [&] {
             // Seven downs land on listed[7]. With g08 left out, that is g09.
             keys(SDLK_DOWN, 7);
             PushKey(SDLK_RETURN);
         },
         "g09", "the full game is not listed for 3 more"},
        {2,
         [&] {
             // For 2 players g08 fits (10 + 2 = 12), so listed[7] is g08.
             keys(SDLK_DOWN, 7);
             PushKey(SDLK_RETURN);
         },
         "g08", "but it is for 2"},
        {3, [] { PushClick(kLx + 400, RowTop(3) + 20); }, listed[3], "a click on a row chooses it"},
        {3,
         [&] {
             keys(SDLK_DOWN, 2);
             // The down arrow moves the window, but the selection stays on listed[2].
             PushClick(arrowX, downArrowY);
             PushKey(SDLK_RETURN);
         },
         listed[2], "the down arrow scrolls and keeps the selected game"},
        {3,
         [&] {
             keys(SDLK_UP, 2);
             PushClick(arrowX, upArrowY);
             PushKey(SDLK_RETURN);
         },
         listed[13], "the up arrow scrolls and keeps the selected game"},
        {3,
         [&] {
             PushClick(arrowX, upArrowY);
             PushKey(SDLK_RETURN);
         },
         listed[0], "no up arrow at the top: a click there does nothing"},
        {3,
         [] {
             PushText("a");
             PushKey(SDLK_SPACE, " ");
             PushKey(SDLK_RETURN);
         },
         listed[0], "letters and space only redraw"},
        {3, [] { PushKey(SDLK_ESCAPE); }, std::nullopt, "escape"},
        {3, [] { PushClick(70, 640); }, std::nullopt, "the Esc button"},
    };
    for (const auto& c : cases) {
        // Spacing the cases 1000 ms apart stops a click in one case from pairing with a click in
        // the previous case.
        TheClock().Advance(1000);  // no two clicks of different cases make a double click
        c.push();
        PushQuit();
        // The same MasterClient serves every case, so each call connects and asks for the list
        // again.
        const auto got = s.ServerList(client, c.NuPl);
        if (c.expected) {
            ASSERT_TRUE(got) << c.why;
            EXPECT_EQ((*got)["GAMENAME"], *c.expected) << c.why;
            // The port is compared as the number 5005, as the server stored it, not as text.
            EXPECT_EQ((*got)["SERVERPORT"], 5005) << "the entry as received";
        } else {
            EXPECT_EQ(got, std::nullopt) << c.why;
        }
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // The window after "up" on the first game: games 6 to 15, the last row selected, an up
    // arrow and no down arrow.
    keys(SDLK_UP, 1);
    // Escape ends the call but leaves its last drawing, which the probes below check.
    PushKey(SDLK_ESCAPE);
    EXPECT_EQ(s.ServerList(client, 3), std::nullopt);
    SDL_Surface* cv = s.Canvas();
    const Rgb header = Blend(kText, kBackground, 210);
    EXPECT_TRUE(ColourAt(cv, kLx, RowTop(-1), header)) << "header from x";
    EXPECT_TRUE(ColourAt(cv, kLx - 1, RowTop(-1) + 1, kBackground)) << "the ID column is not shown";
    EXPECT_TRUE(ColourAt(cv, kListEnd - 1, RowTop(-1) + 1, header));
    EXPECT_TRUE(ColourAt(cv, kListEnd + 1, RowTop(-1) + 1, kBackground)) << "seven columns, 15 x wide";
    for (int i = 0; i < 10; ++i) {
        // Rows alternate between blue and the panel colour. Row 9 holds listed[14], the selected
        // game, and is grey.
        const Rgb row = i == 9 ? kGrey : i % 2 == 0 ? kBlue : kPanel;
        EXPECT_TRUE(ColourAt(cv, kLx + 1, RowTop(i) + 1, Blend(row, kBackground, 210))) << "row " << i;
        EXPECT_TRUE(ColourAt(cv, kListEnd - 1, RowTop(i) + kLy - 2, Blend(row, kBackground, 210)))
            << "row " << i;
    }
    EXPECT_TRUE(ColourAt(cv, kLx + 1, RowTop(10) + 1, kBackground)) << "ten rows";
    EXPECT_TRUE(ColourAt(cv, kListEnd, RowTop(0), kPanel, 0)) << "up arrow";
    EXPECT_TRUE(ColourAt(cv, kListEnd + 2, RowTop(9) + 2, kBackground)) << "no down arrow";

    // A new call starts again at the top, with the first game selected.
    PushKey(SDLK_ESCAPE);
    EXPECT_EQ(s.ServerList(client, 3), std::nullopt);
    EXPECT_TRUE(ColourAt(cv, kLx + 1, RowTop(0) + 1, Blend(kGrey, kBackground, 210))) << "first row selected";
    EXPECT_TRUE(ColourAt(cv, kListEnd + 2, RowTop(0) + 2, kBackground)) << "no up arrow";
    EXPECT_TRUE(ColourAt(cv, kListEnd, RowTop(9), kPanel, 0)) << "down arrow";
}

TEST_F(NetMenusTest, PortraitListShowsOnlyPlayersAndGameName) {
    MenuWorld w({"--resx=600", "--resy=900"});
    CScreen& s = w.S();
    LoopMasterServer master(w.Home() / "master.db", {{"solo", 1}, {"duo", 2}});
    Configure(w, MasterSettings(master.Port()));
    MasterClient client(w.settings.logs);
    // An Escape call leaves the drawn portrait list on the canvas for the probes below.
    PushKey(SDLK_ESCAPE);
    EXPECT_EQ(s.ServerList(client, 1), std::nullopt);
    // x = 35, y = 52: PLAYERS from 35 (105 wide), GAMENAME from 140 (280 wide) to 420.
    client.connect_master("127.0.0.1", master.Port());
    const Json list = client.wait_list(1);
    client.close_cx();
    ASSERT_TRUE(list.is_array());
    const auto columns = s.ServerListColumns(list[0]);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].key, "PLAYERS");
    EXPECT_EQ(columns[0].x, 35);
    EXPECT_EQ(columns[0].w, 105);
    EXPECT_EQ(columns[1].key, "GAMENAME");
    EXPECT_EQ(columns[1].x, 140);
    EXPECT_EQ(columns[1].w, 280);
    SDL_Surface* cv = s.Canvas();
    const Rgb header = Blend(kText, kBackground, 210);
    // The header starts at 3 * 52 = 156 and rows at 4 * 52 = 208, matching the (i + 4) * y layout.
    // Row 1 runs from 260 to 311, so 313 lies below the two rows.
    EXPECT_TRUE(ColourAt(cv, 35, 156, header));
    EXPECT_TRUE(ColourAt(cv, 419, 156 + 51, header));
    EXPECT_TRUE(ColourAt(cv, 421, 157, kBackground)) << "nothing after the game name";
    EXPECT_TRUE(ColourAt(cv, 34, 157, kBackground));
    EXPECT_TRUE(ColourAt(cv, 36, 209, Blend(kGrey, kBackground, 210)));
    EXPECT_TRUE(ColourAt(cv, 419, 260 + 50, Blend(kPanel, kBackground, 210))) << "second row";
    EXPECT_TRUE(ColourAt(cv, 36, 312 + 1, kBackground)) << "two games, two rows";
}

TEST_F(NetMenusTest, EmptyDirectoryRefreshesOnDemandAndEveryPollTimeAboveTen) {
    struct Case {
        int polltime;
        std::function<void()> push;
        std::size_t lists;
        std::string band;  // the last message shown
        const char* why;
    } cases[] = {
        {10,
         [] {
             // Each text event leads to one more pass of the list loop before the queued Escape.
             for (int i = 0; i < 100; ++i) PushText("a");
         },
         1, "master-client-refresh", "10 seconds or less: no automatic refresh, no countdown"},
        // Connecting 1 s, then 2 s of the empty message; the refresh is due at 33 s, found on
        // pass 60 (500 ms each), then 2 s again: the hundredth pass is at 54.5 s, 11 s before 65.
        {32,
         [] {
             for (int i = 0; i < 100; ++i) PushText("a");
         },
         2, "master-client-refresh - Autorefresh in 11 seconds", "refreshed after 32 seconds"},
        {32,
         [] {
             // Three text events give four passes, so the countdown has run for 4.5 s of its 33.
             for (int i = 0; i < 3; ++i) PushText("a");
         },
         1, "master-client-refresh - Autorefresh in 29 seconds",
         "counting down: the fourth pass is at 4.5 s"},
        {10, [] { PushKey(SDLK_SPACE, " "); }, 2, "master-client-refresh", "space refreshes"},
        {10, [] { PushClick(800, 640); }, 2, "master-client-refresh", "so does the Refresh button"},
    };
    for (const auto& c : cases) {
        // Each case gets its own clock from 0, a fresh world and an empty master server.
        RestartClock();
        MenuWorld w;
        CScreen& s = w.S();
        LoopMasterServer master(w.Home() / "master.db", {});
        Configure(w, MasterSettings(master.Port(), c.polltime));
        MasterClient client(w.settings.logs);
        c.push();
        // The Escape after the scripted input ends the list once those events are read.
        PushKey(SDLK_ESCAPE);
        EXPECT_EQ(s.ServerList(client, 1), std::nullopt) << c.why;
        // One LIST request is made at the start, and each refresh adds one more.
        EXPECT_EQ(Count(w.Log(), R"({"REQUEST": "LIST"})"), c.lists) << c.why;
        const auto shown = Band(s);
        // The shown band is captured before BandOf redraws the canvas.
        EXPECT_TRUE(shown == BandOf(s, c.band)) << c.why;
        EXPECT_FALSE(shown == BandOf(s, c.band + "!")) << "the comparison tells texts apart";
    }
}

TEST_F(NetMenusTest, ListFailuresShowTheirMessageAndLeave) {
    MenuWorld w;
    CScreen& s = w.S();
    const int closed = ClosedPort();
    Configure(w, MasterSettings(closed));
    MasterClient client(w.settings.logs);
    // No events are queued: the call fails to connect, shows its message and returns nothing.
    EXPECT_EQ(s.ServerList(client, 1), std::nullopt);
    EXPECT_THAT(w.Log(), HasSubstr("[ERROR] Unable to reach Master Server : 127.0.0.1 on port : " +
                                   std::to_string(closed) + "\n"));
    EXPECT_TRUE(Band(s) == BandOf(s, "master-client-no-connection"));

    // Every game too full for 12 more players: the client reports failure.
    LoopMasterServer master(w.Home() / "master.db", {{"full", 1}});
    Configure(w, MasterSettings(master.Port()));
    // Clearing the log makes the check below look only at this call's output.
    w.ClearLog();
    EXPECT_EQ(s.ServerList(client, 12), std::nullopt);
    EXPECT_TRUE(Band(s) == BandOf(s, "network-error"));
    EXPECT_THAT(w.Log(), Not(HasSubstr("[ERROR] Unable to reach")));
}

// ---------------------------------------------------------------- version check

TEST_F(NetMenusTest, VersionCheckComparesTheFirstThreeCharacters) {
    MenuWorld w;
    CScreen& s = w.S();
    struct Case {
        const char* server;
        bool warned;
    } cases[] = {{"1.2.9", false}, {"1.2", false}, {"1.3.0-beta1", true}, {"2.2.0", true}, {"", true}};
    for (const auto& c : cases) {
        w.ClearLog();
        // Each case starts on the plain background, so a band left on the canvas comes from this
        // case.
        s.ShowBackground();
        const auto before = TheClock().NowMs();
        s.VersionCheck(c.server);
        const std::string both = fmt::format("Version of client (1.2.0-beta7) and server ({})", c.server);
        if (c.warned) {
            EXPECT_EQ(w.Log(),
                      "[ERROR] " + both + " do not match. This is strongly discouraged ! Please upgrade !\n");
            EXPECT_EQ(TheClock().NowMs() - before, 8000) << "an eight-second message";
            EXPECT_TRUE(Band(s, "middle", "big") == BandOf(s, "version-mismatch", "middle", "big"));
        } else {
            EXPECT_EQ(w.Log(), "[DEBUG] " + both + " are supposed to be compatible. Continuing...\n");
            EXPECT_EQ(TheClock().NowMs(), before) << "no message";
        }
    }
}

// ---------------------------------------------------------------- the waiting room

// Every call but the waiting room's fails the test.
struct WaitingRoomOnly : IGameClient {
    // SendLocalPlayers and send are not defined here; the two structs below provide them.
    void connect_host(const std::string&, int) override { ADD_FAILURE() << "connect_host"; }
    std::string GetServerVersion(const std::string&) override { return Unused("GetServerVersion"); }
    std::string join2(const std::string&) override { return Unused("join2"); }
    void sendGame(const std::string&) override { Unused("sendGame"); }
    void sendOpts2(const nlohmann::ordered_json&, int) override { Unused("sendOpts2"); }
    std::string getGame() override { return Unused("getGame"); }
    nlohmann::ordered_json getOpts2() override { return Unused("getOpts2"); }
    void LeaveGame(const std::string&, const std::vector<std::string>&, const std::string&) override {
        Unused("LeaveGame");
    }
    void close_host() override { Unused("close_host"); }
    void sendRandom(const NetRandomValue&, int, int, int) override { Unused("sendRandom"); }
    NetRandomValue getRandom(int, int, int) override { return Unused("getRandom"); }
    void play(int, int, int, const std::string&) override { Unused("play"); }
    std::string WaitSomeonePlay(int, int, int, const std::optional<std::string>&) override {
        return Unused("WaitSomeonePlay");
    }
    static std::string Unused(const char* what) {
        ADD_FAILURE() << what << " is not called in the waiting room";
        return "";
    }
};

// The server's replies to the polls in order, each with what the player does next; every
// poll and every message sent is recorded with the clock's time.
struct ScriptedRoom : WaitingRoomOnly {
    struct Step {
        Json reply;
        std::function<void()> then;
    };
    explicit ScriptedRoom(std::deque<Step> s) : steps(std::move(s)) {}
    // Each poll records its time and names, takes the next step, and runs that step's action
    // before replying. The action's events are therefore read after this poll.
    Json SendLocalPlayers(const std::vector<std::string>& names) override {
        polls.push_back(TheClock().NowMs());
        local = names;
        // Once the script runs out, the room is sent an ABORT, so it ends instead of polling
        // forever.
        if (steps.empty()) {
            ADD_FAILURE() << "the room polled again after the last reply";
            return Json{{"REQUEST", "ABORT"}};
        }
        // The step is copied before it is popped, so its reply outlives the deque entry.
        Step s = steps.front();
        steps.pop_front();
        if (s.then) s.then();
        return s.reply;
    }
    void send(const nlohmann::ordered_json& message) override {
        sent.push_back(message);
        sentAt.push_back(TheClock().NowMs());
    }
    std::deque<Step> steps;
    std::vector<std::int64_t> polls, sentAt;
    std::vector<Json> sent;
    Names local;
};

Json Reply(const char* request, const Names& names) {
    return Json{{"REQUEST", request}, {"PLAYERSNAMES", names}};
}
// The messages a master sends to launch and to shuffle the game "soiree", compared with what the
// room sent.
const Json kLaunch = Json{{"REQUEST", "LAUNCH"}, {"GAMENAME", "soiree"}};
const Json kShuffle = Json{{"REQUEST", "SHUFFLE"}, {"GAMENAME", "soiree"}};

TEST_F(NetMenusTest, WaitingRoomAnswersThePlayerAndTheServer) {
    using Result = std::optional<Names>;
    const Names both{"Ann", "Bob"};
    struct Case {
        const char* status;
        std::deque<ScriptedRoom::Step> steps;
        Result expected;
        std::vector<Json> sent;
        std::vector<std::int64_t> polls;
        const char* why;
    } cases[] = {
        {"YOUAREMASTER",
         {{Reply("WAIT", both), [] { PushKey(SDLK_ESCAPE); }}},
         Names{},
         {},
         {0},
         "the master leaves: the empty list"},
        {"YOUARESLAVE",
         {{Reply("WAIT", both), [] { PushKey(SDLK_ESCAPE); }}},
         std::nullopt,
         {},
         {0},
         "a slave leaves: nothing"},
        {"YOUARESLAVE",
         {{Reply("WAIT", both), [] { PushClick(70, 640); }}},
         std::nullopt,
         {},
         {0},
         "the Esc button"},
        {"YOUARESLAVE",
         {{Reply("WAIT", {"Bob"}), {}}, {Reply("ABORT", both), {}}},
         Names{},
         {},
         {0, 5000},
         "ABORT ends the room with the empty list, whatever names it carries"},
        {"YOUAREMASTER", {{Reply("ABORT", both), {}}}, Names{}, {}, {0}, "for the master too"},
        {"YOUARESLAVE",
         {{Reply("WAIT", both), {}}, {Json{{"REQUEST", "LAUNCH"}}, {}}},
         both,
         {},
         {0, 5000},
         "a reply without names keeps the list; LAUNCH starts with the server's list"},
        {"YOUARESLAVE",
         {{Reply("WAIT", both),
           [] {
               // These three inputs come after the first WAIT. The room polls again at 5000 and
               // then starts on LAUNCH.
               PushKey(SDLK_RETURN);
               PushKey(SDLK_TAB);
               PushClick(800, 640);
           }},
          {Reply("LAUNCH", both), {}}},
         both,
         {},
         {0, 5000},
         "a slave's Enter and Tab do nothing, and it has no OK button"},
        {"YOUAREMASTER",
         {{Reply("WAIT", both),
           [] {
               // Enter sends LAUNCH at the next input poll, 10 ms in, and the room polls at once.
               // Both Escapes come after that and change nothing.
               PushKey(SDLK_RETURN);
               PushKey(SDLK_ESCAPE);
           }},
          {Reply("WAIT", both), [] { PushKey(SDLK_ESCAPE); }},
          {Reply("LAUNCH", both), {}}},
         both,
         {kLaunch},
         {0, 10, 5000},
         "after LAUNCH the room polls at once and Escape is ignored; 10 ms between input polls"},
        {"YOUAREMASTER",
         {{Reply("WAIT", both), [] { PushClick(800, 640); }}, {Reply("LAUNCH", both), {}}},
         both,
         {kLaunch},
         {0, 10},
         "the OK button launches"},
        {"YOUAREMASTER",
         {{Reply("WAIT", both), [] { PushKey(SDLK_TAB); }},
          {Reply("WAIT", both), {}},
          {Reply("LAUNCH", both), {}}},
         both,
         {kShuffle},
         {0, 5000, 10000},
         "Tab shuffles; the message takes 3 of the 5 seconds"},
    };
    for (const auto& c : cases) {
        RestartClock();
        MenuWorld w;
        CScreen& s = w.S();
        // Each case copies its script into the room, so the cases do not share steps.
        ScriptedRoom room(c.steps);
        const Names local{"Ann"};
        EXPECT_EQ(s.Starting(room, c.status, local, "soiree", "Cricket"), c.expected) << c.why;
        EXPECT_EQ(room.sent, c.sent) << c.why;
        EXPECT_EQ(room.polls, c.polls) << c.why;
        // The local names are passed to the server unchanged on every poll.
        EXPECT_EQ(room.local, local) << c.why;
        // LAUNCH is sent at the same clock time as the second poll, which shows the room polled
        // straight after it.
        if (!room.sent.empty() && room.sent[0] == kLaunch) {
            ASSERT_FALSE(room.sentAt.empty());
            EXPECT_EQ(room.polls[1], room.sentAt[0]) << "polled right after LAUNCH";
        }
        // The shuffle sound is checked only when audio is on.
        if (!room.sent.empty() && room.sent[0] == kShuffle && s.AudioOn()) {
            EXPECT_THAT(w.Log(), HasSubstr("shakeitbaby")) << "the shuffle sound was asked for";
        }
    }
}

TEST_F(NetMenusTest, WaitingRoomLeavesWhenAnotherMachineUsesOneOfOurNames) {
    struct Case {
        const char* status;
        Names local;
        Names all;
        std::optional<Names> expected;
        const char* why;
    } cases[] = {
        {"YOUAREMASTER", {"Ann"}, {"Ann", "Bob", "Ann"}, Names{}, "the master leaves with the empty list"},
        {"YOUARESLAVE", {"Bob", "Ann"}, {"Ann", "Bob", "Ann"}, std::nullopt, "a slave leaves with nothing"},
        {"YOUARESLAVE",
         {"Ann", "Ann"},
         {"Ann", "Ann", "Bob"},
         Names{"Ann", "Ann", "Bob"},
         "twice at this machine is not another machine's"},
    };
    for (const auto& c : cases) {
        MenuWorld w;
        CScreen& s = w.S();
        // A duplicate is detected at the first WAIT, so the LAUNCH step is reached only when there
        // is none.
        ScriptedRoom room({{Reply("WAIT", c.all), {}}, {Reply("LAUNCH", c.all), {}}});
        EXPECT_EQ(s.Starting(room, c.status, c.local, "soiree", "Cricket"), c.expected) << c.why;
        // The case without a duplicate returns all names and skips the leaving checks.
        if (c.expected && !c.expected->empty()) {
            EXPECT_THAT(w.Log(), Not(HasSubstr("another machine"))) << c.why;
            continue;
        }
        // The room leaves right after the first reply shows the duplicate.
        EXPECT_EQ(room.polls.size(), 1u) << c.why;
        EXPECT_THAT(w.Log(), HasSubstr("[WARNING] The player name Ann is used at another machine")) << c.why;
        EXPECT_TRUE(Band(s) == BandOf(s, "net-client-duplicate-name Ann")) << c.why;
    }
}

// The real client, with what the player does pushed after given polls.
struct PlayerAtClient : WaitingRoomOnly {
    // Forwards to the real client. Actions are keyed by a poll count that starts at 1 and run
    // after the real reply has arrived.
    PlayerAtClient(IGameClient& c, std::map<int, std::function<void()>> after)
        : real(c), afterPoll(std::move(after)) {}
    Json SendLocalPlayers(const std::vector<std::string>& names) override {
        Json reply = real.SendLocalPlayers(names);
        if (auto it = afterPoll.find(++polls); it != afterPoll.end()) it->second();
        return reply;
    }
    void send(const nlohmann::ordered_json& message) override { real.send(message); }
    IGameClient& real;
    std::map<int, std::function<void()>> afterPoll;
    int polls = 0;
};

// One machine's connection to the game server, joined to the game "soiree".
struct Joined {
    // Connects and joins in the constructor. status holds the join's reply.
    Joined(MenuWorld& w, int port) : client(w.settings.logs, w.settings.config) {
        client.connect_host("127.0.0.1", port);
        status = client.join2("soiree");
    }
    CClient client;
    std::string status;
};

// R = 34, rows from 134 on 1000 x 700.
constexpr int kRoomRow0 = 134, kRoomR = 34;

TEST_F(NetMenusTest, WaitingRoomsOfTwoMachinesOnARealGameServer) {
    LoopGameServer server;
    MenuWorld w;
    CScreen& s = w.S();
    // The first machine to join becomes master, and the second becomes a slave.
    Joined first(w, server.Port()), second(w, server.Port());
    ASSERT_EQ(first.status, "YOUAREMASTER");
    ASSERT_EQ(second.status, "YOUARESLAVE");
    // The slave's machine is in the room first.
    EXPECT_EQ(second.client.SendLocalPlayers({"Bob"})["PLAYERSNAMES"], Json(Names{"Bob"}));

    // After the master's first poll, Tab shuffles and Enter launches.
    PlayerAtClient masterUser(first.client, {{1, [] {
                                                  PushKey(SDLK_TAB);
                                                  PushKey(SDLK_RETURN);
                                              }}});
    const auto atMaster = s.Starting(masterUser, "YOUAREMASTER", {"Ann", "Zoe"}, "soiree", "Cricket");
    ASSERT_TRUE(atMaster);
    EXPECT_THAT(*atMaster, UnorderedElementsAre("Ann", "Zoe", "Bob"));
    EXPECT_EQ(masterUser.polls, 2) << "launched at the second poll, at once";
    SDL_Surface* cv = s.Canvas();
    for (int i = 0; i < 3; ++i) {
        // Each of the three players has a full-width row, 34 high, from y 134.
        const int top = kRoomRow0 + i * kRoomR;
        EXPECT_TRUE(ColourAt(cv, 0, top, kGrey, 0)) << "outline of row " << i;
        EXPECT_TRUE(ColourAt(cv, 999, top + kRoomR - 1, kGrey, 0)) << "full width, row " << i;
        EXPECT_TRUE(ColourAt(cv, 2, top + 2, Blend(kPanel, kBackground, 210))) << "row " << i;
    }
    EXPECT_TRUE(ColourAt(cv, 2, kRoomRow0 + 3 * kRoomR + 2, kBackground)) << "three players, three rows";
    // (933, 675) is the bottom-right pixel of the OK zone {792, 630, 142, 46}.
    EXPECT_TRUE(ColourAt(cv, 792 + 141, 630 + 45, Blend(kPanel, kBackground, 210)))
        << "the master's OK button";

    // The slave's room ends at its first poll, with the same players in the same order.
    PlayerAtClient slaveUser(second.client, {});
    // The slave's list equals the master's, order included.
    EXPECT_EQ(s.Starting(slaveUser, "YOUARESLAVE", {"Bob"}, "soiree", "Cricket"), atMaster);
    EXPECT_EQ(slaveUser.polls, 1);
    EXPECT_TRUE(ColourAt(cv, 792 + 141, 630 + 45, kBackground)) << "no OK button for a slave";
    // (70, 670) lies inside the Esc zone {66, 630, 46, 46}.
    EXPECT_TRUE(ColourAt(cv, 70, 640 + 30, Blend(kPanel, kBackground, 210))) << "but an Esc button";
}

TEST_F(NetMenusTest, RealGameServerMasterLeavingOrSharedNameEndsTheRoom) {
    LoopGameServer server;
    MenuWorld w;
    CScreen& s = w.S();
    {
        // The master leaves before launching: the slave's room ends with the empty list.
        Joined first(w, server.Port()), second(w, server.Port());
        first.client.SendLocalPlayers({"Ann"});
        // The master registers Ann and then leaves, so the slave's first poll finds the game gone.
        first.client.LeaveGame("soiree", {"Ann"}, "YOUAREMASTER");
        PlayerAtClient slaveUser(second.client, {});
        EXPECT_EQ(s.Starting(slaveUser, "YOUARESLAVE", {"Bob"}, "soiree", "Cricket"), Names{});
    }
    {
        // Both machines use the login name "joe".
        Joined first(w, server.Port()), second(w, server.Port());
        ASSERT_EQ(first.status, "YOUAREMASTER") << "a left game is not joined again";
        // The slave's machine registers joe first, so the master's joe appears as a name used at
        // another machine.
        second.client.SendLocalPlayers({"joe"});
        PlayerAtClient masterUser(first.client, {});
        EXPECT_EQ(s.Starting(masterUser, "YOUAREMASTER", {"joe"}, "soiree", "Cricket"), Names{});
        EXPECT_TRUE(Band(s) == BandOf(s, "net-client-duplicate-name joe"));
    }
}

}  // namespace
