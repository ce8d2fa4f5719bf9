/*
 * Keeps a per-game hi-score text file under the home folder, holding place entries "name_n" with
 * their "name_n_who" players. Every reading method first reloads the file through IniFile into
 * ScoreFile and ini_. Every change edits ScoreFile and goes through Save, which writes the whole
 * text and reloads. A write goes to a temporary file that is synced and then renamed over the old
 * one. A file that fails to parse sets valid_ false, and no CScores method rewrites it then.
 * CScoresPatches reuses the static helpers to give suffix-less keys a place number.
 */
#include "scores/CScores.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/CLogs.h"

namespace fs = std::filesystem;

namespace {

// An unset HOME yields "", so the paths built from it start at "/.ondrel".
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

std::string Lower(std::string s) {
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values,
    // which would be undefined.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Matches substrings anywhere, so "score_12" counts as holding "_1".
bool HasAny(const std::string& name, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (name.find(p) != std::string::npos) return true;
    return false;
}

// Closes the descriptor when it goes out of scope. WriteWhole sets fd to -1 before closing it by
// hand, so it is not closed twice.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// ---- file text -------------------------------------------------------------------------

bool CScores::Load(const std::string& path, IniFile& ini, CLogs& logs) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // ini is replaced even when parsing fails; only Valid decides the result.
    ini = IniFile::Parse(text.str());
    if (ini.Valid()) return true;
    logs.Log("ERROR",
             fmt::format("Score file {} contains errors ({}): it is left as it is.", path, ini.Error()));
    return false;
}

// Sections and entries come out in map order. For example, raw "a\nb" under key k becomes "k = a\n
// b", which reads back as a continuation.
std::string CScores::Text(const ScoreFileSections& sections) {
    std::string out;
    for (const auto& [name, entries] : sections) {
        out += "[" + name + "]\n";
        for (const auto& [key, raw] : entries) {
            // A value read from continuation lines goes back as continuation lines.
            std::string value;
            for (char c : raw) value += c == '\n' ? std::string("\n    ") : std::string(1, c);
            out += key + " = " + value + "\n";
        }
    }
    return out;
}

// For example, " 50%\n" becomes " 50%% " and is trimmed to "50%%". An all-blank value gives "".
std::string CScores::Escape(const std::string& value) {
    std::string out;
    for (char c : value) {
        if (c == '%')
            out += "%%";
        else if (c == '\n' || c == '\r')
            out += ' ';
        else
            out += c;
    }
    // Blanks around a value are dropped on reading anyway.
    const auto first = out.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return out.substr(first, out.find_last_not_of(" \t") - first + 1);
}

bool CScores::WriteWhole(const std::string& path, const std::string& text, CLogs& logs) {
    // mkstemp fills the trailing XXXXXX in place. Keeping the temporary file beside path puts it
    // on the same filesystem, so the rename replaces the file in one step.
    std::string tmp = path + ".XXXXXX";
    Fd file;
    file.fd = ::mkstemp(tmp.data());
    auto fail = [&](const char* what) {
        // errno is taken first because unlink and logging may change it.
        const int err = errno;
        // Only while the descriptor is still held; the later failure paths unlink the file
        // themselves.
        if (file.fd >= 0) ::unlink(tmp.c_str());
        logs.Log("ERROR", fmt::format("Unable to write score file {} ({}: {}). The previous file is kept.",
                                      path, what, std::strerror(err)));
        return false;
    };
    if (file.fd < 0) return fail("create");
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(file.fd, text.data() + done, text.size() - done);
        // A signal interruption is retried. A zero-byte write counts as failure so the loop cannot
        // spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("write");
        done += static_cast<std::size_t>(n);
    }
    // mkstemp creates the file as 0600, so it is opened up to 0644. The fsync puts the data on
    // disk before the rename exposes it.
    if (::fchmod(file.fd, 0644) != 0 || ::fsync(file.fd) != 0) return fail("sync");
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) {
        file.fd = -1;
        ::unlink(tmp.c_str());
        return fail("close");
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        // errno is restored after unlink so fail reports the rename error.
        errno = err;
        return fail("rename");
    }
    return true;
}

// ---- CScores ---------------------------------------------------------------------------

