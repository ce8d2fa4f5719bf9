/*
 * Returns the event's value as text for logs and turns a function-key text into its zero-based
 * place in the menus' rows.
 */
#include "input/InputEvent.h"

#include <fmt/format.h>

#include <algorithm>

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

std::optional<std::size_t> InputEvent::FKeyIndex() const {
    const std::string& t = Text();
    // Only "f" followed by one or two digits passes here, so "f12" gives 11, "f0" is refused
    // below, and "fx" or "f123" give nothing.
    if (t.size() < 2 || t.size() > 3 || t[0] != 'f') return std::nullopt;
    if (!std::all_of(t.begin() + 1, t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int n = std::stoi(t.substr(1));
    if (n < 1) return std::nullopt;
    return static_cast<std::size_t>(n - 1);
}
