#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "screen/CScreen.h"

namespace {
int I(double v) {
    return static_cast<int>(v);
}
Uint32 Map(SDL_Surface* s, Rgb c) {
    return SDL_MapRGB(s->format, c.r, c.g, c.b);
}

// A rectangle of one colour blended straight into a 32-bit canvas whose three colour
// bytes are the low 24 bits. A scoreboard blends about two million pixels per refresh;
// SDL's blitter reads a filled source surface for each of them and takes four times as long.
void BlendFill(SDL_Surface* canvas, SDL_Rect r, Uint32 colour, Uint32 a) {
    SDL_Rect whole{0, 0, canvas->w, canvas->h};
    if (!SDL_IntersectRect(&r, &whole, &r)) return;
    const Uint32 s1 = colour & 0xff00ff, s2 = colour & 0xff00;
    for (int y = r.y; y < r.y + r.h; ++y) {
        auto* p = reinterpret_cast<Uint32*>(static_cast<Uint8*>(canvas->pixels) + y * canvas->pitch) + r.x;
        for (int x = 0; x < r.w; ++x) {
            const Uint32 d = p[x];
            Uint32 d1 = d & 0xff00ff, d2 = d & 0xff00;
            d1 = (d1 + ((s1 - d1) * a >> 8)) & 0xff00ff;
            d2 = (d2 + ((s2 - d2) * a >> 8)) & 0xff00;
            p[x] = (d & 0xff000000) | d1 | d2;
        }
    }
}

constexpr std::size_t kMaxTexts = 3000;

bool DirectBlend(const SDL_Surface* canvas) {
    const SDL_PixelFormat* f = canvas->format;
    return f->BytesPerPixel == 4 && (f->Rmask | f->Gmask | f->Bmask) == 0xffffff && !SDL_MUSTLOCK(canvas);
}
}  // namespace

void CScreen::BlitRect(double X, double Y, double SX, double SY, std::optional<Rgb> Color, int Border,
                       std::optional<Rgb> BorderColor, std::optional<int> Alpha) {
    int opacity = Alpha.value_or(alpha);
    if (!Color) {
        // A panel role left unfilled: nothing visible is blended.
        Color = Role("black").value_or(Rgb{});
        opacity = 0;
    }
    opacity = std::clamp(opacity, 0, 255);
    const Rgb outline = BorderColor ? *BorderColor : Role("grey").value_or(Rgb{});
    const int x = I(X), y = I(Y), w = I(SX), h = I(SY);
    if ((opacity > 0 || Border > 0) && w > 0 && h > 0) Damage(x, y, w, h);
    if (opacity > 0 && w > 0 && h > 0 && DirectBlend(canvas_)) {
        BlendFill(canvas_, SDL_Rect{x, y, w, h}, Map(canvas_, *Color),
                  static_cast<Uint32>(opacity));
    } else if (opacity > 0 && w > 0 && h > 0) {
        // The scratch surface has no alpha channel: SDL's fast blitter applies the
        // surface-wide opacity, several times faster than a per-pixel alpha surface.
        // Canvases of the usual formats blend directly; this one is made when first needed.
        if (!scratch_ || scratch_->w < std::min(w, canvas_->w) || scratch_->h < std::min(h, canvas_->h)) {
            scratch_ = MakeSurface(canvas_->w, canvas_->h, canvas_->format->format).handle;
            if (!scratch_) return;
            SDL_SetSurfaceBlendMode(scratch_.get(), SDL_BLENDMODE_BLEND);
        }
        SDL_Rect src{0, 0, std::min(w, scratch_->w), std::min(h, scratch_->h)};
        SDL_Rect dst{x, y, src.w, src.h};
        SDL_FillRect(scratch_.get(), &src, Map(scratch_.get(), *Color));
        SDL_SetSurfaceAlphaMod(scratch_.get(), static_cast<Uint8>(opacity));
        SDL_BlitSurface(scratch_.get(), &src, canvas_, &dst);
    }
    if (Border > 0 && w > 0 && h > 0) {
        const int b = std::min({Border, w, h});
        SolidRect(x, y, w, b, outline);
        SolidRect(x, y + h - b, w, b, outline);
        SolidRect(x, y, b, h, outline);
        SolidRect(x + w - b, y, b, h, outline);
    }
}

