#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "config/CLogs.h"
#include "screen/CScreen.h"

namespace {

int I(double v) {
    return static_cast<int>(v);
}

constexpr std::size_t kMaxScaled = 200;

bool Opaque(SDL_Surface* argb) {
    SDL_LockSurface(argb);
    bool opaque = true;
    for (int y = 0; y < argb->h && opaque; ++y) {
        const auto* row =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
        for (int x = 0; x < argb->w; ++x)
            if ((row[x] & argb->format->Amask) != argb->format->Amask) {
                opaque = false;
                break;
            }
    }
    SDL_UnlockSurface(argb);
    return opaque;
}

// Width and height from a PNG file's header, read without decoding; nothing for another format.
std::optional<std::pair<long long, long long>> PngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24] = {};
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(signature, signature + 8, head) || std::string(head + 12, head + 16) != "IHDR")
        return std::nullopt;
    auto be32 = [&](int at) {
        return static_cast<long long>(head[at]) << 24 | static_cast<long long>(head[at + 1]) << 16 |
               static_cast<long long>(head[at + 2]) << 8 | static_cast<long long>(head[at + 3]);
    };
    return std::make_pair(be32(16), be32(20));
}

}  // namespace

// No window of this program shows more than the desktop: a picture of more than four
// times its pixels gives nothing a smaller one would not, and decoding it may take gigabytes.
long long CScreen::MaxPicturePixels() const {
    long long w = std::max(res.x, 1920), h = std::max(res.y, 1080);
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        w = std::max<long long>(w, mode.w);
        h = std::max<long long>(h, mode.h);
    }
    return 4 * w * h;
}

Made<SurfacePtr> CScreen::DecodePicture(const std::string& path) const {
    if (auto size = PngSize(path); size && size->first * size->second > MaxPicturePixels()) {
        Made<SurfacePtr> refused;
        refused.error =
            fmt::format("a picture of {}x{} is larger than the window can use", size->first, size->second);
        return refused;
    }
    auto loaded = LoadPicture(path);
    if (loaded && static_cast<long long>(loaded.handle->w) * loaded.handle->h > MaxPicturePixels()) {
        Made<SurfacePtr> refused;
        refused.error = fmt::format("a picture of {}x{} is larger than the window can use", loaded.handle->w,
                                    loaded.handle->h);
        return refused;
    }
    return loaded;
}

std::string CScreen::ImagePath(const std::string& name) const {
    return GetPathOfFile("images", name).value_or(DataDirs::File("images", name));
}

