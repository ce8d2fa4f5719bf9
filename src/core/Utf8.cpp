#include "core/Utf8.h"

namespace {
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
}  // namespace

std::size_t Utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if (!IsContinuation(c)) ++n;
    return n;
}

std::string Utf8Prefix(std::string_view s, std::size_t n) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (IsContinuation(s[i])) continue;
        if (seen == n) return std::string(s.substr(0, i));
        ++seen;
    }
    return std::string(s);
}

void Utf8PopBack(std::string& s) {
    while (!s.empty()) {
        const char c = s.back();
        s.pop_back();
        if (!IsContinuation(c)) return;
    }
}
