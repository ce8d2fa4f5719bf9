/*
 * Uploads match statistics to a web service over HTTP, through the libcurl that LoadCurl provides.
 * The constructor reads the key and base address, and CheckStartup then decides whether uploads
 * stay enabled. SaveGame, SaveDart and SaveWinner turn their arguments into Jobs and Enqueue them
 * under mutex_. The first accepted job starts a worker running Run, which takes jobs in order and
 * passes each to Handle; Handle builds a JSON body and sends it with Post on the worker's curl
 * handle. The game reply sets remoteid_, which later dart and winner jobs read, and Stop, called
 * from the destructor, drains briefly, clears the queue, aborts the post in flight and joins the
 * worker.
 */
#include "net/ondrelnet.h"

#include <fmt/format.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "config/CConfig.h"
#include "config/CLogs.h"
#include "net/CurlLibrary.h"

namespace {

// A flat JSON object the way the service has always received it: ", " and ": " separators,
// non-ASCII escaped.
std::string FlatJson(const nlohmann::ordered_json& object) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : object.items()) {
        if (!first) out += ", ";
        first = false;
        // Nested values are dumped compactly, so only the top level gets the ", " and ": "
        // separators.
        out += nlohmann::json(key).dump(-1, ' ', true) + ": " + value.dump(-1, ' ', true);
    }
    return out + "}";
}

// A text in single quotes, or in double quotes when it holds a single quote and no double one.
std::string QuotedText(const std::string& s) {
    // For example, it's gives "it's", while a text holding both kinds of quote stays in single
    // quotes with its ' escaped.
    const char quote = (s.find('\'') != std::string::npos && s.find('"') == std::string::npos) ? '"' : '\'';
    std::string out(1, quote);
    // Bytes are read as unsigned, so bytes 0x80 and above pass through unchanged. Only ASCII
    // control bytes become \xNN; for example, byte 0x01 gives \x01.
    for (unsigned char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == static_cast<unsigned char>(quote))
            out += std::string("\\") + quote;
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7f)
            out += fmt::format("\\x{:02x}", c);
        else
            out += static_cast<char>(c);
    }
    return out + quote;
}

// This is the per-request sink for the response body. `overflow` records that WriteBody refused
// data, so Post can report the size limit instead of curl's generic write error.
struct CurlCall {
    std::string body;
    bool overflow = false;
};

// Each chunk is appended unless the body would pass kMaxResponse. For example, 65,000 bytes held
// plus a 1,000-byte chunk exceeds 65,536 and stops the transfer.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* call = static_cast<CurlCall*>(user);
    const std::size_t n = size * count;
    if (call->body.size() + n > ondrelnet::kMaxResponse) {
        call->overflow = true;
        return 0;  // makes curl fail the transfer
    }
    call->body.append(data, n);
    return n;
}

// A non-zero return aborts the transfer, so setting abort_ cuts the post in flight at curl's next
// progress call.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(user)->load() ? 1 : 0;
}

}  // namespace

// The key counts only when it is a non-empty text. Otherwise apikey stays empty and Enqueue
// refuses every job.
ondrelnet::ondrelnet(CLogs& logs, CConfig& config) : Logs(logs) {
    const SettingValue key = config.GetValue("SectionAdvanced", "ondrelnet_apikey", false);
    if (key.IsText() && !key.Text().empty()) apikey = key.Text();
    baseurl_ = config.GetValue("SectionAdvanced", "ondrelnet_url", false).Text();
    while (!baseurl_.empty() && baseurl_.back() == '/') baseurl_.pop_back();
    url_game = baseurl_ + "/api/Games";
    url_darts = baseurl_ + "/api/Results";
    url_winner = baseurl_ + "/api/Winner";
    // Only a machine that uploads opens the HTTP client.
    if (apikey) {
        // curl_lib_ stays null without a key. The load error is kept for CheckStartup's warning.
        const CurlLoad& loaded = LoadCurl();
        curl_lib_ = loaded.library;
        curlError_ = loaded.error;
    }
}

ondrelnet::~ondrelnet() {
    Stop(std::chrono::seconds(2));
}

bool ondrelnet::CheckStartup() {
    if (!apikey) {
        Logs.Log("WARNING", "Ondrelnet stats tool disabled cause no apikey is set.");
        enabled = false;
    } else if (!curl_lib_) {
        Logs.Log("WARNING", fmt::format("The HTTP client library (libcurl) failed to load ({}): Ondrelnet "
                                        "stats tool disabled.",
                                        curlError_));
        enabled = false;
    } else if (baseurl_.rfind("https://", 0) == 0) {
    } else if (baseurl_.rfind("http://", 0) == 0) {
        Logs.Log("WARNING",
                 fmt::format("Ondrelnet address {} is not https: your API key travels in clear.", baseurl_));
    } else {
        Logs.Log("WARNING",
                 fmt::format(
                     "Ondrelnet address \"{}\" must begin with https:// (or http://): Ondrelnet stats tool "
                     "disabled.",
                     baseurl_));
        enabled = false;
    }
    return enabled;
}

