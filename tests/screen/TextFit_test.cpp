// The text-fitting rule, its kept fonts and remembered measures.
#include "ScreenWorld.h"
#include "core/Clock.h"

namespace {

// The rule written out plainly: open the font at every size tried, with the divider
// grown by repeated addition of 0.1 exactly as the rule grows it.
std::optional<TextFit> PlainRule(const std::string& txt, double boxX, double boxY, double start,
                                 const std::string& font) {
    double divider = 1;
    for (;;) {
        // The cast truncates, so 60 / 1.1 = 54.5 tries size 54, and neighbouring dividers can give
        // the same size twice for small start sizes.
        const int size = static_cast<int>(start / divider);
        // Once start / divider falls below 1 the size becomes 0 and the rule gives up; with a
        // start of 60 that happens only after the divider passes 60, some 590 tries later.
        if (size <= 0) return std::nullopt;
        // Nothing is kept between tries: each size is opened, measured and closed again, and the
        // last test counts exactly these extra opens.
        TTF_Font* f = TTF_OpenFont(font.c_str(), size);
        int w = 0, h = 0;
        TTF_SizeUTF8(f, txt.c_str(), &w, &h);
        TTF_CloseFont(f);
        // Both measures must be strictly smaller than the box, so text exactly as wide as the box
        // does not fit; the offsets centre the text, e.g. a box 177 wide and text 120 wide give dx
        // = (177 - 120) / 2 = 28.5, cut to 28.
        if (w < boxX && h < boxY)
            return TextFit{size, static_cast<int>((boxX - w) / 2), static_cast<int>((boxY - h) / 2)};
        divider += 0.1;
    }
}

// Each case is asked twice, so the second answer comes from what the first call remembered and
// must still equal the plain rule.
TEST(ScaleTxt, GivesTheSameFitsAsThePlainRule) {
    ScreenWorld w;
    CScreen& s = w.S();
    struct Case {
        std::string txt;
        double boxX, boxY;
        std::optional<double> start;
        std::string font;
        const char* why;
    } cases[] = {
        {"Alice", 177, 112, {}, "", "a name in its cell"},
        {"Charlotte-Marie", 174, 112, {}, "", "a long name shrinks to the width"},
        {"1234", 84, 106, {}, "", "a cut cell value"},
        {"T20", 200, 60, {}, "", "60 high: tries 60, 54, 49 (1.2000000000000002), ..."},
        {"W", 1000, 35.0, {}, "", "a band height that is a real number (h / 20)"},
        {"12", 177, 115, {}, "fonts/Digital.ttf", "the digit font of the round panel"},
        {"Remaining darts", 184, 28, {}, "", "a title bar"},
        {"x", 50, 50, 200.0, "", "a start size above the box height"},
        {"Überraschung ß", 300, 40, {}, "", "UTF-8 text"},
    };
    for (const auto& c : cases) {
        // An empty font in a case means the default font: ScaleTxt gets the empty string as it
        // stands, while the plain rule gets this path, so both must pick the same font.
        const std::string font = c.font.empty() ? "fonts/Purisa.ttf" : c.font;
        // Without a start size the box height is the first size tried; the "x" case starts at 200,
        // well above its 50-high box.
        const auto expected = PlainRule(c.txt, c.boxX, c.boxY, c.start.value_or(c.boxY), font);
        // The plain rule must find a fit, otherwise two empty results would compare equal and the
        // case would prove nothing.
        ASSERT_TRUE(expected.has_value()) << c.why;
        EXPECT_EQ(s.ScaleTxt(c.txt, c.boxX, c.boxY, c.start, c.font), expected) << c.why;
        EXPECT_EQ(s.ScaleTxt(c.txt, c.boxX, c.boxY, c.start, c.font), expected) << c.why << " (remembered)";
    }
}

// Empty text is 0 wide, so the width test always passes and only the height decides; the test
// takes the measured height of empty text to be the font height.
TEST(ScaleTxt, EmptyTextFitsAtTheFirstSizeBelowTheBoxHeight) {
    ScreenWorld w;
    double divider = 1;
    int size = 0, height = 0;
    // The divider grows exactly as in PlainRule, so the same rounding steps are reproduced.
    for (;; divider += 0.1) {
        size = static_cast<int>(60 / divider);
        TTF_Font* f = TTF_OpenFont("fonts/Purisa.ttf", size);
        height = TTF_FontHeight(f);
        TTF_CloseFont(f);
        if (height < 60) break;
    }
    const auto fit = w.S().ScaleTxt("", 200, 60);
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->size, size);
    // With a width of 0, dx = (200 - 0) / 2 = 100.
    EXPECT_EQ(fit->dx, 100);  // half the box width
    EXPECT_EQ(fit->dy, (60 - height) / 2);
}

