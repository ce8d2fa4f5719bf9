// The scoreboard of a match: round, logo, remaining darts and options at the top, one
// line per player below (name, the game's columns, score). Everything is redrawn from
// the players' data at every refresh; nothing is kept between refreshes.
#include <algorithm>

#include "config/CConfig.h"
#include "config/GTLocale.h"
#include "core/CPlayer.h"
#include "screen/CScreen.h"

namespace {

int I(double v) { return static_cast<int>(v); }

// The first n characters (not bytes) of a UTF-8 text.
std::string Prefix(const std::string& t, int n) {
    std::size_t bytes = 0;
    for (int chars = 0; bytes < t.size() && chars < n; ++chars) {
        const auto c = static_cast<unsigned char>(t[bytes]);
        bytes += c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    }
    return t.substr(0, std::min(bytes, t.size()));
}

// The darts and options panels start after seven column widths, the columns every game fills.
constexpr int kPanelColumns = 7;

}  // namespace

void CScreen::RefreshGameScreen(const PlayerList& LSTPlayers, int Round, int MaxRound, int RemDarts, int nbdarts,
                                const std::string& LogoImg, const std::vector<std::string>& headers,
                                int actualplayer, const std::optional<std::string>& TxtOnLogoText,
                                std::optional<int> Wait) {
    const int n = LSTPlayers.Count();
    DefineConstants(n > 0 ? std::optional<int>(n) : std::nullopt);
    // The fill shows only where the background picture does not cover the window.
    if (!BackgroundCoversWindow()) FillCanvas(Role("black").value_or(Rgb{}));
    DisplayBackground();

    const bool textOnLogo = TxtOnLogoText && !TxtOnLogoText->empty();
    if (textOnLogo)
        TxtOnLogo(*TxtOnLogoText);
    else
        GameLogo(LogoImg);

    if (DisplayGameOptions())
        DisplayRemDarts_compact(RemDarts, nbdarts);
    else
        DisplayRemDarts(RemDarts, nbdarts);
    DisplayRound(Round, MaxRound);

    // The cell-by-cell animation is skipped when a hit is shown on the logo, so it shows at once.
    const int pause =
        textOnLogo ? 0 : static_cast<int>(Config.GetValue("SectionAdvanced", "animationduration").IntOr(5));
    for (int i = 0; i < n; ++i) {
        const CPlayer& player = LSTPlayers[static_cast<std::size_t>(i)];
        const int line = player.ident >= 0 && player.ident < n ? player.ident : i;
        const int y = Position[static_cast<std::size_t>(line)];
        PlayerLine(y, line, actualplayer, n, pause);
        DisplayScore(y, std::to_string(player.GetScore()));
        DisplayPlayerName(y, line, actualplayer, player.PlayerName);
    }
    Headers(headers);
    DisplayTableContent(LSTPlayers);
    UpdateScreen();
    if (Wait) Pause(*Wait);
}

void CScreen::PlayerLine(int y, int playerid, int actualplayer, int nbplayers, int waittime) {
    const int C = TableColumns();
    BlitRect(space, y, pnsize - space, lineheight - space, Role(playerid == actualplayer ? "blue" : "black"));
    if (teaming_) {
        // Team play has an even number of players: the first half and the second half
        // sit in the same order, so players p and p + half share a stripe.
        const int half = nbplayers / 2;
        const int k = playerid + 1 > half ? playerid + 2 - half : playerid + 2;
        BlitRect(space, y, pnsize / 5.0 - space, lineheight - space, ColorAt(ColorSet, static_cast<std::size_t>(k)));
    }
    auto step = [&] {
        if (waittime == 0) return;
        Pause(waittime);
        UpdateScreen();
    };
    step();
    for (int c = 0; c < C; ++c) {
        BlitRect(space + pnsize + boxwidth * c, y, boxwidth - space, lineheight - space, Role("black"));
        step();
    }
    BlitRect(space + pnsize + boxwidth * C, y, 2 * boxwidth - space, lineheight - space, Role("black"));
    step();
}

void CScreen::DisplayScore(int posy, const std::string& txt) {
    // The fitting box is a fifth of the window wide, a little wider than the score cell.
    if (auto fit = ScaleTxt(txt, I(res.x / 5.0) - 2 * space, lineheight - 2 * space))
        DrawText(txt, fit->size, pnsize + TableColumns() * boxwidth + 2 * space + fit->dx, posy + fit->dy,
                 TextRole("white"));
}

void CScreen::DisplayPlayerName(int y, int ident, int actualplayer, const std::string& playername) {
    // The current player's name stands on its blue cell in the panel colour.
    const Rgb colour = TextRole(ident == actualplayer ? "black" : "white");
    if (auto fit = ScaleTxt(playername, pnsize - 2 * space, lineheight))
        DrawText(playername, fit->size, 2 * space + fit->dx, y + fit->dy, colour);
}

