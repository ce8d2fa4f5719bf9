// The input manager with a pseudo-terminal as the board and SDL events pushed into the
// queue under the dummy video driver. The clock runs in manual mode: the 10 ms polls and
// the double-click timing are the clock's own time, moved on by the test.
#include "input/CInput.h"

#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include "PtyBoard.h"
#include "config/GTLocale.h"
#include "core/Clock.h"
#include "core/Exit.h"
#include "support/RecordingHost.h"
#include "support/Settings.h"

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using Texts = std::vector<std::string>;

namespace {

// What the match loop listens with while a player throws.
const Texts kGameSpecials{"PLAYERBUTTON", "GAMEBUTTON",   "BACKUPBUTTON", "TOGGLEFULLSCREEN", "resize",
                          "JOKER",        "double-click", "MISSDART",     "VOLUME-UP",        "VOLUME-DOWN"};
// Menus listen with the input manager's default kinds and specials.
const Texts kMenuKinds = CInput::DefaultKinds;
const Texts kMenuSpecials = CInput::DefaultSpecials;

// Board characters mapped to key names. Both s1 and d1 hold z, and missdart holds an upper-case M.
const char* const kKeys =
    "[SectionKeys]\n"
    "t20: a\n"
    "s20: b\n"
    "s1: z\n"
    "d1: z\n"
    "playerbutton: p\n"
    "gamebutton: g\n"
    "missdart: M\n";

// A key press is pushed, with the typed text as a separate text event straight after it when one
// is given; a nonzero repeat marks a held key.
void PushKey(SDL_Keycode sym, const char* typed = nullptr, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    SDL_PushEvent(&e);
    // A real key press is followed by the text it typed; a pushed one is not.
    if (typed) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        // The event is zero-filled and at most size - 1 bytes are copied, so the text stays
        // terminated.
        std::strncpy(t.text.text, typed, sizeof t.text.text - 1);
        SDL_PushEvent(&t);
    }
}
// Only the symbol is set, enough for the shift release that the tests follow.
void PushKeyUp(SDL_Keycode sym) {
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    e.key.keysym.sym = sym;
    SDL_PushEvent(&e);
}
void PushClick(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}
// data1 and data2 carry the new width and height.
void PushResize(int w, int h) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_RESIZED;
    e.window.data1 = w;
    e.window.data2 = h;
    SDL_PushEvent(&e);
}
// The event a window close sends.
void PushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}
// Peeking with a null array counts the queued events without removing any.
int QueuedEvents() {
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Console output (the serial read errors go there, not to the log).
class CoutCapture {
  public:
    // The string stream is declared before the saved buffer, so it exists when its buffer is
    // swapped into cout here; the destructor swaps the old buffer back.
    CoutCapture() : old_(std::cout.rdbuf(out_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old_); }
    std::string Text() const { return out_.str(); }

  private:
    std::ostringstream out_;
    std::streambuf* old_;
};

}  // namespace

// Readable failures: the event as the log shows it.
void PrintTo(const InputEvent& e, std::ostream* os) {
    *os << (e.IsNumber() ? "number " : "") << e.ToString();
}

class InputTest : public ::testing::Test {
  protected:
    // The dummy drivers are set only where none is set already (the last setenv argument is 0);
    // SDL starts once for the whole suite.
    static void SetUpTestSuite() {
        ::setenv("SDL_VIDEODRIVER", "dummy", 0);
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        // In manual mode the clock moves only when a test or a poll moves it, so timing checks are
        // exact.
        TheClock().SetManual(true);
        // The event queue belongs to the process, so events left by an earlier test are flushed.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        TheClock().SetManual(false);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // The settings (configuration text and command line) and an input manager on them.
    CInput& Make(const std::string& configText, const Texts& args = {}) {
        // The old manager goes before the settings it was made with are replaced.
        input.reset();
        settings = std::make_unique<Settings>(configText, args);
        input = std::make_unique<CInput>(settings->logs, settings->config, host);
        return *input;
    }
    // The usual case: the keys above and the board on the pseudo-terminal, connected.
    CInput& Connected() {
        // The pseudo-terminal's path on the command line, then a connection made at once.
        Make(kKeys, {"--serialport=" + board.Path()});
        input->Serial_Connect();
        return *input;
    }
    std::string Log() const { return settings->log.str(); }

    // The pseudo-terminal that stands for the board; Send writes to it and Queued counts bytes not
    // yet read.
    PtyBoard board;
    RecordingHost host;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<CInput> input;
};

// ---- The board ----------------------------------------------------------------------

TEST_F(InputTest, BoardCharactersBecomeTheirKeyNamesOrStayRawInTheWizard) {
    // clang-format off
    struct Case {
        const char* sent;
        const char* context;
        std::optional<InputEvent> expected;
        const char* logged;
        const char* why;
    } cases[] = {
        {"a", "menus", InputEvent("T20"), "associated to \"T20\"", "t20 holds a"},
        {"a", "game", InputEvent("T20"), "associated to \"T20\"", "the same in a match"},
        {"a", "wizard", InputEvent("a"), "associated to \"T20\"", "the calibration wants the raw character"},
        {"z", "menus", InputEvent("D1"), "associated to \"D1\"", "s1 and d1 both hold z: the later key wins"},
        {"p", "game", InputEvent("PLAYERBUTTON"), "associated to \"PLAYERBUTTON\"", "buttons come as their names"},
        {"M", "game", InputEvent("MISSDART"), "associated to \"MISSDART\"", "an upper-case character"},
        {"m", "game", std::nullopt, "doesn't exists", "characters are case-sensitive: m is no key"},
        {"q", "menus", std::nullopt, "You hit \"q\" which doesn't exists", "no key holds q: dropped"},
        {"q", "wizard", InputEvent("q"), "doesn't exists", "the wizard still gets it"},
    };
    // clang-format on
    CInput& in = Connected();
    // The log is cleared for each case, so a case finds only its own log line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        settings->log.str("");
        board.Send(c.sent);
        EXPECT_EQ(in.Serial_Read(c.context), c.expected);
        EXPECT_THAT(Log(), HasSubstr(c.logged));
        // One byte sent, none left, so each poll reads the byte sent before it.
        EXPECT_EQ(board.Queued(), 0) << "one byte read per poll";
    }
    settings->log.str("");
    // With nothing sent, a poll returns nothing and writes no log line.
    EXPECT_EQ(in.Serial_Read(), std::nullopt) << "nothing sent";
    EXPECT_EQ(Log(), "") << "an empty poll logs nothing";
}

