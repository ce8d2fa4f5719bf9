/*
 * Holds the program's settings in three layers, the command line, the parsed settings file and
 * built-in defaults, which GetValue consults in that order. The constructor fixes the file path
 * (HOME/.ondrel with ondrel.cfg or the --config name) and the serial-device glob for the running
 * system. CheckConfigFile then records whether the file exists, and ReadConfigFile fills
 * ConfigFile one section per call, bringing whole-number settings into range and warning about
 * unknown or unusable keys. FindSerialPort probes devices into detectedserialport, which
 * WriteConfigFile writes out with the calibrated keys, replacing the file in one rename and
 * keeping a copy of the old one. Fatal problems are logged and raise ExitRequest(1).
 */
#include "config/CConfig.h"

#include <fcntl.h>
#include <fmt/chrono.h>
#include <fmt/format.h>
#include <glob.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "config/CArgs.h"
#include "config/CLogs.h"
#include "config/IniFile.h"
#include "core/Exit.h"
#include "core/Utf8.h"

namespace fs = std::filesystem;

namespace {

const SettingValue kFalse = false;
const SettingValue kNone = SettingValue::MakeNone();

// The default layer: every key a built-in section knows. ReadConfigFile warns about any other key
// in those sections, and CheckedValue falls back to these values for text that is not a whole
// number.
OrderedMap<ConfigSection> BuiltInDefaults() {
    OrderedMap<ConfigSection> list;
    list.Set("SectionGlobals", ConfigSection{
                                   {"serialport", kNone},
                                   {"serialspeed", 9600},
                                   {"blinktime", 3000},
                                   {"solo", 2000},
                                   {"releasedartstime", 1800},
                                   {"resx", 1000},
                                   {"resy", 700},
                                   {"fullscreen", 0},
                                   {"nbcol", 6},
                                   {"soundvolume", 100},
                                   {"colorset", "clear"},
                                   {"espeakpath", "/usr/bin/espeak"},
                                   {"debuglevel", 2},
                                   // Players who run the servers at home; a public host goes in the file.
                                   {"masterserver", "localhost"},
                                   {"masterport", 5006},
                                   {"locale", kFalse},
                                   {"scoreonlogo", 0},
                               });
    list.Set("SectionAdvanced", ConfigSection{
                                    {"noserial", kFalse},
                                    {"bypass-stats", kFalse},
                                    {"localplayers", kFalse},
                                    {"selectedgame", kFalse},
                                    {"gametype", kFalse},
                                    {"netgamename", kFalse},
                                    {"serverport", 5005},
                                    {"servername", "localhost"},
                                    {"serveralias", kFalse},
                                    {"listen", "eth0"},
                                    {"clientpolltime", 5},
                                    {"masterclientpolltime", 32},
                                    {"animationduration", 5},
                                    {"stats-format", "old"},
                                    {"clear-local-db", kFalse},
                                    {"forcecalibration", kFalse},
                                    {"ondrelnet_apikey", kFalse},
                                    // No public service exists: the user names the host of an ondrel-stats.
                                    {"ondrelnet_url", "https://localhost:8080"},
                                });
    // Gives s20, d20, t20, s19, d19, t19 and so on down to t1, then the buttons, all empty until a
    // calibration fills them.
    ConfigSection keys;
    for (int n = 20; n >= 1; --n)
        for (const char* prefix : {"s", "d", "t"}) keys.Set(prefix + std::to_string(n), "");
    for (const char* k : {"sb", "db", "playerbutton", "gamebutton", "backupbutton", "missdart"})
        keys.Set(k, "");
    list.Set("SectionKeys", keys);
    list.Set("Server", ConfigSection{
                           {"mastertest", kFalse},
                           {"masterclosegames", kFalse},
                           {"notifications", kFalse},
                           {"notifications-smtp-server", kNone},
                           {"notifications-sender", kNone},
                           {"notifications-reply", kNone},
                           {"notifications-username", kNone},
                           {"notifications-passsword", kNone},
                           {"clear-db", kFalse},
                           {"server2", kFalse},
                       });
    return list;
}

// Whole-number settings and the values their readers can use. A value outside is
// replaced when the file is read, with a WARNING, so that every reader gets the same
// usable value and the player is told which one. debuglevel is not here: the logger has
// its own documented answer (a level out of range is ignored, no whole number ends start-up).
struct WholeRange {
    const char* section;
    const char* key;
    long long lo;
    long long hi;
};
// A number outside its range is clamped, so resx 0 becomes 1; text that is no whole number takes
// the default, so resx "wide" becomes 1000.
constexpr WholeRange kWholeRanges[] = {
    {"SectionGlobals", "serialspeed", 1, 4000000},
    {"SectionGlobals", "blinktime", 0, 3600000},
    {"SectionGlobals", "solo", 0, 3600000},
    {"SectionGlobals", "releasedartstime", 0, 3600000},
    {"SectionGlobals", "resx", 1, 16384},
    {"SectionGlobals", "resy", 1, 16384},
    {"SectionGlobals", "fullscreen", 0, 1},
    {"SectionGlobals", "nbcol", 6, 64},
    {"SectionGlobals", "soundvolume", 0, 100},
    {"SectionGlobals", "masterport", 1, 65535},
    {"SectionGlobals", "scoreonlogo", 0, 1},
    {"SectionAdvanced", "serverport", 1, 65535},
    {"SectionAdvanced", "clientpolltime", 1, 3600},
    {"SectionAdvanced", "masterclientpolltime", 1, 3600},
    {"SectionAdvanced", "animationduration", 0, 1000},
};

// Only these four get unknown-key warnings and a WARNING when missing; any other name is treated
// as an optional section.
bool IsBuiltInSection(const std::string& name) {
    return name == "SectionGlobals" || name == "SectionAdvanced" || name == "SectionKeys" || name == "Server";
}

// Empty when uname fails, which leaves serialpattern empty and makes FindSerialPort report an
// unsupported system.
std::string OperatingSystemName() {
    utsname u{};
    if (uname(&u) != 0) return "";
    return u.sysname;
}

// Opens a candidate port at 9600 baud and closes it. Nothing is written to it, and its
// previous line settings are put back: a candidate may be the machine's own console.
bool PortOpens(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on modem lines, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = false;
    termios saved{};
    // A device that refuses tcgetattr is not a terminal and is rejected.
    if (tcgetattr(fd, &saved) == 0) {
        termios t = saved;
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        // The port counts only if raw mode and 9600 baud in both directions are all accepted.
        ok = cfsetispeed(&t, B9600) == 0 && cfsetospeed(&t, B9600) == 0 && tcsetattr(fd, TCSANOW, &t) == 0;
        // Restored whether or not the test settings were accepted.
        tcsetattr(fd, TCSANOW, &saved);
    }
    ::close(fd);
    return ok;
}

std::string JoinList(const std::vector<std::string>& items) {
    return fmt::format("{}", fmt::join(items, ", "));
}

}  // namespace

