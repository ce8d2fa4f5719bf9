#pragma once
// SettingValue: the answer of CConfig::GetValue. It may be false, none, true (a bare
// command-line flag), a whole number (built-in default) or a text (file or command line).
#include <optional>
#include <string>
#include <variant>

class SettingValue {
public:
    struct None {
        bool operator==(const None&) const = default;
    };
    SettingValue() : v_(false) {}
    static SettingValue MakeNone() { return SettingValue(None{}); }
    SettingValue(bool b) : v_(b) {}                  // NOLINT
    SettingValue(long long n) : v_(n) {}             // NOLINT
    SettingValue(int n) : v_(static_cast<long long>(n)) {}  // NOLINT
    SettingValue(std::string s) : v_(std::move(s)) {}       // NOLINT
    SettingValue(const char* s) : v_(std::string(s)) {}     // NOLINT

    bool IsNone() const { return std::holds_alternative<None>(v_); }
    bool IsFalse() const { return std::holds_alternative<bool>(v_) && !std::get<bool>(v_); }
    bool IsText() const { return std::holds_alternative<std::string>(v_); }
    // Switch truth: false, none, an empty text and "0", "false", "no", "off" (any case, blanks
    // around) are off; anything else is on. Texts such as player lists are not switches.
    bool IsOn() const;
    // "" for false/none, "True" for true, digits for numbers, the text itself otherwise.
    std::string Text() const;
    // Whole-number conversion (true counts as 1); nothing when the value is not a whole number.
    std::optional<long long> AsInt() const;
    long long IntOr(long long fallback) const { return AsInt().value_or(fallback); }

    bool operator==(const SettingValue&) const = default;

private:
    explicit SettingValue(None n) : v_(n) {}
    std::variant<bool, None, long long, std::string> v_;
};
