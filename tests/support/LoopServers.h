#pragma once
// A game server (or master server) running on its own event loop thread on 127.0.0.1,
// a free port, for tests and benchmarks; and RawPeer, a client that sends exact bytes and
// reads exact bytes back with bounded waits.
#include <future>
#include <sstream>
#include <string>
#include <thread>

#include "config/CLogs.h"
#include "core/Random.h"
#include "net/TcpConnection.h"
#include "servers/gameserver/GameServer.h"

struct LoopGameServer {
    explicit LoopGameServer(std::uint64_t seed = 42, int debugLevel = 1) : rng(seed) {
        logs.level = debugLevel;
        thread = std::thread([this] { io.run(); });
    }
    ~LoopGameServer() {
        asio::post(io, [this] { server.Stop(); });
        work.reset();
        thread.join();
    }
    int Port() const { return server.Port(); }
    // Runs `f` on the server's loop and returns its result.
    template <class F>
    auto OnLoop(F f) {
        std::packaged_task<decltype(f())()> task(f);
        auto result = task.get_future();
        asio::post(io, [&task] { task(); });
        return result.get();
    }
    std::size_t Games() {
        return OnLoop([this] { return server.GameCount(); });
    }
    std::string Log() {
        return OnLoop([this] { return log.str(); });
    }

    std::ostringstream log;
    CLogs logs{log};
    RandomSource rng;
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    GameServer server{io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), logs, rng,
                      "1.2.0-beta7"};
    std::thread thread;
};

struct RawPeer {
    explicit RawPeer(int port) { cx.Connect("127.0.0.1", port, 5); }
    void Send(const std::string& bytes) { cx.SendAll(bytes); }
    // Exactly `n` bytes, or fewer when the wait (2 s) ends or the connection closes.
    std::string Read(std::size_t n, double seconds = 2) {
        std::string got;
        const auto deadline =
            TcpConnection::Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (got.size() < n) {
            auto r = cx.ReadSome(n - got.size(), deadline);
            if (r.status != TcpConnection::ReadStatus::Data) break;
            got += r.bytes;
        }
        return got;
    }
    // Bytes up to and including the next "|" (the tests' messages have none inside texts).
    std::string ReadMessage() {
        std::string got;
        while (got.empty() || got.back() != '|') {
            const std::string b = Read(1);
            if (b.empty()) break;
            got += b;
        }
        return got;
    }
    // True when nothing arrives within `ms` and the connection is still open.
    bool Silent(int ms = 150) {
        auto r = cx.ReadSome(1, TcpConnection::Clock::now() + std::chrono::milliseconds(ms));
        return r.status == TcpConnection::ReadStatus::Timeout;
    }
    // True when the server closes the connection within 2 s (whatever it still sends first is skipped).
    bool Closed() {
        const auto deadline = TcpConnection::Clock::now() + std::chrono::seconds(2);
        for (;;) {
            auto r = cx.ReadSome(4096, deadline);
            if (r.status == TcpConnection::ReadStatus::Closed || r.status == TcpConnection::ReadStatus::Error)
                return true;
            if (r.status == TcpConnection::ReadStatus::Timeout) return false;
        }
    }
    TcpConnection cx;
};
