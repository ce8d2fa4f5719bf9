/*
 * Wraps the SDL, SDL_image, SDL_ttf and SDL_mixer creation calls so each returns a Made result: an
 * owning handle, and the library's error text when the handle is null. Every factory passes its
 * raw pointer and the matching error getter to Wrap. Font opens from either source bump a
 * file-level counter that FontOpenCount reads.
 */
#include "screen/SdlHandles.h"

namespace {
// Counted before the open is tried, so failed opens are counted too.
long long fontOpens = 0;

template <class Ptr, class Raw>
Made<Ptr> Wrap(Raw* raw, const char* error) {
    Made<Ptr> m;
    m.handle.reset(raw);
    // A failure always carries text: a null or empty library message becomes "unknown error", so
    // callers can print m.error without checking it.
    if (!raw) m.error = (error && *error) ? error : "unknown error";
    return m;
}
}  // namespace

Made<WindowPtr> MakeWindow(const std::string& title, int w, int h, Uint32 flags) {
    SDL_Window* win =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
    // The error getter is called only on failure, so a stale message from an earlier call is never
    // attached to a good handle.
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
    // Read whole, then decoded from memory: one read instead of one per 4 KiB block.
    std::size_t size = 0;
    std::unique_ptr<void, decltype(&SDL_free)> bytes(SDL_LoadFile(path.c_str(), &size), &SDL_free);
    if (!bytes) return Wrap<SurfacePtr>(static_cast<SDL_Surface*>(nullptr), SDL_GetError());
    // IMG_Load_RW frees the memory stream (freesrc 1); the file bytes it read are freed by the
    // unique_ptr when this function returns, after decoding is done.
    SDL_Surface* s = IMG_Load_RW(SDL_RWFromConstMem(bytes.get(), static_cast<int>(size)), 1);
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

Made<FontPtr> OpenFont(const std::vector<unsigned char>& bytes, int size) {
    ++fontOpens;
    // SDL_RWFromConstMem reads the vector in place rather than copying it; the stream is handed to
    // the font and closed with it (freesrc 1).
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return Wrap<FontPtr>(static_cast<TTF_Font*>(nullptr), SDL_GetError());
    TTF_Font* f = TTF_OpenFontRW(rw, 1, size);
    return Wrap<FontPtr>(f, f ? nullptr : TTF_GetError());
}

Made<ChunkPtr> LoadChunk(const std::string& path) {
    // The file is opened and closed here: the mixer loses its own handle when a file is
    // no sound it knows.
    RWopsPtr file(SDL_RWFromFile(path.c_str(), "rb"));
    if (!file) return Wrap<ChunkPtr>(static_cast<Mix_Chunk*>(nullptr), SDL_GetError());
    // freesrc 0: the mixer does not close the stream, so RWopsPtr closes it whether or not the
    // load succeeded.
    Mix_Chunk* c = Mix_LoadWAV_RW(file.get(), 0);
    return Wrap<ChunkPtr>(c, c ? nullptr : Mix_GetError());
}

long long FontOpenCount() {
    return fontOpens;
}
