#pragma once
// StatsService: the statistics service over HTTP. Three JSON requests from Ondrel
// (/api/Games, /api/Results, /api/Winner) and the pages: "/" lists players and matches,
// "/player/NAME" shows one player's charts. Pages draw their charts as SVG made here,
// so nothing is ever loaded from outside.
#include <httplib.h>

#include <functional>
#include <string>

#include "servers/stats/StatsStore.h"

class StatsService {
  public:
    // `log` receives one line per refused request (never a key).
    StatsService(StatsStore& store, std::function<void(const std::string&)> log = {});

    // Binds to host:port (port 0: any free port); returns the port, or -1 when it cannot bind.
    int Bind(const std::string& host, int port);
    // Serves until Stop(); call after Bind.
    bool Listen();
    void Stop();
    bool Running() const { return server_.is_running(); }

    // Largest request body accepted; a larger one gets 413 and is not read.
    static constexpr std::size_t kMaxBody = 16 * 1024;

  private:
    void Routes();
    void Refuse(httplib::Response& res, int status, const std::string& why);

    StatsStore& store_;
    std::function<void(const std::string&)> log_;
    httplib::Server server_;
};

// The pages, as text (also used by the tests).
namespace StatsPages {
std::string Index(StatsStore& store);
// Nothing when the player has no darts.
std::optional<std::string> Player(StatsStore& store, const std::string& name);
std::string EscapeHtml(const std::string& text);
std::string UrlEncode(const std::string& text);
}  // namespace StatsPages