// Numbers are written bare and texts through QuotedText; for example, an option "legs" holding 3
// gives {'legs': 3}.
std::string ondrelnet::OptionsText(const GameOptions& opts) {
    std::string out = "{";
    bool first = true;
    for (const auto& [name, value] : opts) {
        if (!first) out += ", ";
        first = false;
        out += QuotedText(name) + ": ";
        if (const auto* n = std::get_if<long long>(&value))
            out += std::to_string(*n);
        else
            out += QuotedText(std::get<std::string>(value));
    }
    return out + "}";
}

void ondrelnet::SaveGame(const std::string& gamename, const GameOptions& GameOpts) {
    Enqueue(Job{Job::Kind::Game, gamename, OptionsText(GameOpts), {}, {}, {}, {}, {}});
}

bool ondrelnet::SaveDart(const std::string& playername, const std::string& actualround,
                         const std::string& score, const std::string& value, const std::string& hit,
                         const std::string& playerlaunch) {
    // `value` goes to the job's points field and `playerlaunch` to dart, following Job's member
    // order.
    return Enqueue(Job{Job::Kind::Dart, playername, {}, actualround, score, value, hit, playerlaunch});
}

void ondrelnet::SaveWinner(const std::string& winnername, const std::string& actualround,
                           const GameOptions&) {
    Enqueue(Job{Job::Kind::Winner, winnername, {}, actualround, {}, {}, {}, {}});
}

// A job is refused when the uploader is disabled, has no key or is stopping. Only darts and
// winners count against queueLimit, and the drop is logged after unlocking, so the log call does
// not hold mutex_.
bool ondrelnet::Enqueue(Job job) {
    if (!enabled || !apikey) return false;
    std::unique_lock lock(mutex_);
    if (stopping_) return false;
    if (job.kind != Job::Kind::Game && queue_.size() >= queueLimit) {
        lock.unlock();
        Logs.Log("ERROR", fmt::format("Ondrelnet upload queue is full ({} requests): {} dropped.", queueLimit,
                                      job.kind == Job::Kind::Dart ? "hit '" + job.hit + "'" : "winner"));
        return false;
    }
    queue_.push_back(std::move(job));
    // The worker starts with the first accepted job, so an uploader that never uploads creates no
    // thread.
    if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    wake_.notify_one();
    return true;
}

// busy_ is part of the predicate, so a job still being handled keeps Flush waiting even after the
// queue is empty.
bool ondrelnet::Flush(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return queue_.empty() && !busy_; });
}

nlohmann::json ondrelnet::RemoteId() const {
    const std::lock_guard lock(mutex_);
    return remoteid_;
}

// One curl handle serves every job on this thread, so connections can be reused. With no library,
// a null handle gets a no-op deleter and Post fails each request.
void ondrelnet::Run() {
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_lib_ ? curl_lib_->easy_init() : nullptr,
                                                curl_lib_ ? curl_lib_->easy_cleanup : +[](CURL*) {});
    curl_ = curl.get();
    std::unique_lock lock(mutex_);
    for (;;) {
        // Stop clears the queue before waking the worker, so an empty queue here ends the loop.
        // abort_ ends it even if jobs remain.
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty() || abort_.load()) break;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // busy_ covers the job taken off the queue but not yet finished. The lock is dropped
        // during Handle, so a slow request does not block Enqueue.
        busy_ = true;
        lock.unlock();
        Handle(job);
        lock.lock();
        busy_ = false;
        if (queue_.empty()) idle_.notify_all();
    }
    curl_ = nullptr;
    // This final notify releases a Stop or Flush that is waiting when the worker exits.
    idle_.notify_all();
}

