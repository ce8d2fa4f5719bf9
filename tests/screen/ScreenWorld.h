#pragma once
// ScreenWorld: the real CScreen on SDL's dummy drivers, started in a temporary working
// folder that holds the two fonts and small pictures and sounds made by the test (plain
// colours and distinct lengths, so probes can tell them apart), with a temporary HOME.
// Pixel helpers read the canvas.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "config/GTLocale.h"
#include "core/CPlayer.h"
#include "screen/CScreen.h"
#include "support/Settings.h"

namespace fs = std::filesystem;

inline void PrintTo(const Rgb& c, std::ostream* os) {
    *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// ---- fixture data

// Colours of the test pictures.
inline constexpr Rgb kBackground{40, 60, 80};
inline constexpr Rgb kLogo{20, 200, 40};
inline constexpr Rgb kTarget{230, 30, 30};
inline constexpr Rgb kSkull{150, 20, 160};
inline constexpr Rgb kDart{250, 250, 20};

// Writes a w x h PNG of one colour (opaque).
inline void WritePng(const fs::path& file, int w, int h, Rgb c) {
    fs::create_directories(file.parent_path());
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, c.r, c.g, c.b, 255));
    IMG_SavePNG(s, file.c_str());
    SDL_FreeSurface(s);
}

// Writes a silent sound of that length. The mixer recognises a file by its content, so
// a RIFF/WAVE body under the ".ogg" name the program looks for loads the same way.
inline void WriteSound(const fs::path& file, int ms) {
    fs::create_directories(file.parent_path());
    const std::uint32_t rate = 22050, frames = rate * static_cast<std::uint32_t>(ms) / 1000;
    const std::uint32_t data = frames * 2;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + data);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(data);
    std::vector<char> silence(data, 0);
    out.write(silence.data(), static_cast<std::streamsize>(silence.size()));
}

// Lengths of the test sounds, all different so a playing chunk tells which one it is.
inline const std::map<std::string, int>& SoundLengths() {
    static const std::map<std::string, int> lengths{{"beep1", 1500},   {"bullseye", 1600}, {"double", 1700},
                                                    {"triple", 1800},  {"winneris", 1900}, {"you", 2000},
                                                    {"niceshot", 1400}};
    return lengths;
}

// A temporary folder, removed afterwards.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "ondrel-tmp-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

// A temporary working folder for one test; the previous one comes back afterwards.
class WorkDir {
  public:
    WorkDir() : old_(fs::current_path()) {
        std::string tmpl = (fs::temp_directory_path() / "ondrel-work-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
        fs::create_directories(path_ / "fonts");
        fs::create_symlink("/usr/share/fonts/truetype/tlwg/Purisa.ttf", path_ / "fonts/Purisa.ttf");
        fs::create_symlink("/usr/share/fonts/truetype/dseg/DSEG7Classic-Bold.ttf",
                           path_ / "fonts/Digital.ttf");
        WritePng(path_ / "images/background.png", 40, 28, kBackground);
        WritePng(path_ / "images/icon_white.png", 16, 16, kLogo);
        WritePng(path_ / "images/Sample_game.png", 100, 50, kLogo);
        WritePng(path_ / "images/target.png", 20, 20, kTarget);
        WritePng(path_ / "images/killer_skull1.png", 30, 30, kSkull);
        WritePng(path_ / "images/key_enter.png", 20, 10, kLogo);
        WritePng(path_ / "images/dart1.png", 30, 10, kDart);
        WritePng(path_ / "images/dart2.png", 30, 10, kDart);
        for (const auto& [id, ms] : SoundLengths()) WriteSound(path_ / "sounds" / (id + ".ogg"), ms);
        fs::current_path(path_);
    }
    ~WorkDir() {
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(path_, ec);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    const fs::path& Path() const { return path_; }

  private:
    fs::path old_;
    fs::path path_;
};

struct ScreenWorld {
    explicit ScreenWorld(const std::vector<std::string>& args = {}) : settings("", args) {
        lang = std::make_unique<GTLocale>(settings.logs, settings.config);
        screen = std::make_unique<CScreen>(settings.config, settings.logs, *lang);
    }
    CScreen& S() { return *screen; }
    std::string Log() const { return settings.log.str(); }
    void ClearLog() { settings.log.str(""); }
    fs::path Home() const { return settings.home.Path(); }

    WorkDir work;
    Settings settings;
    std::unique_ptr<GTLocale> lang;
    std::unique_ptr<CScreen> screen;
};

// ---- players

struct PlayerRow {
    PlayerRow(std::string n, long long s = 0, std::vector<ColumnCell> c = {})
        : name(std::move(n)), score(s), cells(std::move(c)) {}
    std::string name;
    long long score;
    std::vector<ColumnCell> cells;  // replaces the first cells
};

inline PlayerList MakePlayers(const CConfig& config, const std::vector<PlayerRow>& rows) {
    PlayerList list;
    const int n = static_cast<int>(rows.size());
    for (int i = 0; i < n; ++i) {
        auto p = std::make_unique<CPlayer>(i, n, config, Resolution{});
        p->PlayerName = rows[static_cast<std::size_t>(i)].name;
        p->score = Number(rows[static_cast<std::size_t>(i)].score);
        const auto& cells = rows[static_cast<std::size_t>(i)].cells;
        for (std::size_t c = 0; c < cells.size() && c < p->LSTColVal.size(); ++c) p->LSTColVal[c] = cells[c];
        list.Add(std::move(p));
    }
    return list;
}

// ---- pixels

inline Rgb PixelAt(SDL_Surface* s, int x, int y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
    Rgb c;
    SDL_GetRGB(row[x], s->format, &c.r, &c.g, &c.b);
    return c;
}

// The colour SDL's blending gives for `src` at opacity a over `dst`, to within rounding.
inline Rgb Blend(Rgb src, Rgb dst, int a) {
    auto mix = [a](int s, int d) { return static_cast<std::uint8_t>((s * a + d * (255 - a)) / 255); };
    return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b)};
}

