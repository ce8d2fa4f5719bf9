// The scoreboard drawn by the real screen on the dummy video driver, checked by pixel
// probes at the geometry of the layout rules (1000 x 700, nbcol 6 unless said).
#include <cmath>

#include "ScreenWorld.h"
#include "core/Clock.h"

namespace {

const std::vector<std::string> kHeaders{"1", "2", "3", "4", "5", "6", "BULL"};

// Colours of the set "clear".
constexpr Rgb kPanelRole{255, 255, 255};  // `black`
constexpr Rgb kTextRole{0, 0, 0};         // `white`
constexpr Rgb kBlue{107, 134, 176};
constexpr Rgb kYellow{224, 196, 119};
constexpr Rgb kGrey{213, 206, 186};
constexpr Rgb kGrey2{119, 119, 118};
constexpr Rgb kRed{189, 108, 109};

const Rgb kPanel = Blend(kPanelRole, kBackground, 210);

class GameScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { TheClock().SetManual(true); }
    void TearDown() override { TheClock().SetManual(false); }

    void Refresh(const PlayerList& players, int remDarts = 3, int actual = 0,
                 const std::optional<std::string>& onLogo = std::nullopt,
                 std::optional<int> wait = std::nullopt) {
        world.S().RefreshGameScreen(players, 1, 20, remDarts, 3, "Sample_game.png", kHeaders, actual, onLogo,
                                    wait);
    }
    PlayerList Players(const std::vector<PlayerRow>& rows) {
        return MakePlayers(world.settings.config, rows);
    }
    SDL_Surface* Canvas() { return world.S().Canvas(); }

    ScreenWorld world;
};

TEST_F(GameScreenTest, WorkedExampleTwoPlayersConstantsAndRectangles) {
    Refresh(Players({{"Alice", 301}, {"Bob", 280}}));
    CScreen& s = world.S();
    EXPECT_EQ(s.space, 3);
    EXPECT_EQ(s.boxheaders, 28);
    EXPECT_EQ(s.boxheight, 280);
    EXPECT_EQ(s.boxwidth, 90);
    EXPECT_EQ(s.pnsize, 180);
    EXPECT_EQ(s.screen_top, 246);
    EXPECT_EQ(s.screen_bottom, 448);
    EXPECT_EQ(s.lineheight, 112);
    EXPECT_EQ(s.Position, (std::vector<int>{473, 585}));

    SDL_Surface* c = Canvas();
    // Name cells: the current player's is blue, the other one the panel colour.
    EXPECT_TRUE(RectIs(c, 3, 473, 177, 109, Blend(kBlue, kBackground, 210), kBackground));
    EXPECT_TRUE(RectIs(c, 3, 585, 177, 109, kPanel, kBackground));
    for (int y : {473, 585}) {
        for (int col = 0; col < 7; ++col)
            EXPECT_TRUE(RectIs(c, 183 + 90 * col, y, 87, 109, kPanel, kBackground)) << col;
        EXPECT_TRUE(RectIs(c, 813, y, 177, 109, kPanel, kBackground)) << "score cell";
    }
    // Header row: grey at opacity 220, 358 from the top.
    for (int col = 0; col < 7; ++col)
        EXPECT_TRUE(RectIs(c, 183 + 90 * col, 358, 87, 112, Blend(kGrey, kBackground, 220), kBackground))
            << col;

    // Logo box (183, 3) 627 x 162; the 2:1 logo fitted to the height, centred across, at the top.
    const Rgb logoBox = Blend(kPanelRole, kBackground, 210);
    EXPECT_TRUE(ColourAt(c, 183, 3, logoBox));
    EXPECT_TRUE(ColourAt(c, 809, 164, logoBox));
    EXPECT_TRUE(ColourAt(c, 182, 3, kBackground));
    EXPECT_TRUE(ColourAt(c, 809, 165, kBackground));
    EXPECT_TRUE(ColourAt(c, 334, 3, kLogo, 0));
    EXPECT_TRUE(ColourAt(c, 657, 164, kLogo, 0));
    EXPECT_TRUE(ColourAt(c, 333, 3, logoBox));
    EXPECT_TRUE(ColourAt(c, 658, 164, logoBox));

    // Full darts panel at 813, 184 wide, 280 high, title bar 28; three 84 x 84 darts stacked from the top.
    const Rgb body = Blend(kPanelRole, kBackground, 210);
    EXPECT_TRUE(ColourAt(c, 813, 3, Blend(kBlue, body, 210)));
    EXPECT_TRUE(ColourAt(c, 996, 30, Blend(kBlue, body, 210)));
    EXPECT_TRUE(ColourAt(c, 813, 282, body));
    EXPECT_TRUE(ColourAt(c, 996, 282, body));
    EXPECT_TRUE(ColourAt(c, 997, 282, kBackground));
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(ColourAt(c, 863, 31 + 84 * k, kTarget, 0)) << k;
        EXPECT_TRUE(ColourAt(c, 946, 31 + 84 * k + 83, kTarget, 0)) << k;
    }
    EXPECT_TRUE(ColourAt(c, 862, 31, body));
    EXPECT_TRUE(ColourAt(c, 947, 31, body));

    // Round panel (3, 3) 177 x 280 with its title bar.
    EXPECT_TRUE(ColourAt(c, 3, 3, Blend(kBlue, body, 210)));
    EXPECT_TRUE(ColourAt(c, 179, 282, body));
    EXPECT_TRUE(ColourAt(c, 180, 282, kBackground));
    EXPECT_TRUE(ColourAt(c, 3, 283, kBackground));
}

