#include "screen/SdlHandles.h"

namespace {
long long fontOpens = 0;

template <class Ptr, class Raw>
Made<Ptr> Wrap(Raw* raw, const char* error) {
    Made<Ptr> m;
    m.handle.reset(raw);
    if (!raw) m.error = (error && *error) ? error : "unknown error";
    return m;
}
}  // namespace

Made<WindowPtr> MakeWindow(const std::string& title, int w, int h, Uint32 flags) {
    SDL_Window* win = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
    return Wrap<WindowPtr>(win, win ? nullptr : SDL_GetError());
}

Made<SurfacePtr> MakeSurface(int w, int h, Uint32 format) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
    return Wrap<SurfacePtr>(s, s ? nullptr : SDL_GetError());
}

Made<SurfacePtr> ConvertSurface(SDL_Surface* source, Uint32 format) {
    SDL_Surface* s = SDL_ConvertSurfaceFormat(source, format, 0);
    return Wrap<SurfacePtr>(s, s ? nullptr : SDL_GetError());
}

Made<SurfacePtr> LoadPicture(const std::string& path) {
    SDL_Surface* s = IMG_Load(path.c_str());
    return Wrap<SurfacePtr>(s, s ? nullptr : IMG_GetError());
}

Made<SurfacePtr> RenderText(TTF_Font* font, const std::string& text, SDL_Color color) {
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, text.c_str(), color);
    return Wrap<SurfacePtr>(s, s ? nullptr : TTF_GetError());
}

Made<FontPtr> OpenFont(const std::string& path, int size) {
    ++fontOpens;
    TTF_Font* f = TTF_OpenFont(path.c_str(), size);
    return Wrap<FontPtr>(f, f ? nullptr : TTF_GetError());
}

Made<ChunkPtr> LoadChunk(const std::string& path) {
    Mix_Chunk* c = Mix_LoadWAV(path.c_str());
    return Wrap<ChunkPtr>(c, c ? nullptr : Mix_GetError());
}

long long FontOpenCount() { return fontOpens; }
