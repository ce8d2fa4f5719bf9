// The scoreboard of a match: round, logo, remaining darts and options at the top, one
// line per player below (name, the game's columns, score). Everything is drawn from the
// players' data at every refresh.
//
// Most of a refresh is the same every time: the background and the blended panels and
// cells, about two million blended pixels on a large screen. That board is kept as a
// picture and, when nothing it depends on has changed, copied back only where it was
// drawn over. What is drawn over it (the logo box, names, scores, cells, texts) comes in
// parts: a part that shows the same as last time stays as it is, so a dart redraws and
// presents little more than what it changed. The kept board is used only where nothing
// drawn on it overlaps what is drawn over it, so the picture is the same either way.
#include <algorithm>
#include <cmath>

#include "config/CConfig.h"
#include "config/GTLocale.h"
#include "core/CPlayer.h"
#include "core/Clock.h"
#include "screen/CScreen.h"

namespace {

int I(double v) {
    return static_cast<int>(v);
}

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

// An animation step due longer ago than this belongs to an earlier animation.
constexpr double kCatchUpMs = 100;

// The parts drawn over the kept board: these, then three per line (name, score, cells).
enum : std::size_t { kLogoPart, kOptionsPart, kDartsPart, kRoundPart, kHeadersPart, kLineParts };

}  // namespace

// ---------------------------------------------------------------- the whole screen