TEST_F(GameScreenTest, LineHeightIsAQuarterForOnePlayerAndAThirteenthForTwelve) {
    CScreen& s = world.S();
    s.DefineConstants(1);
    EXPECT_EQ(s.lineheight, 112);  // int(448 / 4): never more than a quarter
    EXPECT_EQ(s.Position, std::vector<int>{585});

    std::vector<PlayerRow> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back({"P" + std::to_string(i), 501});
    Refresh(Players(twelve));
    EXPECT_EQ(s.lineheight, 34);  // int(448 / 13)
    ASSERT_EQ(s.Position.size(), 12u);
    EXPECT_EQ(s.Position.front(), 697 - 12 * 34);
    EXPECT_EQ(s.Position.back(), 663);
    // The last line ends `bottomspace` above the bottom edge.
    EXPECT_TRUE(RectIs(Canvas(), 3, 663, 177, 31, kPanel, kBackground));

    // Without a count the line values of the last call stay.
    s.DefineConstants();
    EXPECT_EQ(s.lineheight, 34);
}

TEST_F(GameScreenTest, EachCellKindIsDrawnByItsRule) {
    // Player 0: 12345 as "int", "" as text, a cross in grey2, a box without colour, 0 marks,
    // a picture, one mark in red. Player 1 holds the texts to compare with.
    auto players =
        Players({{"Alice",
                  10,
                  {ColumnCell(Number(12345), "int"), ColumnCell(std::string(), "txt"),
                   ColumnCell(Number(2), "leds", "grey2"), ColumnCell(Number(3), "leds"),
                   ColumnCell(Number(0), "leds"), ColumnCell(std::string("killer_skull1"), "image"),
                   ColumnCell(Number(1), "leds", "red")}},
                 {"Bob",
                  20,
                  {ColumnCell(std::string("1234"), "txt"), ColumnCell(std::string("x"), "txt"),
                   ColumnCell(std::string("2345"), "txt")}}});
    Refresh(players, 3, 1);
    SDL_Surface* c = Canvas();
    const int y0 = 473, y1 = 585;
    auto cellLeft = [](int col) { return 183 + 90 * col; };

    // 12345 shows as its first four characters: the same pixels as "1234", not those of "2345".
    EXPECT_EQ(Region(c, cellLeft(0), y0, 87, 109), Region(c, cellLeft(0), y1, 87, 109));
    EXPECT_NE(Region(c, cellLeft(0), y0, 87, 109), Region(c, cellLeft(2), y1, 87, 109));

    // An empty text leaves the bare cell.
    EXPECT_EQ(CountColour(c, cellLeft(1), y0, 87, 109, PixelAt(c, cellLeft(1), y0)), 87 * 109);
    EXPECT_TRUE(ColourAt(c, cellLeft(1), y0, kPanel));

    // 2 marks in grey2: both diagonals from (x0, ytop) to (x1, ybot), crossing in the middle.
    {
        const int x0 = cellLeft(2), x1 = 449, ytop = y0 + 3, ybot = 579;
        auto onFirst = [&](int y) {
            return static_cast<int>(std::lround(x0 + double(y - ytop) * (x1 - x0) / (ybot - ytop)));
        };
        auto onSecond = [&](int y) {
            return static_cast<int>(std::lround(x0 + double(ybot - y) * (x1 - x0) / (ybot - ytop)));
        };
        for (int y : {ytop + 5, (ytop + ybot) / 2, ybot - 5}) {
            EXPECT_TRUE(ColourAt(c, onFirst(y), y, kGrey2, 0)) << y;
            EXPECT_TRUE(ColourAt(c, onSecond(y), y, kGrey2, 0)) << y;
        }
        EXPECT_TRUE(ColourAt(c, x0 + 2, (ytop + ybot) / 2, kPanel)) << "off both lines";
    }

    // 3 marks without colour: a blended box in the text colour over the whole cell.
    const Rgb box = Blend(kTextRole, kPanel, 210);
    EXPECT_TRUE(RectIs(c, cellLeft(3), y0, 87, 109, box, kBackground));
    EXPECT_TRUE(ColourAt(c, cellLeft(3) + 43, y0 + 54, box));

    // 0 marks: nothing on the cell.
    EXPECT_EQ(CountColour(c, cellLeft(4), y0, 87, 109, PixelAt(c, cellLeft(4), y0)), 87 * 109);

    // The picture: box 81 x 103 at int(5 * 90 + 180 + 3 + 4.5) = 637, y + 3; the square
    // picture fitted to 81 x 81 and centred down the box.
    EXPECT_TRUE(ColourAt(c, 637, y0 + 14, kSkull, 0));
    EXPECT_TRUE(ColourAt(c, 717, y0 + 94, kSkull, 0));
    EXPECT_TRUE(ColourAt(c, 636, y0 + 14, kPanel));
    EXPECT_TRUE(ColourAt(c, 637, y0 + 13, kPanel));
    EXPECT_TRUE(ColourAt(c, 718, y0 + 94, kPanel));

    // 1 mark in red: the first diagonal only.
    {
        const int x0 = cellLeft(6), x1 = static_cast<int>(6 * 90 + 90 + 180 - 0.75), ytop = y0 + 3,
                  ybot = 579;
        const int y = ytop + 20;
        const int first = static_cast<int>(std::lround(x0 + double(y - ytop) * (x1 - x0) / (ybot - ytop)));
        const int second = static_cast<int>(std::lround(x0 + double(ybot - y) * (x1 - x0) / (ybot - ytop)));
        EXPECT_TRUE(ColourAt(c, first, y, kRed, 0));
        EXPECT_TRUE(ColourAt(c, second, y, kPanel));
    }
}

