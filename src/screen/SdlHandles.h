#pragma once
// Owning handles for every SDL resource the screen holds, and the creation wrappers
// that check for null in one place: each returns the handle or SDL's reason.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <memory>
#include <string>
#include <vector>

struct SdlDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
    void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    void operator()(TTF_Font* f) const { TTF_CloseFont(f); }
    void operator()(Mix_Chunk* c) const { Mix_FreeChunk(c); }
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};

using WindowPtr = std::unique_ptr<SDL_Window, SdlDeleter>;
using SurfacePtr = std::unique_ptr<SDL_Surface, SdlDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlDeleter>;
using FontPtr = std::unique_ptr<TTF_Font, SdlDeleter>;
using ChunkPtr = std::unique_ptr<Mix_Chunk, SdlDeleter>;
using RWopsPtr = std::unique_ptr<SDL_RWops, SdlDeleter>;

// A made handle, or why it could not be made.
template <class Ptr>
struct Made {
    Ptr handle;
    std::string error;
    explicit operator bool() const { return handle != nullptr; }
};

Made<WindowPtr> MakeWindow(const std::string& title, int w, int h, Uint32 flags);
Made<SurfacePtr> MakeSurface(int w, int h, Uint32 format);
Made<SurfacePtr> ConvertSurface(SDL_Surface* source, Uint32 format);
Made<SurfacePtr> LoadPicture(const std::string& path);
Made<SurfacePtr> RenderText(TTF_Font* font, const std::string& text, SDL_Color color);
Made<FontPtr> OpenFont(const std::string& path, int size);
// The font from its file's bytes, which must outlive the font.
Made<FontPtr> OpenFont(const std::vector<unsigned char>& bytes, int size);
Made<ChunkPtr> LoadChunk(const std::string& path);

// Every font the program opens goes through OpenFont; this counts them.
long long FontOpenCount();