void CScreen::RefreshGameScreen(const PlayerList& LSTPlayers, int Round, int MaxRound, int RemDarts,
                                int nbdarts, const std::string& LogoImg,
                                const std::vector<std::string>& headers, int actualplayer,
                                const std::optional<std::string>& TxtOnLogoText, std::optional<int> Wait) {
    const int n = LSTPlayers.Count();
    DefineConstants(n > 0 ? std::optional<int>(n) : std::nullopt);
    const bool textOnLogo = TxtOnLogoText && !TxtOnLogoText->empty();
    const std::vector<std::string> options = GameOptionLabels();
    // The cell-by-cell animation is skipped when a hit is shown on the logo, so it shows at once.
    const int pause =
        textOnLogo ? 0 : static_cast<int>(Config.GetValue("SectionAdvanced", "animationduration").IntOr(5));
    auto lineOf = [&](int i) {
        const int ident = LSTPlayers[static_cast<std::size_t>(i)].ident;
        return ident >= 0 && ident < n ? ident : i;
    };

    if (pause != 0) animationDue_ = static_cast<double>(TheClock().NowMs());
    if (keepBoard_ && pause == 0 && n > 0 && BoardCanBeKept()) {
        const BoardKey key{
            res.x, res.y, n, nbcol, ImagePath("background.png"), options.size(), colourGeneration_};
        // What each part drawn over the board shows; a part that shows the same as last
        // time is left as it is.
        std::vector<std::string> shows(kLineParts + 3 * static_cast<std::size_t>(n));
        // A hit shown on the logo box and the logo come and go with each dart: the box is a
        // part, not the board.
        shows[kLogoPart] = textOnLogo ? "hit " + *TxtOnLogoText : ImagePath(LogoImg);
        for (const std::string& o : options) shows[kOptionsPart] += o + '\n';
        shows[kDartsPart] = std::to_string(RemDarts) + '/' + std::to_string(nbdarts);
        shows[kRoundPart] = std::to_string(Round) + '/' + std::to_string(MaxRound);
        for (const std::string& h : headers) shows[kHeadersPart] += h + '\n';
        for (int i = 0; i < n; ++i) {
            const CPlayer& player = LSTPlayers[static_cast<std::size_t>(i)];
            const std::size_t part = kLineParts + 3 * static_cast<std::size_t>(lineOf(i));
            shows[part] += NameShows(lineOf(i), actualplayer, n, player.PlayerName);
            shows[part + 1] += std::to_string(player.GetScore()) + '\n';
            shows[part + 2] += CellsShows(player);
        }
        std::vector<bool> redraw(shows.size(), true);
        if (boardValid_ && boardKey_ == key) {
            redraw = RestoreBoard(shows);
        } else if (DrawBoard(options)) {
            boardValid_ = KeepBoardSurface() && SDL_BlitSurface(canvas_, nullptr, board_.get(), nullptr) == 0;
            boardKey_ = key;
            overBoard_.clear();
            overBoardAll_ = false;
        } else {
            boardValid_ = false;  // a picture is missing: draw in full next time
        }
        std::vector<std::vector<SDL_Rect>> drawn(shows.size());
        auto over = [&] {
            auto part = [&](std::size_t k, auto&& draw) {
                if (!redraw[k]) return;
                drawingPart_ = &drawn[k];
                struct Recording {  // ends the recording however the drawing ends
                    std::vector<SDL_Rect>*& into;
                    ~Recording() { into = nullptr; }
                } recording{drawingPart_};
                draw();
            };
            part(kLogoPart, [&] {
                if (textOnLogo)
                    TxtOnLogo(*TxtOnLogoText, std::nullopt, false);
                else
                    GameLogo(LogoImg);
            });
            part(kOptionsPart, [&] {
                if (!options.empty()) OptionsText(options);
            });
            part(kDartsPart, [&] { DartsContent(!options.empty(), RemDarts, nbdarts, "target.png"); });
            part(kRoundPart, [&] { RoundText(Round, MaxRound); });
            for (int i = 0; i < n; ++i) {
                const CPlayer& player = LSTPlayers[static_cast<std::size_t>(i)];
                const int y = Position[static_cast<std::size_t>(lineOf(i))];
                const std::size_t k = kLineParts + 3 * static_cast<std::size_t>(lineOf(i));
                part(k, [&] { NameCell(y, lineOf(i), actualplayer, n); });
                part(k + 1, [&] { DisplayScore(y, std::to_string(player.GetScore())); });
                part(k, [&] { DisplayPlayerName(y, lineOf(i), actualplayer, player.PlayerName); });
            }
            part(kHeadersPart, [&] { HeaderTexts(headers); });
            for (int i = 0; i < n; ++i) {
                const CPlayer& player = LSTPlayers[static_cast<std::size_t>(i)];
                part(kLineParts + 3 * static_cast<std::size_t>(lineOf(i)) + 2,
                     [&] { LineContent(Position[static_cast<std::size_t>(lineOf(i))], player); });
            }
        };
        over();
        if (!PartsStayApart(redraw, drawn)) {
            // Something drawn reaches a part left as it is: everything again on the whole board.
            SDL_BlitSurface(board_.get(), nullptr, canvas_, nullptr);
            PresentAll();
            overBoard_.clear();
            redraw.assign(shows.size(), true);
            drawn.assign(shows.size(), {});
            over();
        }
        parts_.resize(shows.size());
        for (std::size_t k = 0; k < shows.size(); ++k)
            if (redraw[k]) parts_[k] = KeptPart{std::move(shows[k]), std::move(drawn[k])};
    } else {
        parts_.clear();
        // The fill shows only where the background picture does not cover the window.
        if (!BackgroundCoversWindow()) FillCanvas(Role("black").value_or(Rgb{}));
        DisplayBackground();
        if (textOnLogo)
            TxtOnLogo(*TxtOnLogoText);
        else
            GameLogo(LogoImg);
        if (DisplayGameOptions())
            DisplayRemDarts_compact(RemDarts, nbdarts);
        else
            DisplayRemDarts(RemDarts, nbdarts);
        DisplayRound(Round, MaxRound);
        for (int i = 0; i < n; ++i) {
            const CPlayer& player = LSTPlayers[static_cast<std::size_t>(i)];
            const int y = Position[static_cast<std::size_t>(lineOf(i))];
            PlayerLine(y, lineOf(i), actualplayer, n, pause);
            DisplayScore(y, std::to_string(player.GetScore()));
            DisplayPlayerName(y, lineOf(i), actualplayer, player.PlayerName);
        }
        Headers(headers);
        DisplayTableContent(LSTPlayers);
    }
    PresentChanged();
    if (Wait) Pause(*Wait);
}

namespace {

bool Meet(const std::vector<SDL_Rect>& a, const std::vector<SDL_Rect>& b) {
    for (const SDL_Rect& r : a)
        for (const SDL_Rect& q : b)
            if (SDL_HasIntersection(&r, &q)) return true;
    return false;
}

}  // namespace

std::string CScreen::NameShows(int line, int actualplayer, int nbplayers, const std::string& name) const {
    return std::to_string(line) + (line == actualplayer ? "*" : " ") + (teaming_ ? "t" : " ") +
           std::to_string(nbplayers) + name + '\n';
}