TEST_F(GameScreenTest, CurrentPlayerNameCellIsBlueWithTheNameInThePanelColour) {
    Refresh(Players({{"Alice", 301}, {"Bob", 301}, {"Carl", 301}}), 3, 1);
    SDL_Surface* c = Canvas();
    const int lh = world.S().lineheight;
    for (int p = 0; p < 3; ++p) {
        const int y = world.S().Position[static_cast<std::size_t>(p)];
        const bool current = p == 1;
        EXPECT_TRUE(ColourAt(c, 3, y, Blend(current ? kBlue : kPanelRole, kBackground, 210))) << p;
        const int inPanelColour = CountColour(c, 3, y, 177, lh - 3, kPanelRole);
        const int inTextColour = CountColour(c, 3, y, 177, lh - 3, kTextRole);
        if (current) {
            EXPECT_GT(inPanelColour, 20) << p;
            EXPECT_EQ(inTextColour, 0) << p;
        } else {
            EXPECT_GT(inTextColour, 20) << p;
            EXPECT_EQ(inPanelColour, 0) << p;
        }
    }
}

TEST_F(GameScreenTest, TeamStripesAlternateBlueAndYellow) {
    world.S().SetTeaming(true);
    Refresh(Players({{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}}), 3, 0);
    SDL_Surface* c = Canvas();
    CScreen& s = world.S();
    ASSERT_EQ(s.lineheight, 89);
    const Rgb stripes[] = {kBlue, kYellow, kBlue, kYellow};
    for (int p = 0; p < 4; ++p) {
        const int y = s.Position[static_cast<std::size_t>(p)];
        const Rgb cell = Blend(p == 0 ? kBlue : kPanelRole, kBackground, 210);
        // Stripe: left 3, width 180 / 5 - 3 = 33, over the name cell.
        EXPECT_TRUE(ColourAt(c, 3, y, Blend(stripes[p], cell, 210))) << p;
        EXPECT_TRUE(ColourAt(c, 35, y + 85, Blend(stripes[p], cell, 210))) << p;
        EXPECT_TRUE(ColourAt(c, 36, y, cell)) << p;
    }

    // Without team play there is no stripe.
    s.SetTeaming(false);
    Refresh(Players({{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}}), 3, 0);
    EXPECT_TRUE(ColourAt(c, 3, s.Position[1], kPanel));
}