CConfig::CConfig(const CArgs& args, CLogs& logs) : Args(args), Logs(logs), ConfigList(BuiltInDefaults()) {
    const char* home = std::getenv("HOME");
    userpath = home != nullptr ? home : "";
    pathdir = userpath + "/.ondrel";
    SettingValue alternate = Args.GetParamValue2("config");
    if (alternate.IsText()) {
        Logs.Log("DEBUG", fmt::format("Using alternative config file {}", alternate.Text()));
        std::string name = alternate.Text();
        // "--config=/etc/x.cfg" becomes pathdir plus "/etc/x.cfg"; a name made only of slashes
        // leaves pathfile as the folder followed by a slash.
        if (!name.empty() && name.front() == '/') {
            // The file is always looked for in the configuration folder.
            const std::size_t first = name.find_first_not_of('/');
            name = first == std::string::npos ? std::string() : name.substr(first);
            Logs.Log("WARNING",
                     fmt::format("--config {} is an absolute path, but the settings file is looked for in "
                                 "{}: {} is used",
                                 alternate.Text(), pathdir, pathdir + "/" + name));
        }
        pathfile = pathdir + "/" + name;
    } else {
        pathfile = pathdir + "/ondrel.cfg";
    }
    const std::string os = OperatingSystemName();
    // rfind at position 0 is a prefix test; any other system leaves serialpattern empty.
    if (os == "Linux" || os.rfind("CYGWIN", 0) == 0)
        serialpattern = "/dev/tty[A-Za-z0-9]*";
    else if (os == "Darwin")
        serialpattern = "/dev/tty.*";
}