std::string CScreen::CellsShows(const CPlayer& player) {
    std::string shows;
    for (const ColumnCell& cell : player.LSTColVal) {
        shows += cell.kind + '\t' + TextOf(cell.value) + '\t' + cell.color.value_or("-") + '\t';
        if (cell.kind == "leds") shows += std::to_string(NumberOf(cell.value).Truncated());
        shows += '\n';
    }
    return shows + '\f';
}

// The canvas differs from the kept board only where something was drawn since it was
// copied: the parts that change and what was drawn besides them are copied back and
// presented, so a refresh presents what changed and little more. A part that stays is
// copied back too when something copied back reaches it. When all that covers most of
// the window, the whole board is copied and every part drawn. Which parts to draw.
std::vector<bool> CScreen::RestoreBoard(const std::vector<std::string>& shows) {
    std::vector<bool> redraw(shows.size(), true);
    bool whole = overBoardAll_ || parts_.size() != shows.size();
    if (!whole) {
        for (std::size_t k = 0; k < shows.size(); ++k) redraw[k] = parts_[k].shows != shows[k];
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t k = 0; k < shows.size(); ++k) {
                if (redraw[k]) continue;
                bool reached = Meet(parts_[k].drawn, overBoard_);
                for (std::size_t j = 0; j < shows.size() && !reached; ++j)
                    reached = redraw[j] && Meet(parts_[k].drawn, parts_[j].drawn);
                if (reached) redraw[k] = grew = true;
            }
        }
        long long area = 0;
        for (const SDL_Rect& r : overBoard_) area += static_cast<long long>(r.w) * r.h;
        for (std::size_t k = 0; k < shows.size(); ++k)
            if (redraw[k])
                for (const SDL_Rect& r : parts_[k].drawn) area += static_cast<long long>(r.w) * r.h;
        whole = area * 2 > static_cast<long long>(canvas_->w) * canvas_->h;
    }
    auto restore = [&](SDL_Rect r) {
        SDL_Rect dst = r;
        SDL_BlitSurface(board_.get(), &r, canvas_, &dst);
        PresentArea(r);
    };
    if (whole) {
        SDL_BlitSurface(board_.get(), nullptr, canvas_, nullptr);
        PresentAll();
        redraw.assign(shows.size(), true);
    } else {
        for (const SDL_Rect& r : overBoard_) restore(r);
        for (std::size_t k = 0; k < shows.size(); ++k)
            if (redraw[k])
                for (const SDL_Rect& r : parts_[k].drawn) restore(r);
    }
    overBoard_.clear();
    overBoardAll_ = false;
    return redraw;
}

// The parts left as they are must lie apart from everything drawn in this refresh.
bool CScreen::PartsStayApart(const std::vector<bool>& redraw,
                             const std::vector<std::vector<SDL_Rect>>& drawn) const {
    for (std::size_t k = 0; k < redraw.size(); ++k) {
        if (redraw[k]) continue;
        if (overBoardAll_ || Meet(parts_[k].drawn, overBoard_)) return false;
        for (std::size_t j = 0; j < redraw.size(); ++j)
            if (redraw[j] && Meet(parts_[k].drawn, drawn[j])) return false;
    }
    return true;
}

// The board may be kept when the player lines and the header row lie below the panels
// at the top and the logo box ends before the panels on the right; with very many
// players or more columns than seven, things overlap and are drawn in order instead.
bool CScreen::BoardCanBeKept() const {
    if (Position.empty()) return false;
    const int logoRight = pnsize + space + boxwidth * TableColumns() - space;
    const int logoBottom = topspace + boxheight - lineheight - topspace - space;
    const int panelsRight = I(space + pnsize + kPanelColumns * boxwidth);
    return logoRight <= panelsRight && Position[0] - lineheight - space >= logoBottom &&
           Position[0] >= topspace + boxheight;
}

// Everything of the board that does not change from one refresh to the next; false when
// a picture could not be drawn.
bool CScreen::DrawBoard(const std::vector<std::string>& options) {
    bool pictures = true;
    if (!BackgroundCoversWindow()) FillCanvas(Role("black").value_or(Rgb{}));
    if (!Role("bg-global")) pictures = DisplayImage(ImagePath("background.png"), 0, 0, res.x, res.y, true);
    if (!options.empty()) OptionsPanel(options.size());
    DartsPanel(!options.empty());
    RoundPanel();
    for (int y : Position) LineCells(y, 0);
    HeaderCells();
    return pictures;
}

