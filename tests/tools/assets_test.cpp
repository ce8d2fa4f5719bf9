// The data the window shows must be in the build folder (the program's working
// folder) under the names the program opens, and each file must be usable:
// pictures decode as PNG at a size and shape that suit the box they are drawn in,
// sounds decode as Ogg Vorbis and are short, audible and of even loudness, and
// the fonts open with the glyphs the screens draw.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/GameModule.h"

namespace fs = std::filesystem;

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct ChunkFree {
    void operator()(Mix_Chunk* c) const { Mix_FreeChunk(c); }
};
struct FontClose {
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceFree>;
using Chunk = std::unique_ptr<Mix_Chunk, ChunkFree>;
using Font = std::unique_ptr<TTF_Font, FontClose>;

std::string Head(const fs::path& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// ---------------------------------------------------------------- pictures

enum class Edges { Opaque, Transparent };

struct PictureCase {
    const char* name;
    int minW, minH;             // not blown up (nearest-neighbour scaling) at the default window
    double minAspect, maxAspect;  // width / height that fits the box it is drawn in
    Edges corners;
    const char* why;
};

// Boxes are those of a 1000 x 700 window, the default size.
constexpr double kLogo[2] = {2.5, 4.5};  // logo box 627 x 162 (two players) to 627 x 240 (twelve)
const PictureCase kPictures[] = {
    {"background.png", 1000, 700, 1.2, 1.9, Edges::Opaque, "stretched over the whole window, no holes"},
    {"icon_white.png", 32, 32, 1.0, 1.0, Edges::Transparent, "window icon: square, white on transparency"},
    {"key_enter.png", 16, 40, 0.3, 0.7, Edges::Transparent, "Enter button: a narrow, tall box (18 x 40)"},
    {"target.png", 84, 84, 1.0, 1.0, Edges::Transparent, "one dart left: square icons, 84 px in the full panel"},
    {"dart1.png", 333, 87, 3.0, 4.5, Edges::Transparent, "welcome animation box w/3 x h/8 (333 x 87)"},
    {"dart2.png", 333, 87, 3.0, 4.5, Edges::Transparent, "second frame of the same animation"},
    {"killer_santiag1.png", 81, 81, 1.0, 1.0, Edges::Transparent, "Killer cell picture: square box in the table"},
    {"killer_skull1.png", 81, 81, 1.0, 1.0, Edges::Transparent, "Killer cell picture: square box in the table"},
    {"321Zap_zlip.png", 81, 81, 1.0, 1.0, Edges::Transparent, "321 Zlip cell picture: square box in the table"},
    {"321_Zlip.png", 540, 162, kLogo[0], kLogo[1], Edges::Transparent, "game logo, also the game-list picture"},
    {"Cricket.png", 540, 162, kLogo[0], kLogo[1], Edges::Transparent, "game logo"},
    {"Ho_One.png", 540, 162, kLogo[0], kLogo[1], Edges::Transparent, "game logo"},
    {"Kapital.png", 540, 162, kLogo[0], kLogo[1], Edges::Transparent, "game logo"},
    {"Killer.png", 540, 162, kLogo[0], kLogo[1], Edges::Transparent, "game logo"},
    {"Kinito.png", 540, 162, kLogo[0], kLogo[1], Edges::Transparent, "game logo"},
    {"Practice.png", 540, 162, kLogo[0], kLogo[1], Edges::Transparent, "game logo"},
    {"Sample_game.png", 540, 162, kLogo[0], kLogo[1], Edges::Transparent, "game logo"},
    {"Shanghai.png", 540, 162, kLogo[0], kLogo[1], Edges::Transparent, "game logo"},
};

Uint8 AlphaAt(const SDL_Surface* s, int x, int y) {
    const auto* row = static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    Uint32 pixel = reinterpret_cast<const Uint32*>(row)[x];
    Uint8 r, g, b, a;
    SDL_GetRGBA(pixel, s->format, &r, &g, &b, &a);
    return a;
}

class AssetFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Decoding needs an open mixer; the dummy driver gives one on a machine
        // without a sound card.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_NE(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG, 0) << IMG_GetError();
        ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
        Mix_Init(MIX_INIT_OGG);
        // Decoded sounds come back as signed 16-bit mono at 44.1 kHz, easy to measure.
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 1, 1024), 0) << Mix_GetError();
    }
    static void TearDownTestSuite() {
        Mix_CloseAudio();
        Mix_Quit();
        TTF_Quit();
        IMG_Quit();
        SDL_Quit();
    }
};