void CScreen::Headers(const std::vector<std::string>& headers) {
    if (Position.empty()) return;
    const int top = Position[0] - lineheight - space;
    for (int c = 0; c < TableColumns(); ++c) {
        const std::string txt = c < static_cast<int>(headers.size()) ? Prefix(headers[static_cast<std::size_t>(c)], 3) : "";
        const int left = space + pnsize + boxwidth * c;
        BlitRect(left, top, boxwidth - space, lineheight, Role("grey"), 0, std::nullopt, alpha + 10);
        if (auto fit = ScaleTxt(txt, boxwidth, lineheight))
            DrawText(txt, fit->size, left + fit->dx, top + fit->dy, TextRole("white"));
    }
}

void CScreen::DisplayTableContent(const PlayerList& players) {
    const int n = players.Count();
    for (int i = 0; i < n; ++i) {
        const CPlayer& player = players[static_cast<std::size_t>(i)];
        const int line = player.ident >= 0 && player.ident < n ? player.ident : i;
        const int y = Position[static_cast<std::size_t>(line)];
        for (std::size_t c = 0; c < player.LSTColVal.size(); ++c) {
            const ColumnCell& cell = player.LSTColVal[c];
            const int col = static_cast<int>(c);
            if (cell.kind == "image")
                DisplayLedsImg(y, TextOf(cell.value), col);
            else if (cell.kind == "leds")
                LedBox(y, NumberOf(cell.value).Truncated(), col, cell.color);
            else
                TxtBox(y, CellText(cell), col, cell.color);
        }
    }
}

void CScreen::TxtBox(int posy, const std::string& Txt, int Col, const std::optional<std::string>& color) {
    const std::string txt = Prefix(Txt, 4);
    if (auto fit = ScaleTxt(txt, boxwidth - 2 * space, lineheight - 2 * space))
        DrawText(txt, fit->size, Col * boxwidth + pnsize + 2 * space + fit->dx, posy + fit->dy,
                 TextRole(color.value_or("white")));
}

void CScreen::LedBox(int posy, long long NbLed, int Col, const std::optional<std::string>& Color) {
    const Rgb colour = TextRole(Color.value_or("white"));
    const int x0 = I(Col * boxwidth + pnsize + space);
    const int x1 = I(Col * boxwidth + boxwidth + pnsize - space / 4.0);
    const int ytop = posy + space;
    const int ybot = I(posy + lineheight - 2 * space);
    const int width = I(res.y / 130.0);
    if (NbLed == 1 || NbLed == 2) DrawLine(x0, ytop, x1, ybot, colour, width);
    if (NbLed == 2) DrawLine(x0, ybot, x1, ytop, colour, width);
    if (NbLed == 3) BlitRect(space + pnsize + boxwidth * Col, posy, boxwidth - space, lineheight - space, colour);
}

void CScreen::DisplayLedsImg(int posy, const std::string& Image, int Col) {
    const int H = I(lineheight - 3 * space);
    const int W = I(std::min(boxwidth - 3 * space, H));
    const int left = I(Col * boxwidth + pnsize + space + (boxwidth - W) / 2.0);
    DisplayImage(ImagePath(Image + ".png"), left, I(posy + space), W, H, false, true, true);
    UpdateScreen();
}

void CScreen::GameLogo(const std::string& logoimage) {
    const int X = pnsize + space, Y = topspace;
    const int SX = boxwidth * TableColumns() - space;
    const int SY = boxheight - lineheight - topspace - space;
    BlitRect(X, Y, SX, SY, Role("bg-logo"));
    DisplayImage(ImagePath(logoimage), X, Y, SX, SY, false, true, false);
}

void CScreen::TxtOnLogo(const std::string& txt, std::optional<int> Wait, bool Update) {
    const int X = pnsize + space, Y = topspace;
    const int SX = boxwidth * TableColumns() - space;
    const int SY = boxheight - lineheight - topspace - space;
    auto fit = ScaleTxt(txt, SX, SY);
    BlitRect(X, Y, SX, SY, Role("bg-logo"), I(boxwidth / 20.0), Role("grey"));
    if (fit) DrawText(txt, fit->size, X + fit->dx, Y + fit->dy, TextRole("white"));
    if (Update) UpdateScreen();
    if (Wait) Pause(*Wait);
}

void CScreen::DisplayRemDarts(int nb, int nbdarts, const std::string& dartimage) {
    const int D = I(space + pnsize + kPanelColumns * boxwidth);
    const int T = topspace;
    const int S = I(res.x - D - space);
    const int B = boxheaders;
    const int icon = std::min(I(static_cast<double>(boxheight - B) / std::max(nbdarts, 1)), S);
    const std::string title = Lang.lang("remaining-darts");
    auto fit = ScaleTxt(title, S, B);
    BlitRect(D, T, S, boxheight, Role("bg-darts-nb"));
    BlitRect(D, T, S, B, Role("bg-darts-nb-header"));
    if (fit) DrawText(title, fit->size, D + fit->dx, T + fit->dy, TextRole("white"));
    const std::string dart = ImagePath(dartimage);
    for (int k = 0; k < nb; ++k) DisplayImage(dart, D + (S - icon) / 2.0, T + B + k * icon, icon, icon);
}

