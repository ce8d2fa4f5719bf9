/*
 * Finds the built-in data folders on disk and remembers where each one is. Places lists candidate
 * roots in lookup order. Locate clears earlier results, then for each kind keeps the first root
 * whose folder holds the marker file, storing it in a function-local map. Folder and File answer
 * from that map and fall back to the bare folder name when nothing was stored.
 */
#include "config/DataDirs.h"

#include <fmt/format.h>

#include <map>
#include <system_error>

#include "config/CLogs.h"
#include "core/Exit.h"

// Set by the build from the install prefix; these defaults match a plain /usr/local install.
#ifndef ONDREL_DATADIR
#define ONDREL_DATADIR "/usr/local/share/ondrel"
#endif
#ifndef ONDREL_DATADIR_FROM_BINDIR
#define ONDREL_DATADIR_FROM_BINDIR "../share/ondrel"
#endif

namespace fs = std::filesystem;

namespace DataDirs {
namespace {

// A folder counts as present when it holds the file the program cannot start without:
// an unrelated "images" folder beside the user's documents is not ours.
struct Kind {
    const char* folder;
    const char* marker;
};
constexpr Kind kKinds[] = {
    {"images", "background.png"},
    {"fonts", "Purisa.ttf"},
    {"sounds", "beep1.ogg"},
    {"locales", "en_GB/LC_MESSAGES/ondrel.mo"},
};

// A function-local static, so the map exists before its first use whatever the order of static
// initialisation.
std::map<std::string, std::string>& Found() {
    static std::map<std::string, std::string> found;
    return found;
}

fs::path Absolute(const fs::path& root) {
    std::error_code ec;
    fs::path abs = fs::absolute(root.empty() ? fs::path(".") : root, ec);
    // When the absolute path cannot be formed, the root is shown as given; either way it is
    // normalised for the log.
    return (ec ? root : abs).lexically_normal();
}

}  // namespace

std::vector<Place> Places() {
    std::vector<Place> places{{"working folder", {}}};
    std::error_code ec;
    // On Linux, /proc/self/exe links to the running executable; when it cannot be read, only the
    // working folder and the configured prefix remain.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path bindir = exe.parent_path();
        places.push_back({"program folder", bindir});
        places.push_back({"install prefix", (bindir / ONDREL_DATADIR_FROM_BINDIR).lexically_normal()});
    }
    // The prefix the program was built for still counts when the executable was copied elsewhere.
    const fs::path configured = fs::path(ONDREL_DATADIR).lexically_normal();
    // Skipped when the prefix derived from the executable already equals the configured one, so no
    // root is searched twice. Example: an executable in /usr/local/bin gives
    // /usr/local/bin/../share/ondrel, which normalises to /usr/local/share/ondrel, the default.
    if (places.back().root != configured) places.push_back({"install prefix", configured});
    return places;
}

void Locate(CLogs& logs, const std::string& wiki, const std::vector<Place>& places) {
    Reset();
    std::vector<std::string> missing;
    for (const auto& kind : kKinds) {
        bool found = false;
        for (const auto& place : places) {
            std::error_code ec;
            const fs::path folder = place.root / kind.folder;
            if (!fs::is_regular_file(folder / kind.marker, ec)) continue;
            // A hit in the working folder stores the bare name, so paths stay relative there.
            Found()[kind.folder] = place.root.empty() ? std::string(kind.folder) : folder.string();
            logs.Log("DEBUG", fmt::format("Data folder {} : {} ({})", kind.folder,
                                          (Absolute(place.root) / kind.folder).string(), place.label));
            found = true;
            break;
        }
        if (found) continue;
        std::string looked;
        for (const auto& place : places)
            looked += (looked.empty() ? "" : ", ") + (Absolute(place.root) / kind.folder).string();
        missing.push_back(fmt::format("data folder {} (looked in {})", kind.folder, looked));
    }
    if (missing.empty()) return;
    logs.Log("FATAL", "Unable to load following dependancies :");
    for (const auto& m : missing) logs.Log("FATAL", fmt::format("Missing : {}", m));
    logs.Log("FATAL", fmt::format("Unable to run Ondrel without them. Please refer to the wiki : {}", wiki));
    throw ExitRequest(1);
}

std::string Folder(const std::string& name) {
    auto it = Found().find(name);
    return it != Found().end() ? it->second : name;
}

std::string File(const std::string& folder, const std::string& file) {
    return Folder(folder) + "/" + file;
}

void Reset() {
    Found().clear();
}

}  // namespace DataDirs
