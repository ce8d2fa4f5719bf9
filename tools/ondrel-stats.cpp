// ondrel-stats: Ondrel's statistics service. Receives the matches, darts and winners that
// Ondrel uploads and shows them as web pages.
//
//   ondrel-stats [--db FILE] [--host ADDRESS] [--port N]   serve (default 127.0.0.1:8080)
//   ondrel-stats [--db FILE] --add-key NAME                 issue an API key for NAME and print it
//
// Exit status: 0 after a clean stop (SIGINT/SIGTERM) or a printed key; 1 for a bad
// command line, a database that cannot be opened, a name that already has a key, or a port
// that cannot be bound.
#include <getopt.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

#include "servers/stats/StatsService.h"

namespace {

void Usage(std::ostream& out) {
    out << "Usage: ondrel-stats [--db FILE] [--host ADDRESS] [--port N]\n"
           "       ondrel-stats [--db FILE] --add-key NAME\n"
           "Serves Ondrel's statistics (pages at /, uploads at /api/...). The default database is\n"
           "~/.ondrel/stats.db; the default address 127.0.0.1:8080.\n";
}

}  // namespace

int main(int argc, char** argv) {
    const char* home = std::getenv("HOME");
    std::string db = std::string(home != nullptr ? home : ".") + "/.ondrel/stats.db";
    std::string host = "127.0.0.1";
    int port = 8080;
    std::string addKey;
    bool adding = false;
    const option longOptions[] = {
        {"db", required_argument, nullptr, 'd'},   {"host", required_argument, nullptr, 'H'},
        {"port", required_argument, nullptr, 'p'}, {"add-key", required_argument, nullptr, 'k'},
        {"help", no_argument, nullptr, 'h'},       {nullptr, 0, nullptr, 0}};
    for (int c; (c = getopt_long(argc, argv, "", longOptions, nullptr)) != -1;) {
        switch (c) {
            case 'd':
                db = optarg;
                break;
            case 'H':
                host = optarg;
                break;
            case 'p': {
                char* end = nullptr;
                const long p = std::strtol(optarg, &end, 10);
                if (end == optarg || *end != '\0' || p < 0 || p > 65535) {
                    std::cerr << "ondrel-stats: --port takes a number from 0 to 65535\n";
                    return 1;
                }
                port = static_cast<int>(p);
                break;
            }
            case 'k':
                adding = true;
                addKey = optarg;
                break;
            case 'h':
                Usage(std::cout);
                return 0;
            default:
                Usage(std::cerr);
                return 1;
        }
    }
    if (optind < argc) {
        std::cerr << "ondrel-stats: unexpected argument " << argv[optind] << "\n";
        Usage(std::cerr);
        return 1;
    }
    if (adding && (addKey.empty() || addKey.size() > 64)) {
        std::cerr << "ondrel-stats: --add-key needs a name of 1 to 64 characters\n";
        return 1;
    }

    std::error_code ec;
    const auto folder = std::filesystem::path(db).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    try {
        StatsStore store(db);
        if (adding) {
            std::cout << store.AddKey(addKey) << "\n";
            std::cerr << "Key issued for " << addKey << ". Only its hash is stored: keep this copy.\n";
            return 0;
        }

        // Signals are taken by one thread that stops the server; the others never see them.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

        std::mutex logMutex;
        StatsService service(store, [&](const std::string& line) {
            const std::lock_guard lock(logMutex);
            std::cout << line << std::endl;
        });
        const int bound = service.Bind(host, port);
        if (bound < 0) {
            std::cerr << "ondrel-stats: cannot listen on " << host << ":" << port << "\n";
            return 1;
        }
        std::cout << "ondrel-stats listening on http://" << host << ":" << bound << "/ (database " << db
                  << ")" << std::endl;
        std::thread stopper([&] {
            int sig = 0;
            sigwait(&stopSignals, &sig);
            service.Stop();
        });
        service.Listen();
        // Listen also ends when the server fails; wake the stopper so it can be joined.
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
        std::cout << "ondrel-stats stopped" << std::endl;
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "ondrel-stats: " << e.what() << "\n";
        return 1;
    }
}