void CScreen::DisplayRemDarts_compact(int nb, int nbdarts, const std::string& dartimage) {
    const int D = I(space + pnsize + kPanelColumns * boxwidth);
    const int T = topspace;
    const int S = I(res.x - D - space);
    const int B = boxheaders;
    const int E = I(res.y / 12.0);
    const int per = std::max(nbdarts, 1);
    const int icon = std::min(I(static_cast<double>(S) / per), E);
    BlitRect(D, T + B, S, E, Role("bg-darts-nb"));
    BlitRect(D, T, S, B, Role("bg-darts-nb-header"));
    const std::string title = Lang.lang("remaining-darts");
    DrawFitted(title, S, B, D, T, TextRole("white"));
    // The row is centred as if every dart were left; the remaining ones fill it from the left.
    const int left = I(D + (S - icon * per) / 2.0);
    const int top = I(T + B + (E - icon) / 2.0);
    const std::string dart = ImagePath(dartimage);
    for (int k = 0; k < nb; ++k) DisplayImage(dart, left + k * icon, top, icon, icon);
}

std::vector<std::string> CScreen::GameOptionLabels() const {
    std::vector<std::string> labels;
    for (const auto& [name, value] : GameOpts) {
        const std::string text = OptText(value);
        if (name == "totalround" || name == "Max_Round" || text == "False") continue;
        std::string label = Lang.lang(selectedgame + "-" + name);
        if (text != "True") label += " : " + text;
        labels.push_back(std::move(label));
    }
    return labels;
}

bool CScreen::DisplayGameOptions() {
    const std::vector<std::string> shown = GameOptionLabels();
    if (shown.empty()) return false;

    const int D = I(space + pnsize + kPanelColumns * boxwidth);
    const int S = I(res.x - D - space);
    const int B = boxheaders;
    const double h = res.y;
    const int Y0 = topspace + I(h / 12) + I(h / 25) + space;
    const int M = I(screen_top - I(h / 12) - B - topspace - space);
    const int R = std::min(B, I(static_cast<double>(M) / static_cast<double>(shown.size())));
    const Rgb white = TextRole("white");

    BlitRect(D, Y0, S, B, Role("bg-optionslist-header"));
    DrawFitted(Lang.lang("game-options"), S, R, D, Y0, white);
    // With rows lower than the title bar, the first row covers the bar's lower part.
    int top = Y0 + R;
    for (const std::string& label : shown) {
        auto fit = ScaleTxt(label, S, R);
        BlitRect(D, top, S, R, Role("bg-optionslist"));
        if (fit) DrawText(label, fit->size, D + fit->dx, top + fit->dy, white);
        top += R;
    }
    return true;
}

void CScreen::DisplayRound(int Round, int MaxRound) {
    const int L = space, T = topspace;
    const int S = I(pnsize - space);
    const int B = boxheaders;
    const int u = I(boxheight / 12.0);
    const Rgb white = TextRole("white");
    const std::string round = std::to_string(Round);
    const std::string last = std::to_string(MaxRound);
    const std::string over = Lang.lang("over");
    const std::string title = Lang.lang("round");

    auto roundFit = ScaleTxt(round, S, 5 * u, std::nullopt, digitfontpath);
    auto overFit = ScaleTxt(over, S, 3 * u);
    auto lastFit = ScaleTxt(last, S, 4 * u, std::nullopt, digitfontpath);
    auto titleFit = ScaleTxt(title, S, B);

    BlitRect(L, T, S, boxheight, Role("bg-round-nb"));
    BlitRect(L, T, S, B, Role("bg-round-nb-header"));
    if (titleFit) DrawText(title, titleFit->size, L + titleFit->dx, T + titleFit->dy, white);
    if (roundFit) DrawText(round, roundFit->size, L + roundFit->dx, T + roundFit->dy + space, white, digitfontpath);
    if (overFit) DrawText(over, overFit->size, L + overFit->dx, T + 5 * u + overFit->dy + 2 * space, white);
    if (lastFit)
        DrawText(last, lastFit->size, L + lastFit->dx, T + 5 * u + 3 * u + lastFit->dy, white, digitfontpath);
}

void CScreen::DisplayPressPlayer(const std::string& txt, const std::string& color) {
    const double w = res.x, h = res.y;
    const int H = I(h / 10);
    const int top = I(h / 2 - H / 2.0);
    SolidRect(0, top, w, H, Role(color).value_or(Role("red").value_or(Rgb{})));
    if (auto fit = ScaleTxt(txt, w, H)) DrawText(txt, fit->size, fit->dx, top + fit->dy, TextRole("black"));
    UpdateScreen();
}
