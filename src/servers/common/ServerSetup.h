#pragma once
// What both server programs share at start-up: the command line and the configuration
// file (the [Server] section, `listen`, `serverport`, `masterport`), the listening address
// and a clean stop on SIGTERM/SIGINT.
#include <asio.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/CArgs.h"
#include "config/CConfig.h"
#include "config/CLogs.h"

struct ServerSetup {
    // Parses the arguments and reads the file; raises ExitRequest(1) on a bad option or file.
    explicit ServerSetup(const std::vector<std::string>& args);

    // `listen` as an address to bind: the interface's or the address given; all addresses
    // with a WARNING when it names nothing on this machine.
    asio::ip::address ListenAddress();
    // A port setting as a number in 0..65535 (0: any free port); FATAL and ExitRequest(1) otherwise.
    unsigned short Port(const std::string& section, const std::string& key);
    bool Flag(const std::string& key) const;
    std::string Text(const std::string& key) const;

    CLogs logs;
    CArgs args;
    CConfig config;
};

// True when the arguments ask for the help page.
bool WantsHelp(const std::vector<std::string>& args);
// Runs `io` until SIGTERM or SIGINT, then calls `stop` and lets the loop finish its work.
void RunUntilSignal(asio::io_context& io, CLogs& logs, const std::function<void()>& stop);
