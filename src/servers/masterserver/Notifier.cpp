/*
 * Sends one mail per created game without blocking the loop. GameCreated appends to a queue under
 * mutex_ and wakes the worker thread. The worker takes one mail at a time and sends it over SMTP
 * with libcurl outside the lock. Results reach CLogs only through LogOnLoop, on the io_context.
 * The destructor raises stopping_ and joins; mails still queued are sent first.
 */
#include "servers/masterserver/Notifier.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "config/CLogs.h"

namespace {

// Outside texts go into mail headers: no line breaks or other control characters.
std::string Clean(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
    return out;
}

// The mail being uploaded and how many bytes libcurl has taken so far.
struct Upload {
    std::string data;
    std::size_t at = 0;
};

std::size_t ReadPayload(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    // Copies at most what libcurl's buffer holds; returning 0 once everything is sent ends the
    // upload.
    const std::size_t n = std::min(size * count, up->data.size() - up->at);
    std::memcpy(buffer, up->data.data() + up->at, n);
    up->at += n;
    return n;
}

}  // namespace

Notifier::Notifier(NotifierSettings settings, asio::io_context& io, CLogs& logs)
    : settings_(std::move(settings)), io_(io), logs_(logs), worker_([this] { Run(); }) {}

Notifier::~Notifier() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag is set under the lock so the worker's wait predicate cannot miss it.
        stopping_ = true;
    }
    wake_.notify_all();
    // Waits for any send in progress, which the curl timeout bounds, and for the queue to drain.
    worker_.join();
}

void Notifier::GameCreated(GameCreatedMail mail) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(mail));
    }
    wake_.notify_all();
}

void Notifier::Run() {
    for (;;) {
        GameCreatedMail mail;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // Returns only with an empty queue, so stopping never drops queued mail.
            if (queue_.empty()) return;
            mail = std::move(queue_.front());
            queue_.pop_front();
        }
        // Sent without the lock, so GameCreated never waits on the mail server.
        Send(mail);
    }
}

void Notifier::LogOnLoop(std::string level, std::string line) {
    // Both strings are moved into the handler, which runs later on the loop thread.
    asio::post(io_, [this, level = std::move(level), line = std::move(line)] { logs_.Log(level, line); });
}

std::string Notifier::MailText(const GameCreatedMail& m) const {
    char date[64] = {};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // gmtime_r keeps this thread off gmtime's shared static result; the date is UTC, written with
    // +0000.
    gmtime_r(&now, &tm);
    std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &tm);
    // The operator is both sender and recipient.
    std::string text = fmt::format("Date: {}\r\nFrom: <{}>\r\nTo: <{}>\r\n", date, Clean(settings_.sender),
                                   Clean(settings_.sender));
    if (!settings_.reply.empty()) text += fmt::format("Reply-To: <{}>\r\n", Clean(settings_.reply));
    // Every line ends in CRLF, and the empty line after Content-Type separates the headers from
    // the body.
    text +=
        fmt::format("Subject: Ondrel: new network game {}\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n",
                    Clean(m.gamename));
    text += fmt::format(
        "A network game was created on the Ondrel master server.\r\n\r\nGame name: {}\r\nGame type: {}\r\n"
        "Creator: {}\r\nGame server: {}\r\nPlayers: {}\r\n",
        Clean(m.gamename), Clean(m.gametype), Clean(m.creator), Clean(m.server), m.players);
    return text;
}

void Notifier::Send(const GameCreatedMail& mail) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        LogOnLoop("ERROR", "Cannot send notification e-mail : libcurl did not start");
        return;
    }
    const std::string url = settings_.smtpServer.find("://") == std::string::npos
                                ? "smtp://" + settings_.smtpServer
                                : settings_.smtpServer;
    Upload upload{MailText(mail)};
    const std::string from = "<" + Clean(settings_.sender) + ">";
    // The only recipient is the sender.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> to(curl_slist_append(nullptr, from.c_str()),
                                                                   &curl_slist_free_all);
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, to.get());
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadPayload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, settings_.timeoutSeconds);
    // Keeps libcurl from using signals, which do not suit a transfer on a worker thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    if (!settings_.username.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, settings_.username.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, settings_.password.c_str());
        // With credentials the transfer fails rather than run unencrypted; without them encryption
        // is tried and plain text allowed.
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    } else {
        curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    }
    const CURLcode rc = curl_easy_perform(c);
    // libcurl's detailed message from the error buffer is used when it was filled, otherwise the
    // generic text for the code.
    if (rc != CURLE_OK)
        LogOnLoop("ERROR", fmt::format("Cannot send notification e-mail for game {} : {}",
                                       Clean(mail.gamename), error[0] ? error : curl_easy_strerror(rc)));
    else
        LogOnLoop("DEBUG", fmt::format("Notification e-mail sent for game {}", Clean(mail.gamename)));
}