// A byte that is no character is printed to the console with its hex value, and the read returns
// nothing.
TEST_F(InputTest, ABoardByteThatIsNoCharacterIsReportedAndPollingGoesOn) {
    CInput& in = Connected();
    board.Send(
        "\xff"
        "a");
    CoutCapture console;
    EXPECT_EQ(in.Serial_Read("game"), std::nullopt);
    EXPECT_THAT(console.Text(), HasSubstr("Error "));
    EXPECT_THAT(console.Text(), HasSubstr("0xff"));
    EXPECT_THAT(Log(), Not(HasSubstr("ERROR"))) << "printed on the console, not logged";

    board.Send("\x80");
    // ListenInputs keeps polling across the bad bytes and returns the T20 from the board.
    EXPECT_EQ(in.ListenInputs({}, kGameSpecials, {}, "game"), "T20")
        << "the bad bytes are skipped, the dart counts";
}

// Darts pulled out of the board send bytes; a flush drops them so the next wait sees only what
// comes after.
TEST_F(InputTest, FlushDropsWhatTheBoardSentWhileDartsWerePulledOut) {
    CInput& in = Connected();
    board.Send("aab");
    in.Serial_Flush();
    EXPECT_EQ(board.Queued(), 0);
    board.Send("p");
    EXPECT_EQ(in.ListenInputs({}, kGameSpecials, {}, "game"), "PLAYERBUTTON");
    EXPECT_THAT(Log(), Not(HasSubstr("Unable to flush")));

    // A poll reads all that waits; what it read and did not hand out yet is dropped too.
    TheClock().Advance(1000);
    board.Send("ab");
    // The poll reads both bytes, hands out T20 and keeps S20; the flush drops the kept S20, so the
    // player button comes next.
    EXPECT_EQ(in.Serial_Read("game"), "T20");
    in.Serial_Flush();
    board.Send("p");
    EXPECT_EQ(in.ListenInputs({}, kGameSpecials, {}, "game"), "PLAYERBUTTON");
}

// The key was queued first, yet both board events come out before it; the log tags each event with
// its source.
TEST_F(InputTest, WhileTheBoardTalksWindowEventsWait) {
    CInput& in = Connected();
    PushKey(SDLK_x, "x");
    board.Send("ab");
    EXPECT_EQ(in.ListenInputs(), "T20");
    EXPECT_EQ(in.ListenInputs(), "S20");
    EXPECT_EQ(in.ListenInputs(), "x");
    EXPECT_THAT(Log(), HasSubstr("[DEBUG] Input debug (Serial) : T20"));
    EXPECT_THAT(Log(), HasSubstr("[DEBUG] Input debug (KbdAndMouse) : x"));
}

// ---- Connecting ---------------------------------------------------------------------

TEST_F(InputTest, APortThatCannotBeOpenedEndsTheProgramWithStatus2AndTheFailureScreen) {
    // clang-format off
    struct Case {
        std::string config;
        Texts args;
        std::string shownPort;
        const char* error;
        const char* why;
    } cases[] = {
        {kKeys, {"--serialport=/nonexistent/ttyBOARD"}, "/nonexistent/ttyBOARD", "No such file", "no such device"},
        {std::string("[SectionGlobals]\nserialport: /dev/null\n") + kKeys, {}, "/dev/null", "not a serial line",
         "a device from the file that is no terminal"},
        {kKeys, {"--serialport=" + board.Path(), "--serialspeed=fast"}, board.Path(), "not a whole number",
         "a speed that is no number"},
        {kKeys, {"--serialport=" + board.Path(), "--serialspeed=12345"}, board.Path(), "unsupported serial speed",
         "a speed the line cannot take"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The host is cleared per case, so the sound and message counts belong to that case.
        host.Clear();
        CInput& in = Make(c.config, c.args);
        // Connecting throws ExitRequest with status 2 instead of ending the process, so each case
        // can go on to check what was logged and shown.
        try {
            in.Serial_Connect();
            ADD_FAILURE() << "no exit";
        } catch (const ExitRequest& e) {
            EXPECT_EQ(e.Status(), 2);
        }
        EXPECT_THAT(Log(), HasSubstr("[FATAL] Unable to load serial port : \"" + c.shownPort +
                                     "\". Common errors are : \n * Your board is not connected \n"));
        EXPECT_THAT(Log(),
                    HasSubstr("\n -- Note : You can use --noserial argument to bypass serial connection.\n"));
        EXPECT_THAT(Log(), ContainsRegex("\\[FATAL\\] Error was : [^\n]*" + std::string(c.error)))
            << "the reason goes with the FATAL lines";
        EXPECT_THAT(Log(), Not(HasSubstr("Successfully loaded")));
        // Each failure plays one sound and shows one message of five lines, the fourth being the
        // configured website.
        EXPECT_EQ(host.sounds, Texts{"whatamess"});
        ASSERT_EQ(host.messages.size(), 1u);
        const auto& m = host.messages[0];
        EXPECT_EQ(m.texts, (Texts{"serial-issue-1", "serial-issue-2", "serial-issue-3",
                                  settings->config.website, "serial-issue-4"}))
            << "no localiser yet: the keys themselves";
        EXPECT_EQ(m.waitMs, 3000);
        EXPECT_EQ(m.position, "middle");
        EXPECT_EQ(m.size, "big");
        // The sound is recorded before the message.
        EXPECT_EQ(host.events.front(), "sound:whatamess") << "the sound, then the message";
        EXPECT_FALSE(in.ser.has_value());
    }
}

TEST_F(InputTest, TheFailureScreenSpeaksThePlayersLanguage) {
    CInput& in =
        Make(std::string("[SectionGlobals]\nlocale: fr_FR\nserialport: /nonexistent/ttyBOARD\n") + kKeys);
    GTLocale lang(settings->logs, settings->config);
    in.SetLang(lang);
    // Without the French catalogue this test would prove nothing, so it stops here.
    ASSERT_NE(lang.lang("serial-issue-1"), "serial-issue-1") << "the French catalogue is in locales/";
    EXPECT_THROW(in.Serial_Connect(), ExitRequest);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].texts,
              (Texts{lang.lang("serial-issue-1"), lang.lang("serial-issue-2"), lang.lang("serial-issue-3"),
                     settings->config.website, lang.lang("serial-issue-4")}));
}

