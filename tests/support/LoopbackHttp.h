#pragma once
// LoopbackHttp: an HTTP server on 127.0.0.1 for one test. It records every POST (path
// and body, in arrival order) and answers with what the test sets per path: a status, a
// body, a delay, or a hold until the test releases it. Stops and joins in its destructor.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackHttp {
  public:
    struct Answer {
        int status = 200;
        std::string body = "{}";
        std::chrono::milliseconds delay{0};
        bool hold = false;  // wait for Release() (or the end of the test)
    };
    struct Request {
        std::string path;
        std::string body;
        std::string contentType;
    };

    LoopbackHttp() {
        server_.Post(R"(/api/(\w+))", [this](const httplib::Request& req, httplib::Response& res) {
            Answer answer;
            {
                std::unique_lock lock(mutex_);
                requests_.push_back({req.path, req.body, req.get_header_value("Content-Type")});
                arrived_.notify_all();
                if (auto it = answers_.find(req.path); it != answers_.end()) answer = it->second;
                if (answer.delay.count() > 0)
                    released_.wait_for(lock, answer.delay, [this] { return closing_; });
                if (answer.hold) released_.wait(lock, [this] { return closing_ || open_; });
            }
            res.status = answer.status;
            res.set_content(answer.body, "application/json");
        });
        server_.set_tcp_nodelay(true);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the loop runs would be lost and the join would wait for ever.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackHttp() { Stop(); }
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int Port() const { return port_; }
    void SetAnswer(const std::string& path, Answer a) {
        const std::lock_guard lock(mutex_);
        answers_[path] = std::move(a);
    }
    void Release() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        released_.notify_all();
    }
    std::vector<Request> Requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    // Waits until `n` requests have arrived; false after `limit`.
    bool WaitFor(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= n; });
    }
    void Stop() {
        {
            const std::lock_guard lock(mutex_);
            closing_ = true;
            released_.notify_all();
        }
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::condition_variable released_;
    std::map<std::string, Answer> answers_;
    std::vector<Request> requests_;
    bool closing_ = false;
    bool open_ = false;
};
