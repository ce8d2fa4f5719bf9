// The records screen drawn by the real screen on the dummy video driver: the table's
// geometry by pixel probes at 1000 x 700 and in a portrait window, its colours, and the
// answers it gives for the keys and buttons.
#include <SDL.h>

#include <cstring>

#include "ScreenWorld.h"
#include "core/Clock.h"
#include "input/CInput.h"

namespace {

constexpr Rgb kPanelRole{255, 255, 255};  // `black` of the set "clear"
constexpr Rgb kOrange{205, 144, 110};
constexpr Rgb kGreen{112, 156, 118};
constexpr Rgb kGrey{213, 206, 186};
// The box fills are the role colours blended over the background at 210, the alpha the screen
// reports in the foundation tests.
const Rgb kPanel = Blend(kPanelRole, kBackground, 210);
const Rgb kOrangeBox = Blend(kOrange, kBackground, 210);
const Rgb kGreenBox = Blend(kGreen, kBackground, 210);

// Builds n rows whose scores count down from 60, so P0 holds 60. Rows from currentFrom on get 1 in
// their first field, the mark the tests expect drawn orange: Rows(12, 10) marks only the last two,
// and the default of 0 marks all of them.
std::vector<ScoreTableRow> Rows(int n, int currentFrom = 0) {
    std::vector<ScoreTableRow> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({i >= currentFrom ? 1 : 0, "2026-12-16 18:00:00", "P" + std::to_string(i),
                        Value(Number(60 - i))});
    return rows;
}

// Queues a key press, and when typed is given also the text-input event that SDL sends separately
// for typed characters; nothing is released, and both wait in the queue until the screen reads
// them.
void PushKey(SDL_Keycode sym, const char* typed = nullptr) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    SDL_PushEvent(&e);
    if (typed != nullptr) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        // t was zero-filled, so copying at most one byte less than the buffer keeps the string
        // ended.
        std::strncpy(t.text.text, typed, sizeof t.text.text - 1);
        SDL_PushEvent(&t);
    }
}
// Queues a left-button press at window coordinates, with no release after it.
void PushClick(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

class RecordsTest : public ::testing::Test {
  protected:
    // Each test runs with the clock in manual mode, turned back in TearDown so later tests find it
    // as before.
    void SetUp() override { TheClock().SetManual(true); }
    void TearDown() override { TheClock().SetManual(false); }
};

// The inside corner of a box, clear of its text: the bottom right, just inside the outline.
::testing::AssertionResult BoxIs(SDL_Surface* c, int x, int y, int w, int h, int outline, Rgb fill) {
    // The outline corners must be the grey exactly, with tolerance 0, while the fill probe takes
    // ColourAt's default. For the title row at 168, 116, 664 wide and 29 high with a 3-pixel
    // outline, the fill is probed at 828, 141.
    if (auto r = ColourAt(c, x, y, kGrey, 0); !r) return r << " (outline, top left)";
    if (auto r = ColourAt(c, x + w - 1, y + h - 1, kGrey, 0); !r) return r << " (outline, bottom right)";
    return ColourAt(c, x + w - outline - 1, y + h - outline - 1, fill);
}

TEST_F(RecordsTest, TwelveRowsAt1000x700) {
    ScreenWorld world;
    CScreen& s = world.S();
    ASSERT_EQ(s.res.x, 1000);
    // At 1000 wide the four columns take 4 x 166 = 664 pixels, and (1000 - 664) / 2 = 168 centres
    // them; the title row is at 116, the header row at 116 + 29 = 145 and the first score row at
    // 145 + 29 = 174.
    const CScreen::RecordsGeometry g = s.RecordsLayout();
    EXPECT_EQ(g.colw, 166);
    EXPECT_EQ(g.rowh, 29);
    EXPECT_EQ(g.outline, 3);
    EXPECT_EQ(g.left, 168);
    EXPECT_EQ(g.top, 116);

    s.DrawRecords(Rows(12, 10), "Points Per Round", "Ho_One", "startingat=301|", false);
    SDL_Surface* c = s.Canvas();
    EXPECT_TRUE(BoxIs(c, 168, 116, 4 * 166, 29, 3, kPanel)) << "title row across all columns";
    for (int col = 0; col < 4; ++col) EXPECT_TRUE(BoxIs(c, 168 + col * 166, 145, 166, 29, 3, kPanel)) << col;
    for (int row = 0; row < 12; ++row) {
        const int y = 174 + row * 29;
        const Rgb fill = row >= 10 ? kOrangeBox : kGreenBox;  // the match just played is orange
        EXPECT_TRUE(BoxIs(c, 168, y, 166, 29, 3, kPanel)) << "rank of row " << row;
        for (int col = 1; col < 4; ++col)
            EXPECT_TRUE(BoxIs(c, 168 + col * 166, y, 166, 29, 3, fill)) << row << col;
    }
    // The twelfth row starts at 174 + 11 x 29 = 493, so 493 + 29 is the first line under it.
    EXPECT_TRUE(ColourAt(c, 400, 493 + 29, kBackground)) << "nothing below the twelfth row";
    EXPECT_TRUE(ColourAt(c, 167, 300, kBackground)) << "nothing left of the table";
    // 168 + 664 = 832 is the first column past the fourth box.
    EXPECT_TRUE(ColourAt(c, 168 + 664, 300, kBackground)) << "nothing right of it";
}

TEST_F(RecordsTest, PortraitWindowSharesTheWidthFromTheLeftEdge) {
    ScreenWorld world({"--resx=600", "--resy=900"});
    CScreen& s = world.S();
    ASSERT_LT(s.res.x, s.res.y);
    const CScreen::RecordsGeometry g = s.RecordsLayout();
    EXPECT_EQ(g.colw, static_cast<int>(600 / 4.0 - 2.0 * s.space / 4));
    EXPECT_EQ(g.left, s.space);
    EXPECT_EQ(g.top, 150);
    EXPECT_EQ(g.rowh, 37);
    EXPECT_EQ(g.outline, 4);

    s.DrawRecords(Rows(3), "Points Per Round", "Ho_One", "", true);
    SDL_Surface* c = s.Canvas();
    // Score rows start below the title and header rows: 150 + 2 x 37 = 224.
    const int top = 150 + 2 * 37;
    for (int row = 0; row < 3; ++row)
        for (int col = 1; col < 4; ++col)
            EXPECT_TRUE(BoxIs(c, g.left + col * g.colw, top + row * 37, g.colw, 37, 4, kOrangeBox))
                << row << col;
    EXPECT_TRUE(ColourAt(c, g.left + 4 * g.colw + 1, top + 10, kBackground))
        << "the columns end inside the window";
    EXPECT_LE(g.left + 4 * g.colw, 600);
}

TEST_F(RecordsTest, AnEmptyTableIsDrawnWithItsHeaders) {
    ScreenWorld world;
    CScreen& s = world.S();
    // With no rows at all the title and header boxes are still drawn, and the first row's place
    // stays background.
    s.DrawRecords({}, "Points Per Round", "Ho_One", "startingat=301|", true);
    SDL_Surface* c = s.Canvas();
    EXPECT_TRUE(BoxIs(c, 168, 116, 664, 29, 3, kPanel));
    EXPECT_TRUE(BoxIs(c, 168 + 3 * 166, 145, 166, 29, 3, kPanel));
    EXPECT_TRUE(ColourAt(c, 400, 174 + 10, kBackground)) << "no row";
}

TEST_F(RecordsTest, AnswersFromKeysAndButtons) {
    ScreenWorld world;
    CScreen& s = world.S();
    // The input is attached to the screen so that DisplayRecords reads the events queued before
    // each call and returns its answer.
    CInput input(world.settings.logs, world.settings.config, s);
    s.SetInputs(input);
    const auto rows = Rows(2);
    const auto ask = [&] {
        return s.DisplayRecords(rows, "Points Per Round", "Ho_One", "startingat=301|", true);
    };

    PushKey(SDLK_RETURN);
    EXPECT_EQ(ask(), "startagain");
    PushKey(SDLK_ESCAPE);
    EXPECT_EQ(ask(), "escape");
    PushKey(SDLK_a, "a");  // any other key changes nothing
    PushKey(SDLK_f, "f");  // full screen, drawn again
    PushKey(SDLK_ESCAPE);
    // One call consumes all three queued presses: neither a nor f gives an answer, so it returns
    // only at the escape, and the full-screen switch made by f stays in place.
    EXPECT_EQ(ask(), "escape");
    EXPECT_TRUE(s.fullscreen);

    // Each click lands two pixels inside the zone the screen itself gives for its PreviousMenu and
    // PressEnter buttons.
    const Zone esc = s.PreviousMenu();
    PushClick(esc.x + 2, esc.y + 2);
    EXPECT_EQ(ask(), "escape");
    const Zone enter = s.PressEnter("x");
    PushClick(enter.x + 2, enter.y + 2);
    EXPECT_EQ(ask(), "startagain");
    EXPECT_NE(
        world.Log().find("Displaying Hi score table for game \"Ho_One\" and options \"startingat=301|\""),
        std::string::npos);
}

// Players take the colour set's roles in order and go round it when there are more of them.
TEST_F(RecordsTest, PlayerColoursGoRoundTheSet) {
    ScreenWorld world;
    CScreen& s = world.S();
    // More than two roles are needed so that going round the set differs from repeating a short
    // list; with n roles, 22 + 5n falls on the same role as 22 % n.
    const int n = static_cast<int>(s.ColorSet.size());
    ASSERT_GT(n, 2);
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(s.PlayerColor(k), ColorAt(s.ColorSet, static_cast<std::size_t>(k)).value_or(Rgb{})) << k;
        EXPECT_EQ(s.PlayerColor(k + n), s.PlayerColor(k)) << k;
    }
    EXPECT_EQ(s.PlayerColor(22 + 5 * n), s.PlayerColor(22 % n));
}

}  // namespace