TEST_F(AssetFiles, EveryPictureIsAPngOfASizeAndShapeThatSuitItsBox) {
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.why);
        const fs::path path = fs::path("images") / c.name;
        ASSERT_TRUE(fs::is_regular_file(path)) << "missing " << path;
        EXPECT_EQ(Head(path, 8), std::string("\x89PNG\r\n\x1a\n", 8));

        Surface loaded(IMG_Load(path.c_str()));
        ASSERT_TRUE(loaded) << IMG_GetError();
        Surface pic(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
        ASSERT_TRUE(pic) << SDL_GetError();

        EXPECT_GE(pic->w, c.minW);
        EXPECT_GE(pic->h, c.minH);
        const double aspect = static_cast<double>(pic->w) / pic->h;
        EXPECT_GE(aspect, c.minAspect - 0.01);
        EXPECT_LE(aspect, c.maxAspect + 0.01);

        const int xs[] = {0, pic->w - 1};
        const int ys[] = {0, pic->h - 1};
        for (int x : xs)
            for (int y : ys) {
                if (c.corners == Edges::Opaque)
                    EXPECT_EQ(AlphaAt(pic.get(), x, y), 255) << "corner " << x << "," << y;
                else
                    EXPECT_EQ(AlphaAt(pic.get(), x, y), 0) << "corner " << x << "," << y;
            }

        // Something is drawn: a tenth of the pixels at least is opaque.
        long opaque = 0;
        for (int y = 0; y < pic->h; ++y)
            for (int x = 0; x < pic->w; ++x) opaque += AlphaAt(pic.get(), x, y) > 200;
        EXPECT_GT(opaque * 10, static_cast<long>(pic->w) * pic->h);
    }
}

TEST_F(AssetFiles, TheTwoDartFramesHaveOneSize) {
    // Both frames are drawn into the same box one after the other; a size
    // difference would make the dart jump.
    Surface a(IMG_Load("images/dart1.png")), b(IMG_Load("images/dart2.png"));
    ASSERT_TRUE(a && b) << IMG_GetError();
    EXPECT_EQ(a->w, b->w);
    EXPECT_EQ(a->h, b->h);
}

TEST_F(AssetFiles, EveryGameModuleFindsItsLogoAndItsGameListPicture) {
    // The registry is the program's own list; a module added without a picture
    // would show an empty logo box.
    ASSERT_FALSE(GameModules().empty());
    for (const GameModule* m : GameModules()) {
        SCOPED_TRACE(m->name);
        EXPECT_TRUE(fs::is_regular_file(fs::path("images") / m->GameLogo)) << m->GameLogo;
        EXPECT_TRUE(fs::is_regular_file(fs::path("images") / (m->name + ".png")));
    }
}

TEST_F(AssetFiles, TheX01LogoNamesNoStartingScore) {
    // The logo stands over every x01 match, whatever its starting score: a "301" on it
    // contradicted "Starting score : 501" beside it.
    const char* source = std::getenv("ONDREL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream in(fs::path(source) / "assets/images/Ho_One.svg");
    ASSERT_TRUE(in);
    const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* start : {">301<", ">501<", ">701<", ">901<"}) EXPECT_EQ(svg.find(start), std::string::npos) << start;
    EXPECT_NE(svg.find(">x01<"), std::string::npos);
}

// ---------------------------------------------------------------- sounds

struct SoundCase {
    const char* id;
    double maxSeconds;
    const char* why;
};

constexpr double kShort = 4.0;  // an effect or a call, never a tune
const SoundCase kSounds[] = {
    {"beep1", 0.5, "default sound: every single hit and every volume step"},
    {"bullseye", kShort, "hit sound"},
    {"double", kShort, "hit sound"},
    {"triple", kShort, "hit sound"},
    {"winneris", 2.0, "the winner's name follows two seconds later"},
    {"you", kShort, "winner without a sayable name"},
    {"niceshot", kShort, "welcome animation"},
    {"shakeitbaby", kShort, "players shuffled"},
    {"goodchoice", kShort, "game chosen"},
    {"backup", kShort, "turn taken back"},
    {"whatamess", kShort, "bust, wasted dart"},
    {"ho_one_intro", kShort, "x01 start"},
    {"cricket", kShort, "Cricket start"},
    {"closed", kShort, "Cricket number closed"},
    {"chaussette", kShort, "Cricket turn without a mark"},
    {"buvetrille", kShort, "Cricket drink score"},
    {"shanghai_intro", kShort, "Shanghai start"},
    {"killerintro", kShort, "Killer start"},
    {"gunshotsimple", kShort, "Killer: a killer hits an opponent"},
    {"harmonica", kShort, "Killer: a player is out; the winner"},
    {"yiha", kShort, "Killer: a player becomes a killer"},
    {"kapitalintro", kShort, "Kapital start"},
    {"kapitalcontratok", kShort, "Kapital contract dart"},
    {"kapital3goodhits", kShort, "Kapital three good darts"},
    {"kapitalpressure", kShort, "Kapital hard contract on its way"},
    {"kapitalhardcontrat", 2.0, "played twice, two seconds apart"},
    {"kapitaldivision", kShort, "Kapital score halved"},
    {"kinitintro", kShort, "Kinito start"},
    {"kinito", kShort, "a kinito"},
    {"toohigh", kShort, "Kinito, 321 Zlip: over the target"},
    {"321Zlip_intro", kShort, "321 Zlip start"},
    {"zapdamn", kShort, "321 Zlip: a zlip"},
    {"practice_intro", kShort, "Practice start"},
};

