// The service's pages: plain HTML with charts drawn here as SVG.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "servers/stats/StatsService.h"

namespace StatsPages {

// Replaces the five characters that carry meaning in HTML, so store texts keep their meaning both
// in element content and in quoted attributes: a<b becomes a&lt;b.
std::string EscapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Percent-encodes every byte except letters and digits (by std::isalnum) and - _ . ~ for a
// /player/ path: "Ann B" becomes Ann%20B, and each UTF-8 byte of a non-ASCII letter becomes its
// own %XX.
std::string UrlEncode(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

namespace {

// One style sheet goes into every page head; its classes num, cards, card and charts are the ones
// the page builders below use.
constexpr const char* kStyle = R"(<style>
body{font-family:sans-serif;margin:24px;background:#f6f5f1;color:#222}
h1{margin:0 0 4px 0}h2{margin-top:28px}
table{border-collapse:collapse;background:#fff}td,th{padding:4px 10px;border-bottom:1px solid #ddd;text-align:left}
th{background:#2d4a3e;color:#fff}.num{text-align:right}a{color:#1d5fa8}
.cards{display:flex;gap:16px;flex-wrap:wrap}.card{background:#fff;padding:12px 18px;border-radius:6px}
.card b{display:block;font-size:26px}.charts{display:flex;gap:24px;flex-wrap:wrap;align-items:flex-start}
figure{background:#fff;margin:0;padding:12px;border-radius:6px}figcaption{font-weight:bold;margin-bottom:6px}
</style>)";

// Starts every page: the title is escaped and the body is left open for the caller to fill and
// close.
std::string Head(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + EscapeHtml(title) +
           "</title>" + kStyle + "</head><body>\n";
}

// Averages are shown with two decimals, 7.456 as 7.46.
std::string Num(double v) {
    return fmt::format("{:.2f}", v);
}

// Points per dart and per round, one point per match, oldest on the left.
std::string LineChart(const std::vector<StatsStore::MatchPoint>& matches) {
    // The plot area is 560 by 260 with margins; values map into x from 44 to 544 and y from 16 to
    // 220.
    const double w = 560, h = 260, left = 44, right = 16, top = 16, bottom = 40;
    double maxY = 10;
    for (const auto& m : matches) maxY = std::max({maxY, m.perDart, m.perRound});
    // The scale is at least 10 and rounded up to a multiple of ten: a best of 23.4 points per
    // round gives 30, so the top grid line reads 30.
    maxY = std::ceil(maxY / 10) * 10;
    const auto n = matches.size();
    auto x = [&](std::size_t i) {
        // A single match sits in the middle at x 294; more matches spread evenly, so three sit at
        // 44, 294 and 544.
        return left + (n <= 1 ? (w - left - right) / 2 : i * (w - left - right) / (n - 1));
    };
    // 0 maps to y 220 and maxY to y 16.
    auto y = [&](double v) { return top + (h - top - bottom) * (1 - v / maxY); };
    std::string svg =
        fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="{}" height="{}" role="img" )"
                    R"(aria-label="points over time">)",
                    w, h);
    // Five grid lines at 0, a quarter, a half, three quarters and all of maxY, each labelled with
    // its value cut to an integer.
    for (int i = 0; i <= 4; ++i) {
        const double v = maxY * i / 4;
        svg += fmt::format(R"(<line x1="{}" y1="{:.1f}" x2="{}" y2="{:.1f}" stroke="#ddd"/>)", left, y(v),
                           w - right, y(v));
        svg += fmt::format(R"(<text x="{}" y="{:.1f}" font-size="11" text-anchor="end">{}</text>)", left - 6,
                           y(v) + 4, static_cast<int>(v));
    }
    // Draws one series as a polyline plus a dot per match; value picks the field and cls tags the
    // line.
    auto series = [&](auto value, const char* colour, const char* cls) {
        std::string points;
        for (std::size_t i = 0; i < n; ++i)
            points += fmt::format("{:.1f},{:.1f} ", x(i), y(value(matches[i])));
        std::string out =
            fmt::format(R"(<polyline class="{}" fill="none" stroke="{}" stroke-width="2.5" points="{}"/>)",
                        cls, colour, points);
        for (std::size_t i = 0; i < n; ++i)
            out += fmt::format(R"(<circle cx="{:.1f}" cy="{:.1f}" r="3.5" fill="{}"/>)", x(i),
                               y(value(matches[i])), colour);
        return out;
    };
    svg += series([](const auto& m) { return m.perRound; }, "#c0392b", "per-round");
    svg += series([](const auto& m) { return m.perDart; }, "#1d5fa8", "per-dart");
    // With no matches, only the grid and the legend are drawn.
    if (n > 0) {
        // Matches of one day are told apart by their time.
        const std::string& first = matches.front().created;
        const std::string& last = matches.back().created;
        // Both ends show ten characters of created, or sixteen when both texts agree in their
        // first ten.
        const std::size_t shown = first.substr(0, 10) == last.substr(0, 10) ? 16 : 10;
        svg += fmt::format(R"(<text class="from" x="{}" y="{}" font-size="11">{}</text>)", left, h - 22,
                           EscapeHtml(first.substr(0, shown)));
        svg += fmt::format(R"(<text class="to" x="{}" y="{}" font-size="11" text-anchor="end">{}</text>)",
                           w - right, h - 22, EscapeHtml(last.substr(0, shown)));
    }
    svg += fmt::format(R"(<rect x="{}" y="{}" width="12" height="12" fill="#1d5fa8"/><text x="{}" y="{}" )"
                       R"(font-size="12">points per dart</text>)",
                       left, h - 14, left + 16, h - 4);
    svg += fmt::format(R"(<rect x="{}" y="{}" width="12" height="12" fill="#c0392b"/><text x="{}" y="{}" )"
                       R"(font-size="12">points per round</text>)",
                       left + 150, h - 14, left + 166, h - 4);
    return svg + "</svg>";
}

// Share of trebles, doubles, singles, bulls and misses as horizontal bars.
std::string ShareChart(const StatsStore::PlayerDetail& d) {
    // Five categories in a fixed order; colours matches them by index.
    const std::array<std::pair<const char*, int>, 5> parts{{{"trebles", d.trebles},
                                                            {"doubles", d.doubles},
                                                            {"singles", d.singles},
                                                            {"bulls", d.bulls},
                                                            {"misses", d.misses}}};
    const std::array<const char*, 5> colours{"#2e8b57", "#c0392b", "#8a8f98", "#d4a017", "#444"};
    int total = 0;
    for (const auto& p : parts) total += p.second;
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="340" height="170" role="img" )"
                      R"(aria-label="share of hits">)";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Share in percent of all counted darts, 0 on every row when nothing was counted; a bar is
        // 2 px per percent, so 30 of 120 darts gives 25 % and a 50 px bar over the 200 px track.
        const double share = total > 0 ? 100.0 * parts[i].second / total : 0;
        // Rows are 31 px apart, starting at y 10.
        const double y = 10 + 31.0 * static_cast<double>(i);
        svg += fmt::format(R"(<text x="0" y="{:.0f}" font-size="13">{}</text>)", y + 15, parts[i].first);
        svg += fmt::format(R"(<rect x="70" y="{:.0f}" width="200" height="20" fill="#eee"/>)", y);
        svg +=
            fmt::format(R"(<rect class="share-{}" x="70" y="{:.0f}" width="{:.1f}" height="20" fill="{}"/>)",
                        parts[i].first, y, 2 * share, colours[i]);
        svg += fmt::format(R"(<text x="278" y="{:.0f}" font-size="13">{:.1f} %</text>)", y + 15, share);
    }
    return svg + "</svg>";
}

// The board, each segment filled by how often it was hit (singles fill both single areas).
std::string HeatMap(const std::map<std::string, int>& hits) {
    // The board's numbers clockwise from the top; entry i is centred on i times 18 degrees.
    static const int order[20] = {20, 1, 18, 4, 13, 6, 10, 15, 2, 17, 3, 19, 7, 16, 8, 11, 14, 9, 12, 5};
    // Starting at 1 keeps the division in fill defined when nothing was hit.
    int most = 1;
    for (const auto& [code, n] : hits) most = std::max(most, n);
    auto count = [&](const std::string& code) {
        auto it = hits.find(code);
        return it == hits.end() ? 0 : it->second;
    };
    auto fill = [&](int n) {
        if (n == 0) return std::string("#f1efe8");
        // Hit segments run from t 0.15 to 1: with most 10, n 5 gives t 0.575 and rgb(255,120,78),
        // while n 10 gives rgb(255,35,10).
        const double t = 0.15 + 0.85 * n / most;  // pale yellow to deep red
        const int r = 255;
        const int g = static_cast<int>(235 - 200 * t);
        const int b = static_cast<int>(170 - 160 * t);
        return fmt::format("rgb({},{},{})", r, std::max(g, 0), std::max(b, 0));
    };
    // Centre and radii in px, from the outside in: double 140 to 150, outer single 94 to 140,
    // treble 84 to 94, inner single 16 to 84, outer bull 7 to 16, bull 0 to 7.
    const double cx = 170, cy = 170;
    const double rDoubleOut = 150, rDoubleIn = 140, rTrebleOut = 94, rTrebleIn = 84, rOuterBull = 16,
                 rBull = 7;
    auto ring = [&](double r0, double r1, double a0, double a1, const std::string& colour,
                    const std::string& code, int n) {
        // Angle 0 points up and grows clockwise, as sin gives x and minus cos gives y.
        auto px = [&](double r, double a) { return cx + r * std::sin(a); };
        auto py = [&](double r, double a) { return cy - r * std::cos(a); };
        // Each piece is a ring sector: the outer arc clockwise from a0 to a1, a line inward, the
        // inner arc back anticlockwise, then closed; data-hit and the tooltip carry the code and
        // its count.
        return fmt::format(
            R"(<path data-hit="{}" fill="{}" stroke="#555" stroke-width="0.6" d="M{:.2f},{:.2f} A{},{} 0 0 1 {:.2f},{:.2f} )"
            R"(L{:.2f},{:.2f} A{},{} 0 0 0 {:.2f},{:.2f} Z"><title>{}: {}</title></path>)",
            code, colour, px(r1, a0), py(r1, a0), r1, r1, px(r1, a1), py(r1, a1), px(r0, a1), py(r0, a1), r0,
            r0, px(r0, a0), py(r0, a0), code, n);
    };
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="340" height="340" role="img" )"
                      R"(aria-label="where the darts land">)";
    svg += fmt::format(R"(<circle cx="{}" cy="{}" r="168" fill="#222"/>)", cx, cy);
    const double step = 2 * M_PI / 20;
    for (int i = 0; i < 20; ++i) {
        // Segment i spans half a step on either side of its centre, so 20 sits astride the top.
        const double a0 = (i - 0.5) * step, a1 = (i + 0.5) * step;
        const std::string s = fmt::format("S{}", order[i]), d = fmt::format("D{}", order[i]),
                          t = fmt::format("T{}", order[i]);
        svg += ring(rDoubleIn, rDoubleOut, a0, a1, fill(count(d)), d, count(d));
        svg += ring(rTrebleOut, rDoubleIn, a0, a1, fill(count(s)), s, count(s));
        svg += ring(rTrebleIn, rTrebleOut, a0, a1, fill(count(t)), t, count(t));
        // The single count fills both single areas.
        svg += ring(rOuterBull, rTrebleIn, a0, a1, fill(count(s)), s, count(s));
        const double a = i * step;
        // Numbers go at radius 159, in the dark band outside the doubles; the +4 moves the text
        // down to centre it on that point.
        svg += fmt::format(
            R"(<text x="{:.1f}" y="{:.1f}" font-size="11" fill="#fff" text-anchor="middle">{}</text>)",
            cx + 159 * std::sin(a), cy - 159 * std::cos(a) + 4, order[i]);
    }
    // The bull circles are drawn last so they cover the inner ends of the segments, the outer bull
    // before the bull.
    svg += fmt::format(
        R"(<circle data-hit="SB" cx="{}" cy="{}" r="{}" fill="{}" stroke="#555"><title>SB: {}</title>)"
        R"(</circle>)",
        cx, cy, rOuterBull, fill(count("SB")), count("SB"));
    svg += fmt::format(
        R"(<circle data-hit="DB" cx="{}" cy="{}" r="{}" fill="{}" stroke="#555"><title>DB: {}</title>)"
        R"(</circle>)",
        cx, cy, rBull, fill(count("DB")), count("DB"));
    return svg + "</svg>";
}

}  // namespace

// Two tables: each player with a link to their page, then each match with its players linked;
// every store text is escaped and every name in a link url-encoded.
std::string Index(StatsStore& store) {
    std::string html = Head("Ondrel statistics");
    html +=
        "<h1>Ondrel statistics</h1>\n<h2>Players</h2>\n<table id=\"players\"><tr><th>Player</th><th "
        "class=\"num\">Matches</th><th class=\"num\">Darts</th><th class=\"num\">Points per dart</th><th "
        "class=\"num\">Wins</th></tr>\n";
    for (const auto& p : store.Players())
        html += fmt::format(
            "<tr><td><a href=\"/player/{}\">{}</a></td><td class=\"num\">{}</td><td "
            "class=\"num\">{}</td><td class=\"num\">{}</td><td class=\"num\">{}</td></tr>\n",
            UrlEncode(p.name), EscapeHtml(p.name), p.games, p.darts, Num(p.pointsPerDart), p.wins);
    html +=
        "</table>\n<h2>Matches</h2>\n<table id=\"matches\"><tr><th>Date</th><th>Game</th><th>Options</th><th>"
        "Players</th><th class=\"num\">Darts</th><th>Winner</th><th>Board</th></tr>\n";
    for (const auto& g : store.Games()) {
        std::string players;
        // Player links are joined with commas, the first without one.
        for (const auto& p : g.players)
            players += (players.empty() ? "" : ", ") +
                       fmt::format("<a href=\"/player/{}\">{}</a>", UrlEncode(p), EscapeHtml(p));
        html += fmt::format(
            "<tr><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td class=\"num\">{}</td><td>{}</td>"
            "<td>{}</td></tr>\n",
            EscapeHtml(g.created), EscapeHtml(g.gameName), EscapeHtml(g.options), players, g.darts,
            EscapeHtml(g.winner), EscapeHtml(g.keyName));
    }
    return html + "</table>\n</body></html>\n";
}

std::optional<std::string> Player(StatsStore& store, const std::string& name) {
    const auto d = store.Player(name);
    // No page when the store has no detail for the name.
    if (!d) return std::nullopt;
    // The name is escaped by Head and again in the heading.
    std::string html = Head(name + " - Ondrel statistics");
    html += fmt::format("<p><a href=\"/\">All players and matches</a></p><h1>{}</h1>\n", EscapeHtml(name));
    html += fmt::format(
        "<div class=\"cards\"><div class=\"card\"><b>{}</b>matches</div><div class=\"card\"><b>{}</b>"
        "darts</div><div class=\"card\"><b>{}</b>points per dart</div><div class=\"card\"><b>{}</b>"
        "wins</div></div>\n",
        d->summary.games, d->summary.darts, Num(d->summary.pointsPerDart), d->summary.wins);
    html +=
        "<div class=\"charts\"><figure><figcaption>Points per dart and per round, match by "
        "match</figcaption>" +
        LineChart(d->matches) + "</figure>\n";
    html += "<figure><figcaption>Trebles, doubles and misses</figcaption>" + ShareChart(*d) + "</figure>\n";
    html += "<figure><figcaption>Where the darts land</figcaption>" + HeatMap(d->hits) + "</figure></div>\n";
    return html + "</body></html>\n";
}

}  // namespace StatsPages
