#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "config/CConfig.h"
#include "config/CLogs.h"
#include "core/Clock.h"
#include "core/Exit.h"
#include "core/PhaseTimes.h"
#include "core/PointTable.h"
#include "screen/CScreen.h"

namespace {

// A setting as a whole number; a bare command-line flag counts as 1.
long long WholeOr(const SettingValue& v, long long fallback) {
    if (v == SettingValue(true)) return 1;
    return v.IntOr(fallback);
}

// Without a display SDL quietly falls back to a driver that shows nothing; a program
// waiting for players in front of an invisible window has not started. Those drivers
// count only when asked for by name (tests, headless runs).
bool OnlyInvisibleDisplay() {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (asked && *asked) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy");
}

void LogMissing(CLogs& logs, const std::vector<std::string>& missing, const std::string& wiki) {
    logs.Log("FATAL", "Unable to load following dependancies :");
    for (const auto& m : missing) logs.Log("FATAL", fmt::format("Missing : {}", m));
    logs.Log("FATAL", fmt::format("Unable to run Ondrel without them. Please refer to the wiki : {}", wiki));
}

}  // namespace

// ---------------------------------------------------------------- SDL session

SdlSession::SdlSession(CLogs& logs, const std::string& wiki) {
    std::vector<std::string> missing;
    // The window is drawn in software and presented as a surface. Through an OpenGL
    // framebuffer (SDL's choice under X11) a machine without a graphics card loads a
    // software renderer: twice the start-up, three times the memory and fifteen times
    // the cost of a present. Default priority: the environment variable still decides.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        video_ = true;
        MarkPhase("video");
        if (OnlyInvisibleDisplay()) missing.push_back("SDL2 video (no display found)");
    } else {
        missing.push_back(fmt::format("SDL2 video ({})", SDL_GetError()));
    }
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) != 0)
        image_ = true;
    else
        missing.push_back(fmt::format("SDL2_image ({})", IMG_GetError()));
    if (TTF_Init() == 0)
        ttf_ = true;
    else
        missing.push_back(fmt::format("SDL2_ttf ({})", TTF_GetError()));
    if (!missing.empty()) {
        LogMissing(logs, missing, wiki);
        Shutdown();
        throw ExitRequest(1);
    }
    MarkPhase("image-ttf");
}

void SdlSession::StartSound(CLogs& logs) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logs.Log("WARNING",
                 fmt::format("Unable to start the sound system, playing without sound : {}", SDL_GetError()));
        return;
    }
    Mix_Init(MIX_INIT_OGG);
    mixer_ = true;
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        logs.Log("WARNING",
                 fmt::format("Unable to open the audio device, playing without sound : {}", Mix_GetError()));
        // A silent run needs no audio subsystem: left running, its hot-plug thread keeps
        // polling for sound cards.
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        mixer_ = false;
        return;
    }
    // Enough for the sounds of a busy turn; a sound that finds no free channel is not played.
    Mix_AllocateChannels(16);
    audio_ = true;
}

SdlSession::~SdlSession() {
    Shutdown();
}

void SdlSession::Shutdown() {
    if (audio_) {
        Mix_HaltChannel(-1);
        Mix_CloseAudio();
        audio_ = false;
    }
    if (mixer_) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        mixer_ = false;
    }
    if (ttf_) TTF_Quit();
    if (image_) IMG_Quit();
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ttf_ = image_ = video_ = false;
}

// ---------------------------------------------------------------- construction

CScreen::CScreen(CConfig& config, CLogs& logs, GTLocale& lang)
    : Config(config), Logs(logs), Lang(lang), session_(logs, config.wiki), fonts_(logs) {
    const auto& order = BoardOrder();
    for (std::size_t i = 0; i < order.size(); ++i) LSTOrder[order[i]] = static_cast<int>(i) + 1;

    SoundVolume = static_cast<int>(
        std::clamp<long long>(Config.GetValue("SectionGlobals", "soundvolume").IntOr(50), 0, 100));
    fullscreen = WholeOr(Config.GetValue("SectionGlobals", "fullscreen"), 0) == 1;
    CheckFonts();
    MarkPhase("fonts");
    CreateScreen();
    MarkPhase("window");
    InitColorSet();
    DefineConstants();
    teaming_ = false;
    SDL_AddEventWatch(&CScreen::OnWindowEvent, this);
    // The first frame as soon as the window is open: the background every screen starts
    // from. The surfaces the first scoreboard needs are made after it, not before.
    DisplayBackground();
    MarkPhase("background");
    UpdateScreen();
    Logs.Log("DEBUG", "First frame presented");
    MarkPhase("first-frame");
    // Sound devices take long to probe; nothing plays before the first frame anyway.
    session_.StartSound(Logs);
    MarkPhase("sound");
    PrepareWindowSurfaces();
    MarkPhase("surfaces");
}