// Checks the first Ogg page and the Vorbis identification header that it carries.
void ExpectOggVorbis(const fs::path& path) {
    const std::string head = Head(path, 64);
    ASSERT_GE(head.size(), 35u);
    EXPECT_EQ(head.substr(0, 4), "OggS");
    EXPECT_EQ(head[5] & 0x02, 0x02) << "the first page starts the stream";
    const std::size_t segments = static_cast<unsigned char>(head[26]);
    const std::size_t packet = 27 + segments;
    ASSERT_GE(head.size(), packet + 7);
    EXPECT_EQ(head.substr(packet, 7), std::string("\x01vorbis", 7));
}

TEST_F(AssetFiles, EverySoundIsAShortAudibleOggVorbisOfEvenLoudness) {
    int freq = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_EQ(Mix_QuerySpec(&freq, &format, &channels), 1);
    ASSERT_EQ(format, AUDIO_S16SYS);

    for (const SoundCase& c : kSounds) {
        SCOPED_TRACE(std::string(c.id) + ": " + c.why);
        const fs::path path = fs::path("sounds") / (std::string(c.id) + ".ogg");
        ASSERT_TRUE(fs::is_regular_file(path)) << "missing " << path;
        ExpectOggVorbis(path);

        Chunk chunk(Mix_LoadWAV(path.c_str()));
        ASSERT_TRUE(chunk) << Mix_GetError();
        const auto* samples = reinterpret_cast<const Sint16*>(chunk->abuf);
        const std::size_t count = chunk->alen / sizeof(Sint16);
        const double seconds = static_cast<double>(count) / channels / freq;
        EXPECT_GE(seconds, 0.1);
        EXPECT_LE(seconds, c.maxSeconds);

        int peak = 0;
        double sum = 0;
        for (std::size_t i = 0; i < count; ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
            sum += static_cast<double>(samples[i]) * samples[i];
        }
        const double rmsDb = 20 * std::log10(std::sqrt(sum / std::max<std::size_t>(count, 1)) / 32768.0);
        EXPECT_GT(peak, 3277) << "quieter than -20 dBFS at its loudest";
        EXPECT_LT(peak, 32767) << "clipped";
        // The recipes bring every sound to about -19 dB RMS (the default beep a
        // little softer); a sound far outside would be drowned out or startle.
        EXPECT_GT(rmsDb, -27.0);
        EXPECT_LT(rmsDb, -15.0);
    }
}

// ---------------------------------------------------------------- fonts

TEST_F(AssetFiles, TheTextFontHasTheLettersOfEveryLanguage) {
    Font font(TTF_OpenFont("fonts/Purisa.ttf", 24));
    ASSERT_TRUE(font) << TTF_GetError();
    EXPECT_STREQ(TTF_FontFaceFamilyName(font.get()), "Purisa");
    // ASCII plus the letters of the French, German and Spanish catalogues.
    std::vector<Uint32> glyphs;
    for (Uint32 ch = 0x20; ch < 0x7f; ++ch) glyphs.push_back(ch);
    for (Uint32 ch : {0xe0u, 0xe2u, 0xe7u, 0xe8u, 0xe9u, 0xeau, 0xebu, 0xeeu, 0xefu, 0xf4u, 0xf9u, 0xfbu, 0xe4u,
                      0xf6u, 0xfcu, 0xdfu, 0xc4u, 0xd6u, 0xdcu, 0xe1u, 0xedu, 0xf3u, 0xfau, 0xf1u, 0xbfu, 0xa1u,
                      0xc9u})
        glyphs.push_back(ch);
    for (Uint32 ch : glyphs) EXPECT_NE(TTF_GlyphIsProvided32(font.get(), ch), 0) << "U+" << std::hex << ch;
}

TEST_F(AssetFiles, TheDigitFontIsASevenSegmentFaceWithEveryDigit) {
    Font font(TTF_OpenFont("fonts/Digital.ttf", 48));
    ASSERT_TRUE(font) << TTF_GetError();
    const char* family = TTF_FontFaceFamilyName(font.get());
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(std::string(family).rfind("DSEG7", 0), 0u) << family;
    for (Uint32 ch = '0'; ch <= '9'; ++ch) EXPECT_NE(TTF_GlyphIsProvided32(font.get(), ch), 0) << char(ch);
    int w = 0, h = 0;
    ASSERT_EQ(TTF_SizeUTF8(font.get(), "20", &w, &h), 0);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
}

}  // namespace