CScores::CScores(const std::string& gameName, CLogs& logs)
    : Logs(logs), pathdir(HomeFolder() + "/.ondrel"), pathfile(pathdir + "/scores.txt"), GameName(gameName) {
    if (!fs::exists(pathfile)) {
        Logs.Log("DEBUG", fmt::format("Scores file {} don't exists. Creating...", pathfile));
        std::error_code ec;
        // A folder error is ignored here; WriteWhole then fails and logs it.
        fs::create_directories(pathdir, ec);
        WriteWhole(pathfile, "", Logs);
    }
    // A section is added only when the file parsed, so a broken file is left untouched.
    if (Reload() && !ScoreFile.Contains(GameName)) {
        Logs.Log("DEBUG", fmt::format("Creating section [{}] in score file", GameName));
        ScoreFile.Set(GameName, {});
        Save();
    }
}

bool CScores::Reload() {
    // Any unsaved edits in ScoreFile are discarded here.
    valid_ = Load(pathfile, ini_, Logs);
    ScoreFile = valid_ ? ini_.Sections() : ScoreFileSections{};
    return valid_;
}

bool CScores::Save() {
    if (!valid_) return false;
    const bool ok = WriteWhole(pathfile, Text(ScoreFile), Logs);
    // Reloads even after a failed write, so ScoreFile matches the disk again.
    Reload();
    return ok;
}

std::optional<ScoreValue> CScores::GetValue(const std::string& name, const std::string& type) {
    // Reads ini_, not ScoreFile, so only saved entries are seen; names are lowercased first.
    const IniFile::Resolved r = ini_.Value(GameName, Lower(name));
    if (!r.value) return std::nullopt;
    const std::string& text = *r.value;
    if (type == "int" || type == "float") {
        Number n;
        if (!Number::Parse(text, n) || (type == "int" && !n.IsWhole()))
            throw std::invalid_argument(fmt::format("\"{}\" is no {}", text, type));
        // "int" requires a whole number, while "float" turns any number into a decimal.
        return type == "float" ? Number::Decimal(n.Value()) : n;
    }
    if (type == "boolean") {
        // The boolean words are compared without regard to case.
        const std::string t = Lower(text);
        if (t == "1" || t == "yes" || t == "true" || t == "on") return true;
        if (t == "0" || t == "no" || t == "false" || t == "off") return false;
        throw std::invalid_argument(fmt::format("\"{}\" is no boolean", text));
    }
    return text;
}

// The held value is taken as a Number, so type is expected to be "int" or "float".
std::optional<int> CScores::CheckHiScorePosition(const std::string& s, const std::string& type,
                                                 const Number& value, const std::string& kind) {
    Reload();
    for (int n = 1; n <= hi_score_nb; ++n) {
        const std::string entry = fmt::format("{}_{}", s, n);
        std::optional<ScoreValue> held;
        try {
            held = GetValue(entry, type);
        } catch (const std::invalid_argument&) {
            Logs.Log("WARNING",
                     fmt::format("Problem with your score file for value {}. You will be set to first place.",
                                 entry));
            // An unreadable entry puts the new score first.
            return 1;
        }
        // An empty place is taken at once. For example, with HI and places 100, 80, missing, a
        // value of 90 gets place 2 and 80 gets place 3, because a tie does not beat.
        if (!held) return n;
        const Number old = std::get<Number>(*held);
        if (kind == "LOW" ? value < old : value > old) return n;
    }
    return std::nullopt;
}

std::string CScores::GetPlayerName4Value(const std::string& name) {
    Reload();
    const std::string who = Lower(name) + "_who";
    // The default type returns the text variant.
    if (auto v = GetValue(who)) return std::get<std::string>(*v);
    Logs.Log("DEBUG",
             fmt::format("No player name for Hi Score value {}_who, creating with empty score", name));
    // Only what is missing is created: an existing value stays.
    ScoreEntries* section = ScoreFile.Find(GameName);
    if (section != nullptr && valid_) {
        // The value is written as the text "0".
        if (!section->Contains(Lower(name))) section->Set(Lower(name), "0");
        section->Set(who, "DefaultPlayer");
        Save();
    }
    return "DefaultPlayer";
}

