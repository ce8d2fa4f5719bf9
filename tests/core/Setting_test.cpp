// How a setting's answer reads as a flag and as a whole number, whatever its source:
// a built-in default, a file line, a command-line value or a bare command-line flag.
#include <gtest/gtest.h>

#include "core/Setting.h"

namespace {

struct Case {
    const char* why;
    SettingValue value;
    bool on;
    std::optional<long long> whole;
};

TEST(SettingValueTest, FlagTruthAndWholeNumberOfEveryKindOfAnswer) {
    const Case cases[] = {
        {"missing setting", SettingValue(false), false, std::nullopt},
        {"default none", SettingValue::MakeNone(), false, std::nullopt},
        {"bare --noserial", SettingValue(true), true, 1},
        {"flag line written as 0", SettingValue("0"), false, 0},
        {"empty value", SettingValue(""), false, std::nullopt},
        {"flag line written as 1", SettingValue("1"), true, 1},
        {"built-in default", SettingValue(2000), true, 2000},
        {"built-in zero", SettingValue(0), false, 0},
        {"file value with blanks", SettingValue(" 7 "), true, 7},
        {"negative value", SettingValue("-3"), true, -3},
        {"text is on but no number", SettingValue("clear"), true, std::nullopt},
        {"number with trailing text", SettingValue("12px"), true, std::nullopt},
        // Natural ways of writing off: each once read as on, and clear-local-db then emptied the scores.
        {"False as written by Python", SettingValue("False"), false, std::nullopt},
        {"false", SettingValue("false"), false, std::nullopt},
        {"NO in capitals", SettingValue("NO"), false, std::nullopt},
        {"Off with blanks", SettingValue(" Off "), false, std::nullopt},
        {"blanks only", SettingValue("  "), false, std::nullopt},
        {"yes", SettingValue("yes"), true, std::nullopt},
        {"True", SettingValue("True"), true, std::nullopt},
        {"a word that merely starts like off", SettingValue("offline"), true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.value.IsOn(), c.on);
        EXPECT_EQ(c.value.AsInt(), c.whole);
        EXPECT_EQ(c.value.IntOr(-99), c.whole.value_or(-99));
    }
}

TEST(SettingValueTest, TextFormKeepsFileTextAndWritesNumbersAsDigits) {
    EXPECT_EQ(SettingValue("/dev/ttyACM0").Text(), "/dev/ttyACM0");
    EXPECT_EQ(SettingValue(9600).Text(), "9600");
    EXPECT_EQ(SettingValue(false).Text(), "");
    EXPECT_EQ(SettingValue::MakeNone().Text(), "");
    EXPECT_TRUE(SettingValue::MakeNone().IsNone());
    EXPECT_FALSE(SettingValue(false).IsNone());
}

}  // namespace
