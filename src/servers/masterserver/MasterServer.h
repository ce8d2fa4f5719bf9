#pragma once
// MasterServer: the directory of open network games. Each connection carries one request,
// a JSON object without delimiter whose end the server finds itself; LIST is answered with
// the entries (or the EMPTY object) and "|", every other request changes the directory.
// A connection that sends nothing complete within its time limit, garbage or too much is closed.
#include <asio.hpp>
#include <memory>
#include <set>
#include <string>

#include "net/Wire.h"
#include "servers/masterserver/MasterStore.h"
#include "servers/masterserver/Notifier.h"

class CLogs;

struct MasterServerOptions {
    bool mastertest = false;  // fake games in the list, for trying the menus
    double requestSeconds = 10;
};

class MasterServer {
  public:
    using Json = wire::Json;
    // `notifier` may be null (notifications off).
    MasterServer(asio::io_context& io, const asio::ip::tcp::endpoint& at, CLogs& logs, MasterStore& store,
                 Notifier* notifier, MasterServerOptions options = {});
    ~MasterServer();
    MasterServer(const MasterServer&) = delete;
    MasterServer& operator=(const MasterServer&) = delete;

    unsigned short Port() const;
    void Stop();
    // The LIST answer without its delimiter.
    Json ListAnswer() const;

    struct Connection;

  private:
    void Accept();
    void Read(const std::shared_ptr<Connection>& c);
    void Close(const std::shared_ptr<Connection>& c);
    // Returns the answer to send, or nothing.
    std::optional<std::string> Handle(const std::shared_ptr<Connection>& c, const std::string& text);

    asio::io_context& io_;
    asio::ip::tcp::acceptor acceptor_;
    CLogs& logs_;
    MasterStore& store_;
    Notifier* notifier_;
    MasterServerOptions options_;
    std::set<std::shared_ptr<Connection>> connections_;
    bool stopped_ = false;
};
