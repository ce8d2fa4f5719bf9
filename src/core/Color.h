#pragma once
// Rgb: a colour value, the player's own colour and the entries of colour sets.
#include <cstdint>

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Window size as the rules and player records see it.
struct Resolution {
    int x = 1000;
    int y = 700;
};