TEST_F(GameScreenTest, OptionsPanelRowsAndCompactDartsPanel) {
    CScreen& s = world.S();
    s.selectedgame = "Ho_One";
    s.GameOpts = GameOptions{{"Max_Round", std::string("20")},
                             {"double_out", std::string("True")},
                             {"startingat", std::string("301")},
                             {"league", std::string("False")}};
    EXPECT_EQ(s.GameOptionLabels(),
              (std::vector<std::string>{"Ho_One-double_out", "Ho_One-startingat : 301"}));
    Refresh(Players({{"Alice", 301}, {"Bob", 301}}), 2);
    SDL_Surface* c = Canvas();

    // Options panel: title bar at 92 (28 high), then two rows of R = min(28, int(154 / 2)) = 28.
    EXPECT_TRUE(ColourAt(c, 813, 92, Blend(kBlue, kBackground, 210)));
    EXPECT_TRUE(ColourAt(c, 813, 91, kBackground));
    for (int row : {120, 148}) {
        EXPECT_TRUE(ColourAt(c, 813, row, kPanel)) << row;
        EXPECT_TRUE(ColourAt(c, 996, row + 27, kPanel)) << row;
    }
    EXPECT_TRUE(ColourAt(c, 813, 176, kBackground)) << "no third row";

    // Compact darts panel: body (813, 31) 184 x 58; icons 58 in one row centred as if
    // all three were left (from int(813 + 5) = 818), the two remaining from the left.
    EXPECT_TRUE(ColourAt(c, 818, 31, kTarget, 0));
    EXPECT_TRUE(ColourAt(c, 875, 88, kTarget, 0));
    EXPECT_TRUE(ColourAt(c, 876, 31, kTarget, 0));
    EXPECT_TRUE(ColourAt(c, 933, 88, kTarget, 0));
    EXPECT_TRUE(ColourAt(c, 934, 31, kPanel)) << "third dart thrown";
    EXPECT_TRUE(ColourAt(c, 817, 31, kPanel));
    EXPECT_TRUE(ColourAt(c, 813, 89, kBackground)) << "body is 58 high";

    // Only Max_Round and switches that are off: no options panel, the full darts panel.
    s.GameOpts = GameOptions{{"Max_Round", std::string("20")}, {"league", std::string("False")}};
    EXPECT_TRUE(s.GameOptionLabels().empty());
    Refresh(Players({{"Alice", 301}, {"Bob", 301}}), 0);
    EXPECT_TRUE(ColourAt(c, 813, 282, kPanel)) << "full panel body";
    EXPECT_TRUE(ColourAt(c, 863, 31, kPanel)) << "0 darts left: an empty panel";
}