void CScreen::SolidRect(double X, double Y, double SX, double SY, Rgb color) {
    SDL_Rect r{I(X), I(Y), I(SX), I(SY)};
    if (r.w <= 0 || r.h <= 0) return;
    Damage(r.x, r.y, r.w, r.h);
    SDL_FillRect(canvas_, &r, Map(canvas_, color));
}

void CScreen::FillCanvas(Rgb color) {
    SDL_FillRect(canvas_, nullptr, Map(canvas_, color));
    DamageAll();
}

// A thick line as spans across its main direction, one per step along it.
void CScreen::DrawLine(int x0, int y0, int x1, int y1, Rgb color, int width) {
    if (width < 1) return;
    const Uint32 c = Map(canvas_, color);
    const int dx = x1 - x0, dy = y1 - y0;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    const int half = width / 2;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    // Exactly the spans' area: the marks of neighbouring lines then stay apart.
    if (xMajor)
        Damage(std::min(x0, x1), std::min(y0, y1) - half, std::abs(dx) + 1, std::abs(dy) + width);
    else
        Damage(std::min(x0, x1) - half, std::min(y0, y1), std::abs(dx) + width, std::abs(dy) + 1);
    for (int i = 0; i <= steps; ++i) {
        const double t = steps == 0 ? 0.0 : static_cast<double>(i) / steps;
        const int px = static_cast<int>(std::lround(x0 + t * dx));
        const int py = static_cast<int>(std::lround(y0 + t * dy));
        SDL_Rect span = xMajor ? SDL_Rect{px, py - half, 1, width} : SDL_Rect{px - half, py, width, 1};
        SDL_FillRect(canvas_, &span, c);
    }
}

std::optional<TextFit> CScreen::ScaleTxt(const std::string& txt, double boxX, double boxY,
                                         std::optional<double> startingtextsize, const std::string& dafont,
                                         double divider, double step) {
    return fonts_.Fit(txt, boxX, boxY, startingtextsize.value_or(boxY),
                      dafont.empty() ? defaultfontpath : dafont, divider, step);
}

void CScreen::DrawText(const std::string& txt, int size, double x, double y, Rgb color,
                       const std::string& font) {
    if (txt.empty() || size <= 0) return;
    const std::string& file = font.empty() ? defaultfontpath : font;
    SDL_Surface* drawn = nullptr;
    SurfacePtr once;
    // Most texts of a refresh (names, headers, titles) are the same as last time: their
    // rendered pictures are kept, as the fonts are.
    const auto key = std::make_tuple(file, size, txt, Uint32(color.r) << 16 | Uint32(color.g) << 8 | color.b);
    if (auto it = textcache_.find(key); it != textcache_.end() && fonts_.Caching()) {
        drawn = it->second.get();
    } else {
        TTF_Font* f = fonts_.Font(file, size);
        if (!f) return;
        auto rendered = RenderText(f, txt, SDL_Color{color.r, color.g, color.b, 255});
        if (!rendered) return;
        if (fonts_.Caching()) {
            if (textcache_.size() >= kMaxTexts) textcache_.clear();
            drawn = textcache_.emplace(key, std::move(rendered.handle)).first->second.get();
        } else {
            once = std::move(rendered.handle);
            drawn = once.get();
        }
    }
    SDL_Rect dst{I(x), I(y), drawn->w, drawn->h};
    Damage(dst.x, dst.y, dst.w, dst.h);
    SDL_BlitSurface(drawn, nullptr, canvas_, &dst);
}

bool CScreen::DrawFitted(const std::string& txt, double boxW, double boxH, double x, double y, Rgb color,
                         const std::string& font) {
    auto fit = ScaleTxt(txt, boxW, boxH, std::nullopt, font);
    if (!fit) return false;
    DrawText(txt, fit->size, x + fit->dx, y + fit->dy, color, font);
    return true;
}
