// The window, its size rules, colour sets, data files, pictures and clicks.
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>

#include "ScreenWorld.h"
#include "core/Exit.h"

namespace {

// Sets an environment variable for one scope.
class EnvVar {
  public:
    // Keeps the earlier value only when the variable was set, so the destructor either puts it
    // back or removes the variable again. name_ keeps the caller's pointer, so the name must
    // outlive the object, as the string literals used here do.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~EnvVar() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // Copying is deleted so that the restore runs once, from one object.
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

bool Contains(const std::string& log, const std::string& line) {
    return log.find(line) != std::string::npos;
}

TEST(ScreenWindow, OpensAtTheConfiguredSizeWithCaptionAndLayoutConstants) {
    ScreenWorld w;
    CScreen& s = w.S();
    // A screen built with no arguments opens at 1000 x 700, the same numbers the canvas and the
    // log's display-mode line report.
    EXPECT_EQ(s.res.x, 1000);
    EXPECT_EQ(s.res.y, 700);
    EXPECT_EQ(s.Canvas()->w, 1000);
    EXPECT_EQ(s.Canvas()->h, 700);
    EXPECT_EQ(std::string(SDL_GetWindowTitle(s.Window())), "Ondrel v." + w.settings.config.OndrelVersion);
    EXPECT_TRUE(Contains(w.Log(), "[DEBUG] Using display mode : 1000x700"));
    EXPECT_FALSE(Contains(w.Log(), "Unable to load icon image."));
    EXPECT_FALSE(s.Teaming());
    EXPECT_EQ(s.SoundVolume, 100);
    EXPECT_EQ(s.defaultfontpath, "fonts/Purisa.ttf");
    EXPECT_EQ(s.alpha, 210);
    EXPECT_DOUBLE_EQ(s.screen_proportions, 1000.0 / 700.0);
    // LSTOrder maps a key to its position: 20 comes first, 1 second and 5 twentieth.
    EXPECT_EQ(s.LSTOrder.at(20), 1);
    EXPECT_EQ(s.LSTOrder.at(1), 2);
    EXPECT_EQ(s.LSTOrder.at(5), 20);
}

TEST(ScreenWindow, TooSmallASizeOpensAt200By100WithTheWarning) {
    // A width under 200 resets both sides to 200 x 100, even though a height of 600 was large
    // enough on its own.
    ScreenWorld w({"--resx=150", "--resy=600"});
    EXPECT_EQ(w.S().res.x, 200);
    EXPECT_EQ(w.S().res.y, 100);  // also the height that was large enough
    EXPECT_EQ(w.S().Canvas()->w, 200);
    EXPECT_EQ(w.S().Canvas()->h, 100);
    EXPECT_TRUE(
        Contains(w.Log(), "[WARNING] Cannot reduce resolution to something smaller than 200x100, sorry.\n"));
}

TEST(ScreenWindow, MissingIconIsAWarningOnly) {
    WorkDir dir;
    // The icon is removed from the working folder before the screen is built, so the constructor
    // meets it missing and must still finish.
    fs::remove("images/icon_white.png");
    Settings settings;
    GTLocale lang(settings.logs, settings.config);
    CScreen screen(settings.config, settings.logs, lang);
    EXPECT_TRUE(Contains(settings.log.str(), "[WARNING] Unable to load icon image.\n"));
}

TEST(ScreenWindow, FullScreenToggleKeepsThePictureAndResizeFollowsTheNewSize) {
    ScreenWorld w;
    CScreen& s = w.S();
    // A marker rectangle is drawn first so the canvas can be checked after each switch.
    s.SolidRect(0, 0, 50, 40, Rgb{1, 2, 3});
    // CreateScreen(true) switches full screen: this call turns it on at the desktop size, and the
    // same call further down turns it off again, back to 1000 wide.
    s.CreateScreen(true);
    EXPECT_TRUE(s.fullscreen);
    SDL_DisplayMode desktop{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_EQ(s.res.x, desktop.w);
    EXPECT_EQ(s.res.y, desktop.h);
    EXPECT_TRUE(
        Contains(w.Log(), fmt::format("[DEBUG] Ho yeah, going fullscreen : {}x{}", desktop.w, desktop.h)));
    EXPECT_TRUE(ColourAt(s.Canvas(), 49, 39, Rgb{1, 2, 3}, 0))
        << "the last picture stays until the caller redraws";
    // boxwidth follows the new width: the desktop width divided by 11 in integers.
    EXPECT_EQ(s.boxwidth, desktop.w / 11);

    s.CreateScreen(true);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_EQ(s.res.x, 1000);
    EXPECT_TRUE(ColourAt(s.Canvas(), 0, 0, Rgb{1, 2, 3}, 0));

    // Given false and a size, CreateScreen opens a window of exactly that size and derives
    // boxwidth and space from it.
    s.CreateScreen(false, std::make_pair(640, 480));
    EXPECT_EQ(s.res.x, 640);
    EXPECT_EQ(s.res.y, 480);
    EXPECT_EQ(s.Canvas()->w, 640);
    EXPECT_EQ(s.boxwidth, 58);  // int(640 / 11)
    EXPECT_EQ(s.space, 2);      // int(480 / 200)
    EXPECT_TRUE(Contains(w.Log(), "[DEBUG] Using display mode : 640x480"));
    EXPECT_EQ(std::string(SDL_GetWindowTitle(s.Window())), "Ondrel v." + w.settings.config.OndrelVersion);
}

// The canvas is the window's own surface, so a present copies nothing. When the window's
// size changes behind the screen's back (a window manager, or SDL itself for the same
// size), SDL replaces that surface: the picture moves to a surface of its own, is shown
// clipped, and is drawn in the window again once the window has its size.
TEST(ScreenWindow, DrawnInTheWindowAndKeptWhenSdlReplacesItsSurface) {
    ScreenWorld w;
    CScreen& s = w.S();
    s.DisplayBackground();
    s.BlitRect(100, 100, 300, 200, Rgb{250, 0, 0});
    s.UpdateScreen();
    // Right after a present the canvas pointer is the window surface itself.
    EXPECT_EQ(s.Canvas(), SDL_GetWindowSurface(s.Window()));
    const std::vector<Uint32> drawn = Region(s.Canvas(), 0, 0, s.res.x, s.res.y);
    // Each case resizes the window without the screen being told; the last one returns to the
    // canvas's size.
    struct Case {
        int w, h;
        const char* why;
    } cases[] = {
        {1000, 700, "the same size set again"},
        {800, 600, "a smaller window the screen has not followed"},
        {1200, 800, "a larger one"},
        {1000, 700, "back to the canvas's size"},
    };
    for (const auto& c : cases) {
        SDL_SetWindowSize(s.Window(), c.w, c.h);
        s.UpdateScreen();
        SDL_Surface* ws = SDL_GetWindowSurface(s.Window());
        ASSERT_EQ(ws->w, c.w) << c.why;
        EXPECT_TRUE(Region(s.Canvas(), 0, 0, s.res.x, s.res.y) == drawn) << c.why << ": the picture kept";
        // Only the area both surfaces cover is compared: at 800 x 600 that is 800 x 600, at 1200 x
        // 800 it is the whole 1000 x 700 canvas.
        const int cw = std::min(c.w, s.res.x), ch = std::min(c.h, s.res.y);
        EXPECT_TRUE(Region(ws, 0, 0, cw, ch) == Region(s.Canvas(), 0, 0, cw, ch)) << c.why << ": shown";
        // The canvas is the window surface again only when the window matches res, as in the first
        // and last cases.
        EXPECT_EQ(s.Canvas() == ws, c.w == s.res.x && c.h == s.res.y) << c.why;
    }
    // Drawing goes on in the window.
    s.BlitRect(500, 400, 50, 50, Rgb{0, 250, 0}, 0, std::nullopt, 255);
    // After the cases the window is back at 1000 x 700, so drawing and PresentChanged must reach
    // the window's current surface.
    s.PresentChanged();
    EXPECT_TRUE(ColourAt(SDL_GetWindowSurface(s.Window()), 520, 420, Rgb{0, 250, 0}));
}

TEST(ScreenWindow, AResizeLetsGoOfWhatWasSizedForTheOldWindow) {
    ScreenWorld w;
    CScreen& s = w.S();
    s.DisplayBackground();
    s.MenuHeader("Choose a game", std::string("F1 to F12"));
    // Baselines taken after one background and header at the first size: the scaled copies kept
    // and the fonts open.
    const std::size_t kept = s.ScaledCopyCount();
    const std::size_t fonts = s.Fonts().OpenFonts();
    ASSERT_GE(kept, 1U);
    ASSERT_GE(fonts, 1U);
    // A window edge dragged through many sizes, then back to the first.
    for (int step = 1; step <= 6; ++step) {
        // Sizes go from 1020 x 710 to 1120 x 760; after each one the count of scaled copies must
        // equal the baseline, so copies made for the previous size are let go rather than piling
        // up.
        s.CreateScreen(false, std::make_pair(1000 + 20 * step, 700 + 10 * step));
        s.DisplayBackground();
        s.MenuHeader("Choose a game", std::string("F1 to F12"));
        EXPECT_EQ(s.ScaledCopyCount(), kept) << "at step " << step;
    }
    s.CreateScreen(false, std::make_pair(1000, 700));
    s.DisplayBackground();
    s.MenuHeader("Choose a game", std::string("F1 to F12"));
    EXPECT_EQ(s.ScaledCopyCount(), kept);
    EXPECT_LE(s.Fonts().OpenFonts(), fonts) << "the fonts of the sizes passed through are closed";
    // Drawn again from the decoded picture: the same pixels as the first window's.
    ScreenWorld fresh;
    fresh.S().DisplayBackground();
    // Pixels are read as four raw bytes at 4 * x within a row of pitch bytes and compared with a
    // screen that never changed size.
    for (const auto& [x, y] : {std::pair{0, 0}, {500, 350}, {999, 699}, {123, 456}}) {
        Uint32 a = 0, b = 0;
        std::memcpy(&a, static_cast<Uint8*>(s.Canvas()->pixels) + y * s.Canvas()->pitch + 4 * x, 4);
        std::memcpy(&b,
                    static_cast<Uint8*>(fresh.S().Canvas()->pixels) + y * fresh.S().Canvas()->pitch + 4 * x, 4);
        EXPECT_EQ(a, b) << x << "," << y;
    }
}

TEST(ScreenWindow, DisplayThatCannotStartEndsWithTheFatalLinesAndStatusOne) {
    WorkDir dir;
    Settings settings;
    GTLocale lang(settings.logs, settings.config);
    // An unknown driver name makes SDL's video start fail; the constructor must then end with an
    // ExitRequest of status 1 instead of returning.
    EnvVar driver("SDL_VIDEODRIVER", "no-such-driver");
    try {
        CScreen screen(settings.config, settings.logs, lang);
        FAIL() << "the screen opened without a video driver";
    } catch (const ExitRequest& e) {
        EXPECT_EQ(e.Status(), 1);
    }
    const std::string log = settings.log.str();
    // The three FATAL lines are expected as one block, in order, with the configured wiki filled
    // in.
    const std::string expected = fmt::format(
        "[FATAL] Unable to load following dependancies :\n"
        "[FATAL] Missing : SDL2 video (no-such-driver not available)\n"
        "[FATAL] Unable to run Ondrel without them. Please refer to the wiki : {}\n",
        settings.config.wiki);
    EXPECT_TRUE(Contains(log, expected)) << log;
    // SDL is left as it was: a screen opens again afterwards.
    unsetenv("SDL_VIDEODRIVER");
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    // A second screen built with the dummy driver must open normally, so the failed start left SDL
    // able to start again.
    CScreen again(settings.config, settings.logs, lang);
    EXPECT_EQ(again.Canvas()->w, 1000);
}

TEST(ScreenWindow, TableColumnsFollowThePlayerRecords) {
    // Player records hold between 7 and 65 cells whatever the file says; the table
    // follows them, so a count of 0 or below can never divide the width by zero.
    struct Case {
        const char* nbcol;
        int columns, boxwidth;
        const char* why;
    } cases[] = {
        {"--nbcol=6", 7, 90, "the default: 1000 / 11"},
        {"--nbcol=8", 9, 76, "more columns: 1000 / 13"},
        {"--nbcol=-5", 7, 90, "would divide by zero"},
        {"--nbcol=2", 7, 90, "fewer than the seven cells every game fills"},
        {"--nbcol=abc", 7, 90, "not a number"},
    };
    // The table shows one column more than nbcol: 6 gives 7 and 8 gives 9. boxwidth is 1000
    // divided by the columns plus 4, so 1000 / 11 = 90 and 1000 / 13 = 76; the values below 6
    // tried here and the non-number all give 7 columns.
    for (const auto& c : cases) {
        ScreenWorld w({c.nbcol});
        CScreen& s = w.S();
        EXPECT_EQ(s.TableColumns(), c.columns) << c.why;
        EXPECT_EQ(s.boxwidth, c.boxwidth) << c.why;
        const auto players = MakePlayers(w.settings.config, {{"Alice", 1}, {"Bob", 2}});
        EXPECT_EQ(players[0].LSTColVal.size(), static_cast<std::size_t>(c.columns)) << c.why;
        // Drawing a game screen with two players must also go through at each column count.
        s.RefreshGameScreen(players, 1, 20, 3, 3, "Sample_game.png", {"1", "2", "3", "4", "5", "6", "B"}, 0);
    }
}

TEST(ScreenWindow, NoDisplayIsNotAnInvisibleWindow) {
    // Left to choose, SDL falls back to a driver that shows nothing when no display is there.
    WorkDir dir;
    Settings settings;
    GTLocale lang(settings.logs, settings.config);
    // Both display variables are emptied and SDL_VIDEODRIVER removed, so SDL chooses its driver
    // itself.
    std::optional<EnvVar> display, wayland;
    display.emplace("DISPLAY", "");
    wayland.emplace("WAYLAND_DISPLAY", "");
    // The driver variable is saved by hand here and set back after the constructor, whether it
    // threw or not.
    const std::string saved = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
    ::unsetenv("SDL_VIDEODRIVER");
    std::optional<int> status;
    try {
        CScreen screen(settings.config, settings.logs, lang);
    } catch (const ExitRequest& e) {
        status = e.Status();
    }
    ::setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    // A screen that opens here means SDL found a display by other means, so the test is skipped
    // instead of failing.
    if (!status) GTEST_SKIP() << "this machine has a display device SDL can use without X or Wayland";
    EXPECT_EQ(*status, 1);
    EXPECT_TRUE(Contains(settings.log.str(), "[FATAL] Missing : SDL2 video (no display found)\n"))
        << settings.log.str();
}

TEST(ColorSets, RoleOrderIsPartOfTheData) {
    // Every set has 22 roles: the twelve shared colours, two text roles, the six shared
    // backgrounds and two last roles; only the text roles and the last two change order from set
    // to set.
    const std::vector<std::string> first12{"green", "red",    "blue",    "yellow", "purple", "orange",
                                           "grey",  "green2", "yellow2", "blue2",  "red2",   "grey2"};
    const std::vector<std::string> bg{"bg-global", "bg-round-nb", "bg-round-nb-header",
                                      "bg-logo",   "bg-darts-nb", "bg-darts-nb-header"};
    struct Case {
        const char* set;
        std::vector<std::string> textRoles, lastTwo;
    } cases[] = {
        {"clear", {"white", "black"}, {"bg-optionslist-header", "bg-optionslist"}},
        {"dark", {"white", "black"}, {"bg-optionslist", "bg-optionslist-header"}},
        {"greyscale", {"black", "white"}, {"bg-optionslist", "bg-optionslist-header"}},
    };
    ASSERT_EQ(ColorSets().size(), 3u);
    for (const auto& c : cases) {
        std::vector<std::string> expected = first12;
        expected.insert(expected.end(), c.textRoles.begin(), c.textRoles.end());
        expected.insert(expected.end(), bg.begin(), bg.end());
        expected.insert(expected.end(), c.lastTwo.begin(), c.lastTwo.end());
        std::vector<std::string> roles;
        // Iterating a set yields its roles in stored order, which is what the comparison checks.
        for (const auto& [role, colour] : *FindColorSet(c.set)) roles.push_back(role);
        EXPECT_EQ(roles, expected) << c.set;
    }
    // Roles name uses: in the light set the text colour is black and the panels white.
    const RoleColors& clear = *FindColorSet("clear");
    // At looks a role up by name and gives no value for a role the set lacks; ColorAt picks by
    // position, so index 2 is blue and 3 yellow in the order above.
    EXPECT_EQ(*clear.At("white"), (Rgb{0, 0, 0}));
    EXPECT_EQ(*clear.At("black"), (Rgb{255, 255, 255}));
    EXPECT_FALSE(clear.At("bg-global").has_value());
    EXPECT_EQ(ColorAt(clear, 2), (Rgb{107, 134, 176}));  // team stripes pick blue and yellow by position
    EXPECT_EQ(ColorAt(clear, 3), (Rgb{224, 196, 119}));
    const RoleColors& grey = *FindColorSet("greyscale");
    EXPECT_EQ(*grey.At("green2"), (Rgb{255, 0, 255}));
    EXPECT_EQ(*grey.At("bg-global"), (Rgb{0, 0, 0}));
    EXPECT_FALSE(grey.At("bg-logo").has_value());
    EXPECT_EQ(*FindColorSet("dark")->At("yellow"), (Rgb{170, 172, 0}));
}

TEST(ColorSets, UnknownSetFallsBackToClearWithTheWarning) {
    // An unknown set name gives exactly the clear set plus one WARNING, while a known name such as
    // dark logs nothing that mentions colorset.
    ScreenWorld w({"--colorset=pink"});
    EXPECT_EQ(w.S().ColorSet, *FindColorSet("clear"));
    EXPECT_TRUE(Contains(
        w.Log(), "[WARNING] The colorset \"pink\" does not exists ! Falling back to default (clear) \n"));

    ScreenWorld dark({"--colorset=dark"});
    EXPECT_EQ(dark.S().ColorSet, *FindColorSet("dark"));
    EXPECT_FALSE(Contains(dark.Log(), "colorset"));
}

TEST(DataFiles, UsersOwnPictureWinsOverTheBuiltInOne) {
    ScreenWorld w;
    CScreen& s = w.S();
    // With nothing in the user's folder the relative built-in path is returned, and a name found
    // in neither place gives nullopt.
    EXPECT_EQ(s.GetPathOfFile("images", "background.png"),
              std::optional<std::string>("images/background.png"));
    EXPECT_EQ(s.GetPathOfFile("images", "nosuch.png"), std::nullopt);

    // A picture written under the home folder's .ondrel/images then takes over, both in the path
    // returned and in what DisplayBackground draws.
    const fs::path mine = w.Home() / ".ondrel/images/background.png";
    WritePng(mine, 8, 8, Rgb{200, 100, 0});
    EXPECT_EQ(s.GetPathOfFile("images", "background.png"), std::optional<std::string>(mine.string()));
    s.DisplayBackground();
    EXPECT_TRUE(ColourAt(s.Canvas(), 500, 350, Rgb{200, 100, 0}, 0));
    // A folder of that name in the user's folder is no picture: the built-in one is used.
    fs::create_directories(w.Home() / ".ondrel/images/target.png");
    EXPECT_EQ(s.GetPathOfFile("images", "target.png"), std::optional<std::string>("images/target.png"));
}

TEST(Pictures, MissingPictureWarnsOnceAndDecodedOnesAreCached) {
    ScreenWorld w;
    CScreen& s = w.S();
    w.ClearLog();
    // ImagePath joins the images folder to the name even when the file is missing.
    const std::string missing = s.ImagePath("nosuch.png");
    EXPECT_EQ(missing, "images/nosuch.png");
    // Three failing frames must log the warning once: its first and last positions in the log are
    // the same.
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(s.DisplayImage(missing, 0, 0, 10, 10));
    EXPECT_FALSE(s.DisplayImage(s.ImagePath("other.png"), 0, 0, 10, 10));
    const std::string log = w.Log();
    const std::string warning = "[WARNING] Unable to load image images/nosuch.png. Error was ";
    ASSERT_NE(log.find(warning), std::string::npos) << log;
    EXPECT_EQ(log.find(warning), log.rfind(warning)) << "once per file, not at every frame:\n" << log;
    EXPECT_TRUE(Contains(log, "[WARNING] Unable to load image images/other.png. Error was ")) << log;
    // A failed load leaves no cache entry.
    EXPECT_EQ(s.imagecache.count(missing), 0u);

    w.ClearLog();
    EXPECT_TRUE(s.DisplayImage("images/target.png", 0, 0, 10, 10));
    // The second call, at another size, logs nothing more: the decoded picture is cached by path
    // and inserted once.
    EXPECT_TRUE(s.DisplayImage("images/target.png", 0, 0, 30, 30));
    EXPECT_EQ(w.Log(), "[DEBUG] Inserting image into cache images/target.png\n");
}

// A damaged picture of the user's folder gives way to the built-in one with a WARNING; a
// picture far larger than any window is refused from its header.
TEST(Pictures, DamagedOwnPicturesFallBackAndHugeOnesAreRefused) {
    ScreenWorld w;
    CScreen& s = w.S();
    const fs::path mine = w.Home() / ".ondrel/images/target.png";
    fs::create_directories(mine.parent_path());
    // The file starts with the PNG signature but holds no picture, so the failure only shows when
    // it is decoded.
    std::ofstream(mine, std::ios::binary) << "\x89PNG\r\n\x1a\n not really a picture";
    w.ClearLog();
    ASSERT_EQ(s.ImagePath("target.png"), mine.string());
    EXPECT_TRUE(s.DisplayImage(s.ImagePath("target.png"), 0, 0, 20, 20));
    EXPECT_TRUE(ColourAt(s.Canvas(), 10, 10, kTarget, 0)) << "the built-in picture";
    EXPECT_TRUE(Contains(w.Log(), "[WARNING] Unable to load image " + mine.string() + ". Error was "))
        << w.Log();
    EXPECT_TRUE(Contains(w.Log(), "Using the built-in images/target.png instead.")) << w.Log();

    // 3000 x 3000 is more than four desktops of the dummy driver (and of 1920 x 1080).
    SDL_Surface* big = SDL_CreateRGBSurfaceWithFormat(0, 3000, 3000, 8, SDL_PIXELFORMAT_INDEX8);
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(IMG_SavePNG(big, "images/huge.png"), 0);
    SDL_FreeSurface(big);
    w.ClearLog();
    // The picture is refused from its header: the message gives its size and nothing is cached.
    EXPECT_FALSE(s.DisplayImage("images/huge.png", 0, 0, 100, 100));
    EXPECT_TRUE(Contains(w.Log(),
                         "[WARNING] Unable to load image images/huge.png. Error was a picture of "
                         "3000x3000 is larger than the window can use."))
        << w.Log();
    EXPECT_EQ(s.imagecache.count("images/huge.png"), 0u);
}

TEST(Pictures, SizeAndPlacementFollowTheFittingRule) {
    ScreenWorld w;
    CScreen& s = w.S();
    // key_enter.png is 20 x 10: proportion 2.
    struct Case {
        double sx, sy;
        bool scale, centerX, centerY;
        int x, y, wd, ht;
        const char* why;
    } cases[] = {
        {100, 100, false, false, false, 100, 100, 100, 50, "int(100 / 2) <= 100: fit to the width"},
        {100, 100, false, false, true, 100, 125, 100, 50, "centred down the box"},
        {100, 20, false, false, false, 100, 100, 40, 20, "int(100 / 2) > 20: fit to the height"},
        {100, 20, false, true, false, 130, 100, 40, 20, "centred across the box"},
        {30, 70, true, false, false, 100, 100, 30, 70, "Scale stretches to the box"},
        {41, 41, false, true, true, 100, 110, 41, 20, "int(41 / 2) = 20 high, int(100 + 10.5) top"},
    };
    // Each case starts from a black canvas so RectIs can check the picture's area and the black
    // around it.
    for (const auto& c : cases) {
        s.FillCanvas(Rgb{0, 0, 0});
        ASSERT_TRUE(
            s.DisplayImage("images/key_enter.png", 100, 100, c.sx, c.sy, c.scale, c.centerX, c.centerY));
        SDL_Surface* canvas = s.Canvas();
        EXPECT_TRUE(RectIs(canvas, c.x, c.y, c.wd, c.ht, kLogo, Rgb{0, 0, 0})) << c.why;
    }
}

TEST(Clicks, InsideIncludesTheEdgesAndOnlyClicksCount) {
    // The zone starts at 10, 20 with width 30 and height 40, and both far edges count: x from 10
    // to 40 and y from 20 to 60 are inside, one pixel more than the width and height.
    const Zone zone{10, 20, 30, 40};
    struct Case {
        InputEvent input;
        bool inside;
        const char* why;
    } cases[] = {
        {InputEvent::Click(25, 30), true, "middle"},
        {InputEvent::Click(10, 20), true, "top left corner"},
        {InputEvent::Click(40, 60), true, "right and bottom edges are inside"},
        {InputEvent::Click(41, 30), false, "one past the right edge"},
        {InputEvent::Click(25, 61), false, "one past the bottom edge"},
        {InputEvent::Click(9, 30), false, "left of the zone"},
        {InputEvent("enter"), false, "a key is never a click"},
        {InputEvent(5), false, "nor a digit"},
    };
    for (const auto& c : cases) EXPECT_EQ(CScreen::IsClicked(zone, c.input), c.inside) << c.why;
    // A zone given as nullopt matches no click.
    EXPECT_FALSE(CScreen::IsClicked(std::nullopt, InputEvent::Click(25, 30))) << "no zone";
}

// The window shown again (another desktop, minimised and restored) shows the kept canvas.
TEST(ScreenWindow, ShownExposedOrRestoredWindowShowsTheCanvasAgain) {
    struct Case {
        Uint8 event;
        bool presents;
        const char* why;
    } cases[] = {
        {SDL_WINDOWEVENT_EXPOSED, true, "exposed"},
        {SDL_WINDOWEVENT_SHOWN, true, "shown"},
        {SDL_WINDOWEVENT_RESTORED, true, "restored"},
        {SDL_WINDOWEVENT_MOVED, false, "moved: nothing was lost"},
    };
    for (const auto& c : cases) {
        // Each case builds its own screen so the events of one cannot touch the next.
        ScreenWorld w;
        CScreen& s = w.S();
        s.DisplayBackground();
        s.BlitRect(100, 100, 300, 200, Rgb{250, 0, 0});
        s.UpdateScreen();
        WindowMirror shown(s);
        SDL_Surface* ws = shown.Surface();
        SDL_FillRect(ws, nullptr, SDL_MapRGB(ws->format, 0, 0, 0));  // what the window lost
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = c.event;
        e.window.windowID = SDL_GetWindowID(s.Window());
        // The check runs right after the push, with no event loop turned by the test, so any
        // redraw has to happen when the event is pushed.
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        const bool same =
            Region(ws, 0, 0, ws->w, ws->h) == Region(s.Canvas(), 0, 0, s.Canvas()->w, s.Canvas()->h);
        EXPECT_EQ(same, c.presents) << c.why;
        // Events left in the queue are dropped before the next case.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

// A built-in font that cannot be opened, or opens and cannot draw, is a missing dependency.
TEST(ScreenWindow, UnusableBuiltInFontEndsWithTheFatalLinesNamingIt) {
    struct Case {
        std::string file;
        std::size_t keep;  // bytes kept of the real font; 0: no file at all
        const char* why;
    } cases[] = {
        {"fonts/Purisa.ttf", 0, "missing default font"},
        {"fonts/Purisa.ttf", 2000, "default font cut short"},
        {"fonts/Digital.ttf", 0, "missing digit font"},
        {"fonts/Digital.ttf", 300, "digit font cut short"},
    };
    for (const auto& c : cases) {
        WorkDir dir;
        // The fonts in the work folder are links to the real files: the link is removed, and for a
        // cut case a plain file holding the first keep bytes of the real font takes its place.
        const fs::path real = fs::read_symlink(c.file);
        fs::remove(c.file);
        if (c.keep > 0) {
            std::ifstream in(real, std::ios::binary);
            std::string bytes(c.keep, '\0');
            in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            std::ofstream(c.file, std::ios::binary) << bytes;
        }
        Settings settings;
        GTLocale lang(settings.logs, settings.config);
        try {
            CScreen screen(settings.config, settings.logs, lang);
            ADD_FAILURE() << c.why << ": the screen opened";
        } catch (const ExitRequest& e) {
            EXPECT_EQ(e.Status(), 1) << c.why;
        }
        const std::string log = settings.log.str();
        // The FATAL block names the font's relative path and then its reason, which is left open
        // after the parenthesis.
        EXPECT_TRUE(Contains(
            log, "[FATAL] Unable to load following dependancies :\n[FATAL] Missing : font " + c.file + " ("))
            << c.why << "\n"
            << log;
        EXPECT_TRUE(Contains(log, "[FATAL] Unable to run Ondrel without them.")) << c.why;
    }
}

// Without an audio device the mixer cannot open; the audio subsystem is then shut down so
// that no hot-plug thread keeps polling for sound cards.
TEST(ScreenWindow, MixerThatCannotOpenLeavesNoAudioSubsystem) {
    // ALSA is forced as the audio driver; the test is skipped when a sound card opens, or when the
    // mixer's warning is absent and the failure it checks never happened.
    EnvVar driver("SDL_AUDIODRIVER", "alsa");
    ScreenWorld w;
    if (w.S().AudioOn()) GTEST_SKIP() << "this machine has a sound card";
    if (!Contains(w.Log(), "[WARNING] Unable to open the audio device, playing without sound : "))
        GTEST_SKIP() << "the audio subsystem did not start here:\n" << w.Log();
    // SDL_WasInit reports 0 for audio once the subsystem has been shut down after the failed open.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

}  // namespace