void ondrelnet::Handle(const Job& job) {
    switch (job.kind) {
        case Job::Kind::Game: {
            {
                const std::lock_guard lock(mutex_);
                // The previous match's id is cleared before posting. If this post fails, later
                // darts are then refused instead of being attached to the old match.
                remoteid_ = nullptr;
            }
            nlohmann::ordered_json body;
            body["apiKey"] = *apikey;
            body["gameName"] = job.name;
            body["options"] = job.options;
            // The logged copy leaves out apiKey, so the key does not reach the log.
            nlohmann::ordered_json shown = body;
            shown.erase("apiKey");
            Logs.Log("DEBUG", fmt::format("Sending game creation to Ondrelnet : {}", FlatJson(shown)));
            try {
                const Reply reply = Post(url_game, FlatJson(body));
                nlohmann::json parsed;
                try {
                    parsed = nlohmann::json::parse(reply.body);
                } catch (const nlohmann::json::exception&) {
                    throw std::runtime_error("the response is not JSON");
                }
                // The id must be an integer or a text. It is stored as received and sent back
                // unchanged as gameId.
                if (!parsed.is_object() || !parsed.contains("id") ||
                    !(parsed["id"].is_number_integer() || parsed["id"].is_string()))
                    throw std::runtime_error("the response holds no id");
                {
                    const std::lock_guard lock(mutex_);
                    remoteid_ = parsed["id"];
                }
                Logs.Log("DEBUG", fmt::format("Ondrelnet remote game id is {}", parsed["id"].dump()));
            } catch (const std::exception& e) {
                Logs.Log("ERROR", fmt::format("Unable send game to ondrelnet remote database. Error was {}",
                                              e.what()));
            }
            break;
        }
        case Job::Kind::Dart: {
            // The id is read through RemoteId, under mutex_, because other threads may read it
            // too.
            const nlohmann::json id = RemoteId();
            if (id.is_null()) {
                Logs.Log("ERROR",
                         "Ondrelnet remote game id is not defined. Unable to send darts data without it.");
                break;
            }
            nlohmann::ordered_json body;
            body["gameId"] = id;
            body["apiKey"] = *apikey;
            body["playerName"] = job.name;
            body["round"] = job.round;
            body["score"] = job.score;
            body["Points"] = job.points;
            body["Hit"] = job.hit;
            body["Dart"] = job.dart;
            nlohmann::ordered_json shown = body;
            shown.erase("apiKey");
            Logs.Log("DEBUG",
                     fmt::format("Sending Dart score to Ondrelnet remote webservice : {}", FlatJson(shown)));
            try {
                const Reply reply = Post(url_darts, FlatJson(body));
                Logs.Log("DEBUG", fmt::format("Received from Ondrelnet remote webservice : {}", reply.body));
            } catch (const std::exception& e) {
                Logs.Log("ERROR",
                         fmt::format("Unable send your hit : '{}' to ondrelnet remote database. Error was {}",
                                     job.hit, e.what()));
            }
            break;
        }
        case Job::Kind::Winner: {
            nlohmann::ordered_json body;
            // The winner is posted even when the id is null. Its body carries no apiKey and is
            // logged whole.
            body["GameId"] = RemoteId();
            body["Winner"] = job.name;
            body["Round"] = job.round;
            Logs.Log("DEBUG", fmt::format("Sending winner to Ondrelnet : {}", FlatJson(body)));
            try {
                Post(url_winner, FlatJson(body));
            } catch (const std::exception& e) {
                Logs.Log("ERROR", fmt::format("Unable send winner to ondrelnet remote database. Error was {}",
                                              e.what()));
            }
            break;
        }
    }
}

// The handle is reset before each post, so no option from the previous request carries over.
ondrelnet::Reply ondrelnet::Post(const std::string& url, const std::string& body) {
    auto* curl = static_cast<CURL*>(curl_);
    if (curl == nullptr) throw std::runtime_error("the HTTP client could not start");
    const CurlLibrary& c = *curl_lib_;
    c.easy_reset(curl);
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(
        c.slist_append(nullptr, "Content-Type: application/json"), c.slist_free_all);
    CurlCall call;
    char error[CURL_ERROR_SIZE] = {};
    c.easy_setopt(curl, CURLOPT_URL, url.c_str());
    c.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    c.easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    // POSTFIELDS does not copy, so `body` must outlive easy_perform; it does, being a parameter of
    // this call.
    c.easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    c.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // `timeout` is in seconds, so 2 gives 2000 ms for the whole request, connecting included.
    c.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout) * 1000L);
    // NOSIGNAL keeps curl from using signals for its time-outs, as it must inside a worker thread.
    c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    c.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    c.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    c.easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    c.easy_setopt(curl, CURLOPT_WRITEDATA, &call);
    // Setting NOPROGRESS to 0 turns on the progress callback that reads abort_.
    c.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    c.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    c.easy_setopt(curl, CURLOPT_XFERINFODATA, &abort_);
    c.easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode rc = c.easy_perform(curl);
    // Overflow is checked before rc, because refusing data also makes easy_perform fail with a
    // write error.
    if (call.overflow)
        throw std::runtime_error(fmt::format("the response is longer than {} bytes", kMaxResponse));
    if (rc != CURLE_OK)
        throw std::runtime_error(error[0] != '\0' ? std::string(error) : std::string(c.easy_strerror(rc)));
    Reply reply;
    c.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.body = std::move(call.body);
    // Only 2xx counts as success. For example, a 404 throws "the service answered HTTP 404" and
    // the body is discarded.
    if (reply.status < 200 || reply.status > 299)
        throw std::runtime_error(fmt::format("the service answered HTTP {}", reply.status));
    return reply;
}

// The worker gets up to `drain` to empty the queue. After that, the remaining jobs are cleared,
// and abort_ ends the post in flight.
void ondrelnet::Stop(std::chrono::milliseconds drain) {
    std::unique_lock lock(mutex_);
    if (!worker_.joinable()) return;
    idle_.wait_for(lock, drain, [this] { return queue_.empty() && !busy_; });
    // A job in flight counts as one; for example, three queued plus one being posted gives 4.
    const std::size_t dropped = queue_.size() + (busy_ ? 1 : 0);
    stopping_ = true;
    queue_.clear();
    if (busy_) abort_ = true;
    wake_.notify_all();
    // The lock is released before join, because the worker needs mutex_ to leave its loop.
    lock.unlock();
    worker_.join();
    if (dropped > 0)
        Logs.Log("WARNING",
                 fmt::format("Ondrelnet upload stopped at exit: {} request(s) not sent.", dropped));
}
