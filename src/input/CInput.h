#pragma once
// CInput: turns what the players do (the board's serial characters, keys, mouse presses,
// window closing and resizing) into one stream of InputEvents. Every wait of the program
// for a player goes through ListenInputs, which polls the board and the window in turn
// every 10 ms until an event arrives that the caller accepts.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/CConfig.h"
#include "core/IStrokeSource.h"
#include "input/ChatterGuard.h"
#include "input/InputEvent.h"
#include "input/SerialPort.h"
#include "input/WindowPump.h"

class CLogs;
class GTLocale;
class IGameHost;

// What RealKey makes of a key name: a kind ("special", "num", "math", "arrows", "fx",
// "alpha"; empty for a key that means nothing) and its value.
struct KeyMapping {
    std::string kind;
    std::optional<InputEvent> value;
};

class CInput : public IStrokeSource {
  public:
    inline static const std::vector<std::string> DefaultKinds{"num", "alpha", "fx", "arrows"};
    inline static const std::vector<std::string> DefaultSpecials{"enter",        "tab",          "backspace",
                                                                 "left shift",   "escape",       "space",
                                                                 "double-click", "single-click", "resize"};

    // Reads the noserial flag and the board's keys (SectionKeys as read so far).
    CInput(CLogs& logs, CConfig& config, IGameHost& display);

    // Opens the board's line. A named port that cannot be opened logs FATAL, shows the
    // failure screen and raises ExitRequest(2).
    void Serial_Connect();
    // Drops every character waiting on the line (darts pulled out, buttons pressed meanwhile).
    void Serial_Flush() override;
    // One poll of the line: the hit code or button name of the character received, or, in
    // context "wizard", the character itself. Nothing when no (known) character came.
    // A line that hangs up or fails is reported on screen and opened again every second;
    // a code that repeats faster than darts can be thrown is dropped (ChatterGuard).
    std::optional<InputEvent> Serial_Read(const std::string& context = "menus");
    // One pass over the waiting window events; nothing when none of them is accepted.
    std::optional<InputEvent> KbdAndMouse(const std::vector<std::string>& kinds,
                                          const std::vector<std::string>& specials,
                                          const std::string& context = "menus");
    // Waits (no time-out) for an accepted event. With a wait-for list, only an event of
    // that list ends the wait; every other one is read and dropped.
    InputEvent ListenInputs(const std::vector<std::string>& kinds = DefaultKinds,
                            const std::vector<std::string>& specials = DefaultSpecials,
                            const std::vector<InputEvent>& waitFor = {},
                            const std::string& context = "menus");
    // For waits that read no input (the game server's answers): empties the window's event
    // queue, so the window stays responsive; true when the window was closed meanwhile.
    // A resize is kept for the next poll.
    bool WindowClosed();
    // Maps one key name of the table ("escape", "[+]", "world 73", "a", "f1"...) to its meaning.
    KeyMapping RealKey(const std::string& keyName, const std::string& context = "menus");

    void SetLang(GTLocale& lang) { Lang = &lang; }
    // The program's window: its events are then read only when some may have come.
    void WatchWindow(SDL_Window* window) { pump_.Watch(window); }

    // ---- IStrokeSource: the match loop's waits
    std::string ListenStroke() override;
    void ListenPlayerButton() override;
    std::pair<int, int> NewResolution() const override { return newresolution; }
    // The calibrated keys, shared with the match loop (kept by the configuration store).
    const ConfigSection& ConfigKeys() const { return Config.ConfigKeys(); }

    CLogs& Logs;
    CConfig& Config;
    IGameHost& myDisplay;
    GTLocale* Lang = nullptr;
    bool shift = false;
    // Time of the previous mouse press, for double clicks.
    struct PressClock {
        std::optional<std::int64_t> last;
        // Milliseconds since the previous press (nothing for the first), at most 30 presses a second.
        std::optional<std::int64_t> Tick(int perSecond);
    } clock;
    std::optional<SerialPort> ser;
    bool SerialBypass = false;
    std::pair<int, int> newresolution{0, 0};

  private:
    // A window event as read, kept so that one read while the board's event went first is
    // taken first by the next pass (under that pass's context and filter).
    struct WindowInput {
        enum class Kind { Quit, Key, Resize, Press } kind = Kind::Quit;
        std::string key;     // the table's key name, or the typed text
        bool typed = false;  // `key` is what the layout typed
        int x = 0, y = 0;
        std::optional<std::int64_t> sincePress;
    };

    std::string Translate(const std::string& key) const;
    void SerialFailure(const std::string& settingText, const std::string& error);
    std::optional<InputEvent> Accept(const WindowInput& in, const std::vector<std::string>& kinds,
                                     const std::vector<std::string>& specials, const std::string& context);
    KeyMapping MapKey(const std::string& keyName, const std::string& context, bool shiftRows);
    // Reads what the line holds into `received_`, through the chatter guard; notices a lost line.
    void PollLine();
    void LineLost(const std::string& reason);
    void Reconnect();
    // The upper-case key name that holds the character (the later key wins), if any.
    std::optional<std::string> KeyOf(unsigned char code) const;
    // For messages: the key name, or the character itself.
    std::string CodeName(unsigned char code) const;

    WindowPump pump_;
    std::optional<WindowInput> held_;
    std::optional<WindowInput> lastAccepted_;
    std::deque<unsigned char> received_;
    ChatterGuard chatter_;
    long long lineSpeed_ = 0;
    std::string lostPort_;  // the board's port while it cannot be reached
    std::int64_t nextRetryMs_ = 0;
};