// No measured width is below 0, so every size fails until the size reaches 0 and the rule returns
// no fit.
TEST(ScaleTxt, ZeroWidthBoxFailsWithTheErrorOnceTheSizesRunOut) {
    ScreenWorld w;
    // Clearing first leaves only this call's output to compare.
    w.ClearLog();
    EXPECT_EQ(w.S().ScaleTxt("abc", 0, 40), std::nullopt);
    EXPECT_EQ(w.Log(), "[ERROR] Unable to find suitable text size for a box of size 0x40 and for text abc\n");
    // The caller skips that text and draws the rest.
    EXPECT_FALSE(w.S().DrawFitted("abc", 0, 40, 0, 0, Rgb{}));
}

// Twelve rows with scores 501, 484, ... down to 314, each with four cells of different kinds, so
// one board needs many different text sizes.
PlayerList TwelvePlayers(const CConfig& config) {
    std::vector<PlayerRow> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back(
            {"Player " + std::to_string(i + 1),
             501 - 17 * i,
             {ColumnCell(std::string("T20"), "str"), ColumnCell(Number(i * 7), "int"),
              ColumnCell(Number(2), "leds", "grey2"), ColumnCell(Number::Decimal(16.67), "int")}});
    return MakePlayers(config, rows);
}

// The same arguments are used on every call, so a second refresh has nothing new to measure.
void Refresh(CScreen& s, const PlayerList& players) {
    s.RefreshGameScreen(players, 4, 20, 2, 3, "Sample_game.png", {"D1", "D2", "D3", "", "Rnd", "PPD", "PPR"},
                        0);
}

TEST(ScaleTxt, FontsOpenOncePerSizeAndPicturesMatchThePlainRule) {
    // The clock is manual so no animation moves between refreshes; every check below is an EXPECT,
    // so the reset at the end is always reached.
    TheClock().SetManual(true);
    ScreenWorld w({"--resx=1920", "--resy=1080", "--animationduration=0"});
    CScreen& s = w.S();
    const auto players = TwelvePlayers(w.settings.config);

    long long before = FontOpenCount();
    Refresh(s, players);
    // The opens are counted as the change in a global counter, so only this refresh is counted.
    const long long firstOpens = FontOpenCount() - before;
    EXPECT_GT(firstOpens, 0);
    // Each open is kept and none is repeated: the count of opens equals the count of kept fonts.
    EXPECT_EQ(static_cast<std::size_t>(firstOpens), s.Fonts().OpenFonts())
        << "at most one open per distinct size";
    // The picture drawn with kept fonts, for comparison with the plain rule's picture below.
    const auto cached = Region(s.Canvas(), 0, 0, 1920, 1080);

    before = FontOpenCount();
    Refresh(s, players);
    EXPECT_EQ(FontOpenCount() - before, 0) << "later refreshes open nothing";

    // The plain rule opens a font at every try, and draws exactly the same picture. The
    // board is drawn in full: on the kept one a refresh that changes nothing draws nothing.
    s.Fonts().SetCaching(false);
    s.KeepBoard(false);
    before = FontOpenCount();
    Refresh(s, players);
    // The plain rule opens a font at every size tried, so the count must be well above the opens
    // of the first refresh.
    EXPECT_GT(FontOpenCount() - before, 3 * firstOpens);
    // The two pictures must match to the pixel.
    EXPECT_EQ(Region(s.Canvas(), 0, 0, 1920, 1080), cached);
    TheClock().SetManual(false);
}

}  // namespace
