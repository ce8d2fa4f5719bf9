/*
 * Draws the black title bands of the menus and the message bands laid over the background, turning
 * band sizes and positions into pixels relative to the window height. A size or position is either
 * a pixel value, taken as it is, or a name. InfoMessage passes its text arguments on to
 * InfoMessageAt. InfoMessageAt works out the band's height first, because the "fullbottom"
 * position needs it, and then shows each text in turn on a freshly drawn background.
 */
#include "screen/CScreen.h"

namespace {
int I(double v) {
    return static_cast<int>(v);
}
}  // namespace

void CScreen::MenuHeader(const std::string& txt, const std::optional<std::string>& subtxt) {
    const double w = res.x, h = res.y;
    const int titleTop = I(h / 30);
    const int titleH = I(h / 15);
    const int subH = I(h / 25);
    // The subtitle band sits 2*space below the title band. At a height of 800: titleTop=26,
    // titleH=53, subH=32, so subTop=79+2*space.
    const int subTop = titleTop + titleH + 2 * space;
    const Rgb white = TextRole("white");

    // The title's fit is measured before either band is drawn, and its text is drawn last, after
    // the subtitle.
    auto title = ScaleTxt(txt, w - 2 * space, titleH);
    BlitRect(0, titleTop, w, titleH, Role("black"));
    if (subtxt) {
        BlitRect(0, subTop, w, subH, Role("black"));
        if (auto sub = ScaleTxt(*subtxt, w - 2 * space, subH))
            DrawText(*subtxt, sub->size, 2 * space, subTop + sub->dy, white);
    }
    if (title) DrawText(txt, title->size, 2 * space, titleTop + title->dy, white);
}

double CScreen::BandHeight(const BandValue& BS) const {
    const double h = res.y;
    if (const double* px = std::get_if<double>(&BS)) return *px;
    const std::string& name = std::get<std::string>(BS);
    if (name == "small") return h / 40;
    if (name == "big") return h / 7;
    if (name == "huge") return h / 4;
    return h / 20;  // "normal", and any name it does not know
}

double CScreen::BandCentre(const BandValue& Y, double bandHeight) const {
    const double h = res.y;
    if (const double* px = std::get_if<double>(&Y)) return *px;
    const std::string& name = std::get<std::string>(Y);
    if (name == "middle") return h / 2;
    if (name == "top") return h / 3;
    // The band's lower edge meets the window's bottom. At a height of 800 a "big" band is 114.3
    // high, so its centre is at 742.9.
    if (name == "fullbottom") return h - bandHeight / 2;
    return h / 3 * 2;  // "bottom", and any name it does not know
}

// The colour argument is ignored, and the band is always black with white text.
void CScreen::InfoMessage(const std::vector<std::string>& txts, int wait, const std::string& /*Color*/,
                          const std::string& Y, const std::string& BS) {
    InfoMessageAt(txts, wait, BandValue(Y), BandValue(BS));
}

void CScreen::InfoMessageAt(const std::vector<std::string>& txts, int wait, const BandValue& Y,
                            const BandValue& BS) {
    const double band = BandHeight(BS);
    const double centre = BandCentre(Y, band);
    // The top is cut to a whole pixel. At 800 high, a "normal" band at "bottom" is 40 high with
    // its centre at 533.3, so its top is 513.
    const double top = I(centre - band / 2);
    for (const std::string& txt : txts) {
        DisplayBackground();
        BlitRect(0, top, res.x, band, Role("black"));
        if (auto fit = ScaleTxt(txt, res.x, band))
            DrawText(txt, fit->size, fit->dx, top + fit->dy, TextRole("white"));
        UpdateScreen();
        // Each text replaces the one before it on a new background, so a list of n texts takes n
        // times `wait`.
        Pause(wait);
    }
}
