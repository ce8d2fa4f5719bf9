/*
 * Checks Number, which keeps whole and decimal values apart: its text form, two-place rounding,
 * parsing, truncation and comparison. Whole values stay whole through addition, subtraction,
 * multiplication and negation, while division or any decimal operand gives a decimal. Decimal text
 * is the shortest form that reads back to the same double, with ".0" added to integral values.
 * Parse decides the form from the text itself, and Truncated turns any decimal into a whole count.
 */
#include "core/Number.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Pairs a value with the exact text expected from it and the reason shown when the check fails.
struct TextCase {
    Number value;
    const char* text;
    const char* why;
};

// Decimal text uses plain digits from 1e-4 up to just below 1e16 and exponent form outside that
// range, so 0.00001 prints as 1e-05.
TEST(NumberTest, TextFormKeepsWholeAndDecimalApart) {
    const TextCase cases[] = {
        {Number(45), "45", "whole stays whole"},
        {Number(-7), "-7", "negative whole"},
        {Number(45) / Number(2), "22.5", "division is always decimal"},
        {Number(100) / Number(2), "50.0", "an even quotient is still decimal"},
        {Number(2) + Number::Decimal(0.5), "2.5", "any decimal makes a decimal"},
        {Number(3) * Number::Decimal(2.0), "6.0", "whole times decimal is decimal"},
        {Number(10) - Number(4), "6", "whole minus whole stays whole"},
        {Number::Decimal(0.1) + Number::Decimal(0.2), "0.30000000000000004", "shortest text that reads back"},
        {Number::Decimal(0.0001), "0.0001", "plain digits down to 1e-4"},
        {Number::Decimal(0.00001), "1e-05", "exponent form below"},
        {Number::Decimal(1e15), "1000000000000000.0", "plain digits below 1e16"},
        {Number::Decimal(1e16), "1e+16", "exponent form from 1e16"},
        {Number::Decimal(-0.0), "-0.0", "signed zero"},
        {-Number(5), "-5", "negation of a whole"},
        {-Number::Decimal(2.5), "-2.5", "negation of a decimal"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.Text(), c.text) << c.why;
}

// Round2 rounds the stored binary value, not its decimal spelling, with exact ties going to the
// even digit: 0.125 is an exact tie and gives 0.12, while 2.675 is stored just below the tie and
// gives 2.67. The result is always decimal, so 115 becomes 115.0.
TEST(NumberTest, Round2UsesTheExactBinaryValueAndTiesToEven) {
    struct Case {
        Number value;
        const char* text;
        const char* why;
    };
    const Case cases[] = {
        {Number(115) / Number(3), "38.33", "115/3 = 38.333..."},
        {Number(50) / Number(3), "16.67", "16.666... rounds up"},
        {Number::Decimal(0.125), "0.12", "exact tie goes to the even digit"},
        {Number::Decimal(0.375), "0.38", "exact tie goes to the even digit (up)"},
        {Number::Decimal(2.675), "2.67", "2.675 is stored as 2.67499999..."},
        {Number::Decimal(1.005), "1.0", "1.005 is stored below the tie"},
        {Number(115), "115.0", "a whole number becomes decimal"},
        {Number::Decimal(-38.333), "-38.33", "negative values"},
        {Number::Decimal(67.5), "67.5", "already two places"},
    };
    for (const auto& c : cases) {
        Number r = Round2(c.value);
        EXPECT_FALSE(r.IsWhole()) << c.why;
        EXPECT_EQ(r.Text(), c.text) << c.why;
    }
}

// The output starts at -99 so that a failed parse can be seen leaving it unchanged. Bare digits
// with one optional sign read as whole, a point or exponent reads as decimal, and a whole value
// too big for the whole range reads as a decimal instead of failing.
TEST(NumberTest, ParseTellsWholeFromDecimal) {
    struct Case {
        const char* text;
        bool ok;
        bool whole;
        double value;
        const char* why;
    };
    const Case cases[] = {
        {"12", true, true, 12, "digits are whole"},
        {"-3", true, true, -3, "negative whole"},
        {"12.0", true, false, 12, "a point makes a decimal"},
        {"1e3", true, false, 1000, "exponent makes a decimal"},
        {" 7 ", true, true, 7, "blanks around are tolerated"},
        {"+4", true, true, 4, "leading plus"},
        {"", false, false, 0, "empty text"},
        {"abc", false, false, 0, "not a number"},
        {"12abc", false, false, 0, "trailing rubbish"},
        {"+-4", false, false, 0, "two signs"},
        {"0x1A", false, false, 0, "no hexadecimal"},
        {"99999999999999999999", true, false, 1e20, "too big for a whole number reads as decimal"},
    };
    for (const auto& c : cases) {
        Number n(-99);
        ASSERT_EQ(Number::Parse(c.text, n), c.ok) << c.why;
        if (!c.ok) {
            EXPECT_EQ(n.Text(), "-99") << c.why << ": output untouched";
            continue;
        }
        EXPECT_EQ(n.IsWhole(), c.whole) << c.why;
        EXPECT_DOUBLE_EQ(n.Value(), c.value) << c.why;
    }
}

// For each sample, the decimal's text parses back to exactly the same double and stays decimal.
TEST(NumberTest, TextReadsBackToTheSameValue) {
    for (double d : {22.5, 38.33, 0.1, 1.0 / 3.0, 123456.789, 2.675}) {
        Number back;
        ASSERT_TRUE(Number::Parse(Number::Decimal(d).Text(), back));
        EXPECT_EQ(back.Value(), d);
        EXPECT_FALSE(back.IsWhole());
    }
}

// Truncation drops the fraction toward zero, giving 12 for 12.7 and -12 for -12.7; NaN gives 0,
// and values past the range stop at the long long limits.
TEST(NumberTest, TruncatedDropsTheFractionTowardZero) {
    EXPECT_EQ(Number::Decimal(12.7).Truncated(), 12);
    EXPECT_EQ(Number::Decimal(-12.7).Truncated(), -12);
    EXPECT_EQ(Number(9).Truncated(), 9);
    // No undefined conversion for values outside the whole range.
    EXPECT_EQ(Number::Decimal(std::numeric_limits<double>::quiet_NaN()).Truncated(), 0);
    EXPECT_EQ(Number::Decimal(1e300).Truncated(), std::numeric_limits<long long>::max());
    EXPECT_EQ(Number::Decimal(-1e300).Truncated(), std::numeric_limits<long long>::min());
}

// Comparison goes by value alone, so a whole 50 equals a decimal 50.0.
TEST(NumberTest, WholeAndDecimalCompareByValue) {
    EXPECT_EQ(Number(50), Number::Decimal(50.0));
    EXPECT_LT(Number(10), Number::Decimal(10.5));
    EXPECT_GT(Number::Decimal(40.01), Number(40));
}

}  // namespace