inline bool Near(Rgb a, Rgb b, int tol = 3) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

inline ::testing::AssertionResult ColourAt(SDL_Surface* s, int x, int y, Rgb expected, int tol = 3) {
    const Rgb got = PixelAt(s, x, y);
    if (Near(got, expected, tol)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << ::testing::PrintToString(got) << ", expected "
           << ::testing::PrintToString(expected);
}

// The rectangle x, y, w, h is `inside` at its four corners and `outside` just past each edge.
inline ::testing::AssertionResult RectIs(SDL_Surface* s, int x, int y, int w, int h, Rgb inside,
                                         Rgb outside) {
    const int r = x + w - 1, b = y + h - 1;
    struct Probe {
        int x, y;
        Rgb c;
    } probes[] = {{x, y, inside},      {r, y, inside},      {x, b, inside},      {r, b, inside},
                  {x - 1, y, outside}, {r + 1, b, outside}, {x, y - 1, outside}, {r, b + 1, outside}};
    for (const auto& p : probes) {
        if (p.x < 0 || p.y < 0 || p.x >= s->w || p.y >= s->h) continue;
        if (auto res = ColourAt(s, p.x, p.y, p.c); !res) return res;
    }
    return ::testing::AssertionSuccess();
}

// How many pixels of the region have exactly that colour.
inline int CountColour(SDL_Surface* s, int x, int y, int w, int h, Rgb c) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (PixelAt(s, i, j) == c) ++n;
    return n;
}

// The colours of a region (the unused byte of the pixels left out), to compare two drawings.
inline std::vector<Uint32> Region(SDL_Surface* s, int x, int y, int w, int h) {
    const Uint32 mask = s->format->Rmask | s->format->Gmask | s->format->Bmask;
    std::vector<Uint32> px;
    for (int j = y; j < y + h; ++j) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + j * s->pitch);
        for (int i = x; i < x + w; ++i) px.push_back(row[i] & mask);
    }
    return px;
}

// What the window shows. The canvas is the window's own surface, so this copy of it takes
// only what each present shows, as the display does: a mark put in it stays until a
// present covers it, and a part drawn but not presented shows as a difference.
class WindowMirror {
public:
    explicit WindowMirror(CScreen& s) : s_(s) {
        Take(s.Canvas());
        s.WatchPresents([this](SDL_Surface* canvas, const std::vector<SDL_Rect>& areas) {
            if (canvas->w != shown_->w || canvas->h != shown_->h) {
                Take(canvas);
                return;
            }
            for (SDL_Rect r : areas) {
                SDL_Rect d = r;
                SDL_BlitSurface(canvas, &r, shown_.get(), &d);
            }
        });
    }
    ~WindowMirror() { s_.WatchPresents(nullptr); }
    WindowMirror(const WindowMirror&) = delete;
    WindowMirror& operator=(const WindowMirror&) = delete;
    SDL_Surface* Surface() const { return shown_.get(); }
    std::vector<Uint32> Pixels() const { return Region(shown_.get(), 0, 0, shown_->w, shown_->h); }

private:
    void Take(SDL_Surface* canvas) { shown_.reset(SDL_ConvertSurface(canvas, canvas->format, 0)); }
    CScreen& s_;
    SurfacePtr shown_;
};
