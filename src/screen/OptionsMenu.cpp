// The options menu of the chosen game: switches flip with their F-key, numbers are typed.
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "config/CLogs.h"
#include "config/GTLocale.h"
#include "input/CInput.h"
#include "screen/CScreen.h"

namespace {

// Shows each game option as a row bound to an F key and edits the caller's opts in place. A
// "True"/"False" text flips on its key; any other value opens a digit buffer, and its number
// replaces the value as digits arrive. Confirming copies opts into GameOpts and returns true.
// Escape returns false and leaves GameOpts untouched, though opts keeps the changes. kMaxDigits
// caps the buffer at 10 digits, at most 9999999999, well inside long long.
constexpr std::size_t kMaxDigits = 10;

int I(double v) {
    return static_cast<int>(v);
}

bool IsSwitch(const OptionValue& v) {
    const auto* t = std::get_if<std::string>(&v);
    return t && (*t == "True" || *t == "False");
}

// The value as a whole number when it is one; a text that is none stays as it stands.
std::optional<long long> WholeNumber(const OptionValue& v) {
    if (const auto* n = std::get_if<long long>(&v)) return *n;
    const std::string& t = std::get<std::string>(v);
    // More than 18 characters are refused, so stoll cannot overflow: 18 digits stay below about
    // 9.2e18.
    if (t.empty() || t.size() > 18) return std::nullopt;
    // "-" alone or "12a" gives nothing, and "-12" gives -12.
    std::size_t i = t[0] == '-' ? 1 : 0;
    if (i == t.size() || !std::all_of(t.begin() + static_cast<std::ptrdiff_t>(i), t.end(),
                                      [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoll(t);
}

}  // namespace

bool CScreen::OptionsMenu2(GameOptions& opts, const std::string& Game) {
    // A game without options resets GameOpts to empty and counts as confirmed.
    if (opts.empty()) {
        Logs.Log("DEBUG", "No options in this game. Why not ?");
        GameOpts = GameOptions{};
        return true;
    }
    Logs.Log("DEBUG", "Waiting for game options");
    Inputs->shift = false;
    static const std::vector<std::string> editKinds{"num", "fx"};
    static const std::vector<std::string> editSpecials{"enter", "backspace", "single-click"};
    static const std::vector<std::string> idleKinds{"num", "fx", "arrows"};
    static const std::vector<std::string> idleSpecials{"enter", "escape", "TOGGLEFULLSCREEN", "single-click"};

    // The option being typed into; npos while none is.
    constexpr std::size_t kNone = std::string::npos;
    std::size_t edited = kNone;
    std::string buffer;
    for (;;) {
        const double w = res.x, h = res.y;
        // F, the row height, is the smaller of w/15 and h/20, and rows are 1.5*F apart.
        const int Fx = I(w / 40), top0 = I(h / 5.5), F = I(std::min(w / 15, h / 20));
        const int pitch = F + I(F / 2.0);
        DisplayBackground();
        MenuHeader(fmt::format("{} {}", Lang.lang("game-options"), Game), Lang.lang("game-options-binary"));

        std::vector<std::pair<Zone, std::string>> zones;
        std::size_t i = 0;
        for (const auto& [name, value] : opts) {
            const int t = top0 + static_cast<int>(i) * pitch;
            const bool isSwitch = IsSwitch(value);
            // A switch's label sits right after its key and is wide; a number's label comes after
            // its 6*F value box.
            const int labelLeft = isSwitch ? Fx + F : Fx + 7 * F;
            const int labelW = isSwitch ? 12 * F : 6 * F;
            const std::string label = Lang.lang(Game + "-" + name);
            BlitRect(labelLeft, t, labelW, F, Role("white"));
            if (auto fit = ScaleTxt(label, labelW - 2 * space, F))
                DrawText(label, fit->size, labelLeft + 2 * space, t + fit->dy, TextRole("black"));

            const char* keyRole =
                !isSwitch ? "grey" : (std::get<std::string>(value) == "True" ? "green" : "red");
            BlitRect(Fx, t, F, F, Role(keyRole), 2, Role("grey"));
            const std::string key = fmt::format("F{}", i + 1);
            if (auto fit = ScaleTxt(key, F, F))
                DrawText(key, fit->size, Fx + fit->dx, t + fit->dy, TextRole("white"));

            if (!isSwitch) {
                const bool editing = edited == i;
                BlitRect(Fx + F, t, 6 * F, F, Role("black"), 2, Role(editing ? "red" : "grey"));
                std::string shown;
                std::string font = digitfontpath;
                // While the buffer is empty, an underscore is shown, and the stored value is still
                // the old one.
                if (editing && buffer.empty()) {
                    shown = "_";
                } else if (auto number = WholeNumber(value)) {
                    shown = std::to_string(*number);
                } else {
                    // Not a number: shown as written, in a face that has letters.
                    shown = OptText(value);
                    font = defaultfontpath;
                }
                if (auto fit = ScaleTxt(shown, 6 * F, F, std::nullopt, font))
                    DrawText(shown, fit->size, Fx + F + 2 * space, t + fit->dy - space, TextRole("white"),
                             font);
            }
            // The click zone covers the key, the value box and the label, and it maps to the row's
            // F-key name.
            zones.push_back({Zone{Fx, t, 13 * F, F}, fmt::format("f{}", i + 1)});
            ++i;
        }
        const Zone enter = PressEnter(Lang.lang("OK"));
        const Zone esc = PreviousMenu();
        UpdateScreen();

        // While editing, arrows, escape and the full-screen toggle are not listened for.
        InputEvent event = edited != kNone ? Inputs->ListenInputs(editKinds, editSpecials, {}, "menus")
                                           : Inputs->ListenInputs(idleKinds, idleSpecials, {}, "menus");
        if (event.IsClick()) {
            if (IsClicked(enter, event))
                event = InputEvent("return");
            else if (IsClicked(esc, event))
                event = InputEvent("escape");
            else
                for (const auto& [zone, name] : zones)
                    if (IsClicked(zone, event)) {
                        event = InputEvent(name);
                        break;
                    }
        }

        const bool confirm = event == "enter" || event == "return";
        const auto f = event.FKeyIndex();
        if (confirm && edited == kNone) {
            GameOpts = opts;
            return true;
        }
        if (event == "TOGGLEFULLSCREEN" && edited == kNone) {
            CreateScreen(true);
        } else if (confirm) {
            edited = kNone;
        } else if (event == "backspace" && edited != kNone) {
            // When the buffer is emptied by backspace, the value keeps the last number written,
            // e.g. 7 after the "7" is deleted.
            if (!buffer.empty()) buffer.pop_back();
        } else if (f && *f < opts.size() && edited == kNone) {
            // The Nth option in opts' order, the same order the rows were drawn in.
            auto& [name, value] = *(opts.begin() + static_cast<std::ptrdiff_t>(*f));
            if (IsSwitch(value)) {
                value = std::get<std::string>(value) == "True" ? std::string("False") : std::string("True");
            } else {
                edited = *f;
                buffer.clear();
            }
        } else if (f && *f < opts.size()) {
            edited = kNone;
        } else if (event == "escape") {
            return false;
        } else if (edited != kNone && event.IsNumber() && buffer.size() < kMaxDigits) {
            buffer += std::to_string(event.Number());
        }
        // The typed digits are the value as soon as there are any (0, 0, 7 gives 7).
        if (edited != kNone && !buffer.empty())
            (opts.begin() + static_cast<std::ptrdiff_t>(edited))->second = std::stoll(buffer);
    }
}
