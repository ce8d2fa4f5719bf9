#include "input/InputEvent.h"

#include <fmt/format.h>

const std::string& InputEvent::Text() const {
    static const std::string empty;
    return IsText() ? std::get<std::string>(v_) : empty;
}

std::string InputEvent::ToString() const {
    if (IsText()) return Text();
    if (IsNumber()) return std::to_string(Number());
    auto [x, y] = Position();
    return fmt::format("({}, {})", x, y);
}
