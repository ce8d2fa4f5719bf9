/*
 * Turns the command line into (option, value) pairs in opts and the leftover words in args, using
 * getopt_long over the kLongOptions table plus the short options h, N, S, P, o and a. Both
 * constructors build a full argv with a program name in front and pass it to Parse, which ends the
 * program through ExitRequest on a bad option or on help. The lookups scan opts: GetParamValue2
 * accepts either dash form and keeps the first match, while GetParamValue needs the exact name and
 * keeps the last. The Net getters cache their answer in the public fields, and get_ip_address
 * turns an interface name or address into an IPv4 address text.
 */
#include "config/CArgs.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <getopt.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <memory>

#include "config/CLogs.h"
#include "core/Exit.h"

namespace {

// One row of the long-option table; takesValue picks required_argument or no_argument, so no long
// option takes an optional value.
struct LongOption {
    const char* name;
    bool takesValue;
};

// The parser's order matters only for its messages (the possibilities of an ambiguous prefix).
constexpr LongOption kLongOptions[] = {
    {"serveralias", true},
    {"localplayers", true},
    {"selectedgame", true},
    {"gametype", true},
    {"masterserver", true},
    {"masterport", true},
    {"serverport", true},
    {"servername", true},
    {"netgamename", true},
    {"locale", true},
    {"debuglevel", true},
    {"soundvolume", true},
    {"solo", true},
    {"colorset", true},
    {"resx", true},
    {"resy", true},
    {"listen", true},
    {"config", true},
    {"blinktime", true},
    {"releasedartstime", true},
    {"nbcol", true},
    {"espeakpath", true},
    {"serialspeed", true},
    {"serialport", true},
    {"animationduration", true},
    {"notifications", true},
    {"noserial", false},
    {"help", false},
    {"bypass-stats", false},
    {"fullscreen", false},
    {"mastertest", false},
    {"masterclosegames", false},
    {"scoreonlogo", false},
    {"forcecalibration", false},
    {"clear-db", false},
    {"server2", false},
    {"clear-local-db", false},
};
// Sizes getopt's table and bounds the index recovered from a returned option value.
constexpr int kLongOptionCount = static_cast<int>(std::size(kLongOptions));
// getopt_long reports values of long options above the range of short option characters.
constexpr int kLongBase = 256;

// Printed as it stands; it is not built from kLongOptions, so the two lists are kept in step by
// hand.
const char* const kUsage =
    "--- Ondrel Help Page ---\n"
    "\n"
    "[ Main options ]\n"
    "--help | -h\t\tprint this help page\n"
    "--soundvolume=\t\tset sound volume (%)\n"
    "--debuglevel=\t\tverbosity level (1-4) 1:Debug 2:Warnings 3:Errors 4:Fatal errors\n"
    "--solo=\t\t\ttime between players (s) (0 means you need to push PLAYER)\n"
    "--fullscreen\t\tenable fullscreen (bypass resx and resy)\n"
    "--resx=\t\t\tX resolution (pixels)\n"
    "--resy=\t\t\tY resolution (pixels)\n"
    "--config=\t\tuse an alternate config file (relative to your $HOME/.ondrel config folder)\n"
    "--scoreonlogo\t\tdisplay score on logo instead of displaying it on the middle of the screen\n"
    "\n"
    "[ Network options ]\n"
    "--netgamename=\t\tpreset network game name\n"
    "--servername=\t\tpreset network game server or ip address\n"
    "--serveralias=\t\tpreset network server alias (usefull to send to master server a public IP / behind "
    "NAT)\n"
    "--serverport=\t\tlisten or join server on that port. (Default 5005).\n"
    "--masterport=\t\tlisten or join master server on that port (default 5006)\n"
    "\n"
    "[ Servers options ]\n"
    "--listen=\t\tlistening interface (server & master server only). Default is eth0.\n"
    "--serverport=\t\tlisten or join server on that port. (Default 5005).\n"
    "--masterport=\t\tlisten or join master server on that port (default 5006)\n"
    "--notifications=\tEnable (1) or disable (0) Master Server notifications (default 0)\n"
    "--clear-db\tClear all games history when launching the Master Server (default 0)\n"
    "\n"
    "[ Advanced options ]\n"
    "--locale=\t\tSelect ondrel interface language (en_GB, fr_FR, es_ES, de_DE... more languages soon !)\n"
    "--bypass-stats\t\tbypass stats updates\n"
    "--noserial\t\tbypass serial connexion test\n"
    "--serialport=\t\tspecify serial port to use\n"
    "--serialspeed=\t\tspecify serial speed\n"
    "--mastertest\t\tcreate fake games in MasterServer (test purpose)\n"
    "--masterclosegame\t\tclose all open games on this Master Server (cleaning purpose)\n"
    "--animationduration=\tduration for every round animation (ms default:5)\n"
    "--forcecalibration\tforce board calibration even if config file already exists\n"
    "\n"
    "[ Direct-Play Mode ]\n"
    "Note : direct play allow you to launch a game without using menus - please refer to the wiki\n"
    "--gametype=\t\tpreset game type : only \"local\" is supported for now. No default.\n"
    "--selectedgame=\t\tpreset game selection (case sensitive). No default.\n"
    "--localplayers=\t\tpreset players name, comma separated, lower case. No Default.\n"
    "\t\t\texemple : --localplayers=foo,bar\n";

// An option's answer: its text, true for a flag or an empty value.
SettingValue Answer(const std::string& value) {
    // A flag and an explicit empty value both answer true, so "--servername=" reads like a flag
    // and never as empty text.
    if (value.empty()) return true;
    return value;
}

}  // namespace

