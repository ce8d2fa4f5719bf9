// The players' names menu: up to twelve names, each typed in place after its F-key.
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "config/GTLocale.h"
#include "core/Random.h"
#include "core/Utf8.h"
#include "input/CInput.h"
#include "screen/CScreen.h"

namespace {

// Both limits count entries and UTF-8 characters, not bytes.
constexpr std::size_t kMaxNames = 12;
constexpr std::size_t kMaxNameLength = 12;

int I(double v) {
    return static_cast<int>(v);
}

// The list and the row being typed into. Rows inserted or removed above the edited row
// move the edit with its name; removing the edited row itself ends the edit.
class NamesEdit {
  public:
    explicit NamesEdit(std::vector<std::string>& names) : names_(names) {}

    const std::vector<std::string>& Names() const { return names_; }
    std::optional<std::size_t> Row() const { return row_; }
    const std::string& Buffer() const { return buffer_; }
    bool Editing() const { return row_.has_value(); }

    // The name is emptied as soon as the edit starts, so typing replaces the old name rather than
    // adding to it.
    void Start(std::size_t row) {
        row_ = row;
        buffer_.clear();
        Write();
    }
    void End() { row_.reset(); }
    void Type(const std::string& ch) {
        // Characters beyond the twelfth are dropped without a word.
        if (Utf8Length(buffer_) >= kMaxNameLength) return;
        buffer_ += ch;
        Write();
    }
    void Backspace() {
        Utf8PopBack(buffer_);
        Write();
    }
    void InsertAfter(std::size_t k, const std::string& name) {
        names_.insert(names_.begin() + static_cast<std::ptrdiff_t>(k) + 1, name);
        // When row 3 is being edited, inserting after row 1 moves the edit to row 4. Inserting
        // after the edited row itself leaves the edit where it is.
        if (row_ && *row_ > k) ++*row_;
    }
    void Append(const std::string& name) { names_.push_back(name); }
    void Remove(std::size_t k) {
        names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(k));
        if (!row_) return;
        if (*row_ == k)
            row_.reset();
        else if (*row_ > k)
            --*row_;
    }
    // Shuffle is reached only through tab, which is handled only while no name is being edited, so
    // row_ never follows a moved name.
    void Shuffle() { Rng().Shuffle(names_); }

  private:
    void Write() {
        // Only the edited row is rewritten. Outside an edit, Write does nothing.
        if (row_) names_[*row_] = Utf8Prefix(buffer_, kMaxNameLength);
    }
    std::vector<std::string>& names_;
    std::optional<std::size_t> row_;
    std::string buffer_;
};

struct RowZones {
    Zone rename, remove, add;
};

// A single character the player may type into a name; nothing for keys and names of keys.
std::optional<std::string> Typed(const InputEvent& e) {
    // A digit arrives as a number. Any other text counts only when it is a single character other
    // than a space, which shuts out key names such as "enter".
    if (e.IsNumber()) return std::to_string(e.Number());
    if (e.IsText() && Utf8Length(e.Text()) == 1 && e.Text() != " ") return e.Text();
    return std::nullopt;
}

}  // namespace