void CScreen::PlayerLine(int y, int playerid, int actualplayer, int nbplayers, int waittime) {
    NameCell(y, playerid, actualplayer, nbplayers);
    if (waittime != 0) AnimationStep(waittime);
    LineCells(y, waittime);
}

void CScreen::NameCell(int y, int playerid, int actualplayer, int nbplayers) {
    BlitRect(space, y, pnsize - space, lineheight - space, Role(playerid == actualplayer ? "blue" : "black"));
    if (teaming_) {
        // Team play has an even number of players: the first half and the second half
        // sit in the same order, so players p and p + half share a stripe.
        const int half = nbplayers / 2;
        const int k = playerid + 1 > half ? playerid + 2 - half : playerid + 2;
        BlitRect(space, y, pnsize / 5.0 - space, lineheight - space,
                 ColorAt(ColorSet, static_cast<std::size_t>(k)));
    }
}

// The table and score cells of one line; with a pause the cells show one after another.
void CScreen::LineCells(int y, int waittime) {
    const int C = TableColumns();
    auto step = [&] {
        if (waittime != 0) AnimationStep(waittime);
    };
    for (int c = 0; c < C; ++c) {
        BlitRect(space + pnsize + boxwidth * c, y, boxwidth - space, lineheight - space, Role("black"));
        step();
    }
    BlitRect(space + pnsize + boxwidth * C, y, 2 * boxwidth - space, lineheight - space, Role("black"));
    step();
}

// One step of the animation: it shows what was drawn since the last step, `waittime` after
// it. The steps keep to the time the refresh started: what drawing and presenting took is
// taken from the pauses, so the animation lasts as long as its pauses say.
void CScreen::AnimationStep(int waittime) {
    Clock& clock = TheClock();
    if (clock.Manual() || clock.Scale() <= 0) {
        Pause(waittime);  // no real time passes: the pause as it is
    } else {
        const double step = waittime * clock.Scale();
        const double now = static_cast<double>(clock.NowMs());
        if (now - animationDue_ > kCatchUpMs) animationDue_ = now;  // a new animation
        animationDue_ += step;
        const int wait = static_cast<int>(std::lround((animationDue_ - now) / clock.Scale()));
        if (wait > 0) Pause(wait);
    }
    PresentChanged();
}

// ---------------------------------------------------------------- player lines

void CScreen::DisplayScore(int posy, const std::string& txt) {
    // The fitting box is a fifth of the window wide, a little wider than the score cell;
    // in a narrow window it stops at the window's edge, or the last digit would be cut.
    const int left = pnsize + TableColumns() * boxwidth + 2 * space;
    const int width = std::min(I(res.x / 5.0) - 2 * space, res.x - left - space);
    if (auto fit = ScaleTxt(txt, width, lineheight - 2 * space))
        DrawText(txt, fit->size, left + fit->dx, posy + fit->dy, TextRole("white"));
}

void CScreen::DisplayPlayerName(int y, int ident, int actualplayer, const std::string& playername) {
    // The current player's name stands on its blue cell in the panel colour.
    const Rgb colour = TextRole(ident == actualplayer ? "black" : "white");
    if (auto fit = ScaleTxt(playername, pnsize - 2 * space, lineheight))
        DrawText(playername, fit->size, 2 * space + fit->dx, y + fit->dy, colour);
}

void CScreen::Headers(const std::vector<std::string>& headers) {
    // A header's text stays inside its own column, so drawing all cells first changes nothing.
    HeaderCells();
    HeaderTexts(headers);
}

void CScreen::HeaderCells() {
    if (Position.empty()) return;
    const int top = Position[0] - lineheight - space;
    for (int c = 0; c < TableColumns(); ++c)
        BlitRect(space + pnsize + boxwidth * c, top, boxwidth - space, lineheight, Role("grey"), 0,
                 std::nullopt, alpha + 10);
}

void CScreen::HeaderTexts(const std::vector<std::string>& headers) {
    if (Position.empty()) return;
    const int top = Position[0] - lineheight - space;
    for (int c = 0; c < TableColumns(); ++c) {
        const std::string txt =
            c < static_cast<int>(headers.size()) ? Prefix(headers[static_cast<std::size_t>(c)], 3) : "";
        const int left = space + pnsize + boxwidth * c;
        if (auto fit = ScaleTxt(txt, boxwidth, lineheight))
            DrawText(txt, fit->size, left + fit->dx, top + fit->dy, TextRole("white"));
    }
}