// Built from kUsage on the first call and shared by reference afterwards.
const std::string& CArgs::Usage() {
    static const std::string usage = kUsage;
    return usage;
}

// A null entry becomes an empty word so the copy never reads through null; with argc 0 a program
// name is supplied, because getopt_long skips argv[0].
CArgs::CArgs(int argc, char** argv) {
    std::vector<std::string> all;
    for (int i = 0; i < argc; ++i) all.emplace_back(argv[i] != nullptr ? argv[i] : "");
    if (all.empty()) all.emplace_back("ondrel");
    Parse(std::move(all));
}

// The program name goes first so that the caller's first word is parsed as an option and not
// skipped as argv[0].
CArgs::CArgs(const std::vector<std::string>& args) {
    std::vector<std::string> all{"ondrel"};
    all.insert(all.end(), args.begin(), args.end());
    Parse(std::move(all));
}

// Takes the strings by value because cargv points into them; they must stay alive and unmoved for
// the whole parse.
void CArgs::Parse(std::vector<std::string> argv) {
    std::vector<option> longopts;
    // One extra slot for the all-zero entry that ends getopt_long's table.
    longopts.reserve(kLongOptionCount + 1);
    for (int i = 0; i < kLongOptionCount; ++i)
        // A distinct value per option: glibc calls a prefix ambiguous only when the
        // matching options differ, so equal entries would silently pick the first.
        longopts.push_back({kLongOptions[i].name,
                            kLongOptions[i].takesValue ? required_argument : no_argument, nullptr,
                            kLongBase + i});
    longopts.push_back({nullptr, 0, nullptr, 0});

    // getopt_long wants writable char pointers, so it gets pointers into the owned strings, with a
    // final null as in a real argv.
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    // Counts the words only, not the trailing null.
    const int cargc = static_cast<int>(argv.size());

    optind = 0;  // glibc's full reset, so one process may parse several command lines
    opterr = 1;  // the parser prints its own message naming the option and the problem
    bool bad = false;
    for (;;) {
        // The leading "+" stops at the first plain word instead of reordering argv, so later words
        // land in args. N, S, P, o and a need a value. A long option comes back as kLongBase plus
        // its table index.
        int c = getopt_long(cargc, cargv.data(), "+hN:S:P:o:a:", longopts.data(), nullptr);
        if (c == -1) break;
        // Marks a parser error but keeps going, so every bad option gets its own message before
        // the exit.
        if (c == '?' || c == ':') {
            bad = true;
            continue;
        }
        // optarg is null for a flag; the empty text stored then answers true through Answer.
        std::string value = optarg != nullptr ? optarg : "";
        // Stored under the full dashed name: value 258 is index 2, giving "--selectedgame"; a
        // short option keeps one dash, as in "-N".
        if (c >= kLongBase)
            opts.emplace_back(std::string("--") + kLongOptions[c - kLongBase].name, value);
        else
            opts.emplace_back(std::string("-") + static_cast<char>(c), value);
    }
    // Words from the first non-option onward, in order.
    for (int i = optind; i < cargc; ++i) args.push_back(argv[static_cast<std::size_t>(i)]);
    // Reset again so any later getopt use in the process starts from the beginning.
    optind = 0;
    // Errors are checked before help, so a bad option exits with 1 even when --help is also given.
    if (bad) {
        std::cerr << std::flush;
        throw ExitRequest(1);
    }
    // Help is honoured only once the whole line has parsed cleanly, wherever it appears in it.
    for (const auto& [name, value] : opts)
        if (name == "--help" || name == "-h") {
            std::cout << Usage() << '\n' << std::flush;
            throw ExitRequest(0);
        }
}