void CConfig::CheckConfigFile() {
    std::error_code ec;
    // Checked before existence, since a folder also exists.
    if (fs::is_directory(pathfile, ec)) {
        // Nothing can be read from a folder, and a calibration cannot write over it.
        Logs.Log("WARNING", fmt::format("The settings file {} is a folder: no settings are read from it, the "
                                        "built-in defaults are used",
                                        pathfile));
        configfileexists = false;
        return;
    }
    if (fs::exists(pathfile, ec)) {
        Logs.Log("DEBUG", fmt::format("Config file {} exists. We use it so...", pathfile));
        configfileexists = true;
        return;
    }
    // The extra warning appears only for a --config name; a missing default file is the normal
    // first run.
    if (Args.GetParamValue2("config").IsText())
        Logs.Log("WARNING",
                 fmt::format("The settings file {} given with --config does not exist: the built-in "
                             "defaults are used until a calibration writes it",
                             pathfile));
    Logs.Log("WARNING", fmt::format("Creating folder {}", pathdir));
    // Throws when the folder cannot be made; start-up reports it.
    fs::create_directories(pathdir);
    configfileexists = false;
}

// Rereads and reparses the whole file on every call, so each section reflects the file as it is at
// that moment.
bool CConfig::ReadConfigFile(const std::string& section) {
    Logs.Log("DEBUG", fmt::format("Working on section {} of your config file.", section));
    IniFile ini;
    std::error_code ec;
    // A missing file or a folder is not read, and ini stays as constructed.
    if (fs::exists(pathfile, ec) && !fs::is_directory(pathfile, ec)) {
        std::ifstream in(pathfile, std::ios::binary);
        std::ostringstream text;
        if (in) text << in.rdbuf();
        // A read failure warns and leaves ini as constructed; errno names the cause.
        if (!in || in.bad()) {
            Logs.Log("WARNING",
                     fmt::format("Cannot read the settings file {} ({}): the built-in defaults are used",
                                 pathfile, std::strerror(errno)));
        } else {
            ini = IniFile::Parse(text.str());
        }
    }
    // A file that does not parse ends start-up, even when only another section holds the error.
    if (!ini.Valid()) {
        Logs.Log("DEBUG", ini.Error());
        Logs.Log("FATAL",
                 fmt::format("Your config file {} contain errors. Correct them or rename this file (it will "
                             "be regenerated).",
                             pathfile));
        throw ExitRequest(1);
    }
    // A missing section is recorded as empty, so GetValue falls through to the defaults for its
    // keys.
    const IniFile::RawSection* raw = ini.Sections().Find(section);
    if (raw == nullptr) {
        if (IsBuiltInSection(section))
            Logs.Log("WARNING",
                     fmt::format("Your config file does not contain a section named {}.", section));
        else
            Logs.Log("DEBUG",
                     fmt::format("Don't forget that you may create section named {} to customize Ondrel",
                                 section));
        ConfigFile.Set(section, ConfigSection{});
        return false;
    }
    // Unknown-key checks apply only to built-in sections; a game's section may hold any key.
    const ConfigSection* known = IsBuiltInSection(section) ? ConfigList.Find(section) : nullptr;
    ConfigSection values;
    for (const auto& [key, text] : *raw) {
        IniFile::Resolved r = ini.Value(section, key);
        // An unknown key is still stored after the warning, so GetValue can return it.
        if (known != nullptr && !known->Contains(key))
            Logs.Log("WARNING", fmt::format("Unknown setting {} (value {:?}) in section {} of {}: ignored",
                                            key, r.value.value_or(text), section, pathfile));
        // A value that does not resolve is stored as MakeNone, and GetValue returns that marker
        // instead of the built-in default.
        if (r.value) {
            values.Set(key, CheckedValue(section, key, *r.value));
        } else {
            Logs.Log("ERROR", fmt::format("Configuration issue with this option : {}", key));
            Logs.Log("DEBUG", fmt::format("Error was : {}", r.error));
            values.Set(key, SettingValue::MakeNone());
        }
    }
    // Checked after the whole section is read, so duplicates across all keys are seen.
    if (section == "SectionKeys") WarnUnusableKeys(values);
    ConfigFile.Set(section, std::move(values));
    return true;
}

