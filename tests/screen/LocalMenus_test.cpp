// The local menus on the real screen and input manager: game type, names, game list and
// options, driven by pushed key presses, typed text and clicks, checked by their results
// and by pixel probes at the menus' geometry, in landscape and portrait windows.
#include <gmock/gmock.h>
#include <pwd.h>

#include <algorithm>
#include <sstream>

#include "MenuWorld.h"
#include "core/Exit.h"
#include "core/GameModule.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Names = std::vector<std::string>;

namespace {

// Fixture for every test below: the shared clock runs in manual mode for the test's whole body, so
// time moves only through explicit calls such as TheClock().Advance, and TearDown switches manual
// mode off again for whatever runs next.
class LocalMenusTest : public ::testing::Test {
  protected:
    void SetUp() override { TheClock().SetManual(true); }
    void TearDown() override { TheClock().SetManual(false); }
};

// ---------------------------------------------------------------- starting names

TEST_F(LocalMenusTest, InitLoPlSplitsTheSettingOrTakesTheUsersName) {
    // Each test builds its own MenuWorld; its constructor flushes any queued SDL events and arms a
    // 120 s alarm that the destructor cancels.
    MenuWorld w;
    CScreen& s = w.S();
    // A comma-separated setting is split into the list in its given order, one name per field.
    EXPECT_THAT(s.InitLoPl(SettingValue("foo,bar")), ElementsAre("foo", "bar"));
    EXPECT_THAT(s.InitLoPl(SettingValue("foo, bar")), ElementsAre("foo", " bar")) << "nothing trimmed";
    // The expected fallback name comes from the same password entry the screen uses; the ASSERT
    // stops the test before pw is dereferenced if there is none.
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    // No terminal is needed: the password entry of the effective user gives the name.
    EXPECT_THAT(s.InitLoPl(SettingValue(false)), ElementsAre(std::string(pw->pw_name)));
    // An empty string falls back to the login name just as a false setting does.
    EXPECT_THAT(s.InitLoPl(SettingValue("")), ElementsAre(std::string(pw->pw_name)));
}

// ---------------------------------------------------------------- game type

TEST_F(LocalMenusTest, GameTypeAnswersByKeyAndByClickOnTheLabel) {
    // Each case pushes its events, then a window close; the menu reads the queue in order and
    // returns on the first event that picks a type.
    MenuWorld w;
    CScreen& s = w.S();
    // 1000 x 700: S = 46, X = 66, rows at 175, 244, 313, 382; labels from x 112, 822 wide.
    struct Case {
        std::function<void()> push;
        const char* expected;
    } cases[] = {
        {[] { PushKey(SDLK_F1); }, "local"},
        {[] { PushKey(SDLK_F2); }, "netmaster"},
        {[] { PushKey(SDLK_F3); }, "netmanual"},
        {[] { PushClick(500, 244 + 20); }, "netmaster"},
        {[] {
             // x 70 lies in the F1 key box, which spans 66 to 112 (X = 66, S = 46), so the click
             // changes nothing and only the later F3 decides.
             PushClick(70, 175 + 20);  // the key box of F1 is no click zone
             PushKey(SDLK_a, "a");     // letters redraw
             PushKey(SDLK_F3);
         },
         "netmanual"},
        {[] { PushClick(112, 313); }, "netmanual"},  // the label's corner counts
    };
    // The same screen serves every case, so the canvas after the loop holds the picture drawn by
    // the last case.
    for (const auto& c : cases) {
        TheClock().Advance(1000);  // no two clicks of different cases make a double click
        c.push();
        PushQuit();
        EXPECT_EQ(s.GameType(), c.expected);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // Probes of the last menu picture at the landscape geometry given above.
    SDL_Surface* cv = s.Canvas();
    const Rgb keyBox = Blend(kBlue, kBackground, 210), label = Blend(kPanel, kBackground, 210);
    for (int top : {175, 244, 313, 382}) {
        EXPECT_TRUE(ColourAt(cv, 66, top, kPanel, 0)) << "2-pixel outline in the panel colour";
        // (69, top + 43) is inside the key box, just above its bottom edge at top + 46.
        EXPECT_TRUE(ColourAt(cv, 69, top + 43, keyBox)) << top;
        // The label starts at 112 and is 822 wide, so it ends at 934: x 930 is inside and x 940 is
        // past it.
        EXPECT_TRUE(ColourAt(cv, 930, top + 3, label)) << top;
        EXPECT_TRUE(ColourAt(cv, 940, top + 3, kBackground)) << "label ends at 934";
    }
    // Rows are 69 apart and 46 high, so the fourth row ends at 428 and a fifth would start at 451;
    // y 438 falls in that gap.
    EXPECT_TRUE(ColourAt(cv, 70, 382 + 46 + 10, kBackground)) << "four rows only";
}

// Escape, a window close and a click on the fourth row each leave GameType by throwing ExitRequest
// instead of returning a type.
TEST_F(LocalMenusTest, GameTypeEscapeOrClosingTheWindowEndsTheProgram) {
    MenuWorld w;
    // SDLK_UNKNOWN is only a marker that selects the window-close branch; it is never pushed.
    for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_UNKNOWN}) {
        if (key == SDLK_ESCAPE)
            PushKey(key);
        else
            PushQuit();
        // A return from GameType is itself the failure; only the exception is a pass.
        try {
            w.S().GameType();
            ADD_FAILURE() << "GameType returned";
        } catch (const ExitRequest& e) {
            EXPECT_EQ(e.Status(), 0);
        }
    }
    // y 392 is inside the fourth row, 382 to 428, and x 500 is on its label.
    PushClick(500, 382 + 10);  // the "Esc" row
    // EXPECT_THROW does not check the exit status here, unlike the loop above.
    EXPECT_THROW(w.S().GameType(), ExitRequest);
}

