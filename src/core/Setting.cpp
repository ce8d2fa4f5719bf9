#include "core/Setting.h"

#include <cerrno>
#include <cstdlib>

bool SettingValue::IsOn() const {
    if (IsNone()) return false;
    if (const auto* b = std::get_if<bool>(&v_)) return *b;
    if (const auto* n = std::get_if<long long>(&v_)) return *n != 0;
    // A text that says off reads as off: "False" or "no" turning a switch on can cost every stored match.
    const auto& s = std::get<std::string>(v_);
    const std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    std::string word = s.substr(b, s.find_last_not_of(" \t") - b + 1);
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return !(word == "0" || word == "false" || word == "no" || word == "off");
}

std::string SettingValue::Text() const {
    if (IsNone()) return "";
    if (const auto* b = std::get_if<bool>(&v_)) return *b ? "True" : "";
    if (const auto* n = std::get_if<long long>(&v_)) return std::to_string(*n);
    return std::get<std::string>(v_);
}

std::optional<long long> SettingValue::AsInt() const {
    // A bare command-line flag (--fullscreen) counts as 1 where a setting is compared with 1.
    if (const auto* b = std::get_if<bool>(&v_)) return *b ? std::optional<long long>(1) : std::nullopt;
    if (const auto* n = std::get_if<long long>(&v_)) return *n;
    if (const auto* s = std::get_if<std::string>(&v_)) {
        // Whole-number conversion as a user would write it: blanks around are fine.
        std::size_t b = s->find_first_not_of(" \t");
        std::size_t e = s->find_last_not_of(" \t");
        if (b == std::string::npos) return std::nullopt;
        std::string t = s->substr(b, e - b + 1);
        char* end = nullptr;
        errno = 0;
        long long r = std::strtoll(t.c_str(), &end, 10);
        if (errno != 0 || *end != '\0') return std::nullopt;
        return r;
    }
    return std::nullopt;
}