CScreen::~CScreen() {
    SDL_DelEventWatch(&CScreen::OnWindowEvent, this);
    EndSpeech();
    if (AudioOn()) Mix_HaltChannel(-1);
    soundcache_.clear();
    fonts_.Clear();
    textcache_.clear();
    board_.reset();
    scaledcache_.clear();
    imagecache.clear();
    canvas_ = nullptr;
    ownCanvas_.reset();
}

void CScreen::FatalDisplay(const std::string& component, const std::string& reason) {
    LogMissing(Logs, {fmt::format("{} ({})", component, reason)}, Config.wiki);
    throw ExitRequest(1);
}

// A missing font leaves every screen without text, a damaged one can open and still draw
// nothing: each is opened, measured and drawn once here, before the window opens.
void CScreen::CheckFonts() {
    std::vector<std::string> missing;
    for (const std::string& file : {defaultfontpath, digitfontpath}) {
        auto font = OpenFont(file, 24);
        std::string reason = font ? "" : font.error;
        int w = 0, h = 0;
        if (font && (TTF_SizeUTF8(font.handle.get(), "0123456789", &w, &h) != 0 || w <= 0 || h <= 0))
            reason = fmt::format("cannot measure text ({})", TTF_GetError());
        if (font && reason.empty()) {
            auto drawn = RenderText(font.handle.get(), "0123456789", SDL_Color{255, 255, 255, 255});
            if (!drawn) reason = fmt::format("cannot draw text ({})", drawn.error);
        }
        if (!reason.empty()) missing.push_back(fmt::format("font {} ({})", file, reason));
    }
    if (missing.empty()) return;
    LogMissing(Logs, missing, Config.wiki);
    throw ExitRequest(1);
}

int CScreen::OnWindowEvent(void* self, SDL_Event* event) {
    if (event->type != SDL_WINDOWEVENT) return 1;
    auto* screen = static_cast<CScreen*>(self);
    const Uint8 what = event->window.event;
    // Sent as SDL lets the window surface go, whoever changed the size; its pixels are
    // freed by the next SDL_GetWindowSurface, which the canvas must not be drawn in then.
    if (what == SDL_WINDOWEVENT_SIZE_CHANGED && screen->window_ &&
        event->window.windowID == SDL_GetWindowID(screen->window_.get()))
        screen->windowSurfaceStale_ = true;
    if ((what == SDL_WINDOWEVENT_EXPOSED || what == SDL_WINDOWEVENT_SHOWN ||
         what == SDL_WINDOWEVENT_RESTORED) &&
        screen->window_ && event->window.windowID == SDL_GetWindowID(screen->window_.get()))
        screen->UpdateScreen();
    return 1;
}

// ---------------------------------------------------------------- window

void CScreen::CreateScreen(bool Toggle, std::optional<std::pair<int, int>> newresolution) {
    SurfacePtr saved;
    if (Toggle) {
        fullscreen = !fullscreen;
        if (canvas_) saved = ConvertSurface(canvas_, canvas_->format->format).handle;
    }
    InitResolution(newresolution);
    DefineConstants();
    OpenWindow();
    if (saved) SDL_BlitSurface(saved.get(), nullptr, canvas_, nullptr);
    // During construction the surfaces are made after the first frame.
    if (!ColorSet.empty()) PrepareWindowSurfaces();

    SDL_SetWindowTitle(window_.get(), fmt::format("Ondrel v.{}", Config.OndrelVersion).c_str());
    auto iconPath = GetPathOfFile("images", "icon_white.png");
    Made<SurfacePtr> icon;
    if (iconPath) icon = LoadPicture(*iconPath);
    if (icon)
        SDL_SetWindowIcon(window_.get(), icon.handle.get());
    else
        Logs.Log("WARNING", "Unable to load icon image.");
    SDL_SetModState(KMOD_NONE);
}