// With no usable port name the manager runs on keyboard and mouse. The log names the port None at
// 9600, a flush only logs, a read returns nothing, and space still ends a turn.
TEST_F(InputTest, NoPortNameMeansKeyboardAndMouseAlone) {
    // clang-format off
    struct Case {
        std::string config;
        const char* why;
    } cases[] = {
        {kKeys, "no serialport setting anywhere"},
        {std::string("[SectionGlobals]\nserialport: False\n") + kKeys,
         "a calibration without a board wrote False: no device of that name is tried"},
        {std::string("[SectionGlobals]\nserialport:\n") + kKeys, "an empty setting"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CInput& in = Make(c.config);
        EXPECT_NO_THROW(in.Serial_Connect());
        EXPECT_FALSE(in.ser.has_value());
        EXPECT_THAT(Log(), HasSubstr("[DEBUG] Successfully loaded serial port None at speed 9600"));
        EXPECT_TRUE(host.messages.empty());
        in.Serial_Flush();
        EXPECT_THAT(Log(), HasSubstr("[DEBUG] Unable to flush input from serial port."));
        EXPECT_EQ(in.Serial_Read("game"), std::nullopt);
        PushKey(SDLK_SPACE, " ");
        EXPECT_EQ(in.ListenInputs({}, kGameSpecials, {}, "game"), "PLAYERBUTTON");
    }
}

TEST_F(InputTest, TheDetectedPortComesBeforeTheSetting) {
    CInput& in = Make(std::string("[SectionGlobals]\nserialport: /nonexistent/ttyOLD\n") + kKeys);
    // The detected port wins over the port in the file, which does not exist.
    settings->config.detectedserialport = {board.Path()};
    EXPECT_NO_THROW(in.Serial_Connect());
    EXPECT_THAT(Log(), HasSubstr("Successfully loaded serial port " + board.Path() + " at speed 9600"));
    board.Send("a");
    EXPECT_EQ(in.ListenInputs({}, kGameSpecials, {}, "game"), "T20");
}

TEST_F(InputTest, NoserialBypassesTheLine) {
    // clang-format off
    struct Case {
        std::string advanced;
        Texts args;
        bool bypass;
        const char* why;
    } cases[] = {
        {"noserial: 1\n", {}, true, "on in the file"},
        {"", {"--noserial"}, true, "on from the command line"},
        {"noserial: 0\n", {}, false, "the template's 0 leaves it off"},
        {"", {}, false, "off by default"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Every case gets the board's port, so only noserial decides whether the line is opened.
        Texts args = c.args;
        args.push_back("--serialport=" + board.Path());
        CInput& in = Make("[SectionAdvanced]\n" + c.advanced + kKeys, args);
        EXPECT_EQ(in.SerialBypass, c.bypass);
        in.Serial_Connect();
        EXPECT_EQ(in.ser.has_value(), !c.bypass);
        // Without the bypass the line was opened, and there is nothing more to check.
        if (!c.bypass) continue;

        EXPECT_THAT(
            Log(),
            HasSubstr("[DEBUG] Serial connection bypass as requested. No need for a dart board mate !"));
        in.Serial_Flush();
        EXPECT_THAT(Log(), HasSubstr("[DEBUG] Bypassing serial port flush"));
        board.Send("a");
        PushKey(SDLK_b, "b");
        // The key's BACKUPBUTTON comes back, not the board's T20.
        EXPECT_EQ(in.ListenInputs({}, kGameSpecials, {}, "game"), "BACKUPBUTTON")
            << "the key, not the board's T20";
        EXPECT_EQ(board.Queued(), 1) << "the board's byte is never read";
        ::tcflush(board.Slave(), TCIFLUSH);
    }
}

// ---- Keys ---------------------------------------------------------------------------

TEST_F(InputTest, KeysMeanWhatTheContextSays) {
    // Menus' specials plus TOGGLEFULLSCREEN, for the cases where f toggles.
    const Texts menusWithToggle = [] {
        Texts s = kMenuSpecials;
        s.push_back("TOGGLEFULLSCREEN");
        return s;
    }();
    // clang-format off
    struct Case {
        SDL_Keycode sym;
        const char* typed;
        bool shift;
        const char* context;
        Texts kinds;
        Texts specials;
        std::optional<InputEvent> expected;
        // kinds are the groups of keys the listener takes, such as num, math and alpha, and
        // specials are the named events it takes; nothing comes back for a key in neither.
        const char* why;
    } cases[] = {
        {SDLK_SPACE, " ", false, "game", {}, kGameSpecials, InputEvent("PLAYERBUTTON"), "space ends a turn in a match"},
        {SDLK_SPACE, " ", false, "menus", kMenuKinds, kMenuSpecials, InputEvent("space"), "and is space in a menu"},
        {SDLK_ESCAPE, nullptr, false, "game", {}, kGameSpecials, InputEvent("GAMEBUTTON"), "escape in a match"},
        {SDLK_ESCAPE, nullptr, false, "menus", kMenuKinds, kMenuSpecials, InputEvent("escape"), "escape in a menu"},
        {SDLK_f, "f", false, "menus", kMenuKinds, menusWithToggle, InputEvent("TOGGLEFULLSCREEN"), "f toggles"},
        {SDLK_f, "f", false, "editing", kMenuKinds, menusWithToggle, InputEvent("f"), "but types f in a text field"},
        {SDLK_f, "f", false, "menus", kMenuKinds, kMenuSpecials, std::nullopt, "the toggle only when listed"},
        {SDLK_KP_PLUS, "+", false, "game", {}, kGameSpecials, InputEvent("VOLUME-UP"), "keypad + is volume in a match"},
        {SDLK_KP_PLUS, "+", false, "menus", {"math"}, kMenuSpecials, InputEvent("+"), "and + elsewhere"},
        {SDLK_KP_MINUS, "-", false, "game", {}, kGameSpecials, InputEvent("VOLUME-DOWN"), "keypad - in a match"},
        {SDLK_KP_MINUS, "-", false, "editing", {"math"}, kMenuSpecials, InputEvent("-"), "keypad - while typing"},
        {SDLK_KP_3, "3", false, "game", {"num"}, kGameSpecials, InputEvent(3), "keypad digits in every context"},
        {SDLK_KP_MULTIPLY, "*", false, "menus", {"math"}, kMenuSpecials, InputEvent("*"), "keypad *"},
        {SDLK_KP_DIVIDE, "/", false, "menus", {"math"}, kMenuSpecials, InputEvent("/"), "keypad /"},
        {SDLK_KP_ENTER, nullptr, false, "menus", kMenuKinds, kMenuSpecials, InputEvent("enter"), "keypad enter"},
        {SDLK_KP_PERIOD, ".", false, "editing", kMenuKinds, kMenuSpecials, InputEvent("."), "keypad dot types ."},
        {SDLK_RETURN, "\r", false, "menus", kMenuKinds, kMenuSpecials, InputEvent("enter"), "return is enter"},
        {SDLK_BACKSPACE, nullptr, false, "editing", kMenuKinds, kMenuSpecials, InputEvent("backspace"), "backspace"},
        {SDLK_TAB, "\t", false, "menus", kMenuKinds, kMenuSpecials, InputEvent("tab"), "tab"},
        {SDLK_b, "b", false, "game", {}, kGameSpecials, InputEvent("BACKUPBUTTON"), "b backs a turn up in a match"},
        {SDLK_m, "m", false, "game", {}, kGameSpecials, InputEvent("MISSDART"), "m is a missed dart"},
        {SDLK_j, "j", false, "game", {}, kGameSpecials, InputEvent("JOKER"), "j is the joker"},
        {SDLK_b, "b", false, "menus", kMenuKinds, kMenuSpecials, InputEvent("b"), "b is a letter in a menu"},
        {SDLK_a, "A", true, "editing", kMenuKinds, kMenuSpecials, InputEvent("A"), "letters keep their case"},
        {SDLK_a, nullptr, false, "editing", kMenuKinds, kMenuSpecials, InputEvent("a"), "no typed text: the key"},
        {SDLK_5, "5", false, "menus", kMenuKinds, kMenuSpecials, InputEvent(5), "digits are numbers"},
        {0xE9, "2", true, "menus", kMenuKinds, kMenuSpecials, InputEvent(2), "French é with shift types 2"},
        {0xE9, nullptr, true, "menus", kMenuKinds, kMenuSpecials, InputEvent(2), "é with shift, no text: still 2"},
        {0xE9, "\xc3\xa9", false, "editing", kMenuKinds, kMenuSpecials, InputEvent("\xc3\xa9"), "é alone types é"},
        {0xE0, nullptr, true, "menus", kMenuKinds, kMenuSpecials, InputEvent(0), "à with shift is 0"},
        {0xE7, nullptr, true, "menus", kMenuKinds, kMenuSpecials, InputEvent(9), "ç with shift is 9"},
        {0xE8, nullptr, true, "menus", kMenuKinds, kMenuSpecials, InputEvent(7), "è with shift is 7"},
        {SDLK_AMPERSAND, nullptr, true, "menus", kMenuKinds, kMenuSpecials, InputEvent(1), "& with shift is 1"},
        {SDLK_AMPERSAND, "&", false, "editing", kMenuKinds, kMenuSpecials, InputEvent("&"), "& alone is &"},
        {SDLK_MINUS, "-", false, "menus", {"math"}, kMenuSpecials, InputEvent("-"), "minus without shift"},
        // Shift held on layouts that type the shifted character: what was typed counts.
        {SDLK_9, "(", true, "editing", kMenuKinds, kMenuSpecials, InputEvent("("), "US shift+9 types ("},
        {SDLK_8, "(", true, "editing", kMenuKinds, kMenuSpecials, InputEvent("("), "German shift+8 types ("},
        {SDLK_MINUS, "_", true, "editing", kMenuKinds, kMenuSpecials, InputEvent("_"), "US shift+minus types _"},
        {SDLK_7, "&", true, "editing", kMenuKinds, kMenuSpecials, InputEvent("&"), "US shift+7 types &"},
        {SDLK_6, "&", true, "editing", kMenuKinds, kMenuSpecials, InputEvent("&"), "German shift+6 types &"},
        {SDLK_2, "\"", true, "editing", kMenuKinds, kMenuSpecials, InputEvent("\""), "German shift+2 types \""},
        {SDLK_QUOTE, "\"", true, "editing", kMenuKinds, kMenuSpecials, InputEvent("\""), "US shift+quote"},
        {SDLK_QUOTE, "'", false, "editing", kMenuKinds, kMenuSpecials, InputEvent("'"), "the quote alone"},
        {SDLK_SEMICOLON, ":", true, "menus", {"math", "alpha"}, kMenuSpecials, InputEvent(":"), "US colon, not /"},
        {SDLK_COMMA, ";", true, "menus", {"math", "alpha"}, kMenuSpecials, InputEvent(";"), "German ;, not ."},
        {SDLK_8, "*", true, "menus", {"math"}, kMenuSpecials, InputEvent("*"), "US shift+8 is the * operator"},
        {SDLK_AMPERSAND, "1", true, "menus", kMenuKinds, kMenuSpecials, InputEvent(1), "French shift+& types 1"},
        {SDLK_QUOTE, "4", true, "menus", kMenuKinds, kMenuSpecials, InputEvent(4), "French shift+' types 4"},
        {SDLK_F1, nullptr, false, "menus", kMenuKinds, kMenuSpecials, InputEvent("f1"), "function keys by name"},
        {SDLK_F12, nullptr, false, "menus", kMenuKinds, kMenuSpecials, InputEvent("f12"), "two-digit function keys"},
        {SDLK_UP, nullptr, false, "menus", kMenuKinds, kMenuSpecials, InputEvent("up"), "arrows"},
        {SDLK_x, "x", false, "menus", {}, {}, std::nullopt, "a letter nobody asked for"},
        {SDLK_RSHIFT, nullptr, false, "menus", kMenuKinds, kMenuSpecials, std::nullopt, "right shift means nothing"},
        {SDLK_HOME, nullptr, false, "menus", kMenuKinds, kMenuSpecials, std::nullopt, "keys outside the table"},
    };
    // clang-format on
    CInput& in = Make(kKeys);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Shift is set on the manager directly, so no shift key events are needed.
        in.shift = c.shift;
        PushKey(c.sym, c.typed);
        EXPECT_EQ(in.KbdAndMouse(c.kinds, c.specials, c.context), c.expected);
        // The text event pushed after a key is taken with it, so nothing is left for the next
        // case.
        EXPECT_EQ(QueuedEvents(), 0) << "the typed text goes with its key";
    }
}

TEST_F(InputTest, TypedTextStaysWithItsKeyAndHeldKeysDoNotRepeat) {
    CInput& in = Make(kKeys);
    PushKey(SDLK_x, "x");
    PushKey(SDLK_SPACE, " ", 1);  // held space bar
    PushKey(SDLK_y, "Y");
    // The held space bar is dropped with its text; the next key's typed "Y" comes back, not its
    // symbol.
    EXPECT_EQ(in.KbdAndMouse(kMenuKinds, kMenuSpecials), "x");
    EXPECT_EQ(in.KbdAndMouse(kMenuKinds, kMenuSpecials), "Y") << "the repeat and its text are dropped";
    EXPECT_EQ(in.KbdAndMouse(kMenuKinds, kMenuSpecials), std::nullopt);

    PushKey(SDLK_SPACE, " ", 1);
    PushKey(SDLK_SPACE, " ", 1);
    PushKey(SDLK_g, "g");
    // In a match, held space bars end no turn; the g after them comes back as a letter.
    EXPECT_EQ(in.ListenInputs({"alpha"}, kGameSpecials, {}, "game"), "g") << "a held space bar ends no turn";
}

TEST_F(InputTest, LeftShiftIsFollowedFromItsPressToItsRelease) {
    CInput& in = Make(kKeys);
    PushKey(SDLK_LSHIFT);
    // Left shift is an event of its own and sets the shift flag.
    EXPECT_EQ(in.KbdAndMouse(kMenuKinds, kMenuSpecials), "left shift");
    EXPECT_TRUE(in.shift);
    PushKey(SDLK_QUOTE);
    // With shift held, the quote key gives the number 4.
    EXPECT_EQ(in.KbdAndMouse(kMenuKinds, kMenuSpecials), 4) << "the French 4 key with shift";
    PushKeyUp(SDLK_LSHIFT);
    PushKey(SDLK_QUOTE);
    // The key-up clears shift, so the same key gives "'".
    EXPECT_EQ(in.KbdAndMouse(kMenuKinds, kMenuSpecials), "'");
    EXPECT_FALSE(in.shift);

    PushKey(SDLK_LSHIFT);
    // Even when nothing asks for it, a shift press still sets the flag.
    EXPECT_EQ(in.KbdAndMouse({}, {}), std::nullopt) << "not asked for, yet followed";
    EXPECT_TRUE(in.shift);
}

// RealKey turns a key name, the shift flag and a context into a kind and a value; an empty kind
// with no value means the key means nothing.
TEST_F(InputTest, KeyTableRowsWithoutAnSdlKeyOfTheirOwn) {
    // clang-format off
    struct Case {
        const char* name;
        bool shift;
        const char* context;
        const char* kind;
        std::optional<InputEvent> value;
        const char* why;
    } cases[] = {
        {"world 64", true, "menus", "num", InputEvent(0), "à with shift"},
        {"world 73", false, "menus", "", std::nullopt, "é without shift and without text"},
        {"\"", true, "menus", "num", InputEvent(3), "the French 3 key"},
        {"(", true, "menus", "num", InputEvent(5), "the French 5 key"},
        {"-", true, "menus", "num", InputEvent(6), "the French 6 key is minus unshifted"},
        {"_", true, "menus", "num", InputEvent(8), "the French 8 key"},
        {":", true, "menus", "math", InputEvent("/"), "the French / key"},
        {":", false, "menus", "alpha", InputEvent(":"), "a colon without shift"},
        {"=", true, "menus", "math", InputEvent("+"), "the French + key"},
        {";", true, "menus", "alpha", InputEvent("."), "the French . key"},
        {"*", false, "menus", "math", InputEvent("*"), "star without shift"},
        {"*", true, "menus", "alpha", InputEvent("*"), "star with shift is a character"},
        {"[+]", false, "editing", "math", InputEvent("+"), "keypad plus outside a match"},
        {"escape", false, "editing", "special", InputEvent("escape"), "escape while typing"},
        {"double-click", false, "game", "special", InputEvent("TOGGLEFULLSCREEN"), "a double click"},
        {"resize", false, "menus", "special", InputEvent("resize"), "a resize"},
        {"fx", false, "menus", "fx", InputEvent("fx"), "two characters beginning with f"},
        {"home", false, "menus", "", std::nullopt, "anything else means nothing"},
    };
    // clang-format on
    CInput& in = Make(kKeys);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        in.shift = c.shift;
        KeyMapping m = in.RealKey(c.name, c.context);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.value, c.value);
    }
}

