// The configuration file's reader: the rules a hand-edited file meets, and bad input
// that must neither crash nor slip through.
#include "config/IniFile.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Every value of every section, references resolved, "<none>" where one cannot be read.
std::string Dump(const IniFile& ini) {
    // Sections are printed in the order Sections() yields them, which the expectations show is
    // file order; each key appears as " key=value" and each section ends with ";".
    std::string out;
    for (const auto& [section, keys] : ini.Sections()) {
        out += "[" + section + "]";
        for (const auto& [key, raw] : keys) {
            // Value resolves %-references, so the dump shows the resolved text, not the raw line.
            auto r = ini.Value(section, key);
            out += " " + key + "=" + (r.value ? *r.value : "<none>");
        }
        out += ";";
    }
    return out;
}

TEST(IniFileTest, ValidTexts) {
    struct Case {
        const char* text;
        const char* dump;
        const char* why;
    };
    // Keys are folded to lower case while section names keep their case, a key line is split at
    // its first ":" or "=", and blanks around the key and the value are dropped. A line that
    // starts with blanks after a key continues that value and is joined to it with "\n".
    const Case cases[] = {
        {"[A]\nx:1\ny = 2\nz \t=  3 \t\n", "[A] x=1 y=2 z=3;", "both separators, blanks dropped"},
        {"[A]\nS20:a\nNBCOL=7\n", "[A] s20=a nbcol=7;", "keys folded to lower case"},
        {"[A]\nx=1\n[a]\nx=2\n", "[A] x=1;[a] x=2;", "section names keep their case"},
        {"# top\n; top\n[A]\n  # indented comment\nx=1\n\n\n", "[A] x=1;", "comments and empty lines"},
        {"[A]\nx=1 # not a comment\n", "[A] x=1 # not a comment;", "no comments after a value"},
        {"[A]\nport:/dev/tty:1\ns20::\ns19:=\nd1==\n", "[A] port=/dev/tty:1 s20=: s19== d1==;",
         "the first separator splits; board codes may be separators"},
        {"[A]\ns20:#\ns19:;\n", "[A] s20=# s19=;;", "comment marks as values"},
        {"[A]\nx=one\n  two\n\tthree\ny=4\n", "[A] x=one\ntwo\nthree y=4;",
         "indented lines continue the value"},
        {"[A]\nx=one\n\n  two\n\n", "[A] x=one\n\ntwo;",
         "an empty line inside a value is kept, trailing ones not"},
        {"[A]\nx=\n", "[A] x=;", "empty value"},
        {"[A]\r\nx=1\r\n", "[A] x=1;", "CRLF line ends"},
        {"[A]\nx=1\n[B]\nx=2\n", "[A] x=1;[B] x=2;", "the same key in two sections"},
        {"[A]\n  x=1\n  y=2\n", "[A] x=1 y=2;", "keys indented alike are separate keys"},
        {"", "", "empty file"},
        {"[A]\n", "[A];", "empty section"},
        {"\xEF\xBB\xBF[A]\nx=1\n", "[A] x=1;", "a UTF-8 byte-order mark in front is skipped"},
    };
    for (const auto& c : cases) {
        // Parse returns an IniFile in every case; whether it is valid, and why not, is read back
        // from Valid and Error.
        IniFile ini = IniFile::Parse(c.text);
        EXPECT_TRUE(ini.Valid()) << c.why << ": " << ini.Error();
        EXPECT_EQ(Dump(ini), c.dump) << c.why;
    }
}

TEST(IniFileTest, InvalidTextsAreRefusedWhole) {
    struct Case {
        const char* text;
        const char* why;
    };
    // Any one of these faults refuses the whole file, including the sections that come before the
    // fault.
    const Case cases[] = {
        {"[A]\nx=1\n[A]\ny=2\n", "section given twice"},
        {"[A]\nS20=a\ns20=b\n", "key given twice once folded"},
        {"[A]\nx=1\njust words\n", "stray line"},
        {"x=1\n[A]\n", "key before any section"},
        {"  x=1\n[A]\n", "indented key before any section"},
        {"[A]\n=1\n", "key without a name"},
        {"[A]\n[]\n", "empty section name"},
        {"[A] trailing\n", "text after the brackets"},
    };
    for (const auto& c : cases) {
        IniFile ini = IniFile::Parse(c.text);
        EXPECT_FALSE(ini.Valid()) << c.why;
        EXPECT_FALSE(ini.Error().empty()) << c.why;
        EXPECT_TRUE(ini.Sections().empty()) << c.why << ": nothing of an invalid file is used";
    }
}

