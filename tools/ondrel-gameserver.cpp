// ondrel-gameserver: relays network games between Ondrel machines (port 5005 by default).
#include <fmt/format.h>

#include <cstdio>
#include <iostream>

#include "core/Exit.h"
#include "core/Random.h"
#include "net/TcpConnection.h"
#include "servers/common/ServerSetup.h"
#include "servers/gameserver/GameServer.h"

namespace {

// Printed when WantsHelp finds a help request among the arguments.
const char* kUsage =
    "--- Ondrel Game Server Help Page ---\n"
    "\n"
    "--help | -h\t\tprint this help page\n"
    "--listen=\t\tlistening interface or address (default eth0; all addresses when it does not exist)\n"
    "--serverport=\t\tlisten on that port (default 5005; 0 picks a free port)\n"
    "--debuglevel=\t\tverbosity level (1-4) 1:Debug 2:Warnings 3:Errors 4:Fatal errors\n"
    "--config=\t\tuse an alternate config file (relative to your $HOME/.ondrel config folder)\n"
    "\n"
    "Settings come from the command line first, then from the config file ([SectionAdvanced]\n"
    "listen and serverport, [SectionGlobals] debuglevel). SIGTERM or SIGINT stops the server.\n";

}  // namespace

int main(int argc, char** argv) {
    IgnoreSigpipe();
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Help is handled before ServerSetup is built, so it exits 0 without touching it.
    if (WantsHelp(args)) {
        std::cout << kUsage << std::flush;
        return 0;
    }
    try {
        ServerSetup setup(args);
        // The port comes from [SectionAdvanced] serverport through setup.Port.
        const asio::ip::tcp::endpoint at(setup.ListenAddress(), setup.Port("SectionAdvanced", "serverport"));
        asio::io_context io;
        std::unique_ptr<GameServer> server;
        try {
            // A std::system_error thrown while the server is built is logged as FATAL with the
            // address and port, and the program exits 1.
            server = std::make_unique<GameServer>(io, at, setup.logs, Rng(), setup.config.OndrelVersion);
        } catch (const std::system_error& e) {
            setup.logs.Log("FATAL", fmt::format("Cannot listen on {}:{} : {}", at.address().to_string(),
                                                at.port(), e.code().message()));
            return 1;
        }
        // Prints server->Port() rather than at.port(). With a requested port of 0 the two differ,
        // and the printed one is the port actually bound.
        std::cout << fmt::format("Ondrel game server {} listening on {}:{}", setup.config.OndrelVersion,
                                 at.address().to_string(), server->Port())
                  << std::endl;
        // Blocks until a signal arrives; the callback stops the server before RunUntilSignal
        // returns.
        RunUntilSignal(io, setup.logs, [&] { server->Stop(); });
        std::cout << "Ondrel game server stopped" << std::endl;
        return 0;
    } catch (const ExitRequest& e) {
        return e.Status();
    }
}