TEST_F(GameScreenTest, TextOnTheLogoSkipsTheAnimationAndWaits) {
    const auto players = Players({{"Alice", 301}, {"Bob", 301}});
    // With the animation: C + 2 = 9 pauses of 5 ms per player.
    auto start = TheClock().NowMs();
    Refresh(players);
    EXPECT_EQ(TheClock().NowMs() - start, 2 * 9 * 5);

    start = TheClock().NowMs();
    Refresh(players, 3, 0, std::string("T20"), 1000);
    EXPECT_EQ(TheClock().NowMs() - start, 1000);

    // The logo box holds the text with a grey outline of int(90 / 20) = 4 pixels.
    SDL_Surface* c = Canvas();
    const Rgb box = Blend(kPanelRole, kBackground, 210);
    EXPECT_TRUE(ColourAt(c, 183, 3, kGrey, 0));
    EXPECT_TRUE(ColourAt(c, 186, 6, kGrey, 0));
    EXPECT_TRUE(ColourAt(c, 187, 7, box));
    EXPECT_EQ(CountColour(c, 183, 3, 627, 162, kLogo), 0) << "no logo under the text";
    EXPECT_GT(CountColour(c, 183, 3, 627, 162, kTextRole), 100) << "T20 in the text colour";
}

TEST_F(GameScreenTest, PressPlayerBannerAcrossTheMiddle) {
    Refresh(Players({{"Alice", 301}}));
    world.S().DisplayPressPlayer("Press the player button");
    SDL_Surface* c = Canvas();
    // H = 70, top int(350 - 35) = 315; solid red, text in the panel colour.
    EXPECT_TRUE(ColourAt(c, 0, 315, kRed, 0));
    EXPECT_TRUE(ColourAt(c, 999, 384, kRed, 0));
    EXPECT_FALSE(ColourAt(c, 0, 314, kRed, 0));
    EXPECT_FALSE(ColourAt(c, 0, 385, kRed, 0));
    EXPECT_GT(CountColour(c, 0, 315, 1000, 70, kPanelRole), 100);

    world.S().DisplayPressPlayer("Remote", "blue");
    EXPECT_TRUE(ColourAt(c, 0, 315, kBlue, 0));
}

// The score is fitted into a fifth of the window's width from its cell on, but not past
// the window's edge: in a narrow window a three-digit score would lose its last digit.
TEST(GameScreen, TheScoreStaysWithinTheWindow) {
    struct Case {
        int w, h;
        const char* why;
    } cases[] = {{700, 1000, "portrait"}, {1000, 700, "landscape"}, {640, 640, "square"}};
    for (const auto& c : cases) {
        ScreenWorld w({"--resx=" + std::to_string(c.w), "--resy=" + std::to_string(c.h), "--animationduration=0"});
        CScreen& s = w.S();
        s.RefreshGameScreen(MakePlayers(w.settings.config, {{"Ann", 888}, {"Bob", 888}, {"Cid", 888}}), 1, 20, 3, 3,
                            "Sample_game.png", kHeaders, 0);
        const int left = s.pnsize + s.TableColumns() * s.boxwidth;
        for (int y : s.Position) {
            EXPECT_GT(CountColour(s.Canvas(), left, y, c.w - left, s.lineheight, kTextRole), 50)
                << c.why << ": the score is drawn";
            EXPECT_EQ(CountColour(s.Canvas(), c.w - s.space, y, s.space, s.lineheight, kTextRole), 0)
                << c.why << ": the score reaches the window's edge";
        }
    }
}

// The round number stays below the round panel's title bar, whatever its digits: the
// title reads the same at every round.
TEST(GameScreen, TheRoundNumberLeavesThePanelTitleReadable) {
    for (const auto& size : {std::pair{1000, 700}, std::pair{1920, 1080}, std::pair{700, 1000}}) {
        ScreenWorld w({"--resx=" + std::to_string(size.first), "--resy=" + std::to_string(size.second),
                       "--animationduration=0"});
        CScreen& s = w.S();
        auto players = MakePlayers(w.settings.config, {{"Ann", 301}, {"Bob", 301}});
        std::vector<std::vector<Uint32>> titles;
        for (int round : {1, 8, 18}) {
            s.RefreshGameScreen(players, round, 20, 3, 3, "Sample_game.png", kHeaders, 0);
            titles.push_back(Region(s.Canvas(), s.space, s.topspace, s.pnsize - s.space, s.boxheaders));
        }
        EXPECT_TRUE(titles[0] == titles[1] && titles[1] == titles[2])
            << size.first << "x" << size.second << ": the round number reaches the title bar";
    }
}

