/*
 * Writes filtered log lines under a mutex and sets the threshold from the configuration store. Log
 * finds the level's index in facility and prints it only when that index is at least level;
 * UpdateFacility moves level to a new value from 1 to 4, announcing the change first; SetConfig
 * passes the debuglevel setting to UpdateFacility.
 */
#include "config/CLogs.h"

#include <fmt/format.h>

#include <stdexcept>

#include "config/CConfig.h"

CLogs::CLogs(std::ostream& out) : out_(&out) {}

void CLogs::Log(std::string_view levelName, std::string_view message) {
    int n = -1;
    for (std::size_t i = 0; i < facility.size(); ++i)
        if (facility[i] == levelName) n = static_cast<int>(i);
    if (n < 0) throw std::invalid_argument("unknown log level " + std::string(levelName));
    // Index 0 is NONE, which never prints. With level 3 (ERROR), DEBUG (1) and WARNING (2) are
    // dropped, while ERROR and FATAL print.
    if (n == 0 || n < level) return;
    const std::lock_guard lock(mutex_);
    *out_ << '[' << levelName << "] " << message << '\n' << std::flush;
}

void CLogs::UpdateFacility(const SettingValue& newLevel) {
    auto v = newLevel.AsInt();
    if (!v || *v == level || *v < 1 || *v > 4) return;
    int nl = static_cast<int>(*v);
    std::string line =
        fmt::format("Updating debug facility from {} to {} and above.", facility[level], facility[nl]);
    try {
        Log("DEBUG", line);
    } catch (const std::exception&) {
        *out_ << line << '\n';
    }
    level = nl;
}

void CLogs::SetConfig(CConfig& config) {
    Config = &config;
    SettingValue debuglevel = config.GetValue("SectionGlobals", "debuglevel");
    // A level that is no whole number is a configuration mistake the user must see, not skip.
    if (!debuglevel.AsInt())
        throw std::invalid_argument(
            fmt::format("debuglevel must be a whole number from 1 to 4, not \"{}\"", debuglevel.Text()));
    UpdateFacility(debuglevel);
}
