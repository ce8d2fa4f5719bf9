// The wire form and the byte buffer that cuts a stream into messages.
#include "net/Wire.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Utf8.h"
#include "fuzz/WireReaderFuzz.h"

using wire::Json;
using Status = wire::MessageBuffer::Status;

TEST(WireText, WritesTheSeparatorsEscapesAndOrderOfTheProtocol) {
    struct Case {
        Json value;
        const char* text;
    };
    const Case cases[] = {
        {Json{{"REQUEST", "ACK"}}, R"({"REQUEST": "ACK"})"},
        // members keep the order they were given, not alphabetical order
        {Json{{"GAMENAME", "g"}, {"REQUEST", "READY"}, {"PLAYERSNAMES", {"a", "b"}}},
         R"({"GAMENAME": "g", "REQUEST": "READY", "PLAYERSNAMES": ["a", "b"]})"},
        {Json{{"GAMEOPTS", {{"max_round", "20"}, {"x", 1.5}}}, {"NBDARTS", 3}, {"R", nullptr}},
         R"({"GAMEOPTS": {"max_round": "20", "x": 1.5}, "NBDARTS": 3, "R": null})"},
        {Json("Ren\xC3\xA9"
              "e"),
         R"("Ren\u00e9e")"},
        {Json("\xE2\x82\xAC \xF0\x9F\x8E\xAF"), R"("\u20ac \ud83c\udfaf")"},
        // a delimiter inside a text would cut the message
        {Json("A|B"), R"("A\u007cB")"},
        {Json{{"A|B", "|"}}, R"({"A\u007cB": "\u007c"})"},
        // Latin-1 bytes are not UTF-8: they become U+FFFD instead of failing
        {Json("Ren\xE9"
              "e"),
         R"("Ren\ufffde")"},
        {Json("tab\tquote\"back\\"), R"("tab\tquote\"back\\")"},
        {Json::object(), "{}"},
        {Json::array(), "[]"},
    };
    for (const Case& c : cases) EXPECT_EQ(wire::Text(c.value), c.text);
    // Message is Text plus the trailing bar: the 18 characters of the object and the delimiter
    // make the 19 bytes of kAck.
    EXPECT_EQ(wire::Message(Json{{"REQUEST", "ACK"}}), wire::kAck);
    EXPECT_EQ(wire::kAck.size(), 19u);
}

TEST(WireParse, TakesJsonInUtf8AndRefusesTheRest) {
    EXPECT_EQ(*wire::Parse(R"({"A": "A\u007cB", "B": "\u00e9"})"), (Json{{"A", "A|B"}, {"B", "\xC3\xA9"}}));
    EXPECT_EQ(*wire::Parse("[1, 2]"), Json::array({1, 2}));
    // Unlike Text, Parse refuses invalid UTF-8 instead of replacing it; a truncated object,
    // non-JSON text and empty input also give no value.
    EXPECT_FALSE(wire::Parse("{\"A\": \"\xE9\"}"));  // Latin-1 byte
    EXPECT_FALSE(wire::Parse("{\"A\": 1"));
    EXPECT_FALSE(wire::Parse("garbage"));
    EXPECT_FALSE(wire::Parse(""));
}

TEST(Utf8, BadBytesBecomeReplacementCharacters) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Each byte that cannot start or continue a valid sequence becomes its own U+FFFD. The
    // overlong pair gives two, the surrogate three, the cut sequence two and the value above
    // U+10FFFF four.
    const Case cases[] = {
        {"plain", "plain"},
        {"Ren\xC3\xA9"
         "e",
         "Ren\xC3\xA9"
         "e"},
        {"Ren\xE9"
         "e",
         "Ren\xEF\xBF\xBD"
         "e"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
        {"end\xE2\x82", "end\xEF\xBF\xBD\xEF\xBF\xBD"},                            // cut sequence
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeValidUtf8(c.in), c.out) << c.in;
        EXPECT_TRUE(IsValidUtf8(MakeValidUtf8(c.in)));
        // Input counts as valid exactly when repairing it leaves it unchanged, which holds only
        // for the first two cases.
        EXPECT_EQ(IsValidUtf8(c.in), std::string(c.in) == c.out);
    }
}

namespace {

// Takes every complete message the buffer holds and stops at the first status other than Message,
// so a partial tail stays pending for the next Append.
std::vector<std::string> Drain(wire::MessageBuffer& b) {
    std::vector<std::string> out;
    std::string m;
    while (b.Next(m) == Status::Message) out.push_back(m);
    return out;
}

}  // namespace

