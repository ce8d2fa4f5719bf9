// The board calibration wizard: the 66 targets asked one after another on a drawn board,
// the raw code the board sends for each one recorded.
#include <fmt/format.h>

#include "config/CConfig.h"
#include "config/CLogs.h"
#include "config/GTLocale.h"
#include "core/Exit.h"
#include "input/CInput.h"
#include "screen/CScreen.h"

namespace {

// One ring of the drawn board, in pixels: the outer radius and the thickness, handed to
// DrawRingSector.
struct Band {
    double outer, thickness;
};

// A blank or a control character cannot be kept as a value of the configuration file:
// blanks around values are dropped and line ends end the value.
bool FileCannotKeep(const std::string& code) {
    // Only a single byte is rejected here, and only when it is a space, a control code (at or
    // below 0x20) or 0x7F; any longer code passes.
    if (code.size() != 1) return false;
    const auto c = static_cast<unsigned char>(code[0]);
    return c <= 0x20 || c == 0x7F;
}

std::optional<int> SegmentNumber(const std::string& target) {
    if (target.size() < 2 || (target[0] != 'S' && target[0] != 'D' && target[0] != 'T')) return std::nullopt;
    if (target == "SB") return std::nullopt;
    try {
        std::size_t used = 0;
        const int n = std::stoi(target.substr(1), &used);
        // The digits must run to the end of the target and lie in 1..20, so "T20" gives 20, while
        // "T2a" and "D25" give nothing.
        if (used != target.size() - 1 || n < 1 || n > 20) return std::nullopt;
        return n;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

namespace {
// The rings of the drawn board for a w x h window: (outer radius, thickness).
struct BoardRings {
    // Every radius comes from the smaller window side: for 800x600, m is 600, so the triple ring's
    // outer radius is int(600/5.3) = 113 and its thickness is min(600/38, 800/38) = 15.
    explicit BoardRings(int w, int h) {
        const int m = std::min(w, h);
        triple = {static_cast<double>(static_cast<int>(m / 5.3)),
                  static_cast<double>(std::min(h / 38, w / 38))};
        dbl = {static_cast<double>(static_cast<int>(m / 3.3)), static_cast<double>(std::min(h / 35, w / 35))};
        singleOuter = {static_cast<double>(static_cast<int>(m / 3.65)),
                       static_cast<double>(std::min(h / 12, w / 12))};
        singleInner = {static_cast<double>(m / 6), static_cast<double>(std::min(h / 8, w / 8))};
        bull = {static_cast<double>(m / 22), static_cast<double>(std::min(h / 30, w / 30))};
        bullseye = {static_cast<double>(m / 50), static_cast<double>(std::min(h / 60, w / 60))};
    }
    Band triple, dbl, singleOuter, singleInner, bull, bullseye;
};

// Board position a (1..20 clockwise from the top) spans these angles, counter-clockwise from the right.
double From(int a) {
    // Each position covers 18 degrees; position 1 spans 81 to 99, centred on the top.
    return 117 - 18 * (a + 1);
}
double To(int a) {
    return 117 - 18 * a;
}
}  // namespace

// A given colour replaces the ring's default colour.
void CScreen::Drawtriple(int AngleIndex, std::optional<Rgb> color) {
    const BoardRings r(res.x, res.y);
    DrawRingSector(res.x / 2.0, res.y / 2.0, r.triple.outer, r.triple.thickness, From(AngleIndex),
                   To(AngleIndex), color.value_or(TextRole("green")));
}

void CScreen::Drawdouble(int AngleIndex, std::optional<Rgb> color) {
    const BoardRings r(res.x, res.y);
    DrawRingSector(res.x / 2.0, res.y / 2.0, r.dbl.outer, r.dbl.thickness, From(AngleIndex), To(AngleIndex),
                   color.value_or(TextRole("blue")));
}

void CScreen::Drawsimple(int AngleIndex, std::optional<Rgb> color) {
    const BoardRings r(res.x, res.y);
    const Rgb c = color.value_or(TextRole("black"));
    for (const Band& b : {r.singleOuter, r.singleInner})
        DrawRingSector(res.x / 2.0, res.y / 2.0, b.outer, b.thickness, From(AngleIndex), To(AngleIndex), c);
}

// The two bull rings are chosen independently and drawn as full circles; a given colour applies to
// whichever are drawn.
void CScreen::Drawbull(bool Simple, bool Double, std::optional<Rgb> color) {
    const BoardRings r(res.x, res.y);
    if (Simple)
        DrawRingSector(res.x / 2.0, res.y / 2.0, r.bull.outer, r.bull.thickness, 0, 360,
                       color.value_or(TextRole("orange")));
    if (Double)
        DrawRingSector(res.x / 2.0, res.y / 2.0, r.bullseye.outer, r.bullseye.thickness, 0, 360,
                       color.value_or(TextRole("red")));
}

// Asks for each target of Config.OrderedDartKeys in turn and records the board's code for it.
// Space records an empty code and moves on, Escape steps back, and Enter ends early with what has
// been recorded so far.
OrderedMap<std::string> CScreen::GetConfig() {
    static const std::vector<std::string> specials{"escape", "enter", "space", "TOGGLEFULLSCREEN"};
    const std::vector<std::string>& targets = Config.OrderedDartKeys;
    OrderedMap<std::string> result;
    DisplayBackground();
    // Bytes already waiting from the board are dropped, so they are not taken as the first
    // target's code.
    Inputs->Serial_Flush();
    std::size_t j = 0;
    while (j < targets.size()) {
        const std::string& target = targets[j];
        InfoMessageAt({Lang.lang("press-on") + " " + target}, 0, std::string("fullbottom"),
                      std::string("big"));

        // The board so far: every target up to the current one, until the buttons.
        int counter = 0;
        // The board is redrawn every pass up to the current target and stops at the first target
        // that is neither a segment nor a bull. The current target is yellow, doubles and triples
        // alternate green and red, and singles and bulls keep their own colours.
        for (std::size_t k = 0; k <= j; ++k) {
            const std::string& t = targets[k];
            const auto number = SegmentNumber(t);
            if (!number && t != "SB" && t != "DB") break;
            std::optional<Rgb> colour;
            if (k == j)
                colour = TextRole("yellow");
            else if (number && (t[0] == 'D' || t[0] == 'T'))
                colour = TextRole(counter % 2 == 0 ? "green" : "red");
            if (t == "SB" || t == "DB")
                Drawbull(t == "SB", t == "DB", colour);
            else if (t[0] == 'T')
                Drawtriple(LSTOrder[*number], colour);
            else if (t[0] == 'D')
                Drawdouble(LSTOrder[*number], colour);
            else
                Drawsimple(LSTOrder[*number], colour);
            // D5 does not advance the alternation, so the next double or triple repeats its
            // colour.
            if (t != "D5") ++counter;
        }
        // The count excludes the current target: with 66 targets it shows 65 at the first.
        MenuHeader(Lang.lang("board-calibration"), fmt::format("{} - {} : {}", Lang.lang("press-on-parts"),
                                                               Lang.lang("left"), targets.size() - 1 - j));
        UpdateScreen();

        const InputEvent event = Inputs->ListenInputs({}, specials, {}, "wizard");
        // Anything sent after the event is dropped, so it does not answer the next target.
        Inputs->Serial_Flush();
        if (event == "enter") return result;
        if (event == "space") {
            result.Set(target, "");
            ++j;
        } else if (event == "escape") {
            // Escape on the first target leaves the wizard through ExitRequest(0).
            if (j == 0) throw ExitRequest(0);
            --j;
        } else if (event == "TOGGLEFULLSCREEN") {
            // j is unchanged, so the same target is asked again on the recreated screen.
            CreateScreen(true);
        } else if (FileCannotKeep(event.Text())) {
            // j is not advanced: the same target is asked again.
            Logs.Log("WARNING", fmt::format("The board sent the code 0x{:02x} for {}: a blank or a control "
                                            "character cannot be kept in the configuration file. Press {} "
                                            "again, or Space to skip it.",
                                            static_cast<unsigned char>(event.Text()[0]), target, target));
        } else if (event.IsText() && !event.Text().empty()) {
            // Empty or non-text events record nothing and ask again.
            result.Set(target, event.Text());
            ++j;
        }
    }
    // Reached after the last target; skipped targets hold an empty string.
    return result;
}
