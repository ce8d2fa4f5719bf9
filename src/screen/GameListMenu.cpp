// The list of games, with the picture and the description of the selected one.
#include <fmt/format.h>

#include <algorithm>

#include "config/CLogs.h"
#include "config/GTLocale.h"
#include "input/CInput.h"
#include "screen/CScreen.h"

namespace {
// Truncates toward zero and is used for every layout size derived from the window.
int I(double v) {
    return static_cast<int>(v);
}

// Keeps empty pieces, so "a\n\nb" gives "a", "", "b". A trailing newline gives a final empty line,
// and an empty text gives one empty line, so the result is never empty.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        lines.push_back(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}
}  // namespace

// Redraws the whole menu and waits for one input on each pass. It returns the chosen name, which
// is also stored in selectedgame, or nullopt on escape or the back zone.
std::optional<std::string> CScreen::GameList(const std::vector<std::string>& Games) {
    static const std::vector<std::string> kinds{"arrows", "alpha"};
    static const std::vector<std::string> specials{"escape", "enter", "single-click", "TOGGLEFULLSCREEN"};
    Logs.Log("DEBUG", "Waiting for game choice");
    // Returning here keeps n from being zero in h / (n * 1.5) and keeps Games[0] from being read.
    if (Games.empty()) return std::nullopt;
    const int n = static_cast<int>(Games.size());
    int selected = 0;
    for (;;) {
        const double w = res.x, h = res.y;
        const bool landscape = screen_proportions >= prop_limit;
        // Rows split two thirds of the height. For example, with h = 1080 and n = 4, H = 180 and
        // Y0 = 180, so the rows end at 900.
        const int X = I(w / 15), Y0 = I(h / 6), W = I(w / 2.5), H = I(h / (n * 1.5));
        // In landscape the arrows take the left half of the margin; otherwise they take the whole
        // margin width X.
        const int arrowLeft = landscape ? I(X / 2.0) : 0;
        const int arrowW = landscape ? I(X / 2.0) : X;
        DisplayBackground();
        MenuHeader(Lang.lang("game-list"));

        const Zone up = UpArrow(arrowLeft, Y0, arrowW, H);
        std::vector<Zone> rows;
        for (int j = 0; j < n; ++j) {
            const int top = Y0 + j * H;
            if (j == selected)
                SolidRect(X, top, W, H, Role("grey").value_or(Rgb{}));
            else
                BlitRect(X, top, W, H, Role("black"));
            BlitRect(X, top, W, H, std::nullopt, 2, Role("black"));
            const std::string& name = Games[static_cast<std::size_t>(j)];
            // When the text cannot be fitted, the row is drawn without a name.
            if (auto fit = ScaleTxt(name, W, H))
                DrawText(name, fit->size, X + fit->dx, top + fit->dy, TextRole("white"));
            // These zones are kept so that clicks can be matched to rows after input arrives.
            rows.push_back({X, top, W, H});
        }
        const Zone down = DownArrow(arrowLeft, Y0 + (n - 1) * H, arrowW, H);

        const int GX = I(w / 2.1), GW = I(w / 2.1), GH = H * n, G = I(GW / 20.0);
        const int pictureH = I(H * n / 3.5);
        BlitRect(GX, Y0, GW, GH, Role("black"));
        const std::string& game = Games[static_cast<std::size_t>(selected)];
        const std::string picture = ImagePath(game + ".png");
        if (landscape) {
            DisplayImage(picture, GX + space, Y0 + space, I(GW - 2 * space), pictureH, false, true, true);
            const std::vector<std::string> lines = Lines(GetDesc(game));
            std::size_t widest = 0;
            int widestW = -1;
            // Measures every line at one size to find the widest. Fitting that line to the panel
            // width makes every line fit.
            for (std::size_t k = 0; k < lines.size(); ++k)
                if (auto m = Fonts().Measure(defaultfontpath, 50, lines[k]); m && m->first > widestW) {
                    widestW = m->first;
                    widest = k;
                }
            if (auto fit = ScaleTxt(lines[widest], GW - 2 * G, GH - pictureH)) {
                // The size is capped at GW / 20. Lines step down by G, which is the same amount,
                // so larger text would overlap.
                const int size = std::min(fit->size, I(GW / 20.0));
                for (std::size_t k = 0; k < lines.size(); ++k)
                    DrawText(lines[k], size, GX + G, Y0 + pictureH + 2 * G + space + static_cast<int>(k) * G,
                             TextRole("white"));
            }
        } else {
            // In portrait the picture fills the panel and no description is shown.
            DisplayImage(picture, GX + space, Y0 + space, GW - 2 * space, GH - 2 * space, false, true, true);
        }
        const Zone esc = PreviousMenu();
        UpdateScreen();

        // Blocks until an input arrives.
        InputEvent event = Inputs->ListenInputs(kinds, specials, {}, "menus");
        // Clicks are turned into the equivalent key events, so the checks below handle mouse and
        // keys along one path.
        if (event.IsClick()) {
            if (IsClicked(esc, event)) return std::nullopt;
            if (IsClicked(up, event)) {
                event = InputEvent("up");
            } else if (IsClicked(down, event)) {
                event = InputEvent("down");
            } else {
                // Clicking a row selects it and enters it at once.
                for (int j = 0; j < n; ++j)
                    if (IsClicked(rows[static_cast<std::size_t>(j)], event)) {
                        selected = j;
                        event = InputEvent("enter");
                        break;
                    }
            }
        }
        if (event == "enter") {
            selectedgame = Games[static_cast<std::size_t>(selected)];
            return selectedgame;
        }
        // The next pass reads res again, so the menu is laid out for the new screen.
        if (event == "TOGGLEFULLSCREEN") CreateScreen(true);
        // Moving is clamped at both ends rather than wrapping around.
        if (event == "down" && selected < n - 1) ++selected;
        if (event == "up" && selected > 0) --selected;
        if (event == "escape") return std::nullopt;
    }
}