// The window is switched in place on a toggle or resize, so its caption, icon and cursor
// stay; only the canvas is made anew for the new size.
void CScreen::OpenWindow() {
    const Uint32 flags = fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE;
    if (!window_) {
        auto made = MakeWindow("Ondrel", res.x, res.y, flags);
        if (!made) FatalDisplay("SDL2 window", made.error);
        window_ = std::move(made.handle);
        SDL_SetWindowMinimumSize(window_.get(), resmin.x, resmin.y);
    } else {
        SDL_SetWindowFullscreen(window_.get(),
                                fullscreen ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
        if (!fullscreen) {
            SDL_SetWindowResizable(window_.get(), SDL_TRUE);
            SDL_SetWindowSize(window_.get(), res.x, res.y);
        }
    }
    SDL_Surface* ws = SDL_GetWindowSurface(window_.get());
    windowSurfaceStale_ = false;
    const Uint32 format = ws ? ws->format->format : static_cast<Uint32>(SDL_PIXELFORMAT_RGB888);
    const bool sameSize = canvasW_ == res.x && canvasH_ == res.y && canvasFormat_ == format;
    if (!sameSize && canvasW_ > 0) {
        // Surfaces the size of the window are made once per size: each new one costs a page
        // fault per 4 KiB the first time it is drawn on.
        // Pictures stretched to the old window size are no use at the new one: dragging a
        // window's edge would otherwise keep one 8 MB copy per size it went through.
        std::erase_if(scaledcache_, [w = canvasW_, h = canvasH_](const auto& entry) {
            return std::get<1>(entry.first) == w && std::get<2>(entry.first) == h;
        });
        // Texts and fonts are sized by the window too.
        textcache_.clear();
        fonts_.CloseFonts();
        board_.reset();
        scratch_.reset();
    }
    canvasW_ = res.x;
    canvasH_ = res.y;
    canvasFormat_ = format;
    // Cleared below anyway: what the canvas held is not worth a copy (a toggle saved it),
    // and the window surface it may have been is gone.
    canvas_ = nullptr;
    AdoptWindowSurface(ws);
    if (!canvas_) {
        // The window has not taken its new size yet (or has no surface): drawn apart, and
        // presented clipped until it has.
        if (!ownCanvas_ || ownCanvas_->w != res.x || ownCanvas_->h != res.y ||
            ownCanvas_->format->format != format) {
            ownCanvas_.reset();
            auto canvas = MakeSurface(res.x, res.y, format);
            if (!canvas) FatalDisplay("SDL2 canvas", canvas.error);
            ownCanvas_ = std::move(canvas.handle);
        }
        canvas_ = ownCanvas_.get();
    }
    SDL_SetSurfaceBlendMode(canvas_, SDL_BLENDMODE_NONE);
    SDL_FillRect(canvas_, nullptr, SDL_MapRGB(canvas_->format, 0, 0, 0));
    DamageAll();
}

void CScreen::AdoptWindowSurface(SDL_Surface* ws) {
    if (!ws || ws->w != canvasW_ || ws->h != canvasH_ || ws->format->format != canvasFormat_) return;
    if (canvas_ && canvas_ != ws) SDL_BlitSurface(canvas_, nullptr, ws, nullptr);
    canvas_ = ws;
    ownCanvas_.reset();
    SDL_SetSurfaceBlendMode(canvas_, SDL_BLENDMODE_NONE);
    PresentAll();
}

void CScreen::KeepCanvasApart() {
    if (!windowSurfaceStale_ || !DrawingInWindow()) return;
    auto copy = ConvertSurface(canvas_, canvas_->format->format);
    if (!copy) {
        // Nothing else can be drawn in: the picture is lost, the program goes on.
        Logs.Log("ERROR", fmt::format("Unable to keep the screen while the window changes size : {}", copy.error));
        auto blank = MakeSurface(canvasW_, canvasH_, canvasFormat_);
        if (!blank) FatalDisplay("SDL2 canvas", blank.error);
        copy = std::move(blank);
        DamageAll();
    }
    ownCanvas_ = std::move(copy.handle);
    canvas_ = ownCanvas_.get();
    SDL_SetSurfaceBlendMode(canvas_, SDL_BLENDMODE_NONE);
    PresentAll();
}

void CScreen::PrepareWindowSurfaces() {
    if (!canvas_) return;
    // Every screen starts from the background stretched to the window.
    if (!Role("bg-global")) WindowSized(ImagePath("background.png"));
}

bool CScreen::KeepBoardSurface() {
    if (!canvas_) return false;
    // Made when a game screen first keeps its board, not with the window: the menus and
    // the welcome never use it, and on a small computer 8 MB at 1920x1080 count.
    if (!board_ || board_->w != canvas_->w || board_->h != canvas_->h ||
        board_->format->format != canvas_->format->format) {
        board_ = MakeSurface(canvas_->w, canvas_->h, canvas_->format->format).handle;
        if (board_) SDL_SetSurfaceBlendMode(board_.get(), SDL_BLENDMODE_NONE);
        boardValid_ = false;
    }
    return board_ != nullptr;
}

void CScreen::InitResolution(std::optional<std::pair<int, int>> newresolution) {
    resmin = {200, 100};
    if (newresolution) {
        res = {newresolution->first, newresolution->second};
        Logs.Log("DEBUG", fmt::format("Using display mode : {}x{}", res.x, res.y));
    } else if (!fullscreen) {
        res.x = static_cast<int>(Config.GetValue("SectionGlobals", "resx").IntOr(1000));
        res.y = static_cast<int>(Config.GetValue("SectionGlobals", "resy").IntOr(700));
        Logs.Log("DEBUG", fmt::format("Using display mode : {}x{}", res.x, res.y));
    } else {
        SDL_DisplayMode mode{};
        const int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_.get())) : 0;
        if (SDL_GetDesktopDisplayMode(display, &mode) == 0) res = {mode.w, mode.h};
        Logs.Log("DEBUG", fmt::format("Ho yeah, going fullscreen : {}x{}", res.x, res.y));
    }
    if (res.x < resmin.x || res.y < resmin.y) {
        Logs.Log("WARNING", fmt::format("Cannot reduce resolution to something smaller than {}x{}, sorry.",
                                        resmin.x, resmin.y));
        res = resmin;
    }
}