// The board sends one byte per segment or button: a key holding anything else is never
// hit, and of two keys holding one character only the later one is ever reported.
void CConfig::WarnUnusableKeys(const ConfigSection& keys) {
    // Maps each one-character code to the first key seen holding it; emplace fails on a repeat and
    // hands back that first key.
    std::map<std::string, std::string> holders;
    for (const auto& [key, value] : keys) {
        const std::string text = value.Text();
        // Also skips MakeNone entries if their Text() is empty.
        if (text.empty()) continue;  // a target skipped at calibration
        // Bytes of 0x80 and above are rejected too, since the board sends plain characters.
        if (text.size() != 1 || static_cast<unsigned char>(text[0]) >= 0x80) {
            Logs.Log("WARNING", fmt::format("Key {} of section SectionKeys in {} is {:?}: the board sends one "
                                            "plain character, so this key is never hit. Calibrate your board "
                                            "again (--forcecalibration).",
                                            key, pathfile, text));
            continue;
        }
        const auto [first, fresh] = holders.emplace(text, key);
        std::string event = key;
        // The event name is the key in upper case: s20 gives S20.
        for (char& c : event) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The message names the later key's event, which is the one reported for the shared
        // character.
        if (!fresh)
            Logs.Log("WARNING", fmt::format("Keys {} and {} of section SectionKeys in {} hold the same character "
                                            "{:?}: a hit on it counts as {}.",
                                            first->second, key, pathfile, text, event));
    }
}

// Only keys listed in kWholeRanges are checked, and a value in range keeps its original text.
// soundvolume 150 is clamped to 100; nbcol "x" is not a number and takes the default 6. Each
// listed key has a default in BuiltInDefaults, so At finds it.
SettingValue CConfig::CheckedValue(const std::string& section, const std::string& key,
                                   const std::string& text) {
    for (const WholeRange& r : kWholeRanges) {
        if (section != r.section || key != r.key) continue;
        const auto n = SettingValue(text).AsInt();
        if (n && *n >= r.lo && *n <= r.hi) return text;
        const SettingValue used =
            n ? SettingValue(std::clamp(*n, r.lo, r.hi)) : ConfigList.At(section).At(key);
        Logs.Log("WARNING",
                 fmt::format("Setting {} of section {} in {} is {:?}, {} {} to {}: {} is used instead", key,
                             section, pathfile, text, n ? "outside" : "not a whole number from", r.lo, r.hi,
                             used.Text()));
        return used;
    }
    return text;
}

// Returns a shared static empty section for one never read, so the reference stays valid for the
// caller.
const ConfigSection& CConfig::Section(const std::string& section) const {
    static const ConfigSection empty;
    const ConfigSection* s = ConfigFile.Find(section);
    return s != nullptr ? *s : empty;
}

// An empty section or key answers false. The command line wins by key name alone, whatever the
// section, so --resx overrides SectionGlobals resx. A stored file value wins over the default,
// even the MakeNone marker of a broken entry.
SettingValue CConfig::GetValue(const std::string& section, const std::string& key, bool required) const {
    if (section.empty() || key.empty()) return false;
    SettingValue fromArgs = Args.GetParamValue2(key);
    if (!fromArgs.IsFalse()) return fromArgs;
    if (const ConfigSection* file = ConfigFile.Find(section))
        if (const SettingValue* v = file->Find(key)) return *v;
    if (const ConfigSection* defaults = ConfigList.Find(section))
        if (const SettingValue* v = defaults->Find(key)) return *v;
    // Reached only when the key is absent from all three layers.
    if (required) {
        Logs.Log("FATAL",
                 fmt::format("Error getting required config value {}. No command line, no config found, no "
                             "default. Abort",
                             key));
        throw ExitRequest(1);
    }
    return false;
}

void CConfig::FindSerialPort() {
    const std::string os = OperatingSystemName();
    Logs.Log("DEBUG", "Your operating system has been detected as : " + os);
    std::vector<std::string> ports;
    if (serialpattern.empty()) {
        Logs.Log("WARNING", "Unsupported operating system... Unable to detect serial port format.");
    } else {
        glob_t g{};
        // A failed glob or one with no match yields no candidates; each match is kept only if
        // PortOpens accepts it.
        if (glob(serialpattern.c_str(), 0, nullptr, &g) == 0)
            for (std::size_t i = 0; i < g.gl_pathc; ++i)
                if (PortOpens(g.gl_pathv[i])) ports.emplace_back(g.gl_pathv[i]);
        globfree(&g);
    }
    SettingValue configured = GetValue("SectionGlobals", "serialport");
    // The configured port is added without being opened, so a device listed in the file is kept
    // even when the probe would reject it; "False" is not.
    if (NamesAPort(configured.Text())) ports.push_back(configured.Text());
    // Removes repeats while keeping first-seen order, so globbed ports come before the configured
    // one.
    std::vector<std::string> unique;
    for (auto& p : ports)
        if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);

    if (unique.size() >= 2)
        Logs.Log("DEBUG", fmt::format("We found multiple port suitable for ondrel : {}.", JoinList(unique)));
    else if (unique.size() == 1)
        Logs.Log("DEBUG",
                 fmt::format("Great ! We found only one suitable serial port : {}. We will use it in your "
                             "freshly created config file !",
                             JoinList(unique)));
    else
        Logs.Log("WARNING",
                 "Sorry dude... We found no suitable serial port... Please double check and/or adapt your "
                 "config file.");
    // Read by ConfigFileText, which writes the first entry.
    detectedserialport = std::move(unique);
}