TEST_F(LocalMenusTest, GameTypeVolumeKeysAndResize) {
    MenuWorld w;
    CScreen& s = w.S();
    // Two "+" and one "-" starting from 50 end at 55: 50 + 5 + 5 − 5, so each press moves the
    // volume by 5.
    s.SoundVolume = 50;
    PushText("+");
    PushText("+");
    PushText("-");
    // The resize is queued before F1, so the menu takes the new 600 × 900 size and redraws in
    // portrait before F1 returns; res then holds the new size.
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_RESIZED;
    e.window.data1 = 600;
    e.window.data2 = 900;
    SDL_PushEvent(&e);
    PushKey(SDLK_F1);
    EXPECT_EQ(s.GameType(), "local");
    EXPECT_EQ(s.SoundVolume, 55);
    EXPECT_EQ(s.res.x, 600);
    EXPECT_EQ(s.res.y, 900);
    // Portrait: S = 60, X = 40, first row at 225; label from 100, 460 wide.
    EXPECT_TRUE(ColourAt(s.Canvas(), 43, 225 + 57, Blend(kBlue, kBackground, 210)));
    // The label starts at 100 and is 460 wide, so it ends at 560: x 557 is inside and x 563 is
    // past it.
    EXPECT_TRUE(ColourAt(s.Canvas(), 557, 228, Blend(kPanel, kBackground, 210)));
    EXPECT_TRUE(ColourAt(s.Canvas(), 563, 228, kBackground));
}

// ---------------------------------------------------------------- names

// 1000 x 700: S = 38, X = 66, Y0 = 77, N = 754; row i from y 77 + 38 (i + 1);
// key box at x 66, name box at 104, remove box at 858, add box at 896.
struct NamesGeometry {
    // S is the row height and box width, X the left edge, Y0 the offset above the first row, N the
    // name box width.
    int S, X, Y0, N;
    // Row i starts one row below Y0: Top(0) = 77 + 38 = 115 and Top(1) = 153.
    int Top(int i) const { return Y0 + (i + 1) * S; }
    // Remove box just right of the name box: 66 + 754 + 38 = 858.
    int Remove() const { return X + N + S; }
    // Add box right after the remove box: 66 + 754 + 76 = 896.
    int Add() const { return X + N + 2 * S; }
};
constexpr NamesGeometry kLandscapeNames{38, 66, 77, 754};

