#pragma once
// Number: a score or average that knows whether it is whole or decimal.
// Whole with whole stays whole, any decimal makes a decimal, division is always
// decimal. The text form follows that: 45, 22.5, 50.0.
#include <compare>
#include <cstdint>
#include <string>

class Number {
public:
    Number() = default;
    Number(int v) : whole_(v) {}        // NOLINT: whole numbers convert implicitly
    Number(long long v) : whole_(v) {}  // NOLINT
    static Number Decimal(double v);

    bool IsWhole() const { return isWhole_; }
    double Value() const { return isWhole_ ? static_cast<double>(whole_) : decimal_; }
    // Whole part, dropping any fraction toward zero (NaN gives 0, huge values clamp).
    long long Truncated() const;
    // "45", "22.5", "50.0": shortest form that reads back to the same value, at least one
    // digit after the point; exponent form ("1e+16", "1e-05") only far from 1.
    std::string Text() const;
    // Reads "12" as whole, "12.0" / "1e3" as decimal, whatever the C locale; blanks around
    // and a leading "+" are accepted. False when the text is not a number.
    static bool Parse(const std::string& text, Number& out);

    friend Number operator+(const Number& a, const Number& b);
    friend Number operator-(const Number& a, const Number& b);
    friend Number operator*(const Number& a, const Number& b);
    friend Number operator/(const Number& a, const Number& b);  // always decimal
    Number& operator+=(const Number& o) { return *this = *this + o; }
    Number& operator-=(const Number& o) { return *this = *this - o; }
    Number operator-() const { return Number(0) - *this; }

    friend bool operator==(const Number& a, const Number& b) { return a.Value() == b.Value(); }
    friend std::partial_ordering operator<=>(const Number& a, const Number& b) { return a.Value() <=> b.Value(); }

private:
    bool isWhole_ = true;
    long long whole_ = 0;
    double decimal_ = 0.0;
};

// Rounds to 2 decimal places from the exact binary value, ties to even: 0.125 -> 0.12, 2.675 -> 2.67.
Number Round2(const Number& n);