// Only serialport and the calibrated keys are live lines; every other setting is written commented
// out with its usual value.
std::string CConfig::ConfigFileText(const OrderedMap<std::string>& newKeys) const {
    std::string t;
    auto line = [&t](const std::string& s) {
        t += s;
        t += '\n';
    };
    line("[SectionGlobals]");
    line(
        "### Serial configuration - GNU/Linux exemple : /dev/ttyACM0 - Windows example : COM3) - Default "
        "9600 bauds");
    // By now the port menu has narrowed the list to the chosen port; should several remain, the first is
    // used.
    line("serialport:" + (detectedserialport.empty() ? std::string("False") : detectedserialport.front()));
    line("#serialspeed:9600");
    line("");
    line("### Blink time of main information (ms) (good is 3000)");
    line("#blinktime:3000");
    line("### Wait between player in ms - (Solo Option - put to 0 disable it - good is 10000)");
    line("#solo:2000");
    line("### Time to release darts safely after a hit on player button (good is 1000-3000)");
    line("#releasedartstime:1800");
    line("### Screen resolution - if fullscreen is set to 1, resolution is bypassed");
    line("#resx:1000");
    line("#resy:700");
    line("#fullscreen:0");
    line("### How many columns in tab without BULL's eye. Will be moved to a game setting, a day.");
    line("#nbcol:6");
    line("### Default sound volume (percent)");
    line("#soundvolume:100");
    line("### Color set (clear|dark|grayscale|make_your_own)");
    line("#colorset:clear");
    line("### Espeak path (to use voice synthesis - example on linux : /usr/bin/espeak)");
    line("#espeakpath:/usr/bin/espeak");
    line("### Debug level : 1=Debug|2=Warnings|3=Errors|4=Fatal Errors (Default 2)");
    line("#debuglevel:2");
    line("### Master Server : the server which can host Game List");
    line("#masterserver:localhost");
    line("#masterport:5006");
    line("### Localization (en_GB, fr_FR, de_DE, es_ES, ...)");
    line("#locale:en_GB");
    line("### Score display on logo instead of normal display (0/1)");
    line("#scoreonlogo:0");
    line("");
    line(
        "### SectionKeys store mandatory configuration linked to your arduino configuration. Check wiki "
        "online in any "
        "doubt.");
    line("[SectionKeys]");
    // Keys follow OrderedDartKeys; a name missing from newKeys is left out, and a key of newKeys
    // not in that list is not written.
    for (const auto& name : OrderedDartKeys) {
        const std::string* code = newKeys.Find(name);
        if (code == nullptr) continue;
        // A board code "%" would otherwise read back as a broken reference and be lost.
        std::string escaped;
        // A code "%" is written as "%%".
        for (char c : *code) escaped += c == '%' ? std::string("%%") : std::string(1, c);
        line(name + ":" + escaped);
    }
    line("");
    line("[SectionAdvanced]");
    line("### You can test ondrel without any dart board connected, using this option : ");
    line("#noserial:0");
    line("### If you do not want the stats to be updated, please use this option : ");
    line("#bypass-stats:0");
    line("### Frequency in second for the client to poll the server for players names");
    line("#clientpolltime:5");
    line("### Stats format ('old','csv', or coming soon : 'sqlite'");
    line("#stats-format:old");
    line("### Clear score DB (for Sqlite fomat)");
    line("#clear-local-db:0");
    line("### Web statistics service (ondrel-stats): its address and the API key it issued you");
    line("#ondrelnet_url:https://stats.example.org:8080");
    line("#ondrelnet_apikey:your-api-key");
    line("");
    line("[Server]");
    line("### Clear Server (Game Server or Master Server) Database at startup : ");
    line("#clear-db:0");
    line("### Enable or not notifications (Master Server) : ");
    line("#notifications:0");
    line("### SMTP server that will send notifications (Master Server): ");
    line("#notifications-smtp-server:smtp.example.org");
    line("### The email address used as the sender address (Master Server) : ");
    line("#notifications-sender:ondrel@example.org");
    line("### The email address used as the reply-to address (Master Server) : ");
    line("#notifications-reply:no-reply@example.org");
    line("### Username used to authenticate on smtp server (Master Server) : ");
    line("#notifications-username:your-username");
    line("### Password used to authenticate on smtp server (Master Server) : ");
    line("#notifications-password:your-password");
    line("### Use the Master server in Test mode (0 or 1) - (Create fake games) : ");
    line("#mastertest:0");
    line("### Close all open games in MasterServer (0 or 1) : ");
    line("#masterclosegames:0");
    return t;
}

