// The records screen: one table of a record at the end of a match, with the answer
// "start the same game again" or "go back".
#include <fmt/format.h>

#include <stdexcept>

#include "config/CLogs.h"
#include "config/GTLocale.h"
#include "input/CInput.h"
#include "screen/CScreen.h"

namespace {
// Truncates toward zero, e.g. 1000 / 6 = 166.67 gives 166.
int I(double v) {
    return static_cast<int>(v);
}

// "Max_Round=10|advanced=True|" -> "Max_Round=10,advanced=True,".
std::string OptionsLine(const std::string& gameoptions) {
    std::string line, piece;
    for (char ch : gameoptions + "|") {
        if (ch != '|') {
            piece += ch;
            continue;
        }
        if (!piece.empty()) line += piece + ",";
        piece.clear();
    }
    return line;
}
}  // namespace

// Portrait (w < h) spreads the four columns over the width less a margin each side; landscape uses
// w/6 per column, centred. At 1000x700: colw = 166, left = I(500 - 332) = 168, rowh = 29, top =
// 116. At 600x800 with space 4: colw = I(150 - 2) = 148, left = 4.
CScreen::RecordsGeometry CScreen::RecordsLayout() const {
    const double w = res.x, h = res.y;
    const int c = 4;  // rank, date, player, score
    RecordsGeometry g;
    g.colw = w < h ? I(w / c - 2.0 * space / c) : I(w / (c + 2));
    g.rowh = I(h / 24);
    g.outline = I(h / 200);
    g.left = w < h ? space : I(w / 2 - c * g.colw / 2.0);
    g.top = I(h / 6);
    return g;
}

// Repaints the whole screen each call and returns the zones of the two prompts as drawn at the
// current size, for click tests.
std::pair<Zone, Zone> CScreen::DrawRecords(const std::vector<ScoreTableRow>& data, const std::string& record,
                                           const std::string& gamename, const std::string& gameoptions,
                                           bool current) {
    const RecordsGeometry g = RecordsLayout();
    const int c = 4;
    const std::string recordText = Lang.lang(record);
    const std::optional<Rgb> grey = Role("grey");

    DisplayBackground();
    const std::string options = Lang.lang("Options: ") + OptionsLine(gameoptions);
    MenuHeader(Lang.lang("game-stats"), fmt::format("{} - {}({})", recordText, gamename, options));

    // Each cell gets a grey outline and text scaled to its width less a space either side; text
    // that ScaleTxt cannot fit is left out.
    auto box = [&](int x, int y, int width, const std::string& txt, const std::string& role) {
        BlitRect(x, y, width, g.rowh, Role(role), g.outline, grey);
        if (auto fit = ScaleTxt(txt, width - 2 * space, g.rowh))
            DrawText(txt, fit->size, x + fit->dx + space, y + fit->dy, TextRole("white"));
    };

    int y = g.top;
    // The title row spans all four columns.
    box(g.left, y, c * g.colw, Lang.lang(current ? "this-game-stats" : "local-db-stats"), "black");
    y += g.rowh;
    const std::string headers[] = {Lang.lang("ranking"), Lang.lang("Date"), Lang.lang("Player"), recordText};
    for (int col = 0; col < c; ++col) box(g.left + col * g.colw, y, g.colw, headers[col], "black");
    for (std::size_t i = 0; i < data.size(); ++i) {
        y += g.rowh;
        const ScoreTableRow& row = data[i];
        const std::string role = row.hiscore == 1 ? "orange" : "green";
        // Ranks are 1-based and follow the order of data.
        box(g.left, y, g.colw, std::to_string(i + 1), "black");
        box(g.left + g.colw, y, g.colw, row.date, role);
        box(g.left + 2 * g.colw, y, g.colw, row.playername, role);
        box(g.left + 3 * g.colw, y, g.colw, TextOf(row.score), role);
    }
    const Zone enter = PressEnter(Lang.lang("start-again"));
    const Zone escape = PreviousMenu();
    UpdateScreen();
    return {enter, escape};
}

std::string CScreen::DisplayRecords(const std::vector<ScoreTableRow>& data, const std::string& record,
                                    const std::string& gamename, const std::string& gameoptions,
                                    bool current) {
    if (Inputs == nullptr) throw std::logic_error("the records screen has no input to wait for");
    Logs.Log("DEBUG", fmt::format("Displaying Hi score table for game \"{}\" and options \"{}\"", gamename,
                                  gameoptions));
    // Redrawing after every event makes a fullscreen toggle show the table at the new size, with
    // fresh click zones.
    for (;;) {
        const auto [enter, escape] = DrawRecords(data, record, gamename, gameoptions, current);
        const InputEvent e =
            Inputs->ListenInputs({"fx"}, {"escape", "enter", "TOGGLEFULLSCREEN", "single-click"});
        // Escape is tested first, so it wins when an event matches both.
        if (e == "escape" || IsClicked(escape, e)) return "escape";
        if (e == "enter" || IsClicked(enter, e)) return "startagain";
        if (e == "TOGGLEFULLSCREEN") CreateScreen(true);
    }
}