TEST(GameScreen, GreyscaleLeavesThePanelsUnfilledOnABlackFill) {
    ScreenWorld grey({"--colorset=greyscale"});
    grey.S().RefreshGameScreen(MakePlayers(grey.settings.config, {{"Alice", 301}}), 1, 20, 3, 3,
                               "Sample_game.png", kHeaders, 0);
    SDL_Surface* c = grey.S().Canvas();
    EXPECT_TRUE(ColourAt(c, 990, 250, Rgb{0, 0, 0}, 0)) << "darts panel body left unfilled on the black fill";
    EXPECT_TRUE(ColourAt(c, 5, 150, Rgb{0, 0, 0}, 0)) << "round panel unfilled";
    EXPECT_TRUE(ColourAt(c, 3, 585, Rgb{0, 0, 0}, 0)) << "name cell: blue is black in this set";
}

TEST(GameScreen, KeptBoardGivesThePictureOfDrawingInOrder) {
    struct Case {
        std::vector<std::string> args;
        int players;
        bool teaming, options, textOnLogo, kept;
        const char* why;
    } cases[] = {
        {{}, 2, false, false, false, true, "the worked example"},
        {{}, 4, true, true, false, true, "team stripes, options and the compact darts panel"},
        {{"--resx=1920", "--resy=1080"}, 12, false, true, false, true, "twelve players on a large screen"},
        {{}, 3, false, false, true, true, "a hit shown on the logo"},
        {{"--colorset=greyscale"}, 2, false, true, false, true, "panels left unfilled"},
        {{}, 20, false, false, false, false, "lines reach under the panels: drawn in order"},
        {{"--nbcol=8"},
         2,
         false,
         false,
         false,
         false,
         "the logo box reaches the darts panel: drawn in order"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--animationduration=0");
        ScreenWorld w(args);
        CScreen& s = w.S();
        s.SetTeaming(c.teaming);
        if (c.options) {
            s.selectedgame = "Ho_One";
            s.GameOpts = GameOptions{{"double_out", std::string("True")}, {"startingat", std::string("301")}};
        }
        std::vector<PlayerRow> rows;
        for (int i = 0; i < c.players; ++i)
            rows.push_back(
                {"P" + std::to_string(i),
                 100 + i,
                 {ColumnCell(Number(i), "int"), ColumnCell(Number(3), "leds"),
                  ColumnCell(std::string("killer_skull1"), "image"), ColumnCell(Number(2), "leds", "red")}});
        auto players = MakePlayers(w.settings.config, rows);
        const std::optional<std::string> onLogo =
            c.textOnLogo ? std::optional<std::string>("T20") : std::nullopt;
        auto draw = [&](int actual, int round) {
            players[0].score = Number(round * 7);
            s.RefreshGameScreen(players, round, 20, 3 - round % 3, 3, "Sample_game.png", kHeaders, actual,
                                onLogo);
            return Region(s.Canvas(), 0, 0, s.res.x, s.res.y);
        };
        const auto first = draw(0, 1);
        const auto next = draw(1, 2);  // another player and round on the same board
        EXPECT_EQ(s.BoardIsKept(), c.kept) << c.why;
        s.KeepBoard(false);
        EXPECT_TRUE(draw(0, 1) == first) << c.why;
        EXPECT_TRUE(draw(1, 2) == next) << c.why;
        EXPECT_FALSE(s.BoardIsKept());
    }
}

// One present per refresh without the animation (picture cells included), at most one per
// animation step with it, and the window then shows exactly the canvas.
TEST(GameScreen, PresentsPerRefreshAndTheWindowShowsTheCanvas) {
    TheClock().SetManual(true);
    struct Case {
        int animation, players;
        bool pictures;
        const char* why;
    } cases[] = {
        {0, 4, false, "no animation: one present"},
        {0, 12, true, "picture cells do not present on their own"},
        {5, 4, true, "the animation presents at most once per step"},
        {5, 12, false, "twelve players, animated"},
    };
    for (const auto& c : cases) {
        ScreenWorld w({"--animationduration=" + std::to_string(c.animation)});
        CScreen& s = w.S();
        WindowMirror shown(s);
        std::vector<PlayerRow> rows;
        for (int i = 0; i < c.players; ++i) {
            std::vector<ColumnCell> cells{ColumnCell(Number(i), "int")};
            if (c.pictures) cells.push_back(ColumnCell(std::string("killer_skull1"), "image"));
            rows.push_back({"P" + std::to_string(i), 100 + i, cells});
        }
        auto players = MakePlayers(w.settings.config, rows);
        const int steps = c.players * (s.TableColumns() + 2);
        for (int round = 1; round <= 3; ++round) {
            const long long before = s.PresentCount();
            players[0].score = Number(round * 11);
            s.RefreshGameScreen(players, round, 20, 3, 3, "Sample_game.png", kHeaders, round % c.players);
            const long long presents = s.PresentCount() - before;
            if (c.animation == 0)
                EXPECT_EQ(presents, 1) << c.why;
            else
                EXPECT_LE(presents, steps + 1) << c.why;
            EXPECT_TRUE(shown.Pixels() == Region(s.Canvas(), 0, 0, s.res.x, s.res.y))
                << c.why << ", round " << round;
        }
    }
    TheClock().SetManual(false);
}

// A refresh on the kept board presents only what changed, and the window then shows
// exactly what a whole redraw of the same scoreboard shows: shorter scores and texts
// leave nothing behind, nor does what was drawn over the board between refreshes.
TEST(GameScreen, RefreshOnTheKeptBoardPresentsPartAndShowsAWholeRedraw) {
    TheClock().SetManual(true);
    struct Case {
        std::vector<std::string> args;
        int players;
        bool drawnBetween, teaming;
        int onLogo;  // 1: a hit shown on the logo at each refresh, another at the last; 2: at the second only
        bool part;   // the refresh presents only part of the window
        const char* why;
    } cases[] = {
        {{}, 2, false, false, 0, true, "two players"},
        {{"--resx=1920", "--resy=1080"}, 12, false, false, 0, true, "twelve players with picture cells"},
        {{}, 4, true, true, 0, false, "teams; a hit on the logo and the banner between refreshes"},
        {{"--colorset=greyscale"}, 3, true, false, 0, false, "panels left unfilled"},
        {{}, 5, false, false, 1, true, "another hit shown on the logo"},
        {{}, 3, false, false, 2, true, "the logo again after a hit shown on it"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--animationduration=0");
        ScreenWorld w(args);
        CScreen& s = w.S();
        WindowMirror shownWindow(s);
        s.SetTeaming(c.teaming);
        s.selectedgame = "Ho_One";
        s.GameOpts = GameOptions{{"double_out", std::string("True")}};
        std::vector<PlayerRow> rows;
        for (int i = 0; i < c.players; ++i)
            rows.push_back({"Player " + std::to_string(i),
                            1000 + i,
                            {ColumnCell(Number(1234), "int"), ColumnCell(Number(i % 4), "leds"),
                             i % 2 ? ColumnCell(std::string("killer_skull1"), "image")
                                   : ColumnCell(std::string("S5"), "str"),
                             ColumnCell(std::string("T20"), "str", "red")}});
        auto players = MakePlayers(w.settings.config, rows);
        auto refresh = [&](int round) {
            std::optional<std::string> onLogo;
            if (c.onLogo == 1) onLogo = round < 3 ? "T20" : "D5";
            if (c.onLogo == 2 && round == 2) onLogo = "T20";
            s.RefreshGameScreen(players, round, 20, 3 - round % 3, 3, "Sample_game.png", kHeaders,
                                round % c.players, onLogo);
        };
        refresh(1);
        refresh(2);
        if (c.drawnBetween) {
            s.TxtOnLogo("T20", std::nullopt, true);
            s.DisplayPressPlayer("Player 1");
        }
        // Scores and a cell shorter than before, a picture and a mark changed.
        players[0].score = Number(7);
        players[1].score = Number(25);
        players[1].LSTColVal[0] = ColumnCell(Number(5), "int");
        players[1].LSTColVal[1] = ColumnCell(Number(3), "leds");
        players[0].LSTColVal[2] = ColumnCell(std::string("killer_skull1"), "image");
        players[1].PlayerName = "P1";
        // Marks that reach further than the full cell they replace, next to a line that stays.
        if (c.players > 7) players[7].LSTColVal[1] = ColumnCell(Number(2), "leds");
        // A mark in the window on the last line's empty last column, which nothing changes.
        SDL_Surface* ws = shownWindow.Surface();
        const SDL_Rect mark{s.space + s.pnsize + s.boxwidth * (s.TableColumns() - 1) + s.boxwidth / 2,
                            s.Position.back() + s.lineheight / 2, 3, 3};
        SDL_FillRect(ws, &mark, SDL_MapRGB(ws->format, 1, 2, 3));
        const long long before = s.PresentCount();
        refresh(3);
        EXPECT_EQ(s.PresentCount() - before, 1) << c.why;
        if (c.part) {
            EXPECT_TRUE(ColourAt(ws, mark.x + 1, mark.y + 1, Rgb{1, 2, 3}, 0))
                << c.why << ": a part presented";
        }
        std::vector<Uint32> shown = shownWindow.Pixels();

        s.KeepBoard(false);
        refresh(3);
        std::vector<Uint32> whole = Region(s.Canvas(), 0, 0, s.res.x, s.res.y);
        ASSERT_EQ(shown.size(), whole.size());
        for (int y = mark.y; y < mark.y + mark.h; ++y)
            for (int x = mark.x; x < mark.x + mark.w; ++x)
                shown[static_cast<std::size_t>(y * s.res.x + x)] =
                    whole[static_cast<std::size_t>(y * s.res.x + x)];
        std::size_t differ = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) differ += shown[i] != whole[i];
        EXPECT_EQ(differ, 0u) << c.why << ": pixels unlike the whole redraw";
    }
    TheClock().SetManual(false);
}

// A small change presents only its own area: a mark put in the window outside it stays.
TEST(GameScreen, SmallChangesPresentOnlyTheirArea) {
    ScreenWorld w({"--animationduration=0"});
    CScreen& s = w.S();
    auto players = MakePlayers(w.settings.config, {{"Alice", 301}, {"Bob", 301}});
    s.RefreshGameScreen(players, 1, 20, 3, 3, "Sample_game.png", kHeaders, 0);
    WindowMirror shown(s);
    SDL_Surface* ws = shown.Surface();
    SDL_Rect mark{990, 690, 5, 5};  // bottom right: neither the logo box nor the banner
    SDL_FillRect(ws, &mark, SDL_MapRGB(ws->format, 1, 2, 3));

    const long long before = s.PresentCount();
    s.TxtOnLogo("T20", std::nullopt, true);
    s.DisplayPressPlayer("Bob");
    EXPECT_EQ(s.PresentCount() - before, 2);
    EXPECT_TRUE(ColourAt(ws, 992, 692, Rgb{1, 2, 3}, 0)) << "only the changed areas were copied";
    EXPECT_TRUE(Region(ws, 183, 3, 627, 150) == Region(s.Canvas(), 183, 3, 627, 150)) << "logo box shown";
    EXPECT_TRUE(Region(ws, 0, 315, 1000, 70) == Region(s.Canvas(), 0, 315, 1000, 70)) << "banner shown";

    s.UpdateScreen();
    EXPECT_TRUE(shown.Pixels() == Region(s.Canvas(), 0, 0, s.res.x, s.res.y)) << "a whole present shows all";
}

}  // namespace