bool CScores::UpdateValue(const std::string& name, const std::string& value, const std::string& player) {
    if (!Reload()) return false;
    // The key is lowercased; the value and player are escaped so each fits on one line.
    const std::string key = Lower(name);
    if (!ScoreFile.Contains(GameName)) ScoreFile.Set(GameName, {});
    ScoreEntries& section = *ScoreFile.Find(GameName);
    if (section.Contains(key))
        Logs.Log("DEBUG", fmt::format("Resetting value {}. Now it is {}/{}", name, value, player));
    else
        Logs.Log("DEBUG", fmt::format("The score {} doesn't exists in the Score file. Creating...", name));
    // Set replaces an existing entry or adds a new one.
    section.Set(key, Escape(value));
    section.Set(key + "_who", Escape(player));
    return Save();
}

bool CScores::DowngradeScore(const std::string& s, int place) {
    if (!Reload()) return false;
    ScoreEntries* section = ScoreFile.Find(GameName);
    if (section == nullptr) return false;
    const std::string base = Lower(s);
    // Works from the bottom up: with place 1, _2 moves to _3 first, then _1 to _2, so nothing is
    // overwritten before it is moved. The old _3 is lost.
    for (int n = hi_score_nb - 1; n >= place; --n) {
        const std::string from = fmt::format("{}_{}", base, n);
        const std::string to = fmt::format("{}_{}", base, n + 1);
        const std::string* value = section->Find(from);
        if (value == nullptr) continue;  // nothing to move: the place below keeps its value
        const std::string* who = section->Find(from + "_who");
        // A moved value without a player gets "DefaultPlayer".
        const std::string whoText = who != nullptr ? *who : "DefaultPlayer";
        section->Set(to, *value);
        section->Set(to + "_who", whoText);
    }
    return Save();
}

bool CScores::InsertHiScore(const std::string& s, int place, const std::string& value,
                            const std::string& player) {
    if (place < 1 || place > hi_score_nb) return false;
    // This makes two separate saves. If the shift fails, the new score is not written.
    return DowngradeScore(s, place) && UpdateValue(fmt::format("{}_{}", s, place), value, player);
}

OrderedMap<std::optional<std::string>> CScores::ReadGameScores(const std::string& section) {
    Reload();
    const std::string name = section.empty() ? GameName : section;
    OrderedMap<std::optional<std::string>> out;
    const ScoreEntries* entries = ScoreFile.Find(name);
    if (entries == nullptr) return out;
    for (const auto& [key, raw] : *entries) {
        // Keys come from ScoreFile, but each value is resolved again through ini_. An unresolved
        // value is kept as nullopt and logged.
        const IniFile::Resolved r = ini_.Value(name, key);
        if (!r.value) Logs.Log("DEBUG", fmt::format("HiScore issue with value : {}!", key));
        out.Set(key, r.value);
    }
    return out;
}

// ---- CScoresPatches --------------------------------------------------------------------

CScoresPatches::CScoresPatches(CLogs& logs) : Logs(logs), pathfile(HomeFolder() + "/.ondrel/scores.txt") {}

std::string CScoresPatches::ConvertName(const std::string& name) {
    // Any name already holding a place suffix is left as it is.
    if (HasAny(name, {"_1", "_2", "_3"})) return name;
    if (name.find("_who") == std::string::npos) return name + "_1";
    // "1" goes before the final "who" part, whatever the name holds before it.
    const auto last = name.rfind('_');
    // For example, "best_score_who" splits at its last '_' into "best_score" + "_1" + "_who".
    return name.substr(0, last) + "_1" + name.substr(last);
}

// Returns false when the file is missing, unparsable, already converted or cannot be written.
bool CScoresPatches::Patch_08_01_Score_format() {
    if (!fs::exists(pathfile)) return false;
    IniFile ini;
    if (!CScores::Load(pathfile, ini, Logs)) return false;
    ScoreFileSections sections = ini.Sections();
    bool changed = false;
    for (auto& [name, entries] : sections) {
        bool old = false;
        for (const auto& [key, raw] : entries)
            if (!HasAny(key, {"_1", "_2", "_3"})) old = true;
        if (!old) continue;
        ScoreEntries converted;
        for (const auto& [key, raw] : entries) converted.Set(ConvertName(key), raw);
        entries = converted;
        changed = true;
    }
    if (!changed) return false;
    if (!CScores::WriteWhole(pathfile, CScores::Text(sections), Logs)) return false;
    Logs.Log("WARNING",
             "The patch named \"PATCH_08_01_Score_format\" has been applied to your ondrel score.txt file. "
             "Please refer to the Changelog to know more.");
    return true;
}
