#include "core/Number.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

Number Number::Decimal(double v) {
    Number n;
    n.isWhole_ = false;
    n.decimal_ = v;
    return n;
}

long long Number::Truncated() const { return isWhole_ ? whole_ : static_cast<long long>(decimal_); }

std::string Number::Text() const {
    if (isWhole_) return std::to_string(whole_);
    std::string s = fmt::format("{}", decimal_);
    if (s.find_first_of(".eIn") == std::string::npos) s += ".0";
    return s;
}

bool Number::Parse(const std::string& text, Number& out) {
    if (text.empty()) return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long w = std::strtoll(begin, &end, 10);
    if (errno == 0 && *end == '\0' && end != begin) {
        out = Number(w);
        return true;
    }
    errno = 0;
    double d = std::strtod(begin, &end);
    if (errno == 0 && *end == '\0' && end != begin) {
        out = Decimal(d);
        return true;
    }
    return false;
}

Number operator+(const Number& a, const Number& b) {
    if (a.isWhole_ && b.isWhole_) return Number(a.whole_ + b.whole_);
    return Number::Decimal(a.Value() + b.Value());
}

Number operator-(const Number& a, const Number& b) {
    if (a.isWhole_ && b.isWhole_) return Number(a.whole_ - b.whole_);
    return Number::Decimal(a.Value() - b.Value());
}

Number operator*(const Number& a, const Number& b) {
    if (a.isWhole_ && b.isWhole_) return Number(a.whole_ * b.whole_);
    return Number::Decimal(a.Value() * b.Value());
}

Number operator/(const Number& a, const Number& b) { return Number::Decimal(a.Value() / b.Value()); }

Number Round2(const Number& n) {
    // printf rounds the exact binary value with ties to even, which is the rule we want.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", n.Value());
    return Number::Decimal(std::strtod(buf, nullptr));
}