// ---- Mouse and window ---------------------------------------------------------------

TEST_F(InputTest, SecondPressWithin250msIsADoubleClickWhenAskedFor) {
    // Double clicks, the fullscreen toggle and single clicks are all asked for in the full list.
    const Texts both{"double-click", "TOGGLEFULLSCREEN", "single-click"};
    // clang-format off
    struct Case {
        int gapMs;
        Texts specials;
        std::optional<InputEvent> second;
        const char* why;
    } cases[] = {
        {100, both, InputEvent("TOGGLEFULLSCREEN"), "a quick second press"},
        {250, both, InputEvent("TOGGLEFULLSCREEN"), "250 ms is still a double click"},
        {251, both, InputEvent::Click(30, 40), "just too slow: a second single click"},
        {100, {"single-click"}, InputEvent::Click(30, 40), "single clicks only: every press is a position"},
        {100, {"double-click", "single-click"}, std::nullopt, "no toggle listed: the double click gives nothing"},
        {10, both, InputEvent("TOGGLEFULLSCREEN"), "presses closer than the 30-per-second limit"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // A new manager per case, so the last case's click time does not carry over.
        CInput& in = Make(kKeys);
        TheClock().Advance(1000);
        PushClick(10, 20);
        // The first press always comes back as its position.
        EXPECT_EQ(in.KbdAndMouse({}, c.specials), InputEvent::Click(10, 20)) << "the first press";
        TheClock().Advance(c.gapMs);
        PushClick(30, 40);
        // A second press within 250 ms after the first is a double click, given as
        // TOGGLEFULLSCREEN only when that is listed; at 251 ms it is a second single click. With
        // double clicks unlisted every press is a position, and with the toggle unlisted a double
        // click gives nothing.
        EXPECT_EQ(in.KbdAndMouse({}, c.specials), c.second);
    }
}

TEST_F(InputTest, PressesAreIgnoredUnlessClicksAreAskedFor) {
    CInput& in = Make(kKeys);
    PushClick(5, 5);
    // Without single-click in the specials, a press gives nothing.
    EXPECT_EQ(in.KbdAndMouse(kMenuKinds, {"enter"}), std::nullopt);
}

TEST_F(InputTest, ResizeAndCloseAlwaysCome) {
    CInput& in = Make(kKeys);
    PushResize(800, 600);
    // A resize comes back although it is not listed, and its size is kept.
    EXPECT_EQ(in.ListenInputs({}, {}), "resize") << "not listed, still returned";
    EXPECT_EQ(in.newresolution, (std::pair{800, 600}));

    struct Case {
        const char* context;
        const char* expected;
    } closes[] = {{"menus", "escape"}, {"editing", "escape"}, {"game", "GAMEBUTTON"}};
    for (const auto& c : closes) {
        SCOPED_TRACE(c.context);
        PushQuit();
        EXPECT_EQ(in.ListenInputs({}, {}, {}, c.context), c.expected);
    }
    // A close writes a DEBUG note.
    EXPECT_THAT(Log(), HasSubstr("[DEBUG] Please exit any network game before killing Ondrel :)"));
}

// ---- Waiting for one event ----------------------------------------------------------

TEST_F(InputTest, WaitingForThePlayerButtonDropsEverythingElseUntilTheSpaceBar) {
    CInput& in = Connected();
    board.Send("a");
    PushKey(SDLK_x, "x");
    PushClick(50, 60);
    PushKey(SDLK_ESCAPE);
    PushKey(SDLK_SPACE, " ");
    PushKey(SDLK_y, "y");
    // Listed so that each of them would end a wait without the wait-for list.
    const Texts specials{"PLAYERBUTTON", "GAMEBUTTON", "single-click"};
    // While waiting for the player button, the board's dart, the key, the click and escape are
    // read, logged and dropped.
    EXPECT_EQ(in.ListenInputs(kMenuKinds, specials, {"PLAYERBUTTON"}, "game"), "PLAYERBUTTON");
    EXPECT_EQ(board.Queued(), 0) << "the dart was read and dropped";
    // The wait ends at the space bar, so the y key and its text stay queued.
    EXPECT_EQ(QueuedEvents(), 2) << "y and its text wait for the next listener";
    EXPECT_THAT(Log(), HasSubstr("Input debug (Serial) : T20"));
    EXPECT_THAT(Log(), HasSubstr("Input debug (KbdAndMouse) : (50, 60)"));
    EXPECT_THAT(Log(), HasSubstr("Input debug (KbdAndMouse) : GAMEBUTTON"));
}

TEST_F(InputTest, WaitingForThePlayerButtonEndsWithTheBoardsButton) {
    CInput& in = Connected();
    PushKey(SDLK_x, "x");
    PushClick(50, 60);
    PushKey(SDLK_ESCAPE);
    // The board speaks once the window events are gone, so they are the ones dropped first.
    std::thread boardThread([this] {
        // Waits up to 5 s for the window queue to empty before the board sends.
        for (int i = 0; i < 5000 && QueuedEvents() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // b is S20, dropped by the wait; p is the player button that ends it.
        board.Send("bp");
    });
    InputEvent got =
        in.ListenInputs(kMenuKinds, {"PLAYERBUTTON", "GAMEBUTTON", "single-click"}, {"PLAYERBUTTON"}, "game");
    // The thread is joined before the checks, so its send has happened.
    boardThread.join();
    EXPECT_EQ(got, "PLAYERBUTTON");
    EXPECT_EQ(QueuedEvents(), 0);
    EXPECT_THAT(Log(), HasSubstr("Input debug (Serial) : S20"));
    EXPECT_THAT(Log(), HasSubstr("Input debug (KbdAndMouse) : x"));
}

TEST_F(InputTest, EveryRoundSleeps10msOnTheOneClock) {
    CInput& in = Make(kKeys);
    PushKey(SDLK_z, "z");
    auto before = TheClock().NowMs();
    EXPECT_EQ(in.ListenInputs(), "z");
    // One round of polling moves the manual clock by exactly its 10 ms sleep.
    EXPECT_EQ(TheClock().NowMs() - before, 10);
}

// ---- A chattering board -------------------------------------------------------------

TEST_F(InputTest, AStuckSegmentIsDroppedReportedOnceByNameAndCountsAgainOnceItStops) {
    CInput& in = Connected();
    std::vector<InputEvent> got;
    int reportedAtPoll = -1;
    // Three seconds of T20 at 400 a second, with one real S20 in the middle.
    for (int poll = 0; poll < 300; ++poll) {
        // Four T20 bytes each 10 ms is 400 a second; at poll 150 one S20 comes in among them.
        board.Send(poll == 150 ? "aabaa" : "aaaa");
        TheClock().Advance(10);
        while (auto e = in.Serial_Read("game")) got.push_back(*e);
        if (reportedAtPoll < 0 && !host.messages.empty()) reportedAtPoll = poll;
    }
    std::vector<InputEvent> expected(10, "T20");
    expected.push_back("S20");
    // Ten T20 count in the first second; after that only the S20 gets through.
    EXPECT_EQ(got, expected) << "ten in the first second, then only the other segment";
    EXPECT_EQ(board.Queued(), 0) << "the flood does not pile up";
    // The report comes at poll 200, two seconds of 10 ms polls after the chatter began.
    EXPECT_EQ(reportedAtPoll, 200) << "reported once it has gone on for two seconds";
    ASSERT_EQ(host.messages.size(), 1u) << "reported once";
    EXPECT_THAT(host.messages[0].texts.at(0), HasSubstr("T20"));
    // A wait of 0 keeps the wait for a dart going while the notice shows.
    EXPECT_EQ(host.messages[0].waitMs, 0) << "the wait for a dart goes on";
    EXPECT_THAT(Log(), ContainsRegex("\\[WARNING\\] [^\n]*\"T20\" is stuck"));

    // Quiet for a second: it is released and a dart in it counts again.
    for (int poll = 0; poll < 100; ++poll) {
        TheClock().Advance(10);
        EXPECT_EQ(in.Serial_Read("game"), std::nullopt);
    }
    EXPECT_THAT(Log(), HasSubstr("\"T20\" is no longer stuck"));
    board.Send("a");
    TheClock().Advance(10);
    // After a quiet second the segment is released and a single T20 counts.
    EXPECT_EQ(in.Serial_Read("game"), "T20");
}

// More than ten darts in the same segment within a second are dropped, but they are reported only
// after two seconds.
TEST_F(InputTest, ChatterThatStopsBeforeTwoSecondsIsNoStuckSegment) {
    // clang-format off
    struct Case {
        int gapMs;
        int repeats;
        std::size_t counted;
        const char* why;
    } cases[] = {
        {10, 150, 10, "1.5 s of chatter: ten count, the rest is dropped, no report"},
        {99, 15, 10, "just faster than 10 a second"},
        {100, 15, 15, "10 a second: each one counts"},
        {0, 3, 3, "three at once (a simulator's turn)"},
        {1500, 3, 3, "darts thrown one after another"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        host.Clear();
        // A new connection per case, with the host cleared above, so counts and messages start
        // empty.
        CInput& in = Connected();
        std::vector<InputEvent> got;
        for (int i = 0; i < c.repeats; ++i) {
            board.Send("a");
            TheClock().Advance(c.gapMs);
            while (auto e = in.Serial_Read("game")) got.push_back(*e);
        }
        EXPECT_EQ(got, std::vector<InputEvent>(c.counted, "T20"));
        EXPECT_TRUE(host.messages.empty());
        // The clock moves well past this case's darts before the next case.
        TheClock().Advance(5000);
    }
}

TEST_F(InputTest, EscapeAndTheWindowsCloseGetThroughAFloodingBoard) {
    // clang-format off
    struct Case {
        // The lambdas capture nothing, so they turn into plain function pointers.
        void (*push)();
        const char* context;
        InputEvent expected;
    } cases[] = {
        {[] { PushKey(SDLK_ESCAPE); }, "menus", "escape"},
        {[] { PushQuit(); }, "menus", "escape"},
        {[] { PushQuit(); }, "game", "GAMEBUTTON"},
        {[] { PushKey(SDLK_SPACE, " "); }, "game", "PLAYERBUTTON"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.ToString());
        CInput& in = Connected();
        // Half a second of one segment's chatter waits on the line, then the player's key.
        board.Send(std::string(2000, 'a'));
        c.push();
        const auto before = TheClock().NowMs();
        EXPECT_EQ(
            in.ListenInputs(kMenuKinds, {"escape", "GAMEBUTTON", "PLAYERBUTTON"}, {c.expected}, c.context),
            c.expected);
        // The key is answered at the first poll, one 10 ms sleep, and the flood is read off the
        // line, not left queued.
        EXPECT_EQ(TheClock().NowMs() - before, 10) << "answered at the first poll";
        EXPECT_EQ(board.Queued(), 0);
        // The clock moves past the chatter before the next case.
        TheClock().Advance(5000);
    }
}

TEST_F(InputTest, AWindowEventReadWhileTheBoardWentFirstIsKeptForTheNextWait) {
    CInput& in = Connected();
    board.Send("a");
    PushKey(SDLK_SPACE, " ");
    // The board and the space bar are read in the same poll; the board's dart goes first and the
    // space bar is kept.
    EXPECT_EQ(in.ListenInputs({}, kGameSpecials, {}, "game"), "T20");
    EXPECT_EQ(QueuedEvents(), 0) << "the space bar was read in the same poll";
    // The kept space bar is mapped at the next wait, in that wait's context, so it comes back as
    // "space" and not the player button.
    EXPECT_EQ(in.ListenInputs({}, kMenuSpecials, {}, "menus"), "space") << "and is mapped for the next wait";

    TheClock().Advance(1000);
    PushClick(10, 20);
    board.Send("b");
    // The click is kept while the board's S20 is handed out.
    EXPECT_EQ(in.ListenInputs({}, {"single-click"}), "S20");
    TheClock().Advance(100);
    PushClick(30, 40);
    // The kept press, not the later one, comes back, and the two are not taken as a double click
    // 100 ms apart.
    EXPECT_EQ(in.ListenInputs({}, {"single-click"}), InputEvent::Click(10, 20))
        << "the kept press is not counted twice (no double click)";
}

// ---- An unplugged board -------------------------------------------------------------

namespace {

// A board reached through a link, as a USB adapter's device comes and goes: the test
// unplugs it (the terminal hangs up) and plugs in another one under the same name.
class LinkedBoard {
  public:
    // A temporary folder holds a link named ttyBOARD that points at the current pseudo-terminal;
    // mkdtemp fills in the pattern in place.
    LinkedBoard() {
        char pattern[] = "/tmp/ondrel-board-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        link_ = dir_ + "/ttyBOARD";
        PlugIn();
    }
    // The link is removed first, so the folder is empty when it is removed.
    ~LinkedBoard() {
        ::unlink(link_.c_str());
        ::rmdir(dir_.c_str());
    }
    const std::string& Path() const { return link_; }
    PtyBoard* Board() { return board_.get(); }
    // Closing the pseudo-terminal hangs up the line; removing the link makes the name unreachable.
    void Unplug() {
        board_.reset();
        ::unlink(link_.c_str());
    }
    // `waiting`: what the board sent before the program opened it again.
    void PlugIn(const std::string& waiting = "") {
        board_ = std::make_unique<PtyBoard>();
        if (!waiting.empty()) board_->Send(waiting);
        ::unlink(link_.c_str());
        if (::symlink(board_->Path().c_str(), link_.c_str()) != 0) throw std::runtime_error("symlink failed");
    }

  private:
    std::string dir_, link_;
    std::unique_ptr<PtyBoard> board_;
};

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    // The search starts again one past each find, so overlapping copies are counted too.
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(InputTest, AnUnpluggedBoardIsShownOnScreenAndTriedAgainEverySecond) {
    LinkedBoard linked;
    CInput& in = Make(kKeys, {"--serialport=" + linked.Path()});
    in.Serial_Connect();
    linked.Board()->Send("a");
    // A working line first, so the unplug is a change the manager has to notice.
    EXPECT_EQ(in.Serial_Read("game"), "T20");

    linked.Unplug();
    TheClock().Advance(10);
    // The first read after the unplug returns nothing and shows one notice with a wait of 0, so
    // waiting goes on.
    EXPECT_EQ(in.Serial_Read("game"), std::nullopt);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].texts, Texts{"board-unreachable"}) << "no localiser here: the key";
    EXPECT_EQ(host.messages[0].waitMs, 0);
    EXPECT_THAT(Log(), HasSubstr("[WARNING] The dart board on " + linked.Path() + " cannot be reached ("));

    // 3.5 seconds without a board: three tries, one message.
    for (int poll = 0; poll < 350; ++poll) {
        TheClock().Advance(10);
        EXPECT_EQ(in.Serial_Read("game"), std::nullopt);
    }
    // 350 polls of 10 ms is 3.5 s, so the port is tried again three times, once a second, and no
    // further notice is shown.
    EXPECT_EQ(Count(Log(), "still unreachable"), 3);
    EXPECT_EQ(host.messages.size(), 1u);
    in.Serial_Flush();  // a flush meanwhile only logs
    EXPECT_THAT(Log(), HasSubstr("Unable to flush input from serial port."));

    // Within 100 polls, one second, the port is opened again, the waiting S20 is read once and a
    // board-back notice is shown.
    linked.PlugIn("b");  // a dart thrown before the program opened the line again
    std::vector<InputEvent> got;
    for (int poll = 0; poll < 100; ++poll) {
        TheClock().Advance(10);
        if (auto e = in.Serial_Read("game")) got.push_back(*e);
    }
    EXPECT_EQ(got, std::vector<InputEvent>{"S20"});
    EXPECT_THAT(Log(), HasSubstr("[WARNING] The dart board on " + linked.Path() + " is back."));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].texts, Texts{"board-back"}) << "the notice does not stay up";
}

