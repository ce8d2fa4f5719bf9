// Writes pictures of a scoreboard and of a message band into the build folder
// (screen-snapshots/), drawn with the program's own data when the build has made it,
// so that anyone can look at what the players will see.
#include <cstdlib>

#include "ScreenWorld.h"
#include "core/Clock.h"

namespace {

// The folder the snapshots go to: the build folder (the tests' working folder).
fs::path SnapshotDir() {
    // An unset or empty ONDREL_BINARY_DIR falls back to the current working folder, so running the
    // test by hand from the build folder still puts the pictures there.
    const char* bin = std::getenv("ONDREL_BINARY_DIR");
    return fs::path(bin && *bin ? bin : fs::current_path().string()) / "screen-snapshots";
}

// The build's own data when it is there, else the tests' small fixtures.
struct SnapshotWorld {
    // When both the font and the background are present, the screen starts on them as they stand;
    // when either is missing, the WorkDir is made first, and it changes the working folder. It
    // comes before the locale and the screen so that both start inside the fixture folder.
    SnapshotWorld() {
        if (!fs::exists("fonts/Purisa.ttf") || !fs::exists("images/background.png"))
            work = std::make_unique<WorkDir>();
        lang = std::make_unique<GTLocale>(settings.logs, settings.config);
        screen = std::make_unique<CScreen>(settings.config, settings.logs, *lang);
    }
    // Declared first and so destroyed last: the screen and the locale are gone before the WorkDir
    // puts the old working folder back and removes its own.
    std::unique_ptr<WorkDir> work;
    Settings settings;
    std::unique_ptr<GTLocale> lang;
    std::unique_ptr<CScreen> screen;
};

// Checks that the PNG on disk really holds the canvas: it saves the picture, loads it back and
// compares the colours pixel by pixel. A failed ASSERT here returns only from this helper, so the
// test goes on to the next snapshot.
void SaveAndCheck(SDL_Surface* canvas, const fs::path& file) {
    fs::create_directories(file.parent_path());
    ASSERT_EQ(IMG_SavePNG(canvas, file.c_str()), 0) << IMG_GetError();
    SurfacePtr back(IMG_Load(file.c_str()));
    ASSERT_TRUE(back) << IMG_GetError();
    // The loaded picture may come back in another pixel layout, and Region compares raw masked
    // words, so both sides must share the canvas format first.
    SurfacePtr same(SDL_ConvertSurfaceFormat(back.get(), canvas->format->format, 0));
    ASSERT_EQ(same->w, canvas->w);
    ASSERT_EQ(same->h, canvas->h);
    EXPECT_EQ(Region(same.get(), 0, 0, same->w, same->h), Region(canvas, 0, 0, canvas->w, canvas->h));
}

// Without a colour, the two-argument cell is made; Txt("FRZ", "red") gives the only coloured cell
// of the board.
ColumnCell Txt(const std::string& t, const char* colour = nullptr) {
    return colour ? ColumnCell(t, "str", colour) : ColumnCell(t, "str");
}
ColumnCell Num(Number n) {
    return ColumnCell(n, "int");
}

TEST(Snapshot, FourPlayerX01ScoreboardAndMessageBand) {
    // The manual clock is set here and switched back on the last line, so it also covers the waits
    // of the drawing calls.
    TheClock().SetManual(true);
    SnapshotWorld w;
    CScreen& s = *w.screen;
    s.selectedgame = "Ho_One";
    s.GameOpts = GameOptions{{"startingat", std::string("501")},
                             {"Max_Round", std::string("20")},
                             {"double_in", std::string("False")},
                             {"double_out", std::string("True")}};
    auto players =
        MakePlayers(w.settings.config, {{"Alice",
                                         141,
                                         {Txt("T20"), Txt("T19"), Txt(""), Txt(""), Num(120),
                                          Num(Number::Decimal(16.67)), Num(Number::Decimal(50.0))}},
                                        {"Bob",
                                         262,
                                         {Txt("S5"), Txt("D1"), Txt("S20"), Txt("FRZ", "red"), Num(27),
                                          Num(Number::Decimal(11.5)), Num(Number::Decimal(34.5))}},
                                        {"Charlotte",
                                         301,
                                         {Txt(""), Txt(""), Txt(""), Txt(""), Num(0),
                                          Num(Number::Decimal(12.0)), Num(Number::Decimal(40.0))}},
                                        {"Dave",
                                         87,
                                         {Txt("SB"), Txt(""), Txt(""), Txt(""), Num(25),
                                          Num(Number::Decimal(18.2)), Num(Number::Decimal(54.6))}}});
    // The seven labels line up with the seven cells each player was given, and the empty fourth
    // label sits over the fourth cell, where Bob's red "FRZ" shows.
    s.RefreshGameScreen(players, 6, 20, 2, 3, "Ho_One.png", {"D1", "D2", "D3", "", "Rnd", "PPD", "PPR"}, 0);
    SaveAndCheck(s.Canvas(), SnapshotDir() / "scoreboard-x01.png");

    // Drawn on the same canvas after the scoreboard has been saved, so the second picture shows
    // the band over the board.
    s.InfoMessage({"Alice : Go ! "}, 0, "", "middle", "big");
    SaveAndCheck(s.Canvas(), SnapshotDir() / "message-band.png");
    TheClock().SetManual(false);
}

}  // namespace