SDL_Surface* CScreen::CachedImage(const std::string& imagepath) {
    auto it = imagecache.find(imagepath);
    if (it != imagecache.end()) return it->second.get();
    // A picture that could not be loaded is said once; it is not tried again.
    if (failedImages_.count(imagepath)) return nullptr;
    Logs.Log("DEBUG", fmt::format("Inserting image into cache {}", imagepath));
    auto loaded = DecodePicture(imagepath);
    // A damaged picture of the user's own folder gives way to the built-in one.
    if (!loaded) {
        const char* home = std::getenv("HOME");
        const std::string userDir = fmt::format("{}/.ondrel/images/", home ? home : "");
        if (home && imagepath.rfind(userDir, 0) == 0) {
            const std::string builtIn = DataDirs::File("images", imagepath.substr(userDir.size()));
            auto fallback = DecodePicture(builtIn);
            if (fallback) {
                Logs.Log("WARNING",
                         fmt::format("Unable to load image {}. Error was {}. Using the built-in {} instead.",
                                     imagepath, loaded.error, builtIn));
                loaded = std::move(fallback);
            }
        }
    }
    Made<SurfacePtr> kept;
    // A picture without transparent pixels is kept in the canvas's own format: drawing
    // it is then a plain copy (a full-window background every refresh).
    if (loaded && loaded.handle->format->Amask == 0 && !loaded.handle->format->palette &&
        !SDL_HasColorKey(loaded.handle.get())) {
        kept = ConvertSurface(loaded.handle.get(), canvas_->format->format);
    } else if (loaded) {
        kept = ConvertSurface(loaded.handle.get(), SDL_PIXELFORMAT_ARGB8888);
        if (kept && Opaque(kept.handle.get()))
            kept = ConvertSurface(kept.handle.get(), canvas_->format->format);
    }
    if (!kept) {
        Logs.Log("WARNING", fmt::format("Unable to load image {}. Error was {}.", imagepath,
                                        loaded ? kept.error : loaded.error));
        failedImages_.insert(imagepath);
        return nullptr;
    }
    const bool hasAlpha = kept.handle->format->Amask != 0;
    SDL_SetSurfaceBlendMode(kept.handle.get(), hasAlpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    return imagecache.emplace(imagepath, std::move(kept.handle)).first->second.get();
}

bool CScreen::DisplayImage(const std::string& imagepath, double X, double Y, double SX, double SY, bool Scale,
                           bool CenterX, bool CenterY) {
    if (Scale && canvas_ && I(X) == 0 && I(Y) == 0 && I(SX) == res.x && I(SY) == res.y) {
        SDL_Surface* whole = WindowSized(imagepath);
        if (!whole) return false;
        Damage(0, 0, res.x, res.y);
        SDL_BlitSurface(whole, nullptr, canvas_, nullptr);
        return true;
    }
    SDL_Surface* pic = CachedImage(imagepath);
    if (!pic) return false;
    const double p = static_cast<double>(pic->w) / pic->h;
    int dw = 0, dh = 0;
    if (Scale && SX != 0 && SY != 0) {
        dw = I(SX);
        dh = I(SY);
    } else if (I(SX / p) <= I(SY)) {
        dw = I(SX);
        dh = I(SX / p);
    } else {
        dw = I(SY * p);
        dh = I(SY);
    }
    const int left = CenterX ? I(X + (SX - dw) / 2) : I(X);
    const int top = CenterY ? I(Y + (SY - dh) / 2) : I(Y);
    if (dw <= 0 || dh <= 0) return true;
    SDL_Surface* drawn = Scaled(imagepath, pic, dw, dh);
    if (!drawn) return false;
    SDL_Rect dst{left, top, dw, dh};
    Damage(dst.x, dst.y, dst.w, dst.h);
    SDL_BlitSurface(drawn, nullptr, canvas_, &dst);
    return true;
}

// A background is drawn at the window's size only: its decoded source (4 MB at 1280x800)
// is let go once stretched, and decoded again only for a new window size.
SDL_Surface* CScreen::WindowSized(const std::string& imagepath) {
    if (auto it = scaledcache_.find(std::make_tuple(imagepath, res.x, res.y)); it != scaledcache_.end())
        return it->second.get();
    SDL_Surface* pic = CachedImage(imagepath);
    if (!pic) return nullptr;
    SDL_Surface* whole = Scaled(imagepath, pic, res.x, res.y);
    if (whole && whole != pic) imagecache.erase(imagepath);
    return whole;
}

// Plain (nearest) scaling, kept by size: the same logo or dart is drawn at the same
// size at every refresh, and scaling it anew each time is most of a refresh's cost.
SDL_Surface* CScreen::Scaled(const std::string& path, SDL_Surface* source, int w, int h) {
    if (w == source->w && h == source->h) return source;
    auto key = std::make_tuple(path, w, h);
    if (auto it = scaledcache_.find(key); it != scaledcache_.end()) return it->second.get();
    auto made = MakeSurface(w, h, source->format->format);
    if (!made) return nullptr;
    SDL_BlendMode mode;
    SDL_GetSurfaceBlendMode(source, &mode);
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_BlitScaled(source, nullptr, made.handle.get(), nullptr);
    SDL_SetSurfaceBlendMode(source, mode);
    SDL_SetSurfaceBlendMode(made.handle.get(), mode);
    // Window-sized copies stay: their sources are gone, and decoding one again takes a frame.
    if (scaledcache_.size() >= kMaxScaled)
        std::erase_if(scaledcache_, [this](const auto& entry) {
            return std::get<1>(entry.first) != res.x || std::get<2>(entry.first) != res.y;
        });
    return scaledcache_.emplace(std::move(key), std::move(made.handle)).first->second.get();
}

void CScreen::DisplayBackground(const std::string& bgimage) {
    if (auto fill = Role("bg-global")) {
        FillCanvas(*fill);
        return;
    }
    DisplayImage(ImagePath(bgimage), 0, 0, res.x, res.y, true);
}

bool CScreen::BackgroundCoversWindow(const std::string& bgimage) const {
    if (Role("bg-global")) return true;
    const std::string path = ImagePath(bgimage);
    if (auto it = scaledcache_.find(std::make_tuple(path, res.x, res.y)); it != scaledcache_.end())
        return it->second->format->Amask == 0;
    auto it = imagecache.find(path);
    return it != imagecache.end() && it->second->format->Amask == 0;
}
