/*
 * Opens the master store from a database path, binds the master server to an OS-chosen port on
 * loopback, and runs its io_context on a background thread. The work guard keeps run() from
 * returning while no handlers are pending. Tests reach the server through one RawPeer connection
 * per request, and read its log by posting a task to the loop.
 */
#pragma once
// A master server on its own event loop thread on 127.0.0.1, a free port, for tests.
#include <sstream>
#include <string>
#include <thread>

#include "config/CLogs.h"
#include "servers/masterserver/MasterServer.h"
#include "support/LoopServers.h"

struct LoopMasterServer {
    // Members are built in declaration order (log, logs, store, io, work, server, thread), so
    // everything server takes already exists and the thread starts last.
    explicit LoopMasterServer(const std::string& db, MasterServerOptions options = {})
        : store(db),
          server(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), logs, store, nullptr,
                 options) {
        thread = std::thread([this] { io.run(); });
    }
    // Stop is posted so it runs on the loop thread. Releasing the guard then lets run() return
    // once pending handlers finish, and only then is the thread joined.
    ~LoopMasterServer() {
        asio::post(io, [this] { server.Stop(); });
        work.reset();
        thread.join();
    }
    // One connection, one request; the answer (for LIST) as received.
    std::string Request(const std::string& bytes) {
        RawPeer p(server.Port());
        p.Send(bytes);
        std::string answer = p.ReadMessage();
        return answer;
    }
    std::string Log() {
        // The log is read on the loop thread, so it never races the server's writes. The stack
        // task outlives the posted handler because get() blocks until the task has run.
        std::packaged_task<std::string()> task([this] { return log.str(); });
        auto result = task.get_future();
        asio::post(io, [&task] { task(); });
        return result.get();
    }

    std::ostringstream log;
    CLogs logs{log};
    MasterStore store;
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    MasterServer server;
    std::thread thread;
};