TEST(MessageBuffer, SameMessagesHoweverTheStreamIsCut) {
    // An acknowledgement, a reply with a delimiter and an escaped quote inside texts, and the
    // start of a third message.
    const std::string stream =
        std::string(wire::kAck) + R"({"PLAYERSNAMES": ["A|B", "say \"|\" \\"], "REQUEST": "WAIT"}|{"REQ)";
    const std::vector<std::string> expected = {
        R"({"REQUEST": "ACK"})", R"({"PLAYERSNAMES": ["A|B", "say \"|\" \\"], "REQUEST": "WAIT"})"};
    // Every first cut, paired with second cuts 7 bytes apart, splits the stream into three pieces,
    // and the buffer is drained after each Append. Whatever the split, the same two messages come
    // out without their delimiter. Bars inside strings never end a message, even after an escaped
    // quote.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        for (std::size_t cut2 = cut; cut2 <= stream.size(); cut2 += 7) {
            wire::MessageBuffer b;
            std::vector<std::string> got;
            for (auto piece : {stream.substr(0, cut), stream.substr(cut, cut2 - cut), stream.substr(cut2)}) {
                b.Append(piece);
                for (auto& m : Drain(b)) got.push_back(m);
            }
            // ASSERT stops at the first failing split instead of reporting hundreds of them.
            ASSERT_EQ(got, expected) << "cut at " << cut << " and " << cut2;
            EXPECT_EQ(b.Pending(), 5u);  // {"REQ waits for the rest
        }
    }
}

TEST(MessageBuffer, AMessageOverTheLimitIsRefused) {
    // With a limit of 64, 64 bytes without a delimiter still wait for more; the 65th byte makes
    // the message too large.
    wire::MessageBuffer b(wire::MessageBuffer::Framing::Delimited, 64);
    std::string m;
    b.Append(std::string(64, 'x'));
    EXPECT_EQ(b.Next(m), Status::Incomplete);
    b.Append("x");
    EXPECT_EQ(b.Next(m), Status::TooLarge);
    // A message of exactly the limit followed by its delimiter is fine.
    wire::MessageBuffer ok(wire::MessageBuffer::Framing::Delimited, 64);
    // The delimiter does not count toward the limit: 64 bytes plus the bar give a 64-byte message.
    ok.Append(std::string(64, 'y') + "|");
    EXPECT_EQ(ok.Next(m), Status::Message);
    EXPECT_EQ(m.size(), 64u);
}

TEST(MessageBuffer, ObjectFramingFindsTheEndOfEachRequest) {
    wire::MessageBuffer b(wire::MessageBuffer::Framing::Object);
    // Object framing ends a message at the brace that closes the outer object. It ignores braces
    // and brackets inside strings and skips the spaces between objects. The second request stays
    // Incomplete until the next Append closes it.
    b.Append(R"({"REQUEST": "JOIN", "GAMENAME": "a}b{", "X": [{"Y": "]"}]}  {"REQUEST": "LI)");
    std::string m;
    ASSERT_EQ(b.Next(m), Status::Message);
    EXPECT_EQ(m, R"({"REQUEST": "JOIN", "GAMENAME": "a}b{", "X": [{"Y": "]"}]})");
    EXPECT_EQ(b.Next(m), Status::Incomplete);
    b.Append(R"(ST"})");
    ASSERT_EQ(b.Next(m), Status::Message);
    EXPECT_EQ(*wire::Parse(m), (Json{{"REQUEST", "LIST"}}));
    // Garbage ends at once instead of waiting for a bracket that never comes.
    wire::MessageBuffer g(wire::MessageBuffer::Framing::Object);
    // Input that does not open with a brace is handed back at once as a message, which then fails
    // to parse, so the reader never waits on it.
    g.Append("HELO x");
    ASSERT_EQ(g.Next(m), Status::Message);
    EXPECT_FALSE(wire::Parse(m));
}

TEST(WireReaderFuzzCorpus, EveryInputKeepsTheReadersProperties) {
    // The corpus is read from the source tree named by the ONDREL_SOURCE_DIR environment variable.
    const std::filesystem::path dir =
        std::filesystem::path(std::getenv("ONDREL_SOURCE_DIR")) / "tests" / "net" / "corpus" / "wire";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string data = ss.str();
        // Each file is fed as raw bytes to the same property check the fuzzer runs.
        EXPECT_TRUE(WireReaderHolds(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()))
            << entry.path();
        ++files;
    }
    // At least six files must be found, so an empty or misplaced folder fails instead of passing
    // with nothing checked.
    EXPECT_GE(files, 6);
}
