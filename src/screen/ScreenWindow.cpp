#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "config/CConfig.h"
#include "config/CLogs.h"
#include "core/Clock.h"
#include "core/Exit.h"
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
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
        video_ = true;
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
    CreateScreen();
    InitColorSet();
    DefineConstants();
    teaming_ = false;
    // Every screen starts from the background: decoding it here spares the first one.
    if (!Role("bg-global")) CachedImage(ImagePath("background.png"));
}

CScreen::~CScreen() {
    ReapSpeech();
    if (AudioOn()) Mix_HaltChannel(-1);
    playing_.clear();
    fonts_.Clear();
    textcache_.clear();
    board_.reset();
    scaledcache_.clear();
    imagecache.clear();
}

void CScreen::FatalDisplay(const std::string& component, const std::string& reason) {
    LogMissing(Logs, {fmt::format("{} ({})", component, reason)}, Config.wiki);
    throw ExitRequest(1);
}

// ---------------------------------------------------------------- window

void CScreen::CreateScreen(bool Toggle, std::optional<std::pair<int, int>> newresolution) {
    SurfacePtr saved;
    if (Toggle) {
        fullscreen = !fullscreen;
        if (canvas_) saved = ConvertSurface(canvas_.get(), canvas_->format->format).handle;
    }
    InitResolution(newresolution);
    DefineConstants();
    OpenWindow();
    if (saved) SDL_BlitSurface(saved.get(), nullptr, canvas_.get(), nullptr);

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
    const Uint32 format = ws ? ws->format->format : static_cast<Uint32>(SDL_PIXELFORMAT_RGB888);
    auto canvas = MakeSurface(res.x, res.y, format);
    auto scratch = MakeSurface(res.x, res.y, format);
    if (!canvas) FatalDisplay("SDL2 canvas", canvas.error);
    if (!scratch) FatalDisplay("SDL2 canvas", scratch.error);
    canvas_ = std::move(canvas.handle);
    board_.reset();
    scratch_ = std::move(scratch.handle);
    SDL_SetSurfaceBlendMode(canvas_.get(), SDL_BLENDMODE_NONE);
    SDL_SetSurfaceBlendMode(scratch_.get(), SDL_BLENDMODE_BLEND);
    SDL_FillRect(canvas_.get(), nullptr, SDL_MapRGB(canvas_->format, 0, 0, 0));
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
    ReapSpeech();
    SDL_Surface* ws = SDL_GetWindowSurface(window_.get());
    if (!ws) return;
    SDL_BlitSurface(canvas_.get(), nullptr, ws, nullptr);
    SDL_UpdateWindowSurface(window_.get());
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