void CScreen::InitColorSet() {
    ++colourGeneration_;
    const std::string name = Config.GetValue("SectionGlobals", "colorset").Text();
    if (const RoleColors* set = FindColorSet(name)) {
        ColorSet = *set;
        return;
    }
    Logs.Log("WARNING", fmt::format("The colorset \"{}\" does not exists ! Falling back to default ({}) ",
                                    name, "clear"));
    ColorSet = *FindColorSet("clear");
}

void CScreen::DefineConstants(std::optional<int> n) {
    const double w = res.x, h = res.y;
    // Player records never hold fewer than seven cells, nor more than 65; the table follows them.
    nbcol =
        static_cast<int>(std::clamp<long long>(Config.GetValue("SectionGlobals", "nbcol").IntOr(6), 6, 64));
    space = static_cast<int>(h / 200);
    topspace = space;
    bottomspace = space;
    boxheaders = static_cast<int>(h / 25);
    boxheight = static_cast<int>(h / 2.5);
    boxwidth = static_cast<int>(w / (nbcol + 5));
    pnsize = 2 * boxwidth;
    alpha = 210;
    screen_proportions = w / h;
    prop_limit = 1;
    if (!n || *n < 1) return;
    screen_top = boxheight - boxheaders - topspace - bottomspace;
    screen_bottom = static_cast<int>(h - screen_top - 2 * space);
    lineheight = std::min(static_cast<int>(screen_bottom / static_cast<double>(*n + 1)),
                          static_cast<int>(screen_bottom / 4.0));
    Position.clear();
    for (int p = 0; p < *n; ++p)
        Position.push_back(static_cast<int>(h - bottomspace - (*n - p) * lineheight));
}

void CScreen::UpdateScreen() {
    PresentAll();
    PresentChanged();
}

namespace {

// Past a few hundred pieces one copy of the whole is as cheap.
constexpr std::size_t kMaxPieces = 400;

// A text on its cell, or drawn again where it was, adds nothing to copy.
bool Covered(const std::vector<SDL_Rect>& areas, const SDL_Rect& r) {
    return std::any_of(areas.begin(), areas.end(), [&](const SDL_Rect& a) {
        return a.x <= r.x && a.y <= r.y && r.x + r.w <= a.x + a.w && r.y + r.h <= a.y + a.h;
    });
}

}  // namespace

