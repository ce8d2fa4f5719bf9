// The message band, the menu header and the shared buttons.
#include "ScreenWorld.h"
#include "core/Clock.h"

namespace {

constexpr Rgb kPanelRole{255, 255, 255};  // `black` of the set "clear"
// The expected band colour: the panel role blended over the background with weight 210, the same
// blend used for buttons.
const Rgb kBand = Blend(kPanelRole, kBackground, 210);

class MessageBandTest : public ::testing::Test {
  protected:
    // A manual clock makes a message's pause move NowMs forward without sleeping, so the waits can
    // be measured exactly.
    void SetUp() override { TheClock().SetManual(true); }
    void TearDown() override { TheClock().SetManual(false); }
    ScreenWorld world;
};

// Band tops follow from the 700-pixel canvas height and the centre minus half the height, cut to
// an integer. For "top" and "small": 700 / 3 - 17.5 / 2 = 224.58, so the top is 224. For "bottom"
// and "normal": 466.67 - 17.5 = 449.17, so 449. For "huge": 350 - 87.5 = 262.5, so 262. For
// pixels: centre 200 and 40 high give a top of 180.
TEST_F(MessageBandTest, BandGeometryForPositionsAndSizes) {
    CScreen& s = world.S();
    struct Case {
        BandValue y, size;
        int top, height;
        const char* why;
    } cases[] = {
        {std::string("middle"), std::string("big"), 300, 100, "centre 350, h / 7 = 100"},
        {std::string("fullbottom"), std::string("big"), 600, 100, "touches the bottom edge: h - h / 7"},
        {std::string("top"), std::string("small"), 224, 17, "centre h / 3, h / 40 = 17.5 high"},
        {std::string("bottom"), std::string("normal"), 449, 35, "the defaults: centre h / 3 * 2, h / 20"},
        {std::string("middle"), std::string("huge"), 262, 175, "h / 4"},
        {200.0, 40.0, 180, 40, "pixels are used unchanged"},
    };
    for (const auto& c : cases) {
        // A wait of 0 keeps the clock still, and each call draws its band again over the previous
        // one.
        s.InfoMessageAt({"Hello"}, 0, c.y, c.size);
        EXPECT_TRUE(RectIs(s.Canvas(), 0, c.top, 1000, c.height, kBand, kBackground)) << c.why;
    }
}

TEST_F(MessageBandTest, EachTextOnAFreshBackgroundFollowedByItsPause) {
    CScreen& s = world.S();
    s.SolidRect(0, 0, 1000, 700, Rgb{9, 9, 9});
    const auto start = TheClock().NowMs();
    // Two texts, each shown for 1000 ms, so the clock moves 2000 ms in total.
    s.InfoMessage({"Get ready", "Alice : Go ! "}, 1000, "red", "middle", "big");
    EXPECT_EQ(TheClock().NowMs() - start, 2000);
    SDL_Surface* c = s.Canvas();
    EXPECT_TRUE(ColourAt(c, 0, 0, kBackground)) << "the message replaces what was on the screen";
    EXPECT_TRUE(RectIs(c, 0, 300, 1000, 100, kBand, kBackground));
    // Here the role white is drawn as {0, 0, 0}, so text pixels are counted in that colour, not in
    // the red that was passed.
    EXPECT_GT(CountColour(c, 0, 300, 1000, 100, Rgb{0, 0, 0}), 100)
        << "the text in the role white, whatever the colour given";
    EXPECT_EQ(CountColour(c, 0, 300, 1000, 100, Rgb{189, 108, 109}), 0);

    const auto again = TheClock().NowMs();
    s.InfoMessage({"Now"}, 0, "", "middle", "big");
    EXPECT_EQ(TheClock().NowMs(), again) << "wait 0 returns at once";
}

TEST_F(MessageBandTest, MenuHeaderBands) {
    CScreen& s = world.S();
    s.DisplayBackground();
    s.MenuHeader("Game type", std::string("Choose one"));
    // Title band at int(700 / 30) = 23, int(700 / 15) = 46 high; subtitle 28 high at 23 + 46 + 6.
    EXPECT_TRUE(RectIs(s.Canvas(), 0, 23, 1000, 46, kBand, kBackground));
    EXPECT_TRUE(RectIs(s.Canvas(), 0, 75, 1000, 28, kBand, kBackground));
    // Text pixels inside the first 100 columns show the title is aligned to the left rather than
    // centred.
    EXPECT_GT(CountColour(s.Canvas(), 0, 23, 100, 46, Rgb{0, 0, 0}), 10) << "title at the left";

    s.DisplayBackground();
    s.MenuHeader("Game type");
    EXPECT_TRUE(ColourAt(s.Canvas(), 500, 80, kBackground)) << "no subtitle band";
}

TEST_F(MessageBandTest, ButtonsReturnTheirZonesAtTheDefaultPlaces) {
    CScreen& s = world.S();
    s.DisplayBackground();
    const Zone esc = s.PreviousMenu();
    // The square side 46 equals int(700 / 15), the same as the title band's height.
    EXPECT_EQ(esc, (Zone{66, 630, 46, 46}));
    // A 2-pixel outline in the panel colour under the blended square.
    EXPECT_TRUE(ColourAt(s.Canvas(), 66, 630, kPanelRole, 0));
    EXPECT_TRUE(ColourAt(s.Canvas(), 67, 675, kPanelRole, 0));
    EXPECT_TRUE(ColourAt(s.Canvas(), 69, 633, kBand));
    EXPECT_GT(CountColour(s.Canvas(), 66, 630, 46, 46, Rgb{0, 0, 0}), 10) << "Esc";

    // The Enter button shares the Esc row at y 630 and the same 46-pixel height, but is 142 wide.
    EXPECT_EQ(s.PressEnter("OK"), (Zone{792, 630, 142, 46}));
    EXPECT_TRUE(ColourAt(s.Canvas(), 792, 630, kBand));
    // The key picture fitted into int(46 / 2.5) = 18 x 40 at (795, 633), centred down: 18 x 9 at 648.
    EXPECT_TRUE(ColourAt(s.Canvas(), 795, 648, kLogo, 0));
    EXPECT_TRUE(ColourAt(s.Canvas(), 812, 656, kLogo, 0));
    EXPECT_TRUE(ColourAt(s.Canvas(), 795, 647, kBand));
    // With no arguments the left arrow takes the same zone as the Esc button. Explicit coordinates
    // and sizes are returned unchanged.
    EXPECT_EQ(s.LeftArrow(), (Zone{66, 630, 46, 46}));
    EXPECT_EQ(s.UpArrow(500, 100), (Zone{500, 100, 46, 46}));
    EXPECT_EQ(s.DownArrow(500, 200, 30, 60), (Zone{500, 200, 30, 60}));
}

}  // namespace
