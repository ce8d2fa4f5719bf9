#pragma once
// ScriptedPeer: a one-connection loopback server that plays a script: read what the client
// sends, send bytes (split, joined or delayed as the script says), pause, close. Everything
// read is kept so the test can compare it byte for byte. Every wait is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class ScriptedPeer {
  public:
    struct Step {
        enum class Kind { Expect, ExpectEnd, Send, Pause, Close } kind;
        std::string bytes;
        int ms = 0;
    };
    // Reads as many bytes as `bytes` has (they are compared later, not here).
    static Step Expect(std::string bytes) { return {Step::Kind::Expect, std::move(bytes)}; }
    // Reads until the client closes.
    static Step ExpectEnd() { return {Step::Kind::ExpectEnd, {}}; }
    static Step Send(std::string bytes) { return {Step::Kind::Send, std::move(bytes)}; }
    static Step Pause(int ms) { return {Step::Kind::Pause, {}, ms}; }
    static Step Close() { return {Step::Kind::Close, {}}; }

    explicit ScriptedPeer(std::vector<Step> steps, int waitMs = 5000)
        : steps_(std::move(steps)), waitMs_(waitMs) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 4) != 0)
            throw std::runtime_error("cannot listen on loopback");
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedPeer() {
        Finish();
        ::close(listen_);
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int Port() const { return port_; }
    // Waits for the script to end; everything the client sent during Expect steps.
    const std::string& Finish() {
        if (thread_.joinable()) thread_.join();
        return received_;
    }
    // True when the client closed the connection during an ExpectEnd step.
    bool SawEnd() {
        Finish();
        return sawEnd_;
    }

  private:
    bool WaitReadable(int fd) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, waitMs_) > 0;
    }
    void Run() {
        if (!WaitReadable(listen_)) return;
        int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        for (const Step& s : steps_) {
            if (s.kind == Step::Kind::Expect || s.kind == Step::Kind::ExpectEnd) {
                std::size_t want = s.kind == Step::Kind::Expect ? s.bytes.size() : SIZE_MAX;
                std::size_t got = 0;
                char buf[4096];
                while (got < want && WaitReadable(fd)) {
                    const ssize_t n = ::recv(fd, buf, std::min<std::size_t>(sizeof buf, want - got), 0);
                    if (n <= 0) {
                        sawEnd_ = n == 0;
                        break;
                    }
                    received_.append(buf, static_cast<std::size_t>(n));
                    got += static_cast<std::size_t>(n);
                }
            } else if (s.kind == Step::Kind::Send) {
                (void)!::send(fd, s.bytes.data(), s.bytes.size(), MSG_NOSIGNAL);
            } else if (s.kind == Step::Kind::Pause) {
                std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
            } else {
                break;
            }
        }
        ::close(fd);
    }

    std::vector<Step> steps_;
    int waitMs_;
    int listen_ = -1;
    int port_ = 0;
    std::string received_;
    bool sawEnd_ = false;
    std::thread thread_;
};