void CScreen::DisplayTableContent(const PlayerList& players) {
    const int n = players.Count();
    for (int i = 0; i < n; ++i) {
        const CPlayer& player = players[static_cast<std::size_t>(i)];
        const int line = player.ident >= 0 && player.ident < n ? player.ident : i;
        LineContent(Position[static_cast<std::size_t>(line)], player);
    }
}

void CScreen::LineContent(int y, const CPlayer& player) {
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
    if (NbLed == 3)
        BlitRect(space + pnsize + boxwidth * Col, posy, boxwidth - space, lineheight - space, colour);
}

void CScreen::DisplayLedsImg(int posy, const std::string& Image, int Col) {
    const int H = I(lineheight - 3 * space);
    const int W = I(std::min(boxwidth - 3 * space, H));
    const int left = I(Col * boxwidth + pnsize + space + (boxwidth - W) / 2.0);
    // Shown with the rest of the refresh, by its one present.
    DisplayImage(ImagePath(Image + ".png"), left, I(posy + space), W, H, false, true, true);
}

// ---------------------------------------------------------------- logo box

void CScreen::GameLogo(const std::string& logoimage) {
    LogoPanel(logoimage);
}

bool CScreen::LogoPanel(const std::string& logoimage) {
    const int X = pnsize + space, Y = topspace;
    const int SX = boxwidth * TableColumns() - space;
    const int SY = boxheight - lineheight - topspace - space;
    BlitRect(X, Y, SX, SY, Role("bg-logo"));
    return DisplayImage(ImagePath(logoimage), X, Y, SX, SY, false, true, false);
}

void CScreen::TxtOnLogo(const std::string& txt, std::optional<int> Wait, bool Update) {
    LogoTextPanel();
    LogoText(txt);
    if (Update) PresentChanged();
    if (Wait) Pause(*Wait);
}

void CScreen::LogoTextPanel() {
    const int SX = boxwidth * TableColumns() - space;
    const int SY = boxheight - lineheight - topspace - space;
    BlitRect(pnsize + space, topspace, SX, SY, Role("bg-logo"), I(boxwidth / 20.0), Role("grey"));
}

void CScreen::LogoText(const std::string& txt) {
    const int SX = boxwidth * TableColumns() - space;
    const int SY = boxheight - lineheight - topspace - space;
    if (auto fit = ScaleTxt(txt, SX, SY))
        DrawText(txt, fit->size, pnsize + space + fit->dx, topspace + fit->dy, TextRole("white"));
}

// ---------------------------------------------------------------- darts panel

void CScreen::DisplayRemDarts(int nb, int nbdarts, const std::string& dartimage) {
    DartsPanel(false);
    DartsContent(false, nb, nbdarts, dartimage);
}

void CScreen::DisplayRemDarts_compact(int nb, int nbdarts, const std::string& dartimage) {
    DartsPanel(true);
    DartsContent(true, nb, nbdarts, dartimage);
}

void CScreen::DartsPanel(bool compact) {
    const int D = I(space + pnsize + kPanelColumns * boxwidth);
    const int T = topspace;
    const int S = I(res.x - D - space);
    const int B = boxheaders;
    if (compact) {
        BlitRect(D, T + B, S, I(res.y / 12.0), Role("bg-darts-nb"));
    } else {
        BlitRect(D, T, S, boxheight, Role("bg-darts-nb"));
    }
    BlitRect(D, T, S, B, Role("bg-darts-nb-header"));
}

void CScreen::DartsContent(bool compact, int nb, int nbdarts, const std::string& dartimage) {
    const int D = I(space + pnsize + kPanelColumns * boxwidth);
    const int T = topspace;
    const int S = I(res.x - D - space);
    const int B = boxheaders;
    const int per = std::max(nbdarts, 1);
    DrawFitted(Lang.lang("remaining-darts"), S, B, D, T, TextRole("white"));
    const std::string dart = ImagePath(dartimage);
    if (!compact) {
        const int icon = std::min(I(static_cast<double>(boxheight - B) / per), S);
        for (int k = 0; k < nb; ++k) DisplayImage(dart, D + (S - icon) / 2.0, T + B + k * icon, icon, icon);
        return;
    }
    // One row, centred as if every dart were left; the remaining ones fill it from the left.
    const int E = I(res.y / 12.0);
    const int icon = std::min(I(static_cast<double>(S) / per), E);
    const int left = I(D + (S - icon * per) / 2.0);
    const int top = I(T + B + (E - icon) / 2.0);
    for (int k = 0; k < nb; ++k) DisplayImage(dart, left + k * icon, top, icon, icon);
}