TEST_F(InputTest, AWaitGoesOnAcrossAnUnpluggedBoard) {
    LinkedBoard linked;
    CInput& in = Make(kKeys, {"--serialport=" + linked.Path()});
    in.Serial_Connect();
    // Shared between the threads to tell the helper that the wait has ended.
    std::atomic<bool> done{false};
    // Unplugged and plugged in again while the match waits for a dart; should the dart
    // never come, the window's close ends the wait so the test fails rather than hangs.
    std::thread player([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        linked.Unplug();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        linked.PlugIn("b");
        for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) PushQuit();
    });
    // The wait runs while the helper thread unplugs the board and plugs it in with S20 waiting.
    const InputEvent got = in.ListenInputs({}, kGameSpecials, {}, "game");
    done = true;
    player.join();
    EXPECT_EQ(got, "S20");
    EXPECT_THAT(Log(), HasSubstr("cannot be reached"));
    EXPECT_THAT(Log(), HasSubstr("is back"));
}

TEST_F(InputTest, TheBoardNoticesSpeakEveryLanguage) {
    for (const char* locale : {"de_DE", "en_GB", "es_ES", "fr_FR"}) {
        SCOPED_TRACE(locale);
        Make(std::string("[SectionGlobals]\nlocale: ") + locale + "\n" + kKeys);
        GTLocale lang(settings->logs, settings->config);
        for (const char* key : {"board-unreachable", "board-back", "board-stuck-segment"})
            EXPECT_NE(lang.lang(key), key) << key;
        // The stuck notice must keep a "{}" place for the segment's name.
        EXPECT_THAT(lang.lang("board-stuck-segment"), HasSubstr("{}")) << "where the segment's name goes";
    }

    CInput& in =
        Make(std::string("[SectionGlobals]\nlocale: fr_FR\nserialport: ") + board.Path() + "\n" + kKeys);
    GTLocale lang(settings->logs, settings->config);
    in.SetLang(lang);
    in.Serial_Connect();
    // z is D1, and 201 polls of 10 ms at two bytes each is over two seconds of chatter, enough for
    // one report.
    for (int poll = 0; poll <= 200; ++poll) {
        board.Send("zz");
        TheClock().Advance(10);
        in.Serial_Read("game");
    }
    ASSERT_EQ(host.messages.size(), 1u);
    std::string expected = lang.lang("board-stuck-segment");
    // The expected text puts the segment's name, D1, in place of "{}".
    expected.replace(expected.find("{}"), 2, "D1");
    EXPECT_EQ(host.messages[0].texts, Texts{expected});
}

