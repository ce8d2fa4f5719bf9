#pragma once
// ondrelnet: sends every match, dart and winner to the web statistics service.
// The match loop only enqueues: one background worker posts the requests in order,
// each with a 2-second limit, so a slow or stopped service never slows a match.
// Every failure is logged; none reaches the match.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "core/Options.h"
#include "net/IUploader.h"

class CConfig;
class CLogs;
struct CurlLibrary;

class ondrelnet : public IUploader {
  public:
    // Reads ondrelnet_apikey and ondrelnet_url of SectionAdvanced.
    ondrelnet(CLogs& logs, CConfig& config);
    // Gives the queue at most two seconds to drain, then logs what was dropped.
    ~ondrelnet() override;
    ondrelnet(const ondrelnet&) = delete;
    ondrelnet& operator=(const ondrelnet&) = delete;

    // Start-up check: no key, an address that is neither http nor https, or no HTTP client
    // disables the uploader with a WARNING; an http:// address warns that the key travels in clear.
    bool CheckStartup();

    bool Enabled() const override { return enabled; }
    // Each enqueues one request and returns at once. The worker checks the match's id when
    // the dart's turn comes (and logs a refusal), so SaveDart's false means only "not queued":
    // switched off, stopping, or the queue full.
    void SaveGame(const std::string& gamename, const GameOptions& GameOpts) override;
    bool SaveDart(const std::string& playername, const std::string& actualround, const std::string& score,
                  const std::string& value, const std::string& hit, const std::string& playerlaunch) override;
    void SaveWinner(const std::string& winnername, const std::string& actualround,
                    const GameOptions& GameOpts) override;

    // Waits until every queued request has been handled; false when `limit` passed first.
    bool Flush(std::chrono::milliseconds limit);
    // The service's id of the current match as the worker last set it (null when none).
    nlohmann::json RemoteId() const;

    // The options as the game request sends them: {'name': 'text', 'number': 5}.
    static std::string OptionsText(const GameOptions& opts);

    std::optional<std::string> apikey;
    std::string url_game;
    std::string url_darts;
    std::string url_winner;
    bool enabled = true;
    int timeout = 2;
    // Darts and winners waiting beyond this are dropped (logged); game requests always queue,
    // so a match is never mixed up with the previous one.
    std::size_t queueLimit = 4096;
    // Largest response body read; a longer one is a failed request.
    static constexpr std::size_t kMaxResponse = 64 * 1024;

  private:
    struct Job {
        enum class Kind { Game, Dart, Winner } kind;
        std::string name;  // game name, player name or winner name
        std::string options;
        std::string round, score, points, hit, dart;
    };
    struct Reply {
        long status = 0;
        std::string body;
    };

    bool Enqueue(Job job);
    void Run();
    void Handle(const Job& job);
    // Posts the body; throws std::runtime_error with the reason on any failure (non-2xx included).
    Reply Post(const std::string& url, const std::string& body);
    void Stop(std::chrono::milliseconds drain);

    CLogs& Logs;
    std::string baseurl_;
    const CurlLibrary* curl_lib_ = nullptr;  // opened only when there is a key
    std::string curlError_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread worker_;
    nlohmann::json remoteid_;         // worker-owned, read under mutex_
    void* curl_ = nullptr;            // the worker's handle, kept for connection reuse
    std::atomic<bool> abort_{false};  // cuts the request in flight at exit
};
