#pragma once
// ColumnCell: one entry of a player's row on the scoreboard. The kind tells the screen
// how to draw it: "image" (value names a picture), "leds" (1..3 marks), anything else
// as text cut to 4 characters. No colour means the role "white".
#include <optional>
#include <string>

#include "core/Value.h"

struct ColumnCell {
    Value value = std::string();
    std::string kind = "txt";
    std::optional<std::string> color;

    ColumnCell() = default;
    ColumnCell(Value v, std::string k) : value(std::move(v)), kind(std::move(k)) {}
    ColumnCell(Value v, std::string k, std::string c) : value(std::move(v)), kind(std::move(k)), color(std::move(c)) {}
    bool operator==(const ColumnCell&) const = default;
};

// What the screen prints for a text cell: the value's text form cut to 4 characters.
std::string CellText(const ColumnCell& c);
