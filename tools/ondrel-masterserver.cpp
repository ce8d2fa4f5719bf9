// ondrel-masterserver: the directory of open Ondrel network games (port 5006 by default).
#include <curl/curl.h>
#include <fmt/format.h>

#include <iostream>

#include "core/Exit.h"
#include "net/TcpConnection.h"
#include "servers/common/ServerSetup.h"
#include "servers/masterserver/MasterServer.h"

namespace {

// Printed when WantsHelp finds a help request; it exits before curl or the database are touched.
const char* kUsage =
    "--- Ondrel Master Server Help Page ---\n"
    "\n"
    "--help | -h\t\tprint this help page\n"
    "--listen=\t\tlistening interface or address (default eth0; all addresses when it does not exist)\n"
    "--masterport=\t\tlisten on that port (default 5006; 0 picks a free port)\n"
    "--notifications=\tEnable (1) or disable (0) Master Server notifications (default 0)\n"
    "--clear-db\t\tClear all games history when launching the Master Server (default 0)\n"
    "--mastertest\t\tcreate fake games in MasterServer (test purpose)\n"
    "--masterclosegame\tclose all open games on this Master Server (cleaning purpose)\n"
    "--debuglevel=\t\tverbosity level (1-4) 1:Debug 2:Warnings 3:Errors 4:Fatal errors\n"
    "--config=\t\tuse an alternate config file (relative to your $HOME/.ondrel config folder)\n"
    "\n"
    "Settings come from the command line first, then from the config file ([SectionAdvanced] listen,\n"
    "[SectionGlobals] masterport and debuglevel, [Server] the rest, with the SMTP settings\n"
    "notifications-smtp-server, notifications-sender, notifications-reply, notifications-username\n"
    "and notifications-passsword). The games are kept in $HOME/.ondrel/masterserver.db.\n"
    "SIGTERM or SIGINT stops the server.\n";

}  // namespace

int main(int argc, char** argv) {
    IgnoreSigpipe();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (WantsHelp(args)) {
        std::cout << kUsage << std::flush;
        return 0;
    }
    // Initialised once before anything else runs. CurlCleanup is declared outside the try, so
    // curl_global_cleanup runs on every return from main after this point, after the store,
    // notifier and server are gone.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    struct CurlCleanup {
        ~CurlCleanup() { curl_global_cleanup(); }
    } curlCleanup;
    try {
        ServerSetup setup(args);
        // Unlike the game server, the port comes from [SectionGlobals] masterport.
        const asio::ip::tcp::endpoint at(setup.ListenAddress(), setup.Port("SectionGlobals", "masterport"));
        const std::string dbPath = setup.config.pathdir + "/masterserver.db";
        std::unique_ptr<MasterStore> store;
        // Opening the store and the optional maintenance share one try: any std::exception from
        // them is logged as FATAL with the database path and exits 1 before anything listens.
        try {
            store = std::make_unique<MasterStore>(dbPath);
            // Clearing the history happens before the open games are closed, and both happen
            // before the server listens.
            if (setup.Flag("clear-db")) {
                store->ClearAll();
                setup.logs.Log("WARNING", "Games history cleared");
            }
            if (setup.Flag("masterclosegames")) {
                store->CloseAllGames();
                setup.logs.Log("WARNING", "Every open game closed");
            }
        } catch (const std::exception& e) {
            setup.logs.Log("FATAL", fmt::format("Cannot use the games database {} : {}", dbPath, e.what()));
            return 1;
        }
        asio::io_context io;
        std::unique_ptr<Notifier> notifier;
        // Notifications stay off unless the notifications flag is set; notifier is then null, and
        // so is the pointer given to MasterServer.
        if (setup.Flag("notifications")) {
            NotifierSettings n;
            n.smtpServer = setup.Text("notifications-smtp-server");
            n.sender = setup.Text("notifications-sender");
            n.reply = setup.Text("notifications-reply");
            n.username = setup.Text("notifications-username");
            // The key is read as it is spelled here; when it gives an empty value,
            // "notifications-password" is tried next.
            n.password = setup.Text("notifications-passsword");
            if (n.password.empty()) n.password = setup.Text("notifications-password");
            // Without both an SMTP server and a sender, a warning is logged and the notifier stays
            // null.
            if (n.smtpServer.empty() || n.sender.empty())
                setup.logs.Log("WARNING",
                               "Notifications need notifications-smtp-server and notifications-sender. "
                               "Notifications off.");
            else
                notifier = std::make_unique<Notifier>(std::move(n), io, setup.logs);
        }
        MasterServerOptions options;
        options.mastertest = setup.Flag("mastertest");
        std::unique_ptr<MasterServer> server;
        try {
            // The store is passed by reference and the notifier as a raw pointer. Both are
            // declared before server and so are destroyed after it.
            server = std::make_unique<MasterServer>(io, at, setup.logs, *store, notifier.get(), options);
        } catch (const std::system_error& e) {
            setup.logs.Log("FATAL", fmt::format("Cannot listen on {}:{} : {}", at.address().to_string(),
                                                at.port(), e.code().message()));
            return 1;
        }
        // The printed port is the one actually bound, which differs from at.port() when 0 was
        // requested.
        std::cout << fmt::format("Ondrel master server {} listening on {}:{}", setup.config.OndrelVersion,
                                 at.address().to_string(), server->Port())
                  << std::endl;
        // The shutdown order matters: the server stops taking work first, then the notifier is
        // destroyed, and only then is the io_context stopped.
        RunUntilSignal(io, setup.logs, [&] {
            server->Stop();
            notifier.reset();  // waits for a mail being sent
            io.stop();
        });
        std::cout << "Ondrel master server stopped" << std::endl;
        return 0;
    } catch (const ExitRequest& e) {
        return e.Status();
    }
}
