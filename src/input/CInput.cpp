/*
 * Turns input from the dart board's serial line and the SDL window into InputEvents. ListenInputs
 * loops on both: Serial_Read takes one byte that PollLine read ahead into received_ and names it
 * through the configuration's keys with KeyOf, while KbdAndMouse drains SDL events into
 * WindowInputs that Accept filters and MapKey names through kKeyTable. On the serial side,
 * LineLost drops a failing port, Reconnect reopens it at most once a second, and chatter_ holds
 * back bytes from a stuck segment. The window side shares shift, set by the left shift row and
 * cleared on its key up, and held_, an input replayed at the next read. Serial_Connect must run
 * before the first read.
 */
#include "input/CInput.h"

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <string_view>

#include "config/CLogs.h"
#include "config/GTLocale.h"
#include "core/Clock.h"
#include "core/Exit.h"
#include "core/IGameHost.h"

namespace {

// Each round of ListenInputs waits this many milliseconds before reading both sources.
constexpr int kPollMs = 10;
// A press at most this many milliseconds after the previous one counts as a double click.
constexpr int kDoubleClickMs = 250;
// Presses closer than 1000 / 30 = 33 ms apart are held back by PressClock::Tick until that gap has
// passed.
constexpr int kMaxPressesPerSecond = 30;
constexpr int kRetryMs = 1000;
// A poll reads at most this much; a flood cannot make one poll long.
constexpr int kMaxReadPerPoll = 4096;

bool Contains(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Characters, not bytes: "é" is one.
std::size_t CodePoints(std::string_view s) {
    // Only bytes that start a UTF-8 character are counted; continuation bytes, of the form
    // 10xxxxxx, are skipped.
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// ---- The key table -------------------------------------------------------------------

enum class Shift { Any, With, Without };
// One key name that a row accepts and the shift state it needs; an empty name marks an unused slot
// and never matches.
struct Alt {
    std::string_view name;
    Shift shift = Shift::Any;
};
// A row matches by its names, by any name of 2 or 3 characters starting with "f", by any single
// character, or by anything at all.
enum class Match { Names, FKey, OtherChar, Anything };
enum class Out { Text, Digit, SameName, Nothing };

struct KeyRow {
    Match match;
    std::array<Alt, 4> alts;
    std::string_view context;  // empty: every context
    // The category that Accept checks against the caller's kinds, such as "num" or "special".
    std::string_view kind;
    Out out;
    std::string_view text;
    int digit;
    // True only for the left shift row, which turns shift on when it matches.
    bool setsShift;
};

// A row matched by names that gives fixed text, e.g. escape in game context giving "GAMEBUTTON".
constexpr KeyRow Named(std::array<Alt, 4> alts, std::string_view context, std::string_view kind,
                       std::string_view text, bool setsShift = false) {
    return {Match::Names, alts, context, kind, Out::Text, text, 0, setsShift};
}
constexpr KeyRow Digit(std::array<Alt, 4> alts, int digit) {
    return {Match::Names, alts, "", "num", Out::Digit, "", digit, false};
}

// The rows in order; the first that matches decides. The shifted French top-row and
// punctuation keys give digits and operators ("world 64/71/72/73" are à ç è é).
const std::array<KeyRow, 35> kKeyTable{{
    Named({{{"escape"}}}, "game", "special", "GAMEBUTTON"),
    Named({{{"space"}}}, "game", "special", "PLAYERBUTTON"),
    Named({{{"[+]"}}}, "game", "special", "VOLUME-UP"),
    Named({{{"[-]"}}}, "game", "special", "VOLUME-DOWN"),
    Named({{{"b"}}}, "game", "special", "BACKUPBUTTON"),
    Named({{{"m"}}}, "game", "special", "MISSDART"),
    Named({{{"j"}}}, "game", "special", "JOKER"),
    Named({{{"f"}}}, "editing", "alpha", "f"),
    Named({{{"escape"}}}, "", "special", "escape"),
    Digit({{{"&", Shift::With}, {"[1]"}, {"1"}}}, 1),
    Digit({{{"world 73", Shift::With}, {"[2]"}, {"2"}}}, 2),
    Digit({{{"\"", Shift::With}, {"[3]"}, {"3"}}}, 3),
    Digit({{{"'", Shift::With}, {"[4]"}, {"4"}}}, 4),
    Digit({{{"(", Shift::With}, {"[5]"}, {"5"}}}, 5),
    Digit({{{"-", Shift::With}, {"[6]"}, {"6"}}}, 6),
    Digit({{{"world 72", Shift::With}, {"[7]"}, {"7"}}}, 7),
    Digit({{{"_", Shift::With}, {"[8]"}, {"8"}}}, 8),
    Digit({{{"world 71", Shift::With}, {"[9]"}, {"9"}}}, 9),
    Digit({{{"world 64", Shift::With}, {"[0]"}, {"0"}}}, 0),
    Named({{{"*", Shift::Without}, {"[*]"}}}, "", "math", "*"),
    Named({{{":", Shift::With}, {"[/]"}}}, "", "math", "/"),
    Named({{{"=", Shift::With}, {"[+]"}}}, "", "math", "+"),
    Named({{{"-", Shift::Without}, {"[-]"}}}, "", "math", "-"),
    Named({{{";", Shift::With}, {"."}}}, "", "alpha", "."),
    {Match::Names, {{{"down"}, {"up"}, {"right"}, {"left"}}}, "", "arrows", Out::SameName, "", 0, false},
    Named({{{"space"}}}, "", "special", "space"),
    Named({{{"enter"}, {"return"}}}, "", "special", "enter"),
    Named({{{"tab"}}}, "", "special", "tab"),
    Named({{{"backspace"}}}, "", "special", "backspace"),
    Named({{{"f"}, {"double-click"}}}, "", "special", "TOGGLEFULLSCREEN"),
    Named({{{"resize"}}}, "", "special", "resize"),
    Named({{{"left shift"}}}, "", "special", "left shift", true),
    {Match::FKey, {}, "", "fx", Out::SameName, "", 0, false},
    {Match::OtherChar, {}, "", "alpha", Out::SameName, "", 0, false},
    {Match::Anything, {}, "", "", Out::Nothing, "", 0, false},
}};

// `shift`: whether the rows "with shift" apply (held, and the layout typed nothing).
bool RowMatches(const KeyRow& row, const std::string& name, const std::string& context, bool shift) {
    // A row with no context applies everywhere; a row with one applies only there.
    if (!row.context.empty() && row.context != context) return false;
    switch (row.match) {
        case Match::Names:
            return std::any_of(row.alts.begin(), row.alts.end(), [&](const Alt& a) {
                if (a.name.empty() || a.name != name) return false;
                // Any matches either way; With matches only while the shift rows apply, Without
                // only while they do not. So "-" gives digit 6 with shift and the math "-" without
                // it.
                return a.shift == Shift::Any || (a.shift == Shift::With) == shift;
            });
        case Match::FKey: {
            std::size_t n = CodePoints(name);
            // E.g. "f1" has 2 characters and "f12" has 3; a lone "f" does not count.
            return (n == 2 || n == 3) && name.front() == 'f';
        }
        case Match::OtherChar:
            // Any other one-character name, such as "a", "A" or "é", gives alpha with the name
            // itself.
            return CodePoints(name) == 1;
        case Match::Anything:
            return true;
    }
    return false;
}

// ---- SDL key names onto the table's names ---------------------------------------------

std::string TableKeyName(SDL_Keycode sym) {
    // Keypad keys get bracketed names, so keypad "+" is "[+]" and can map apart from the main
    // row's "+".
    switch (sym) {
        case SDLK_KP_0:
            return "[0]";
        case SDLK_KP_1:
            return "[1]";
        case SDLK_KP_2:
            return "[2]";
        case SDLK_KP_3:
            return "[3]";
        case SDLK_KP_4:
            return "[4]";
        case SDLK_KP_5:
            return "[5]";
        case SDLK_KP_6:
            return "[6]";
        case SDLK_KP_7:
            return "[7]";
        case SDLK_KP_8:
            return "[8]";
        case SDLK_KP_9:
            return "[9]";
        case SDLK_KP_PLUS:
            return "[+]";
        case SDLK_KP_MINUS:
            return "[-]";
        case SDLK_KP_MULTIPLY:
            return "[*]";
        case SDLK_KP_DIVIDE:
            return "[/]";
        case SDLK_KP_ENTER:
            return "enter";
        // The keypad's decimal key types the dot (addresses, numbers with decimals).
        case SDLK_KP_PERIOD:
            return ".";
        // The French layout's à ç è é keys, which give 0 9 7 2 with shift.
        case 0xE0:
            return "world 64";
        case 0xE7:
            return "world 71";
        case 0xE8:
            return "world 72";
        case 0xE9:
            return "world 73";
        default:
            break;
    }
    // SDL says "Space", "Left Shift", "F1", "A": the table is lower case.
    std::string name = SDL_GetKeyName(sym);
    // Only ASCII A-Z is lowered, so "Left Shift" becomes "left shift" and "F1" becomes "f1", as
    // the table writes them; other bytes stay unchanged.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// The text typed with a key press arrives as the next event; take it with the key.
std::string TakeTypedText() {
    SDL_Event next;
    // Peeks first, so a next event that is not text stays queued for the main loop.
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
        next.type == SDL_TEXTINPUT) {
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
        return next.text.text;
    }
    return {};
}

}  // namespace

// ---- CInput -----------------------------------------------------------------------------

CInput::CInput(CLogs& logs, CConfig& config, IGameHost& display)
    : Logs(logs), Config(config), myDisplay(display) {
    // With the noserial setting on, the board is never opened or read.
    SerialBypass = Config.GetValue("SectionAdvanced", "noserial").IsOn();
}

std::string CInput::Translate(const std::string& key) const {
    return Lang ? Lang->lang(key) : key;
}

void CInput::Serial_Connect() {
    if (SerialBypass) {
        Logs.Log("DEBUG", "Serial connection bypass as requested. No need for a dart board mate !");
        return;
    }
    const std::string setting = Config.GetValue("SectionGlobals", "serialport").Text();
    // The first detected port takes precedence over the configured one.
    std::string port = Config.detectedserialport.empty() ? setting : Config.detectedserialport.front();
    // A name that is no port leaves ser empty without an error, and PollLine, with no lost port,
    // then reads nothing.
    const bool noPort = !CConfig::NamesAPort(port);

    const SettingValue speedSetting = Config.GetValue("SectionGlobals", "serialspeed");
    const auto speed = speedSetting.AsInt();
    if (!noPort) {
        try {
            // A speed that is not a whole number fails the same way as a port that cannot be
            // opened.
            if (!speed) throw SerialError("serial speed is not a whole number: " + speedSetting.Text());
            ser.emplace(port, *speed);
            // Kept so that Reconnect reopens the port at the same speed.
            lineSpeed_ = *speed;
        } catch (const SerialError& e) {
            // SerialFailure throws ExitRequest, so the log below is reached only when the port
            // opened or no port was named.
            SerialFailure(setting, e.what());
        }
    }
    Logs.Log("DEBUG", fmt::format("Successfully loaded serial port {} at speed {}", noPort ? "None" : port,
                                  speed ? std::to_string(*speed) : speedSetting.Text()));
}

void CInput::SerialFailure(const std::string& settingText, const std::string& error) {
    Logs.Log("FATAL", fmt::format("Unable to load serial port : \"{}\". Common errors are : \n"
                                  " * Your board is not connected \n"
                                  " * Your config file is not set properly (ondrel.cfg in your home folder)\n"
                                  " * Your arduino driver is not installed properly (windows only)\n"
                                  " * You're not part of the dialout group (Linux only).\n"
                                  " -- Note : You can use --noserial argument to bypass serial connection.",
                                  settingText));
    // Without the reason the player cannot tell a missing device from a wrong setting.
    Logs.Log("FATAL", fmt::format("Error was : {}", error));
    myDisplay.PlaySound("whatamess");
    myDisplay.InfoMessage({Translate("serial-issue-1"), Translate("serial-issue-2"),
                           Translate("serial-issue-3"), Config.website, Translate("serial-issue-4")},
                          3000, "", "middle", "big");
    // Never returns: the exit request carries code 2 out of Serial_Connect.
    throw ExitRequest(2);
}

void CInput::Serial_Flush() {
    if (SerialBypass) {
        Logs.Log("DEBUG", "Bypassing serial port flush");
        return;
    }
    // What a poll read ahead counts as waiting too.
    received_.clear();
    if (!ser || !ser->Flush()) Logs.Log("DEBUG", "Unable to flush input from serial port.");
}

// Scans every configured key whose value is this one character and returns that key's name in
// upper case, or nothing when no key has it.
std::optional<std::string> CInput::KeyOf(unsigned char code) const {
    const std::string ch(1, static_cast<char>(code));
    std::optional<std::string> name;
    for (const auto& [key, value] : ConfigKeys()) {
        if (value.Text() != ch) continue;
        std::string upper = key;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        name = upper;  // the later key in the file wins
    }
    return name;
}

std::string CInput::CodeName(unsigned char code) const {
    return KeyOf(code).value_or(std::string(1, static_cast<char>(code)));
}

void CInput::PollLine() {
    const std::int64_t now = TheClock().NowMs();
    // First lifts the block on codes that have stopped repeating, so they count again for this
    // poll's bytes.
    for (unsigned char code : chatter_.Released(now))
        Logs.Log("WARNING",
                 fmt::format("The dart board's \"{}\" is no longer stuck and counts again.", CodeName(code)));
    if (!ser) {
        // With no open port, only a board lost earlier is retried; if none was opened at start
        // there is nothing to do.
        if (!lostPort_.empty()) Reconnect();
        return;
    }
    std::string bytes;
    // One system call per poll while the board is quiet.
    const SerialPort::State state = ser->Poll();
    try {
        const auto waiting = state.readable ? ser->BytesWaiting() : std::nullopt;
        // Reads only when the poll reports the line readable, and at most kMaxReadPerPoll bytes;
        // the rest waits for the next poll.
        if (waiting && *waiting > 0)
            bytes = ser->ReadWaiting(static_cast<std::size_t>(std::min(*waiting, kMaxReadPerPoll)));
    } catch (const SerialError& e) {
        // A read error drops the port, and the bytes of this poll are lost with it.
        LineLost(e.what());
        return;
    }
    if (bytes.empty()) {
        // A fault drops the line only when nothing was read; when bytes were read they are queued
        // and this poll ignores the fault.
        if (state.fault) LineLost(*state.fault);
        return;
    }
    for (const char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        switch (chatter_.Feed(code, now)) {
            case ChatterGuard::Verdict::Pass:
                // Only passing bytes reach received_; the byte that marks a code as stuck and
                // every dropped byte are discarded.
                received_.push_back(code);
                break;
            case ChatterGuard::Verdict::NowStuck: {
                const std::string name = CodeName(code);
                Logs.Log("WARNING",
                         fmt::format("The dart board's \"{}\" is stuck: it repeats faster than darts can be "
                                     "thrown and is ignored until it stops.",
                                     name));
                std::string text = Translate("board-stuck-segment");
                // The name replaces the translation's first "{}"; a text without one gets the name
                // appended after a space.
                if (auto at = text.find("{}"); at != std::string::npos)
                    text.replace(at, 2, name);
                else
                    text += " " + name;
                myDisplay.InfoMessage({text}, 0, "", "middle", "big");
                break;
            }
            case ChatterGuard::Verdict::Drop:
                break;
        }
    }
}

void CInput::LineLost(const std::string& reason) {
    // ser must be open here; its path is kept for Reconnect before the port is released.
    lostPort_ = ser->Path();
    ser.reset();
    // The first retry comes one second later, not at the next poll.
    nextRetryMs_ = TheClock().NowMs() + kRetryMs;
    Logs.Log("WARNING", fmt::format("The dart board on {} cannot be reached ({}). Trying again every second.",
                                    lostPort_, reason));
    myDisplay.InfoMessage({Translate("board-unreachable")}, 0, "", "middle", "big");
}

void CInput::Reconnect() {
    const std::int64_t now = TheClock().NowMs();
    if (now < nextRetryMs_) return;
    // The next attempt is booked before trying, so a failure waits a full second.
    nextRetryMs_ = now + kRetryMs;
    try {
        ser.emplace(lostPort_, lineSpeed_);
    } catch (const SerialError& e) {
        Logs.Log("DEBUG", fmt::format("The dart board is still unreachable: {}", e.what()));
        return;
    }
    Logs.Log("WARNING", fmt::format("The dart board on {} is back.", lostPort_));
    // Clearing the lost port stops PollLine from calling Reconnect.
    lostPort_.clear();
    // The notice of the lost board must not stay up once it is back.
    myDisplay.InfoMessage({Translate("board-back")}, 0, "", "middle", "big");
}

std::optional<InputEvent> CInput::Serial_Read(const std::string& context) {
    // The line is polled only when nothing read ahead is left, so the bytes from one poll are
    // handed out one per call.
    if (received_.empty()) PollLine();
    if (received_.empty()) return std::nullopt;
    const unsigned char byte = received_.front();
    received_.pop_front();

    // The board speaks ASCII; a lone byte above 0x7F is no UTF-8 character.
    if (byte > 0x7F) {
        std::cout << "Error " << fmt::format("cannot decode byte 0x{:02x} as UTF-8", byte) << std::endl;
        return std::nullopt;
    }
    const std::string ch(1, static_cast<char>(byte));
    const std::optional<std::string> event = KeyOf(byte);
    if (event)
        Logs.Log("DEBUG", fmt::format("DEBUGINPUT : You hit \"{}\" which is associated to \"{}\" in your "
                                      "configuration file.",
                                      ch, *event));
    else
        Logs.Log("DEBUG", fmt::format("You hit \"{}\" which doesn't exists in your configuration file.", ch));

    // The wizard context gets the raw character whether or not a key is configured for it;
    // elsewhere an unconfigured byte gives nothing.
    if (context == "wizard") return InputEvent(ch);
    if (event) return InputEvent(*event);
    return std::nullopt;
}

std::optional<std::int64_t> CInput::PressClock::Tick(int perSecond) {
    std::int64_t now = TheClock().NowMs();
    std::optional<std::int64_t> since;
    if (last) {
        // perSecond must be above 0; integer division makes 30 give 33 ms.
        const std::int64_t minGap = 1000 / perSecond;
        if (now - *last < minGap) {
            // A press that comes too soon sleeps out the rest of the gap: with last at 1000 and
            // now at 1020 it sleeps 13 ms, so since is 33 or more.
            TheClock().Sleep(static_cast<int>(minGap - (now - *last)));
            now = TheClock().NowMs();
        }
        since = now - *last;
    }
    last = now;
    return since;
}

std::optional<InputEvent> CInput::Accept(const WindowInput& in, const std::vector<std::string>& kinds,
                                         const std::vector<std::string>& specials,
                                         const std::string& context) {
    switch (in.kind) {
        case WindowInput::Kind::Quit:
            Logs.Log("DEBUG", "Please exit any network game before killing Ondrel :)");
            // Closing the window is answered whatever kinds and specials allow: GAMEBUTTON in game
            // context, escape elsewhere.
            return InputEvent(context == "game" ? "GAMEBUTTON" : "escape");
        case WindowInput::Kind::Resize:
            // A resize records the new size and is never filtered out.
            newresolution = {in.x, in.y};
            return InputEvent("resize");
        case WindowInput::Kind::Key: {
            // The shifted rows are for layouts whose shifted keys type nothing of their own:
            // where the layout typed a character, that character is what the player meant.
            const KeyMapping m = MapKey(in.key, context, shift && !in.typed);
            if (!m.value) return std::nullopt;
            // A text event passes when the caller lists that text among specials, and any event
            // passes when its row's kind is listed. E.g. with kinds {"num"} and specials
            // {"PLAYERBUTTON"}, space in game gives PLAYERBUTTON and passes, while escape gives
            // GAMEBUTTON and is dropped.
            if ((m.value->IsText() && Contains(specials, m.value->Text())) || Contains(kinds, m.kind))
                return m.value;
            return std::nullopt;
        }
        case WindowInput::Kind::Press:
            // Double clicks reach only a caller that lists "double-click". They map through the
            // table to TOGGLEFULLSCREEN and are returned only when that is listed too; a quick
            // press never falls back to a single click.
            if (in.sincePress && *in.sincePress <= kDoubleClickMs && Contains(specials, "double-click")) {
                const KeyMapping m = RealKey("double-click", context);
                if (m.value && m.value->IsText() && Contains(specials, m.value->Text())) return m.value;
            } else if (Contains(specials, "single-click")) {
                return InputEvent::Click(in.x, in.y);
            }
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<InputEvent> CInput::KbdAndMouse(const std::vector<std::string>& kinds,
                                              const std::vector<std::string>& specials,
                                              const std::string& context) {
    // An input held back by ListenInputs or WindowClosed is tried first, against this call's
    // filters; if they refuse it, it is gone.
    if (held_) {
        const WindowInput in = *held_;
        held_.reset();
        if (auto result = Accept(in, kinds, specials, context)) {
            // The raw input is remembered so that ListenInputs can hold it back when a board event
            // wins.
            lastAccepted_ = in;
            return result;
        }
    }
    // Pump once, then take the queue one event at a time: what follows the accepted event
    // stays queued for the next poll. (SDL_PollEvent would stop at its poll sentinel and
    // leave events pushed since the last pump for the next round.)
    pump_.Pump(TheClock().NowMs());
    SDL_Event ev;
    // Events the filters refuse are consumed and lost; the loop ends at the first accepted event
    // or when the queue is empty.
    while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        WindowInput in;
        switch (ev.type) {
            case SDL_QUIT:
                in.kind = WindowInput::Kind::Quit;
                break;

            case SDL_KEYUP:
                // Only left shift is tracked; all other key ups are dropped.
                if (ev.key.keysym.sym == SDLK_LSHIFT) shift = false;
                continue;

            case SDL_KEYDOWN: {
                // Taken before the repeat check, so a repeated key's text leaves the queue along
                // with it.
                const std::string typed = TakeTypedText();
                // A held key must not repeat: a held space bar would end turn after turn.
                if (ev.key.repeat != 0) continue;
                const std::string sdlName = SDL_GetKeyName(ev.key.keysym.sym);
                // Printing keys use what was typed, so letters keep their case and a key
                // gives what its label says on the player's layout.
                in.kind = WindowInput::Kind::Key;
                // A key counts as typed only when both its SDL name and its text are one
                // character. "a" with shift gives "A", while keypad 1 ("Keypad 1") and space
                // ("Space") keep their table names.
                in.typed = CodePoints(sdlName) == 1 && CodePoints(typed) == 1;
                in.key = in.typed ? typed : TableKeyName(ev.key.keysym.sym);
                break;
            }

            case SDL_WINDOWEVENT:
                if (ev.window.event != SDL_WINDOWEVENT_RESIZED) continue;
                in.kind = WindowInput::Kind::Resize;
                in.x = ev.window.data1;
                in.y = ev.window.data2;
                break;

            case SDL_MOUSEBUTTONDOWN:
                in.kind = WindowInput::Kind::Press;
                // Tick may sleep here, which limits how fast presses are read.
                in.sincePress = clock.Tick(kMaxPressesPerSecond);
                in.x = ev.button.x;
                in.y = ev.button.y;
                break;

            default:
                continue;
        }
        if (auto result = Accept(in, kinds, specials, context)) {
            lastAccepted_ = in;
            return result;
        }
    }
    return std::nullopt;
}

// Drains the whole queue and keeps only quit, left shift up and resize events, so any waiting key
// or click is lost.
bool CInput::WindowClosed() {
    SDL_PumpEvents();
    SDL_Event ev;
    bool closed = false;
    while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (ev.type == SDL_QUIT) {
            closed = true;
        } else if (ev.type == SDL_KEYUP && ev.key.keysym.sym == SDLK_LSHIFT) {
            shift = false;
        } else if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_RESIZED) {
            WindowInput in;
            in.kind = WindowInput::Kind::Resize;
            in.x = ev.window.data1;
            in.y = ev.window.data2;
            // The latest resize is held for KbdAndMouse, unless a held input of another kind is
            // already waiting.
            if (!held_ || held_->kind == WindowInput::Kind::Resize) held_ = in;
        }
    }
    return closed;
}

InputEvent CInput::ListenInputs(const std::vector<std::string>& kinds,
                                const std::vector<std::string>& specials,
                                const std::vector<InputEvent>& waitFor, const std::string& context) {
    // An empty waitFor accepts any event the filters let through.
    auto wanted = [&](const InputEvent& e) {
        return waitFor.empty() || std::find(waitFor.begin(), waitFor.end(), e) != waitFor.end();
    };
    // Returns only on a wanted event; there is no timeout.
    for (;;) {
        pump_.Wait(kPollMs);
        std::optional<InputEvent> board;
        if (!SerialBypass) board = Serial_Read(context);
        // The window is read on every round, so a talkative board never locks out the
        // keyboard or the window's close.
        std::optional<InputEvent> window = KbdAndMouse(kinds, specials, context);

        if (board) Logs.Log("DEBUG", fmt::format("Input debug (Serial) : {}", board->ToString()));
        // An unwanted board event is dropped, and the window event is considered in its place.
        if (board && wanted(*board)) {
            // The board's event goes first; a wanted window event read meanwhile is kept
            // for the next wait rather than lost.
            if (window && wanted(*window))
                held_ = lastAccepted_;
            else if (window)
                Logs.Log("DEBUG", fmt::format("Input debug (KbdAndMouse) : {}", window->ToString()));
            // The held input is filtered again at the next KbdAndMouse, with that call's kinds and
            // specials.
            return *board;
        }
        if (window) Logs.Log("DEBUG", fmt::format("Input debug (KbdAndMouse) : {}", window->ToString()));
        if (window && wanted(*window)) return *window;
    }
}

std::string CInput::ListenStroke() {
    const InputEvent e = ListenInputs({},
                                      {"PLAYERBUTTON", "GAMEBUTTON", "BACKUPBUTTON", "TOGGLEFULLSCREEN", "resize",
                                       "JOKER", "double-click", "MISSDART", "VOLUME-UP", "VOLUME-DOWN"},
                                      {}, "game");
    return e.IsText() ? e.Text() : e.ToString();
}

void CInput::ListenPlayerButton() {
    // Only PLAYERBUTTON ends the wait; every other accepted input, from the board as well, is read
    // and thrown away.
    ListenInputs({"num", "alpha", "fx", "arrows"}, {"PLAYERBUTTON"}, {InputEvent("PLAYERBUTTON")}, "game");
}

KeyMapping CInput::RealKey(const std::string& keyName, const std::string& context) {
    // Uses shift as it stands, without the typed-text check that Accept applies.
    return MapKey(keyName, context, shift);
}

KeyMapping CInput::MapKey(const std::string& keyName, const std::string& context, bool shiftRows) {
    // Rows are tried in table order and the first match decides, so a context row takes over a
    // name. Escape is GAMEBUTTON in game and "escape" elsewhere, keypad "[+]" is VOLUME-UP in game
    // and math "+" elsewhere, and "f" is alpha in editing and TOGGLEFULLSCREEN elsewhere.
    for (const KeyRow& row : kKeyTable) {
        if (!RowMatches(row, keyName, context, shiftRows)) continue;
        // Matching the left shift row turns shift on even if the caller then refuses the event.
        if (row.setsShift) shift = true;
        switch (row.out) {
            case Out::Text:
                return {std::string(row.kind), InputEvent(std::string(row.text))};
            case Out::Digit:
                return {std::string(row.kind), InputEvent(row.digit)};
            case Out::SameName:
                return {std::string(row.kind), InputEvent(keyName)};
            case Out::Nothing:
                return {};
        }
    }
    // Not reached, since the table's last row matches every name.
    return {};
}
