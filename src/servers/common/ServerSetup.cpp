/*
 * Builds the start-up state both servers share. The constructor checks the configuration file,
 * reads its three sections and then hands the configuration to the log. The members after it turn
 * settings into flags, text, a port and an address to bind, and RunUntilSignal keeps an event loop
 * running until SIGINT or SIGTERM.
 */
#include "servers/common/ServerSetup.h"

#include <fmt/format.h>

#include <csignal>

#include "core/Exit.h"

// logs is declared before args and config, so it already exists when config is given it; args is
// declared before config, which receives it built.
ServerSetup::ServerSetup(const std::vector<std::string>& a) : args(a), config(args, logs) {
    args.SetLogs(logs);
    config.CheckConfigFile();
    for (const char* s : {"SectionGlobals", "SectionAdvanced", "Server"}) config.ReadConfigFile(s);
    logs.SetConfig(config);
}

bool ServerSetup::Flag(const std::string& key) const {
    return config.GetValue("Server", key, false).IsOn();
}

// A setting that is not text reads as an empty string.
std::string ServerSetup::Text(const std::string& key) const {
    const SettingValue v = config.GetValue("Server", key, false);
    return v.IsText() ? v.Text() : std::string();
}

asio::ip::address ServerSetup::ListenAddress() {
    const std::string listen = config.GetValue("SectionAdvanced", "listen", false).Text();
    if (listen.empty() || listen == "0.0.0.0" || listen == "*") return asio::ip::address_v4::any();
    // args resolves the setting; a result that does not parse as IPv4 falls through to the
    // warning, as an unknown name does.
    if (const std::optional<std::string> ip = args.get_ip_address(listen)) {
        asio::error_code ec;
        const auto address = asio::ip::make_address_v4(*ip, ec);
        if (!ec) return address;
    }
    logs.Log("WARNING",
             fmt::format("Interface or address {} not found on this machine. Listening on all addresses.",
                         listen));
    return asio::ip::address_v4::any();
}

unsigned short ServerSetup::Port(const std::string& section, const std::string& key) {
    const SettingValue v = config.GetValue(section, key, false);
    const std::optional<long long> n = v.AsInt();
    // A missing or non-integer value, or one such as -1 or 70000, stops the program; 0 passes.
    if (!n || *n < 0 || *n > 65535) {
        logs.Log("FATAL", fmt::format("Invalid {} : {}", key, v.Text()));
        throw ExitRequest(1);
    }
    return static_cast<unsigned short>(*n);
}

bool WantsHelp(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == "--") break;
        // Scanning stops at --. Besides -h, any prefix of --help at least three characters long
        // asks for help: --h, --he and --help do, but -- and - do not.
        if (a == "-h" || (a.size() >= 3 && std::string("--help").starts_with(a))) return true;
    }
    return false;
}

void RunUntilSignal(asio::io_context& io, CLogs& logs, const std::function<void()>& stop) {
    asio::signal_set signals(io, SIGINT, SIGTERM);
    // The wait is not re-armed, so only the first signal calls stop; an error, such as a cancelled
    // wait, calls nothing.
    signals.async_wait([&](const std::error_code& ec, int signal) {
        if (ec) return;
        logs.Log("WARNING", fmt::format("Stopping on signal {}", signal == SIGTERM ? "SIGTERM" : "SIGINT"));
        stop();
    });
    io.run();
}