namespace {

// An unreadable file gives empty text.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A name beside the file that no earlier copy has taken: the file's name, the time, ".bak".
std::string BackupName(const std::string& path) {
    // Names like "ondrel.cfg.<stamp>.bak", then "<stamp>-2", "<stamp>-3" and so on until a name is
    // free.
    const std::string stamp = fmt::format("{:%Y%m%d-%H%M%S}", fmt::localtime(std::time(nullptr)));
    std::error_code ec;
    std::string name = fmt::format("{}.{}.bak", path, stamp);
    for (int n = 2; std::filesystem::exists(name, ec); ++n) name = fmt::format("{}.{}-{}.bak", path, stamp, n);
    return name;
}

}  // namespace

void CConfig::WriteConfigFile(const OrderedMap<std::string>& newKeys) {
    namespace fs = std::filesystem;
    const std::string text = ConfigFileText(newKeys);
    Logs.Log("DEBUG", "Writing config file : " + pathfile);
    std::error_code ec;
    // Written beside the file, then put in its place in one step: a write cut short (a full
    // disk, a power cut) leaves the previous file whole.
    const std::string fresh = pathfile + ".new";
    bool written = false;
    {
        // Any earlier ".new" left behind is truncated.
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        if (out) {
            out << text;
            out.close();
            // Checked after close, so an error while flushing the last bytes also counts as a
            // failed write.
            written = static_cast<bool>(out);
        }
    }
    // The fresh file holds the port and the keys alone: the settings of the file it replaces
    // (an API key, a colour set, a game's section) are kept in a copy for the player.
    std::string kept;
    // A copy is made only when a regular file exists and differs from the new text; identical
    // content needs none.
    if (written && fs::is_regular_file(pathfile, ec) && FileText(pathfile) != text) {
        kept = BackupName(pathfile);
        // BackupName picked a free name, so copy_file does not stop on an existing file.
        written = fs::copy_file(pathfile, kept, ec) && !ec;
    }
    if (written) {
        // A file the player made private (it may hold an API key) stays private.
        if (!kept.empty()) fs::permissions(fresh, fs::status(pathfile, ec).permissions(), ec);
        // The rename stays within one folder, so the old file is replaced in a single step.
        fs::rename(fresh, pathfile, ec);
        written = !ec;
    }
    // Covers a failed write, copy or rename; the leftover ".new" is removed before exiting.
    if (!written) {
        fs::remove(fresh, ec);
        Logs.Log("FATAL", "Unable to write config file " + pathfile + ". Please check permissions. Exiting.");
        throw ExitRequest(1);
    }
    if (!kept.empty())
        Logs.Log("WARNING", fmt::format("The previous config file is kept as {} : copy back from it the settings "
                                        "you want to keep.",
                                        kept));
}

bool CConfig::NamesAPort(const std::string& text) {
    // A calibration without a board writes the port as "False": that is no device name.
    return !text.empty() && text != "False";
}

// "foo,,bar" gives "foo", "" and "bar", and a trailing comma gives an empty last name. A flag or
// empty --localplayers answers true, which is not text, so the list is empty. Each name goes
// through MakeValidUtf8.
std::vector<std::string> CConfig::GetPlayersNames() const {
    SettingValue v = GetValue("SectionAdvanced", "localplayers", false);
    if (!v.IsText() || v.Text().empty()) return {};
    std::vector<std::string> names;
    const std::string s = v.Text();
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = s.find(',', start);
        names.push_back(MakeValidUtf8(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}