TEST(IniFileTest, PercentReferences) {
    // c shows the nesting: %(D)s folds to d, d is %(b)s, twice, b is %(a)s off, and a is 50%%, so
    // c reads "50% off, twice!".
    IniFile ini = IniFile::Parse(
        "[A]\n"
        "a=50%%\n"
        "b=%(a)s off\n"
        "c=%(D)s!\n"
        "d=%(b)s, twice\n"
        "bad=100%\n"
        "alone=%\n"
        "missing=%(nowhere)s\n"
        "open=%(a\n"
        "nos=%(a)\n"
        "empty=%()s\n"
        "loop1=%(loop2)s\n"
        "loop2=%(loop1)s\n"
        "self=%(self)s\n"
        "usesbad=%(bad)s\n"
        "[B]\n"
        "other=%(a)s\n");
    ASSERT_TRUE(ini.Valid()) << ini.Error();
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
        const char* why;
    };
    const Case cases[] = {
        {"A", "a", "50%", "%% is a literal percent sign"},
        {"A", "b", "50% off", "reference to a key of the section"},
        {"A", "c", "50% off, twice!", "references nest and fold the name's case"},
        {"A", "bad", std::nullopt, "single % at the end"},
        {"A", "alone", std::nullopt, "single % alone"},
        {"A", "missing", std::nullopt, "reference to a missing key"},
        {"A", "open", std::nullopt, "unclosed reference"},
        {"A", "nos", std::nullopt, "reference without its s"},
        {"A", "empty", std::nullopt, "reference without a name"},
        {"A", "loop1", std::nullopt, "references in a loop end"},
        {"A", "self", std::nullopt, "self reference ends"},
        {"A", "usesbad", std::nullopt, "a reference to a bad value is bad"},
        {"B", "other", std::nullopt, "references stay inside their section"},
    };
    for (const auto& c : cases) {
        auto r = ini.Value(c.section, c.key);
        EXPECT_EQ(r.value, c.value) << c.why;
        // Value returns either a value or an error text, never both and never neither.
        EXPECT_EQ(r.error.empty(), r.value.has_value()) << c.why << ": a failure says why";
    }
}

// Random bytes and random damage to a real file: the reader must come back with an
// answer every time (the sanitizer build checks the memory side).
TEST(IniFileTest, MalformedInputNeverBreaksTheReader) {
    const std::string good =
        "[SectionGlobals]\nserialport:/dev/ttyACM0\nsolo=%(x)s\nx=%%\n  cont\n[SectionKeys]\nS20:a\n#c\n;d\n";
    // The alphabet is taken from the characters the grammar reacts to, so random text can form
    // sections, keys, continuations and references.
    const std::string alphabet = "[]=:%()s#; \t\n\rabAB01\xff\x00";
    // A fixed seed makes the 3000 inputs the same on every run.
    std::mt19937 gen(20240601);
    // Returns a uniform index in [0, n), so n must be above zero.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(gen); };
    int valid = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        // Even rounds build up to 199 random characters; odd rounds make one to six edits to the
        // valid file, each replacing, deleting or inserting one character.
        if (i % 2 == 0) {
            std::size_t len = pick(200);
            for (std::size_t k = 0; k < len; ++k) text += alphabet[pick(alphabet.size())];
        } else {
            text = good;
            for (int k = 0, n = static_cast<int>(pick(6)) + 1; k < n; ++k) {
                std::size_t at = pick(text.size());
                switch (pick(3)) {
                    case 0:
                        text[at] = alphabet[pick(alphabet.size())];
                        break;
                    case 1:
                        text.erase(at, 1);
                        break;
                    default:
                        text.insert(at, 1, alphabet[pick(alphabet.size())]);
                        break;
                }
            }
        }
        IniFile ini = IniFile::Parse(text);
        if (ini.Valid()) {
            ++valid;
            for (const auto& [section, keys] : ini.Sections())
                for (const auto& [key, raw] : keys) {
                    // Every stored key has been folded, so no upper-case ASCII letter may survive
                    // in it.
                    EXPECT_EQ(key.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << key;
                    auto r = ini.Value(section, key);
                    EXPECT_EQ(r.error.empty(), r.value.has_value());
                }
        } else {
            // An invalid file must leave no sections, the same rule the hand-written invalid cases
            // check.
            EXPECT_TRUE(ini.Sections().empty());
        }
    }
    // The threshold keeps the valid-file branch, with its key and value checks, from going largely
    // unexercised.
    EXPECT_GT(valid, 100) << "the damage should leave many files readable, or the loop tests little";
}

}  // namespace