TEST_F(InputTest, ANetworkWaitEmptiesTheWindowQueueAndReportsItsClosing) {
    CInput& in = Make(kKeys, {"--noserial"});
    // Keys, clicks and a resize while nothing listens: dropped, but the resize is kept.
    PushKey(SDLK_a, "a");
    PushClick(10, 10);
    PushResize(640, 480);
    // Checking for a close empties the window queue, keeping only the resize.
    EXPECT_FALSE(in.WindowClosed());
    EXPECT_EQ(QueuedEvents(), 0);
    // The kept resize comes back at the next read, with its size.
    EXPECT_EQ(in.KbdAndMouse({}, kGameSpecials, "game"), InputEvent("resize"));
    EXPECT_EQ(in.newresolution, std::make_pair(640, 480));
    EXPECT_EQ(in.KbdAndMouse(kMenuKinds, kMenuSpecials), std::nullopt) << "the key and the click are gone";

    PushKey(SDLK_b, "b");
    PushQuit();
    // A close among the queued events is reported and the queue is emptied.
    EXPECT_TRUE(in.WindowClosed());
    EXPECT_EQ(QueuedEvents(), 0);
    // A second check finds no close.
    EXPECT_FALSE(in.WindowClosed()) << "reported once";
}

// FKeyIndex maps "f1" to "f12" to places 0 to 11; other numbers, an upper-case F, numbers and
// clicks have no place.
TEST(InputEventTest, OnlyFunctionKeysHaveAPlaceInTheMenusRows) {
    struct Case {
        InputEvent event;
        std::optional<std::size_t> place;
    };
    const Case cases[] = {
        {InputEvent("f1"), 0},
        {InputEvent("f12"), 11},
        {InputEvent("f0"), std::nullopt},
        {InputEvent("f"), std::nullopt},
        {InputEvent("f123"), std::nullopt},
        {InputEvent("fx"), std::nullopt},
        {InputEvent("F1"), std::nullopt},
        {InputEvent(1), std::nullopt},
        {InputEvent::Click(1, 1), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.event.FKeyIndex(), c.place) << c.event.ToString();
}