void CScreen::Damage(int x, int y, int w, int h) {
    if (!canvas_) return;
    SDL_Rect r{x, y, w, h};
    const SDL_Rect whole{0, 0, canvas_->w, canvas_->h};
    if (!SDL_IntersectRect(&r, &whole, &r)) return;
    if (drawingPart_) {
        if (!Covered(*drawingPart_, r)) drawingPart_->push_back(r);
    } else if (!overBoardAll_ && !Covered(overBoard_, r)) {
        overBoard_.push_back(r);
        if (overBoard_.size() > kMaxPieces) {
            overBoardAll_ = true;
            overBoard_.clear();
        }
    }
    PresentArea(r);
}

void CScreen::PresentArea(const SDL_Rect& r) {
    if (damageAll_ || Covered(damage_, r)) return;
    damage_.push_back(r);
    if (damage_.size() > kMaxPieces) PresentAll();
}

void CScreen::PresentChanged() {
    ReapSpeech();
    if (!window_ || !canvas_) return;
    KeepCanvasApart();
    SDL_Surface* ws = SDL_GetWindowSurface(window_.get());
    if (!ws) return;
    windowSurfaceStale_ = false;
    // A new window surface holds nothing of what was presented before.
    if (ws != presentedTo_ || ws->w != canvas_->w || ws->h != canvas_->h) PresentAll();
    if (!DrawingInWindow()) AdoptWindowSurface(ws);
    const bool copy = canvas_ != ws;
    long long area = 0;
    for (const SDL_Rect& r : damage_) area += static_cast<long long>(r.w) * r.h;
    const bool whole = damageAll_ || area * 2 > static_cast<long long>(canvas_->w) * canvas_->h;
    if (whole) {
        if (copy) SDL_BlitSurface(canvas_, nullptr, ws, nullptr);
        SDL_UpdateWindowSurface(window_.get());
    } else if (!damage_.empty()) {
        for (SDL_Rect r : damage_) {
            SDL_Rect dst = r;
            if (copy) SDL_BlitSurface(canvas_, &r, ws, &dst);
        }
        SDL_UpdateWindowSurfaceRects(window_.get(), damage_.data(), static_cast<int>(damage_.size()));
    } else {
        return;  // nothing drawn since the last present
    }
    ++presents_;
    if (presentWatch_) presentWatch_(canvas_, whole ? std::vector<SDL_Rect>{{0, 0, ws->w, ws->h}} : damage_);
    presentedTo_ = ws;
    damage_.clear();
    damageAll_ = false;
}

// ---------------------------------------------------------------- files, clicks, colours

std::optional<std::string> CScreen::GetPathOfFile(const std::string& filefolder,
                                                  const std::string& filename) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (const char* home = std::getenv("HOME")) {
        std::string user = fmt::format("{}/.ondrel/{}/{}", home, filefolder, filename);
        if (fs::is_regular_file(user, ec)) return user;
    }
    std::string local = DataDirs::File(filefolder, filename);
    if (fs::exists(local, ec)) return local;
    return std::nullopt;
}

bool CScreen::IsClicked(const std::optional<Zone>& zone, const std::optional<ScreenPoint>& click) {
    if (!zone || !click) return false;
    return zone->x <= click->x && click->x <= zone->x + zone->w && zone->y <= click->y &&
           click->y <= zone->y + zone->h;
}

bool CScreen::IsClicked(const std::optional<Zone>& zone, const InputEvent& click) {
    if (!click.IsClick()) return false;
    const auto [x, y] = click.Position();
    return IsClicked(zone, ScreenPoint{x, y});
}

std::optional<Rgb> CScreen::Role(const std::string& role) const {
    if (const auto* c = ColorSet.Find(role)) return *c;
    return std::nullopt;
}

Rgb CScreen::TextRole(const std::string& role) const {
    if (auto c = Role(role)) return *c;
    if (auto w = Role("white")) return *w;
    return Rgb{0, 0, 0};
}

void CScreen::Pause(int ms) {
    TheClock().Pause(ms);
}