// Each case gets a fresh world and a copy of its start names; the menu edits that vector in place,
// and the trailing window close ends the menu only if the script did not.
TEST_F(LocalMenusTest, NamesMenuEditsByKeysAndClicks) {
    const NamesGeometry g = kLandscapeNames;
    struct Case {
        Names start;
        std::function<void()> push;
        Names expected;
        const char* why;
    } cases[] = {
        {{"A", "B"},
         [] {
             // F2 starts an edit of row 2 with an empty buffer; the first Enter ends the edit and
             // writes the empty text, the second confirms the menu.
             PushKey(SDLK_F2);
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         {"A", ""},
         "F2 then Enter leaves an empty name"},
        {{"A"},
         [] {
             PushKey(SDLK_F1);
             // Fourteen characters typed; the check below expects only the first twelve.
             for (int i = 0; i < 14; ++i) PushText("x");
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         {"xxxxxxxxxxxx"},
         "twelve characters kept"},
        {{"A"},
         [] {
             PushKey(SDLK_F1);
             // Six characters in, four backspaces take n, e, g and r, leaving "Jü"; the ü is two
             // bytes in UTF-8, and it survives whole.
             for (const char* c : {"J", "ü", "r", "g", "e", "n"}) PushText(c);
             PushKey(SDLK_BACKSPACE);
             PushKey(SDLK_BACKSPACE);
             PushKey(SDLK_BACKSPACE);
             PushKey(SDLK_BACKSPACE);
             PushText("f");  // a letter while typing, not the full-screen key
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         {"Jüf"},
         "backspace takes a whole character"},
        {{"A"},
         [] {
             PushKey(SDLK_F1);
             // Each é is two UTF-8 bytes, so the twelve kept are 24 bytes; the limit counts
             // characters.
             for (int i = 0; i < 14; ++i) PushText("é");
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         {"éééééééééééé"},
         "characters, not bytes"},
        {{"A", "B", "C"},
         [g] {
             // The click lands at (901, 158), inside row 1's add box; the new name's number is its
             // 1-based place in the list, so inserted third it is Player3.
             PushClick(g.Add() + 5, g.Top(1) + 5);
             PushKey(SDLK_RETURN);
         },
         {"A", "B", "Player3", "C"},
         "the add box of the second row inserts after it"},
        {{"A", "B", "C"},
         [] {
             PushText("+");
             PushKey(SDLK_RETURN);
         },
         {"A", "B", "C", "Player4"},
         "+ appends the translation of Player and the new count"},
        {{"A", "B", "C"},
         [g] {
             // The remove box of row 0 takes "A", leaving B and C; "-" then takes the last one,
             // "C".
             PushClick(g.Remove() + 5, g.Top(0) + 5);
             PushText("-");
             PushKey(SDLK_RETURN);
         },
         {"B"},
         "remove box, then - removes the last"},
        {{"A"},
         [g] {
             // With one name, neither "-" nor the remove box changes the list.
             PushText("-");
             PushClick(g.Remove() + 5, g.Top(0) + 5);
             PushKey(SDLK_RETURN);
         },
         {"A"},
         "one name always stays"},
        {{"A", "B"},
         [g] {
             // x 366 is inside row 1's name box (104 to 858); the edit starts empty, so "Z"
             // replaces "B" instead of being added to it.
             PushClick(g.X + 300, g.Top(1) + 10);
             PushText("Z");
             PushClick(g.X + 300, g.Top(1) + 10);
             PushKey(SDLK_RETURN);
         },
         {"A", "Z"},
         "a click on the name edits it, a second one ends the edit"},
        {{"A", "B"},
         [g] {
             // Top(5) = 305 is below the two rows that exist, so the click lands on no box.
             PushClick(g.X + 300, g.Top(5));
             PushKey(SDLK_RETURN);
         },
         {"A", "B"},
         "a click beside every zone is ignored"},
        {{"A"},
         [] {
             // While row 1 is typed, "+" appends Player2 and "-" removes it again, so only "1"
             // reaches the text.
             PushKey(SDLK_F1);
             PushText("+");
             PushText("-");
             PushText("1");
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         {"1"},
         "+ and - keep their list meaning while a name is typed"},
        {{"A"},
         [] {
             PushKey(SDLK_F1);
             PushText("-");
             PushText("*");
             PushText(".");
             // The space key's text is pushed with it, yet the expected name has no space; "*" and
             // "." are kept.
             PushKey(SDLK_SPACE, " ");
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         {"-*."},
         "with one name - is typed; a space cannot be"},
    };
    for (const auto& c : cases) {
        MenuWorld w;
        Names names = c.start;
        c.push();
        PushQuit();
        // PlayersNamesMenu3 returns true when the menu is confirmed and false on escape or window
        // close, so true here shows the script's Enter reached it.
        EXPECT_TRUE(w.S().PlayersNamesMenu3(names)) << c.why;
        EXPECT_EQ(names, c.expected) << c.why;
    }
}

// At twelve names the list is full: "+" and the add box change nothing, and no add box is drawn.
TEST_F(LocalMenusTest, NamesMenuFullListAndOneName) {
    MenuWorld w;
    CScreen& s = w.S();
    const NamesGeometry g = kLandscapeNames;
    Names twelve;
    for (int i = 1; i <= 12; ++i) twelve.push_back("P" + std::to_string(i));
    PushText("+");
    PushClick(g.Add() + 5, g.Top(0) + 5);  // no add box: background there
    PushQuit();
    Names names = twelve;
    EXPECT_FALSE(s.PlayersNamesMenu3(names)) << "closing the window is escape";
    EXPECT_EQ(names, twelve);
    // Every one of the twelve rows keeps a red remove box and a blue key box, but none has an add
    // box.
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(ColourAt(s.Canvas(), g.Add() + 5, g.Top(i) + 5, kBackground))
            << "no add box on row " << i;
        EXPECT_TRUE(ColourAt(s.Canvas(), g.Remove() + 3, g.Top(i) + g.S - 4, kRed)) << i;
        EXPECT_TRUE(ColourAt(s.Canvas(), g.X + 3, g.Top(i) + g.S - 4, kBlue)) << i;
    }
    // Top(12) = 77 + 13 × 38 = 571 is where a thirteenth row would start.
    EXPECT_TRUE(ColourAt(s.Canvas(), g.X + 3, g.Top(12) + 5, kBackground)) << "twelve rows";
}

TEST_F(LocalMenusTest, NamesMenuEscapeAndEnterButtons) {
    MenuWorld w;
    Names names{"A"};
    PushKey(SDLK_ESCAPE);
    EXPECT_FALSE(w.S().PlayersNamesMenu3(names));
    // The Esc button's area includes (76, 640), ten pixels into it from its corner at (66, 630).
    PushClick(66 + 10, 630 + 10);  // the Esc button
    EXPECT_FALSE(w.S().PlayersNamesMenu3(names));
    // A point inside the Enter button, whose corner is at (792, 630).
    PushClick(792 + 70, 630 + 20);  // the Enter button
    PushQuit();
    EXPECT_TRUE(w.S().PlayersNamesMenu3(names));
    // After confirming, Position holds one entry per name.
    EXPECT_EQ(w.S().Position.size(), 1u) << "the player lines follow the names";
}

// An edit in progress follows its name when rows above it are added or removed, so the typed text
// lands on the right name.
TEST_F(LocalMenusTest, NamesMenuKeepsTheEditOnItsNameWhileRowsMove) {
    const NamesGeometry g = kLandscapeNames;
    struct Case {
        Names start;
        std::function<void()> push;
        Names expected;
        const char* why;
    } cases[] = {
        {{"A", "B", "C", "D"},
         [g] {
             // F3 edits "C"; removing "A" moves "C" to row 1, and the edit's text "Zo" still
             // replaces "C".
             PushKey(SDLK_F3);
             PushText("Z");
             PushClick(g.Remove() + 5, g.Top(0) + 5);  // a row above goes
             PushText("o");
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         {"B", "Zo", "D"},
         "removing above: the edit moves up with its name"},
        {{"A", "B", "C"},
         [g] {
             // Adding below row 0 puts Player2 at index 1 and pushes "C" to index 3, where "Qr" is
             // written.
             PushKey(SDLK_F3);
             PushText("Q");
             PushClick(g.Add() + 5, g.Top(0) + 5);  // a row comes above
             PushText("r");
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         {"A", "Player2", "B", "Qr"},
         "inserting above: the edit moves down with its name"},
        {{"A", "B", "C"},
         [g] {
             // F1 edits "A"; the add box of row 2 appends Player4 after the last row, and the edit
             // stays on row 0.
             PushKey(SDLK_F1);
             PushText("Q");
             PushClick(g.Add() + 5, g.Top(2) + 5);  // below: nothing moves
             PushText("r");
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         {"Qr", "B", "C", "Player4"},
         "inserting below the edit"},
        {{"A", "B", "C"},
         [g] {
             PushKey(SDLK_F3);
             PushText("Q");
             PushClick(g.Remove() + 5, g.Top(2) + 5);  // the edited row itself
             PushText("z");
             PushKey(SDLK_RETURN);
         },
         {"A", "B"},
         "the edited row removed: the edit ends and writes nothing"},
        {{"A", "B", "C"},
         [] {
             // The "-" key during the edit of the last row removes that row, the one being typed.
             PushKey(SDLK_F3);
             PushText("Q");
             PushText("-");  // removes the last row, the one being typed
             PushText("z");
             PushKey(SDLK_RETURN);
         },
         {"A", "B"},
         "the - key on the edited last row"},
    };
    // Same run as in the first names test: fresh world, copied start names, trailing window close.
    for (const auto& c : cases) {
        MenuWorld w;
        Names names = c.start;
        c.push();
        PushQuit();
        EXPECT_TRUE(w.S().PlayersNamesMenu3(names)) << c.why;
        EXPECT_EQ(names, c.expected) << c.why;
    }
}

TEST_F(LocalMenusTest, NamesMenuDrawsTheEditedRowLandscapeAndPortrait) {
    struct Case {
        std::vector<std::string> args;
        NamesGeometry g;
    } cases[] = {
        {{}, kLandscapeNames},
        // 600 x 900: S = 50, X = 40, Y0 = 100, N = 370.
        {{"--resx=600", "--resy=900"}, {50, 40, 100, 370}},
    };
    for (const auto& c : cases) {
        // The second case starts the world with a 600 × 900 window from its command-line
        // arguments.
        MenuWorld w(c.args);
        CScreen& s = w.S();
        const NamesGeometry& g = c.g;
        Names names{"Alice", "Bob"};
        PushKey(SDLK_F2);
        PushText("x");
        PushQuit();  // the last picture is the one with "x_" typed into row 2
        EXPECT_FALSE(s.PlayersNamesMenu3(names));
        SDL_Surface* cv = s.Canvas();
        // The key box of an unedited row is blue; the edited row's key box turns grey.
        EXPECT_TRUE(ColourAt(cv, g.X + 3, g.Top(0) + g.S - 4, kBlue)) << "row 1 not edited";
        EXPECT_TRUE(ColourAt(cv, g.X + 3, g.Top(1) + g.S - 4, kGrey)) << "row 2 edited";
        EXPECT_TRUE(ColourAt(cv, g.X, g.Top(1), kPanel, 0)) << "outline";
        // The name box's last column is X + S + N − 1, 857 in landscape, just left of the remove
        // box at 858.
        EXPECT_TRUE(ColourAt(cv, g.X + g.S + g.N - 1, g.Top(1) + g.S / 2, kPanel)) << "name box outline";
        // Three pixels inside that edge, the name box has its blended fill.
        EXPECT_TRUE(ColourAt(cv, g.X + g.S + g.N - 4, g.Top(1) + g.S / 2, Blend(kPanel, kBackground, 210)));
        EXPECT_TRUE(ColourAt(cv, g.Remove() + 3, g.Top(1) + g.S - 4, kRed));
        EXPECT_TRUE(ColourAt(cv, g.Add() + 3, g.Top(1) + g.S - 4, kGreen));
        EXPECT_TRUE(ColourAt(cv, g.X + 3, g.Top(2) + 5, kBackground)) << "two rows";
        // The probe covers the first 60 px of row 2's name box, where the typed text and its
        // cursor are drawn.
        EXPECT_GT(CountColour(cv, g.X + g.S, g.Top(1), 60, g.S, kText), 5) << "x_ drawn";
        // The window close made the menu return false, yet names[1] already holds the typed "x".
        EXPECT_EQ(names[1], "x");
    }
}

// ---------------------------------------------------------------- game list

TEST_F(LocalMenusTest, GameListOffersTheNineModulesInNameOrder) {
    // Nine modules in byte order: the digit-led "321_Zlip" sorts before the capitals, and "Ho_One"
    // before "Kapital".
    MenuWorld w;
    const Names games = w.S().GetGameList();
    EXPECT_THAT(games, ElementsAre("321_Zlip", "Cricket", "Ho_One", "Kapital", "Killer", "Kinito", "Practice",
                                   "Sample_game", "Shanghai"));
    // Every listed name resolves to a registered module.
    for (const auto& g : games) EXPECT_NE(FindGameModule(g), nullptr) << g;
    // The log joins the names with "/".
    EXPECT_THAT(
        w.Log(),
        HasSubstr("Found these games : 321_Zlip/Cricket/Ho_One/Kapital/Killer/Kinito/Practice/Sample_game/"
                  "Shanghai"));
}

TEST_F(LocalMenusTest, GameListChoosesByKeysAndClicks) {
    MenuWorld w;
    CScreen& s = w.S();
    // Four names give H = 116, so row i spans y 116 + 116 i to 232 + 116 i, with an arrow column
    // at x 33 to 66.
    const Names games{"A1", "B2", "C3", "Sample_game"};
    // 1000 x 700, 4 games: X = 66, Y0 = 116, W = 400, H = 116; arrows at x 33, 33 wide.
    struct Case {
        std::function<void()> push;
        std::optional<std::string> expected;
        const char* why;
    } cases[] = {
        {[] {
             PushKey(SDLK_UP);
             PushKey(SDLK_RETURN);
         },
         "A1", "up on the first does nothing"},
        {[] {
             // Six downs over four games stop on the last one.
             for (int i = 0; i < 6; ++i) PushKey(SDLK_DOWN);
             PushKey(SDLK_RETURN);
         },
         "Sample_game", "down on the last does nothing"},
        {[] {
             PushKey(SDLK_DOWN);
             PushKey(SDLK_DOWN);
             PushKey(SDLK_UP);
             PushText("q");
             PushKey(SDLK_RETURN);
         },
         "B2", "letters do nothing"},
        {[] { PushClick(200, 116 + 2 * 116 + 50); }, "C3", "a click on a row chooses it"},
        {[] {
             // x 40 is in the arrow column: two clicks on the lower arrow at y 514 act as two
             // downs, one on the upper arrow at y 130 as an up, ending on "B2".
             PushClick(40, 116 + 3 * 116 + 50);
             PushClick(40, 116 + 3 * 116 + 50);
             PushClick(40, 130);
             PushKey(SDLK_RETURN);
         },
         "B2", "the arrow buttons act as the arrows"},
        {[] { PushKey(SDLK_ESCAPE); }, std::nullopt, "escape"},
        {[] { PushClick(70, 640); }, std::nullopt, "the Esc button"},
    };
    // selectedgame is cleared so a value left by the last case cannot satisfy the check below.
    for (const auto& c : cases) {
        s.selectedgame.clear();
        c.push();
        PushQuit();
        // GameList returns the chosen name, or nullopt on escape, the Esc button or the window
        // close.
        EXPECT_EQ(s.GameList(games), c.expected) << c.why;
        if (c.expected) {
            EXPECT_EQ(s.selectedgame, *c.expected) << c.why;
        }
        // The window close left unread by a case that chose is flushed before the next case.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

// The picture and description of the selected game; landscape shows both, portrait the picture alone.
TEST_F(LocalMenusTest, GameListPanelLandscapeAndPortrait) {
    // The build directory supplies the real translation catalogues; the test cannot run without
    // it.
    const char* bin = std::getenv("ONDREL_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    struct Case {
        std::vector<std::string> args;
        int X, Y0, W, H, GX, GW;
        int picX, picY, picW, picH;  // where the 100 x 50 picture lands
        bool description;
    } cases[] = {
        // Landscape 1000 x 700, 9 games: H = 51, GX = GW = 476; picture box 470 x 131 at (479, 119).
        {{}, 66, 116, 400, 51, 476, 476, 583, 119, 262, 131, true},
        // Portrait 600 x 900: H = 66, GX = GW = 285; picture box 277 x 586 at (289, 154).
        {{"--resx=600", "--resy=900"}, 40, 150, 240, 66, 285, 285, 289, 378, 277, 138, false},
    };
    for (const auto& c : cases) {
        MenuWorld w(c.args);
        // The real catalogues, read by a fresh localiser and screen.
        w.input.reset();
        w.screen.reset();
        // The catalogues are linked into the world's work directory before the new localiser is
        // created.
        fs::create_symlink(fs::path(bin) / "locales", w.work.Path() / "locales");
        w.lang = std::make_unique<GTLocale>(w.settings.logs, w.settings.config);
        w.screen = std::make_unique<CScreen>(w.settings.config, w.settings.logs, *w.lang);
        w.input = std::make_unique<CInput>(w.settings.logs, w.settings.config, *w.screen);
        w.screen->SetInputs(*w.input);
        CScreen& s = w.S();
        const Names games = s.GetGameList();
        // Seven downs from index 0 reach index 7, "Sample_game", in the nine-name list.
        for (int i = 0; i < 7; ++i) PushKey(SDLK_DOWN);  // Sample_game, whose picture the test made
        PushQuit();
        // The window close makes GameList return nullopt, and the canvas keeps its last picture.
        EXPECT_EQ(s.GameList(games), std::nullopt);
        SDL_Surface* cv = s.Canvas();
        // The selected row, index 7, starts at Y0 + 7 H.
        EXPECT_TRUE(ColourAt(cv, c.X + 3, c.Y0 + 7 * c.H + 3, kGrey)) << "selected row";
        EXPECT_TRUE(ColourAt(cv, c.X + 3, c.Y0 + 3, Blend(kPanel, kBackground, 210))) << "other rows";
        EXPECT_TRUE(ColourAt(cv, c.X, c.Y0 + c.H, kPanel, 0)) << "row outline";
        EXPECT_TRUE(ColourAt(cv, c.picX + c.picW / 2, c.picY + c.picH / 2, kLogo)) << "picture centred";
        EXPECT_TRUE(ColourAt(cv, c.picX + 2, c.picY + 2, kLogo));
        // Two pixels left of the picture is no longer the logo colour, so the picture stays inside
        // its box.
        EXPECT_FALSE(ColourAt(cv, c.picX - 2, c.picY + c.picH / 2, kLogo));
        // Three row heights plus 20 below Y0: in landscape 116 + 153 + 20 = 289, under the picture
        // box, which ends at 250.
        const int below = c.Y0 + 9 * c.H / 3 + 20;
        // Small anti-aliased text: count the dark pixels over the light panel.
        auto dark = [cv](int x, int y, int wd, int ht) {
            int n = 0;
            for (int j = y; j < y + ht; ++j)
                for (int i = x; i < x + wd; ++i)
                    if (const Rgb p = PixelAt(cv, i, j); p.r + p.g + p.b < 300) ++n;
            return n;
        };
        // Landscape needs more than 40 dark pixels in 150 rows under the picture; portrait needs
        // none between the panel's top and the picture.
        if (c.description)
            EXPECT_GT(dark(c.GX + 10, below, c.GW - 20, 150), 40) << "description lines under the picture";
        else
            EXPECT_EQ(dark(c.GX + 10, c.Y0 + 10, c.GW - 20, c.picY - c.Y0 - 20), 0)
                << "no description in portrait";
        // With the real catalogues the description is a real text; a game with no entry gets its
        // key back.
        EXPECT_NE(s.GetDesc("Sample_game"), "Description-Sample_game");
        EXPECT_EQ(s.GetDesc("Nothing"), "Description-Nothing") << "a missing text is its key";
    }
}

// Every game's rules, as the real catalogues give them, read well in the game list: the
// lines are fitted at 18 px or more and the last one ends above the panel's bottom, in each
// language, in the 1000 x 700 window and in a 1920 x 1080 screen. Long source lines are
// fitted tiny, and lines past the panel spill out of it.
TEST_F(LocalMenusTest, GameListDescriptionsAreReadableAndStayInThePanel) {
    const char* bin = std::getenv("ONDREL_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    // Nine games: H = int(h / 13.5), GW = int(w / 2.1), G = int(GW / 20), GH = 9 H,
    // picture height int(GH / 3.5), space int(h / 200); line k's top at
    // Y0 + picture + 2 G + space + k G, lines fitted into GW - 2 G by GH - picture.
    struct Window {
        const char *resx, *resy;
        int Y0, GW, G, GH, picture, space;
    } windows[] = {
        {"--resx=1000", "--resy=700", 116, 476, 23, 459, 131, 3},
        {"--resx=1920", "--resy=1080", 180, 914, 45, 720, 205, 5},
    };
    const std::string font = DataDirs::File("fonts", "Purisa.ttf");
    for (const char* locale : {"en_GB", "fr_FR", "de_DE", "es_ES"})
        for (const Window& win : windows) {
            // Each locale and window pair gets a fresh world started with that size and locale.
            MenuWorld w({win.resx, win.resy, std::string("--locale=") + locale});
            w.input.reset();
            w.screen.reset();
            fs::create_symlink(fs::path(bin) / "locales", w.work.Path() / "locales");
            w.ClearLog();
            w.lang = std::make_unique<GTLocale>(w.settings.logs, w.settings.config);
            w.screen = std::make_unique<CScreen>(w.settings.config, w.settings.logs, *w.lang);
            CScreen& s = w.S();
            // The localiser's language must begin with the locale asked for, so no other catalogue
            // is measured.
            ASSERT_EQ(w.lang->Language().substr(0, 5), locale);
            ASSERT_THAT(w.Log(), Not(HasSubstr("No translation catalogue")));
            const Names games = s.GetGameList();
            ASSERT_EQ(games.size(), 9u);
            for (const auto& game : games) {
                SCOPED_TRACE(std::string(locale) + " " + win.resx + " " + game);
                const std::string desc = s.GetDesc(game);
                // A description equal to its key would mean no translated text was found.
                ASSERT_NE(desc, "Description-" + game);
                Names lines;
                std::istringstream in(desc);
                // Each newline-separated part is a line measured and drawn on its own.
                for (std::string line; std::getline(in, line);) lines.push_back(line);
                // The menu fits its widest line; fitting every line is at least as strict.
                int size = win.G;
                for (const auto& line : lines) {
                    // In landscape each line must fit 430 × 328 (476 − 46 by 459 − 131).
                    const auto fit = s.ScaleTxt(line, win.GW - 2 * win.G, win.GH - win.picture);
                    ASSERT_TRUE(fit) << line;
                    EXPECT_GE(fit->size, 18) << "too wide: \"" << line << "\"";
                    size = std::min(size, fit->size);
                }
                // In landscape the last line's top is 116 + 131 + 46 + 3 + (n − 1) × 23 = 296 + 23
                // (n − 1) for n lines.
                const int lastTop =
                    win.Y0 + win.picture + 2 * win.G + win.space + static_cast<int>(lines.size() - 1) * win.G;
                // Measure returns an optional pair whose second part is the height added to
                // lastTop below.
                const auto last = s.Fonts().Measure(font, size, lines.back());
                ASSERT_TRUE(last);
                // The last line must end by Y0 + GH, 575 in the 1000 × 700 window.
                EXPECT_LE(lastTop + last->second, win.Y0 + win.GH)
                    << lines.size() << " lines at " << size << " px";
            }
        }
}

// ---------------------------------------------------------------- options

GameOptions SampleOptions() {
    // One switch stored as "False", one number stored as the string "20", and one value, "lots",
    // that is no number.
    GameOptions o;
    o.Set("optionswitch", std::string("False"));
    o.Set("Max_Round", std::string("20"));
    o.Set("drinkscore", std::string("lots"));
    return o;
}

// 1000 x 700: Fx = 25, first row at 127, F = 35, pitch 52.
constexpr int kFx = 25, kRow0 = 127, kF = 35, kPitch = 52;

TEST_F(LocalMenusTest, OptionsMenuSwitchesAndNumbers) {
    struct Case {
        std::function<void()> push;
        OptionValue optionswitch, maxRound, drinkscore;
        const char* why;
    } cases[] = {
        {[] {
             // F1 flips the switch's string between "True" and "False".
             PushKey(SDLK_F1);
             PushKey(SDLK_RETURN);
         },
         std::string("True"), std::string("20"), std::string("lots"), "F1 flips the switch"},
        {[] {
             PushKey(SDLK_F1);
             PushKey(SDLK_F1);
             PushKey(SDLK_RETURN);
         },
         std::string("False"), std::string("20"), std::string("lots"), "and back"},
        {[] {
             // F2 edits Max_Round; the typed digits give 25, stored as a long long instead of the
             // string it started as.
             PushKey(SDLK_F2);
             for (const char* d : {"0", "2", "5"}) PushText(d);
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         std::string("False"), 25LL, std::string("lots"), "0, 2, 5 give 25"},
        {[] {
             PushKey(SDLK_F2);
             // Eleven digits typed, ten kept: 9999999999 is above 2^31 − 1 and must be stored as a
             // long long.
             for (const char* d : {"9", "9", "9", "9", "9", "9", "9", "9", "9", "9", "1"}) PushText(d);
             PushKey(SDLK_F2);  // an F-key ends the edit
             PushKey(SDLK_RETURN);
         },
         std::string("False"), 9999999999LL, std::string("lots"), "ten digits kept, beyond 32 bits"},
        {[] {
             // "7", "4" and a backspace leave 7, which replaces the string "lots".
             PushKey(SDLK_F3);
             PushText("7");
             PushText("4");
             PushKey(SDLK_BACKSPACE);
             PushClick(792 + 70, 630 + 20);  // Enter button ends the edit
             PushClick(792 + 70, 630 + 20);  // and confirms
         },
         std::string("False"), std::string("20"), 7LL, "a value that is no number is replaced by digits"},
        {[] {
             PushKey(SDLK_F3);
             PushKey(SDLK_RETURN);
             PushKey(SDLK_RETURN);
         },
         std::string("False"), std::string("20"), std::string("lots"), "an empty buffer leaves the value"},
        {[] {
             // x 25 + 420 = 445, y 137 lies in row 1's switch label, which runs to Fx + 13 F =
             // 480.
             PushClick(kFx + 12 * kF, kRow0 + 10);
             PushKey(SDLK_RETURN);
         },
         std::string("True"), std::string("20"), std::string("lots"), "the row is the F-key's click zone"},
    };
    // Each case starts from a fresh world and fresh options; the window close only ends a script
    // that did not confirm.
    for (const auto& c : cases) {
        MenuWorld w;
        GameOptions opts = SampleOptions();
        c.push();
        PushQuit();
        ASSERT_TRUE(w.S().OptionsMenu2(opts, "Cricket")) << c.why;
        EXPECT_EQ(*opts.Find("optionswitch"), c.optionswitch) << c.why;
        EXPECT_EQ(*opts.Find("Max_Round"), c.maxRound) << c.why;
        EXPECT_EQ(*opts.Find("drinkscore"), c.drinkscore) << c.why;
        // On confirm, the screen's GameOpts holds the same values as the edited options.
        EXPECT_EQ(w.S().GameOpts, opts) << c.why;
    }
}

TEST_F(LocalMenusTest, OptionsMenuEscapeAndEmptyMapping) {
    MenuWorld w;
    CScreen& s = w.S();
    GameOptions opts = SampleOptions();
    PushKey(SDLK_ESCAPE);
    // Escape leaves the menu with false.
    EXPECT_FALSE(s.OptionsMenu2(opts, "Cricket"));
    PushKey(SDLK_F2);
    PushKey(SDLK_ESCAPE);  // ignored while typing
    PushText("4");
    PushClick(70, 640);  // the Esc button still leaves
    // The Esc button ends the menu with false, yet the typed 4 has already been written to
    // Max_Round.
    EXPECT_FALSE(s.OptionsMenu2(opts, "Cricket"));
    EXPECT_EQ(*opts.Find("Max_Round"), OptionValue(4LL));

    // The canvas is filled with one colour so that any drawing by the next call would show.
    s.FillCanvas(Rgb{9, 9, 9});
    GameOptions none;
    s.GameOpts = SampleOptions();
    // With no options, the menu returns true at once without reading any events or drawing
    // anything.
    EXPECT_TRUE(s.OptionsMenu2(none, "Practice"));
    // GameOpts was filled beforehand and is emptied by this call.
    EXPECT_TRUE(s.GameOpts.empty());
    EXPECT_EQ(CountColour(s.Canvas(), 0, 0, 1000, 700, Rgb{9, 9, 9}), 1000 * 700) << "nothing drawn";
    EXPECT_THAT(w.Log(), HasSubstr("No options in this game. Why not ?"));
}

TEST_F(LocalMenusTest, OptionsMenuDrawsSwitchesNumbersAndTheEditedValue) {
    MenuWorld w;
    CScreen& s = w.S();
    GameOptions opts = SampleOptions();
    PushKey(SDLK_F1);
    PushKey(SDLK_F2);
    PushQuit();  // the last picture: switch on, Max_Round being edited with nothing typed
    EXPECT_FALSE(s.OptionsMenu2(opts, "Cricket"));
    SDL_Surface* cv = s.Canvas();
    // The three rows start at 127, 179 and 231.
    const int t1 = kRow0, t2 = kRow0 + kPitch, t3 = kRow0 + 2 * kPitch;
    EXPECT_TRUE(ColourAt(cv, kFx, t1, kGrey, 0)) << "key box outline";
    // The switch's key box turns green once F1 has set it; the number row's box is grey.
    EXPECT_TRUE(ColourAt(cv, kFx + 3, t1 + kF - 4, Blend(kGreen, kBackground, 210))) << "switch on";
    EXPECT_TRUE(ColourAt(cv, kFx + 3, t2 + kF - 4, Blend(kGrey, kBackground, 210))) << "number";
    // Switch label box from Fx + F, 12 F wide; number label from Fx + 7 F, 6 F wide.
    EXPECT_TRUE(ColourAt(cv, kFx + 13 * kF - 3, t1 + 3, Blend(kText, kBackground, 210)));
    EXPECT_TRUE(ColourAt(cv, kFx + 13 * kF + 3, t1 + 3, kBackground));
    // The number label from Fx + 7 F = 270, 6 F wide, ends at the same 480.
    EXPECT_TRUE(ColourAt(cv, kFx + 13 * kF - 3, t2 + 3, Blend(kText, kBackground, 210)));
    // Value boxes start at Fx + F = 60; the one being edited has a red outline.
    EXPECT_TRUE(ColourAt(cv, kFx + kF, t2, kRed, 0)) << "edited value box outlined in red";
    EXPECT_TRUE(ColourAt(cv, kFx + kF, t3, kGrey, 0)) << "the other value box in grey";
    // The 210-pixel box of the third row still shows "lots", which was never edited.
    EXPECT_GT(CountColour(cv, kFx + kF, t3, 6 * kF, kF, kText), 10) << "the text 'lots' as it stands";
    // A fourth row would start at 283; y 288 is background there.
    EXPECT_TRUE(ColourAt(cv, kFx + 3, kRow0 + 3 * kPitch + 5, kBackground)) << "three rows";
}

}  // namespace
