// Dart-to-screen cost of a 12-player match with the web uploader on, against a service
// that takes 1.5 s per request, compared with the uploader off: the loop's side of each
// dart (rules + SaveDart) up to the point where the scoreboard is redrawn. Then waits
// for the service to receive every dart and checks the order. Plain main: one match per
// mode is the measurement, repeated runs add nothing but minutes of waiting.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/LoopbackHttp.h"
#include "support/UploadedMatch.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Figures {
    double median = 0, p90 = 0, max = 0, total = 0;
};

Figures Summarise(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    Figures f;
    if (us.empty()) return f;
    f.median = us[us.size() / 2];
    f.p90 = us[us.size() * 9 / 10];
    f.max = us.back();
    for (double v : us) f.total += v;
    return f;
}

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 1; i <= 12; ++i) names.push_back("Player" + std::to_string(i));
    return names;
}

// Two rounds of 301 for twelve players: no one finishes.
std::vector<std::string> Strokes() {
    std::vector<std::string> s;
    for (int i = 0; i < 12 * 3 * 2; ++i) s.push_back(i % 3 == 0 ? "T20" : (i % 3 == 1 ? "S5" : "D1"));
    return s;
}

Figures PlayOnce(const std::string& config, UploadedMatch& played, ondrelnet** keep = nullptr) {
    static std::vector<std::unique_ptr<Settings>> settingsKept;
    static std::vector<std::unique_ptr<ondrelnet>> netsKept;
    settingsKept.push_back(std::make_unique<Settings>(config));
    Settings& settings = *settingsKept.back();
    netsKept.push_back(std::make_unique<ondrelnet>(settings.logs, settings.config));
    ondrelnet& net = *netsKept.back();
    net.CheckStartup();
    if (keep != nullptr) *keep = &net;
    std::vector<double> us;
    auto last = Clock::now();
    const auto start = last;
    played = PlayUploaded(net, "Ho_One", Names(), Strokes(), {}, [&] {
        const auto now = Clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(now - last).count());
        last = now;
    });
    Figures f = Summarise(us);
    f.total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return f;
}

}  // namespace

int main() {
    LoopbackHttp service;
    for (const char* path : {"/api/Games", "/api/Results", "/api/Winner"})
        service.SetAnswer(path, {200, R"({"id": 1})", 1500ms});

    UploadedMatch off;
    const Figures fOff = PlayOnce("", off);
    UploadedMatch on;
    ondrelnet* net = nullptr;
    const Figures fOn = PlayOnce(
        "[SectionAdvanced]\nondrelnet_apikey = bench\nondrelnet_url = " + service.Url() + "\n", on, &net);

    std::printf("12 players, %zu darts, service answering in 1.5 s\n", on.darts.size());
    std::printf("%-14s %12s %12s %12s %14s\n", "uploader", "median us", "p90 us", "max us", "match ms");
    std::printf("%-14s %12.1f %12.1f %12.1f %14.1f\n", "off", fOff.median, fOff.p90, fOff.max, fOff.total);
    std::printf("%-14s %12.1f %12.1f %12.1f %14.1f\n", "on", fOn.median, fOn.p90, fOn.max, fOn.total);

    const std::size_t expected = 1 + on.darts.size();
    std::printf("waiting for the service to receive %zu requests (about %.0f s)...\n", expected,
                expected * 1.5);
    const auto waitStart = Clock::now();
    const bool all = service.WaitFor(expected, std::chrono::seconds(static_cast<long>(expected * 2 + 10)));
    std::printf("received %zu requests in %.1f s\n", service.Requests().size(),
                std::chrono::duration<double>(Clock::now() - waitStart).count());
    std::vector<std::string> darts;
    for (const auto& r : service.Requests())
        if (r.path == "/api/Results") darts.push_back(r.body);
    bool inOrder = all && darts.size() == on.darts.size();
    for (std::size_t i = 0; inOrder && i < darts.size(); ++i) {
        const auto& d = on.darts[i];
        const std::string expect = "\"playerName\": \"" + d.player + "\", \"round\": \"" + d.round +
                                   "\", \"score\": \"" + d.score + "\"";
        if (darts[i].find(expect) == std::string::npos) {
            std::printf("dart %zu out of order: %s\n", i, darts[i].c_str());
            inOrder = false;
        }
    }
    std::printf("darts at the service in the order played: %s\n", inOrder ? "yes" : "NO");
    (void)net;
    return inOrder ? 0 : 1;
}
