#include "core/Number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

// std::to_chars / std::from_chars are used throughout: they ignore the C locale, so a
// translation that switches LC_NUMERIC can never turn 22.5 into "22,5".

Number Number::Decimal(double v) {
    Number n;
    n.isWhole_ = false;
    n.decimal_ = v;
    return n;
}

long long Number::Truncated() const {
    if (isWhole_) return whole_;
    // Converting NaN or an out-of-range value is undefined; clamp instead.
    if (std::isnan(decimal_)) return 0;
    constexpr double top = 9.2233720368547748e18;  // 2^63
    if (decimal_ >= top) return std::numeric_limits<long long>::max();
    if (decimal_ <= -top) return std::numeric_limits<long long>::min();
    return static_cast<long long>(decimal_);
}

std::string Number::Text() const {
    if (isWhole_) return std::to_string(whole_);
    if (std::isnan(decimal_)) return "nan";
    if (std::isinf(decimal_)) return decimal_ < 0 ? "-inf" : "inf";
    char buf[64];
    // Shortest digits that read back to the same double; the exponent decides the layout:
    // plain digits from 1e-4 up to 1e16, exponent form outside.
    auto sci = std::to_chars(buf, buf + sizeof buf, decimal_, std::chars_format::scientific);
    std::string s(buf, sci.ptr);
    const int exponent = std::atoi(s.c_str() + s.find('e') + 1);
    if (exponent < -4 || exponent >= 16) return s;
    auto fixed = std::to_chars(buf, buf + sizeof buf, decimal_, std::chars_format::fixed);
    s.assign(buf, fixed.ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

bool Number::Parse(const std::string& text, Number& out) {
    // Blanks around the number and a leading "+" are tolerated, as a user would type them.
    std::size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return false;
    std::size_t e = text.find_last_not_of(" \t\r\n") + 1;
    const char* first = text.data() + b;
    const char* last = text.data() + e;
    if (*first == '+' && last - first > 1 && first[1] != '-') ++first;

    long long w = 0;
    auto wr = std::from_chars(first, last, w);
    if (wr.ec == std::errc() && wr.ptr == last) {
        out = Number(w);
        return true;
    }
    double d = 0.0;
    auto dr = std::from_chars(first, last, d);
    if (dr.ec == std::errc() && dr.ptr == last) {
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
    const double v = n.Value();
    if (!std::isfinite(v)) return Number::Decimal(v);
    // Fixed notation with 2 places rounds the exact binary value, ties to even: the
    // rule we want. Reading the text back gives the double nearest to that decimal.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    double out = 0.0;
    std::from_chars(buf, r.ptr, out);
    return Number::Decimal(out);
}
