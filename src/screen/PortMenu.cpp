// The serial port menu of the first start: eight ports a page, the likely board first.
#include <fmt/format.h>

#include <algorithm>

#include "config/CConfig.h"
#include "config/CLogs.h"
#include "config/GTLocale.h"
#include "core/Exit.h"
#include "input/CInput.h"
#include "screen/CScreen.h"

namespace {

// Lets the user pick a serial port from pages of eight rows. PortMenuOrder puts the configured
// port first when it is among the ports, then names that look like a board, then the rest, each
// only once. SelectPort draws the current page and returns the port chosen by F key or click, or
// throws ExitRequest(0) on escape.
constexpr std::size_t kPerPage = 8;

int I(double v) {
    return static_cast<int>(v);
}

bool LooksLikeBoard(const std::string& port) {
    // Without a slash, npos + 1 wraps to 0 and the whole name is used; "/dev/ttyUSB0" gives
    // "ttyUSB0".
    const std::string base = port.substr(port.find_last_of('/') + 1);
    for (const char* prefix : {"ttyACM", "ttyUSB", "ttyAMA"})
        if (base.rfind(prefix, 0) == 0) return true;
    return false;
}

}  // namespace

std::vector<std::string> CScreen::PortMenuOrder(const std::vector<std::string>& ports,
                                                const std::string& configured) {
    std::vector<std::string> ordered;
    auto add = [&ordered](const std::string& p) {
        // A port already listed is skipped, so the configured and board ports do not appear twice,
        // and duplicates in ports collapse to one.
        if (std::find(ordered.begin(), ordered.end(), p) == ordered.end()) ordered.push_back(p);
    };
    // A configured port that is not among the ports is dropped. Example: ports
    // {"/dev/ttyS0","/dev/ttyUSB0"} with nothing configured order as ttyUSB0, then ttyS0.
    if (!configured.empty() && std::find(ports.begin(), ports.end(), configured) != ports.end())
        add(configured);
    for (const auto& p : ports)
        if (LooksLikeBoard(p)) add(p);
    for (const auto& p : ports) add(p);
    return ordered;
}

std::string CScreen::SelectPort(const std::vector<std::string>& ports) {
    static const std::vector<std::string> kinds{"num", "fx", "arrows"};
    static const std::vector<std::string> specials{"enter", "escape", "TOGGLEFULLSCREEN", "single-click"};
    Logs.Log("DEBUG", "Please select game port");
    Inputs->shift = false;
    const SettingValue configured = Config.GetValue("SectionGlobals", "serialport", false);
    const std::vector<std::string> list = PortMenuOrder(ports, configured.IsOn() ? configured.Text() : "");
    // The page count is rounded up and is at least 1: 17 ports give 3 pages, and no port gives one
    // empty page.
    const std::size_t pages = std::max<std::size_t>(1, (list.size() + kPerPage - 1) / kPerPage);
    std::size_t page = 0;
    bool warned = false;
    for (;;) {
        const double w = res.x, h = res.y;
        const int Fx = I(w / 40), top0 = I(h / 5.5), F = I(h / 15), gap = I(h / 40), V = I(w - F - 2 * Fx);
        DisplayBackground();
        MenuHeader(Lang.lang("select-port"), Lang.lang("select-port-subtxt"));
        std::vector<std::pair<Zone, std::string>> rows;
        for (std::size_t k = 0; k < kPerPage && page * kPerPage + k < list.size(); ++k) {
            const std::string& port = list[page * kPerPage + k];
            const int t = top0 + static_cast<int>(k) * (F + gap);
            BlitRect(Fx, t, F, F, Role("red"), 2, Role("grey"));
            const std::string key = fmt::format("F{}", k + 1);
            if (auto fit = ScaleTxt(key, F, F))
                DrawText(key, fit->size, Fx + fit->dx, t + fit->dy, TextRole("white"));
            BlitRect(Fx + F, t, V, F, Role("white"));
            if (auto fit = ScaleTxt(port, V - 2 * space, F))
                DrawText(port, fit->size, Fx + F + space + fit->dx, t + fit->dy, TextRole("black"));
            rows.push_back({Zone{Fx, t, F + V, F}, port});
        }
        // This is logged once per call, not on every redraw.
        if (list.size() > kPerPage && !warned) {
            Logs.Log("ERROR", fmt::format("More than {} ports detected, but only {} first are displayed",
                                          kPerPage, kPerPage));
            warned = true;
        }
        std::optional<Zone> up, down;
        if (pages > 1) {
            // Paging: the board may be on any page, so every port can be reached.
            const int S = I(h / 15), y = I(h - h / 10);
            const std::string where = fmt::format("{}/{}", page + 1, pages);
            if (auto fit = ScaleTxt(where, 2 * S, S))
                DrawText(where, fit->size, w - Fx - 4 * S - space, y + fit->dy, TextRole("white"));
            up = UpArrow(I(w - Fx - 2 * S - space), y, S);
            down = DownArrow(I(w - Fx - S), y, S);
        }
        const Zone esc = PreviousMenu();
        UpdateScreen();

        InputEvent event = Inputs->ListenInputs(kinds, specials, {}, "menus");
        if (event.IsClick()) {
            if (IsClicked(esc, event))
                event = InputEvent("escape");
            else if (IsClicked(up, event))
                event = InputEvent("up");
            else if (IsClicked(down, event))
                event = InputEvent("down");
            else
                for (const auto& [zone, port] : rows)
                    if (IsClicked(zone, event)) return port;
        }
        // F keys count within the current page: on the second page F1 is the ninth port.
        if (auto f = event.FKeyIndex(); f && *f < rows.size()) return rows[*f].second;
        if (event == "TOGGLEFULLSCREEN") CreateScreen(true);
        // Paging stops at the first and last page; it does not wrap.
        if ((event == "down" || event == "right") && page + 1 < pages) ++page;
        if ((event == "up" || event == "left") && page > 0) --page;
        if (event == "escape") {
            Logs.Log("DEBUG", "See ya dude !");
            // Escape leaves the program by throwing, so this function returns only with a chosen
            // port.
            throw ExitRequest(0);
        }
    }
}
