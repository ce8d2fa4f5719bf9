#pragma once
// InputEvent: what a wait for the players gives back. A text (hit code, button name,
// key value such as "escape", "a", "f1", "+", or "resize", "TOGGLEFULLSCREEN"), a digit
// 0-9 from the keyboard, or the position of a single mouse click.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

class InputEvent {
  public:
    // Implicit on purpose: events are compared with and listed as plain texts and digits.
    InputEvent(std::string text) : v_(std::move(text)) {}    // NOLINT
    InputEvent(const char* text) : v_(std::string(text)) {}  // NOLINT
    InputEvent(int digit) : v_(digit) {}                     // NOLINT
    static InputEvent Click(int x, int y) { return InputEvent(std::pair<int, int>{x, y}); }

    bool IsText() const { return std::holds_alternative<std::string>(v_); }
    bool IsNumber() const { return std::holds_alternative<int>(v_); }
    bool IsClick() const { return std::holds_alternative<std::pair<int, int>>(v_); }

    // The text; empty for digits and clicks.
    const std::string& Text() const;
    // The digit; -1 for texts and clicks.
    int Number() const { return IsNumber() ? std::get<int>(v_) : -1; }
    // The click position; (-1, -1) for texts and digits.
    std::pair<int, int> Position() const {
        return IsClick() ? std::get<std::pair<int, int>>(v_) : std::pair{-1, -1};
    }
    // Log form: the text, the digit, or "(x, y)".
    std::string ToString() const;
    // A function key's place in the menus' rows: "f3" -> 2; nothing for any other event.
    std::optional<std::size_t> FKeyIndex() const;

    bool operator==(const InputEvent&) const = default;
    bool operator==(const std::string& text) const { return IsText() && Text() == text; }
    bool operator==(const char* text) const { return IsText() && Text() == text; }

  private:
    explicit InputEvent(std::pair<int, int> pos) : v_(pos) {}
    std::variant<std::string, int, std::pair<int, int>> v_;
};