// Tries both dash forms, so GetParamValue2("N") also finds the short option -N; the first
// occurrence wins.
SettingValue CArgs::GetParamValue2(const std::string& name) const {
    for (const auto& [opt, value] : opts)
        if (opt == "-" + name || opt == "--" + name) return Answer(value);
    return false;
}

// found is overwritten on each match, so the last occurrence wins; false when none matches.
SettingValue CArgs::GetParamValue(const std::string& option) const {
    SettingValue found = false;
    for (const auto& [opt, value] : opts)
        if (opt == option) found = Answer(value);
    return found;
}

// Only the text "local" passes; anything else, including true from a flag or empty value, becomes
// false.
SettingValue CArgs::GetGameType(const SettingValue& value) {
    if (value.IsText() && value.Text() == "local") return value;
    return false;
}

// Exact match against the words after the options; option names and values are not searched.
bool CArgs::GetArgument(const std::string& text) const {
    for (const auto& a : args)
        if (a == text) return true;
    return false;
}

// Either option counts in any form, even given empty (true), so "--localplayers=" alone asks for a
// net game.
bool CArgs::NetRequested() const {
    return !GetParamValue2("netgamename").IsFalse() || !GetParamValue2("localplayers").IsFalse();
}

// Reads the command line afresh on each call and overwrites the cached field; the field becomes
// false when the option is absent.
SettingValue CArgs::NetGameName() {
    GameName = GetParamValue2("netgamename");
    return GameName;
}

SettingValue CArgs::GetNetServer() {
    NetServer = GetParamValue2("servername");
    return NetServer;
}

// Falls back to --servername, so the alias is false only when neither option was given.
SettingValue CArgs::GetNetAlias() {
    NetAlias = GetParamValue2("serveralias");
    if (NetAlias.IsFalse()) NetAlias = GetParamValue2("servername");
    return NetAlias;
}

SettingValue CArgs::GetNetPort() {
    NetPort = GetParamValue2("serverport");
    return NetPort;
}

// getifaddrs lists one entry per interface and address family, so one name can appear several
// times; entries are grouped by name in first-seen order.
std::optional<std::string> CArgs::get_ip_address(const std::string& ifname) const {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) return std::nullopt;
    // Frees the list on every return path, including the early ones below.
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(raw, &freeifaddrs);

    // Interfaces in the order the system lists them, each with its first IPv4 address.
    std::vector<std::pair<std::string, std::optional<std::string>>> interfaces;
    for (ifaddrs* it = list.get(); it != nullptr; it = it->ifa_next) {
        if (it->ifa_name == nullptr) continue;
        std::string name = it->ifa_name;
        auto known = std::find_if(interfaces.begin(), interfaces.end(),
                                  [&](const auto& p) { return p.first == name; });
        if (known == interfaces.end()) {
            interfaces.emplace_back(name, std::nullopt);
            known = std::prev(interfaces.end());
        }
        // Only the first IPv4 address of a name is kept; later ones and other families are
        // ignored.
        if (!known->second && it->ifa_addr != nullptr && it->ifa_addr->sa_family == AF_INET) {
            char buf[INET_ADDRSTRLEN] = {};
            const auto* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
            // A failed conversion leaves the interface without an address.
            if (inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf) != nullptr)
                known->second = std::string(buf);
        }
    }

    // The names serve only the debug log.
    std::vector<std::string> names;
    for (const auto& p : interfaces) names.push_back(p.first);
    if (Logs != nullptr) {
        Logs->Log("DEBUG", fmt::format("Found thoses interfaces : {}", fmt::join(names, ", ")));
        Logs->Log("DEBUG", fmt::format("Searching address matching interface name : {}", ifname));
    }
    // A matching name returns at once, even when that interface has no IPv4 address (nullopt); the
    // address search is then not tried.
    for (const auto& [name, address] : interfaces)
        if (name == ifname) return address;
    if (Logs != nullptr)
        Logs->Log("WARNING",
                  fmt::format("Ip lookup from interface name ({}) failed. Trying from IP.", ifname));
    // Fallback: text equal to one interface's first IPv4 address is returned unchanged; addresses
    // beyond the first of each interface never match.
    for (const auto& [name, address] : interfaces)
        if (address && *address == ifname) return address;
    return std::nullopt;
}
