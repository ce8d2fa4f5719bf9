#pragma once
// MenuWorld: the real screen and input manager under SDL's dummy drivers, with key
// presses, typed text and clicks pushed into the event queue the way SDL delivers them
// (a key press followed by the text it typed). A window close at the end of every
// script ends any menu, so a menu that ignores what it is given cannot hang the test.
#include <SDL.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "ScreenWorld.h"
#include "core/Clock.h"
#include "input/CInput.h"

inline void PushKey(SDL_Keycode sym, const char* typed = nullptr) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    SDL_PushEvent(&e);
    if (typed) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        std::strncpy(t.text.text, typed, sizeof t.text.text - 1);
        SDL_PushEvent(&t);
    }
}
// A printing key: its key code is the first byte for ASCII, and it types `text`.
inline void PushText(const std::string& text) {
    const auto first = static_cast<unsigned char>(text[0]);
    const SDL_Keycode sym = first < 0x80
                                ? static_cast<SDL_Keycode>(first >= 'A' && first <= 'Z' ? first + 32 : first)
                                : SDLK_a;  // any printing key; what counts is the typed text
    PushKey(sym, text.c_str());
}
inline void PushClick(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}
inline void PushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

struct MenuWorld : ScreenWorld {
    explicit MenuWorld(const std::vector<std::string>& args = {})
        : ScreenWorld(args), input(std::make_unique<CInput>(settings.logs, settings.config, *screen)) {
        screen->SetInputs(*input);
        input->SetLang(*lang);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // A menu that never returns fails the run instead of hanging it.
        ::alarm(120);
    }
    ~MenuWorld() { ::alarm(0); }
    std::unique_ptr<CInput> input;
};

// The role colours of the set "clear" that the menus use.
inline constexpr Rgb kBlue{107, 134, 176};
inline constexpr Rgb kRed{189, 108, 109};
inline constexpr Rgb kGreen{112, 156, 118};
inline constexpr Rgb kGrey{213, 206, 186};
inline constexpr Rgb kYellow{224, 196, 119};
inline constexpr Rgb kOrange{205, 144, 110};
inline constexpr Rgb kPanel{255, 255, 255};  // `black`, the panel colour
inline constexpr Rgb kText{0, 0, 0};         // `white`, the text colour
