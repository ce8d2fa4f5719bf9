/*
 * Draws the menus' shared buttons (Enter, Esc, arrows) on the canvas and returns each one's click
 * zone. Sizes and places left unset are worked out from the window resolution `res`. Only a sign
 * button drawn with Update presents the canvas.
 */
#include "screen/CScreen.h"

namespace {
// Truncates toward zero, so every size and position becomes whole pixels.
int I(double v) {
    return static_cast<int>(v);
}
}  // namespace

Zone CScreen::PressEnter(const std::string& txt, std::optional<int> X, std::optional<int> Y,
                         std::optional<int> SX, std::optional<int> SY) {
    const double w = res.x, h = res.y;
    const int sx = SX.value_or(I(w / 7));
    const int sy = SY.value_or(I(h / 15));
    // On 1920x1080: sx = 274 and sy = 72, so x = 1920 - 128 - 274 = 1518 and y = 972.
    const int x = X.value_or(I(w - I(w / 15) - sx));
    const int y = Y.value_or(I(h - h / 10));
    const std::string key = ImagePath("key_enter.png");
    BlitRect(x, y, sx, sy, Role("black"));
    // A wide enough window shows the key icon at the left with the text beside it. A narrower one
    // shows only the key picture, centred in the button.
    if (screen_proportions >= prop_limit) {
        // 72 / 2.5 = 28.8 gives an icon 28 pixels wide.
        const int icon = I(sy / 2.5);
        // The text is left out when it cannot fit the space beside the icon.
        if (auto fit = ScaleTxt(txt, sx - icon - 2 * space, sy))
            DrawText(txt, fit->size, x + fit->dx + icon + 2 * space, y + fit->dy, TextRole("white"));
        DisplayImage(key, x + space, y + space, icon, sy - 2 * space, false, false, true);
    } else {
        DisplayImage(key, x + space, y + space, sx - 2 * space, sy - 2 * space, false, true, true);
    }
    return {x, y, sx, sy};
}

namespace {
// The square buttons: a 2-pixel outline, a blended box over it, one sign in it.
struct SignButton {
    int x, y, sx, sy;
    std::string sign;
    double signDiv;  // the sign stands width / signDiv from the left edge
};
}  // namespace

static Zone DrawSignButton(CScreen& s, const SignButton& b, bool update) {
    // Draws the outline first, then blends the box over it.
    s.BlitRect(b.x, b.y, b.sx, b.sy, std::nullopt, 2, s.Role("black"));
    s.BlitRect(b.x, b.y, b.sx, b.sy, s.Role("black"));
    s.DrawText(b.sign, I(b.sx / 2.0), I(b.x + b.sx / b.signDiv), I(b.y + b.sy / 6.0), s.TextRole("white"));
    if (update) s.UpdateScreen();
    return {b.x, b.y, b.sx, b.sy};
}

Zone CScreen::PreviousMenu(std::optional<int> X, std::optional<int> Y, std::optional<int> S, bool Update) {
    const double w = res.x, h = res.y;
    const int size = S.value_or(I(h / 15));
    // PreviousMenu and LeftArrow have the same default place and size, bottom left.
    return DrawSignButton(*this, {X.value_or(I(w / 15)), Y.value_or(I(h - h / 10)), size, size, "Esc", 6},
                          Update);
}

Zone CScreen::LeftArrow(std::optional<int> X, std::optional<int> Y, std::optional<int> S, bool Update) {
    const double w = res.x, h = res.y;
    const int size = S.value_or(I(h / 15));
    return DrawSignButton(*this, {X.value_or(I(w / 15)), Y.value_or(I(h - h / 10)), size, size, "<", 3},
                          Update);
}

Zone CScreen::UpArrow(int X, int Y, std::optional<int> SX, std::optional<int> SY, bool Update) {
    // The width defaults to a fraction of the window height; the height defaults to the width,
    // which makes the button square.
    const int sx = SX.value_or(I(res.y / 15.0));
    return DrawSignButton(*this, {X, Y, sx, SY.value_or(sx), "^", 3}, Update);
}

Zone CScreen::DownArrow(int X, int Y, std::optional<int> SX, std::optional<int> SY, bool Update) {
    const int sx = SX.value_or(I(res.y / 15.0));
    return DrawSignButton(*this, {X, Y, sx, SY.value_or(sx), "v", 3}, Update);
}
