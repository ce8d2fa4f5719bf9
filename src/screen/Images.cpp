#include <fmt/format.h>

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

}  // namespace

std::string CScreen::ImagePath(const std::string& name) const {
    return GetPathOfFile("images", name).value_or(DataDirs::File("images", name));
}

SDL_Surface* CScreen::CachedImage(const std::string& imagepath) {
    auto it = imagecache.find(imagepath);
    if (it != imagecache.end()) return it->second.get();
    Logs.Log("DEBUG", fmt::format("Inserting image into cache {}", imagepath));
    auto loaded = LoadPicture(imagepath);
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
        return nullptr;
    }
    const bool hasAlpha = kept.handle->format->Amask != 0;
    SDL_SetSurfaceBlendMode(kept.handle.get(), hasAlpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    return imagecache.emplace(imagepath, std::move(kept.handle)).first->second.get();
}

bool CScreen::DisplayImage(const std::string& imagepath, double X, double Y, double SX, double SY, bool Scale,
                           bool CenterX, bool CenterY) {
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
    SDL_BlitSurface(drawn, nullptr, canvas_.get(), &dst);
    return true;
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
    if (scaledcache_.size() >= kMaxScaled) scaledcache_.clear();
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
    auto it = imagecache.find(ImagePath(bgimage));
    return it != imagecache.end() && it->second->format->Amask == 0;
}