// ---------------------------------------------------------------- options panel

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
    // Each row's text stays inside its row, so the rows may all be laid before the texts.
    OptionsPanel(shown.size());
    OptionsText(shown);
    return true;
}

CScreen::OptionsGeometry CScreen::OptionsLayout(std::size_t rows) const {
    const double h = res.y;
    OptionsGeometry g;
    g.D = I(space + pnsize + kPanelColumns * boxwidth);
    g.S = I(res.x - g.D - space);
    g.Y0 = topspace + I(h / 12) + I(h / 25) + space;
    const int M = I(screen_top - I(h / 12) - boxheaders - topspace - space);
    g.R =
        std::min(boxheaders, I(static_cast<double>(M) / static_cast<double>(std::max<std::size_t>(rows, 1))));
    return g;
}

void CScreen::OptionsPanel(std::size_t rows) {
    const OptionsGeometry g = OptionsLayout(rows);
    BlitRect(g.D, g.Y0, g.S, boxheaders, Role("bg-optionslist-header"));
    // With rows lower than the title bar, the first row covers the bar's lower part.
    for (std::size_t r = 0; r < rows; ++r)
        BlitRect(g.D, g.Y0 + g.R * static_cast<int>(r + 1), g.S, g.R, Role("bg-optionslist"));
}

void CScreen::OptionsText(const std::vector<std::string>& labels) {
    const OptionsGeometry g = OptionsLayout(labels.size());
    const Rgb white = TextRole("white");
    DrawFitted(Lang.lang("game-options"), g.S, g.R, g.D, g.Y0, white);
    int top = g.Y0 + g.R;
    for (const std::string& label : labels) {
        DrawFitted(label, g.S, g.R, g.D, top, white);
        top += g.R;
    }
}

// ---------------------------------------------------------------- round panel

void CScreen::DisplayRound(int Round, int MaxRound) {
    RoundPanel();
    RoundText(Round, MaxRound);
}

void CScreen::RoundPanel() {
    const int S = I(pnsize - space);
    BlitRect(space, topspace, S, boxheight, Role("bg-round-nb"));
    BlitRect(space, topspace, S, boxheaders, Role("bg-round-nb-header"));
}

void CScreen::RoundText(int Round, int MaxRound) {
    const int L = space, T = topspace;
    const int S = I(pnsize - space);
    const int u = I(boxheight / 12.0);
    const Rgb white = TextRole("white");
    const std::string round = std::to_string(Round);
    const std::string last = std::to_string(MaxRound);
    const std::string over = Lang.lang("over");
    const std::string title = Lang.lang("round");
    DrawFitted(title, S, boxheaders, L, T, white);
    // Below the title bar, down to where the five units would end: fitted from just under
    // the top, the digits covered the panel's title.
    const int numberTop = T + boxheaders;
    if (auto fit = ScaleTxt(round, S, T + space + 5 * u - numberTop, std::nullopt, digitfontpath))
        DrawText(round, fit->size, L + fit->dx, numberTop + fit->dy, white, digitfontpath);
    if (auto fit = ScaleTxt(over, S, 3 * u))
        DrawText(over, fit->size, L + fit->dx, T + 5 * u + fit->dy + 2 * space, white);
    if (auto fit = ScaleTxt(last, S, 4 * u, std::nullopt, digitfontpath))
        DrawText(last, fit->size, L + fit->dx, T + 5 * u + 3 * u + fit->dy, white, digitfontpath);
}

// ---------------------------------------------------------------- banner

void CScreen::DisplayPressPlayer(const std::string& txt, const std::string& color) {
    const double w = res.x, h = res.y;
    const int H = I(h / 10);
    const int top = I(h / 2 - H / 2.0);
    SolidRect(0, top, w, H, Role(color).value_or(Role("red").value_or(Rgb{})));
    if (auto fit = ScaleTxt(txt, w, H)) DrawText(txt, fit->size, fit->dx, top + fit->dy, TextRole("black"));
    PresentChanged();
}

Rgb CScreen::PlayerColor(int position) const {
    if (ColorSet.empty() || position < 0) return Rgb{};
    return ColorAt(ColorSet, static_cast<std::size_t>(position) % ColorSet.size()).value_or(Rgb{});
}