bool CScreen::PlayersNamesMenu3(std::vector<std::string>& AllPl) {
    static const std::vector<std::string> kinds{"alpha", "num", "fx", "math", "arrows"};
    static const std::vector<std::string> idleSpecials{"escape",           "enter",       "backspace", "tab",
                                                       "TOGGLEFULLSCREEN", "single-click"};
    // While a name is being typed, only these specials are listened for, in the "editing" mode, so
    // escape and tab are not offered.
    static const std::vector<std::string> editSpecials{"enter", "backspace", "single-click"};
    NamesEdit edit(AllPl);
    for (;;) {
        const double w = res.x, h = res.y;
        // At 1280x800: S=44, X=85, Y0=88, N=1280-170-132=978, and signSize=24. Row i is drawn at
        // Y0+(i+1)*S.
        const int S = I(h / 18), X = I(w / 15), Y0 = I(h / 9), N = I(w - 2 * X - 3 * S);
        const int signSize = I(S / 1.8);
        const Rgb outline = Role("black").value_or(Rgb{});
        DisplayBackground();
        MenuHeader(Lang.lang("players-names"), Lang.lang("players-names-subtitle"));
        std::vector<RowZones> rows;
        for (std::size_t i = 0; i < edit.Names().size(); ++i) {
            const int k = static_cast<int>(i) + 1;
            const int top = Y0 + k * S;
            const int textTop = I(Y0 + 2 * space) + k * S;
            // Comparing the optional row with i is false when no name is being edited.
            const bool edited = edit.Row() == i;
            SolidRect(X, top, S, S, Role(edited ? "grey" : "blue").value_or(Rgb{}));
            BlitRect(X, top, S, S, std::nullopt, 2, outline);
            DrawText(fmt::format("F{}", k), signSize, I(X + 2 * space), textTop, TextRole("black"));

            BlitRect(X + S, top, N, S, std::nullopt, 2, outline);
            BlitRect(X + S, top, N, S, Role("black"));
            const std::string shown =
                edited ? Utf8Prefix(edit.Buffer(), kMaxNameLength) + "_" : edit.Names()[i];
            if (auto fit = ScaleTxt(shown, N - 2 * space, S))
                DrawText(shown, fit->size, X + S + space, textTop + fit->dy, TextRole("white"));

            SolidRect(X + N + S, top, S, S, Role("red").value_or(Rgb{}));
            BlitRect(X + N + S, top, S, S, std::nullopt, 2, outline);
            DrawText("-", signSize, I(X + 2 * space) + N + S, Y0 + k * S, TextRole("white"));
            if (edit.Names().size() < kMaxNames) {
                SolidRect(X + N + 2 * S, top, S, S, Role("green").value_or(Rgb{}));
                BlitRect(X + N + 2 * S, top, S, S, std::nullopt, 2, outline);
                DrawText("+", signSize, I(X + 2 * space) + N + 2 * S, Y0 + k * S, TextRole("white"));
            }
            // The rename zone covers both the F-key square and the name box.
            rows.push_back(
                {Zone{X, top, N + S, S}, Zone{X + N + S, top, S, S}, Zone{X + N + 2 * S, top, S, S}});
        }
        const Zone esc = PreviousMenu();
        const Zone enter = PressEnter(Lang.lang("OK"));
        UpdateScreen();

        InputEvent event = Inputs->ListenInputs(kinds, edit.Editing() ? editSpecials : idleSpecials, {},
                                                edit.Editing() ? "editing" : "menus");
        if (event.IsClick()) {
            std::optional<InputEvent> resolved;
            bool acted = false;
            if (IsClicked(enter, event)) {
                resolved = InputEvent("enter");
            } else if (IsClicked(esc, event)) {
                resolved = InputEvent("escape");
            } else {
                // The scan stops at the first click that acts or resolves. A click on "-" when
                // only one name is left does nothing.
                for (std::size_t i = 0; i < rows.size() && !resolved && !acted; ++i) {
                    const std::size_t count = edit.Names().size();
                    if (IsClicked(rows[i].remove, event)) {
                        if (count > 1) {
                            edit.Remove(i);
                            acted = true;
                        }
                    } else if (IsClicked(rows[i].add, event) && count < kMaxNames) {
                        // The inserted name is numbered by its new place: a name inserted after
                        // row 0 becomes "Player2".
                        edit.InsertAfter(i, fmt::format("Player{}", i + 2));
                        acted = true;
                    } else if (IsClicked(rows[i].rename, event)) {
                        // While a name is being edited, a click on any name ends that edit.
                        // Otherwise the click becomes the F-key of its row, which starts editing
                        // that row.
                        resolved =
                            InputEvent(edit.Editing() ? std::string("enter") : fmt::format("f{}", i + 1));
                    }
                }
            }
            if (!resolved) continue;  // acted at once, or a click beside every zone
            event = *resolved;
        }

        const std::size_t count = edit.Names().size();
        // The names are edited in place, so on Escape AllPl keeps every change made so far.
        if (event == "escape") return false;
        if (event == "TOGGLEFULLSCREEN" && !edit.Editing()) {
            CreateScreen(true);
        } else if (event == "enter" && !edit.Editing()) {
            // The constants are set up for the final number of players before the menu reports
            // success.
            DefineConstants(static_cast<int>(count));
            return true;
        } else if (event == "enter") {
            edit.End();
        } else if (event == "backspace" && edit.Editing()) {
            edit.Backspace();
        } else if (event == "tab" && !edit.Editing()) {
            PlaySound("shakeitbaby");
            edit.Shuffle();
        } else if (event == "+" && count < kMaxNames) {
            // "+" and "-" are checked before typing, so even during an edit they add or drop a
            // name. "+" reaches Typed only when the list is full, and "-" only when a single name
            // is left.
            edit.Append(Lang.lang("Player") + std::to_string(count + 1));
        } else if (event == "-" && count > 1) {
            edit.Remove(count - 1);
        } else if (auto f = event.FKeyIndex(); f && *f < count) {
            edit.Start(*f);
        } else if (edit.Editing() && !event.FKeyIndex()) {
            if (auto ch = Typed(event)) edit.Type(*ch);
        }
    }
}
