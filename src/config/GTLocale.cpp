/*
 * Chooses one of the catalogued languages and loads its translations. The constructor uses the
 * locale setting when it is on, otherwise the environment's locale. It strips the encoding and
 * modifier and maps the result through LanguageTable to a language with a .UTF-8 suffix, falling
 * back to en_GB.UTF-8. Load then tries that language's folder names under localesdir, and lang
 * answers from the loaded map.
 */
#include "config/GTLocale.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "config/CConfig.h"
#include "config/CLogs.h"
#include "config/MoFile.h"

namespace {

// Every locale name on the right is served by the catalogue of the language on the left.
const std::vector<std::pair<std::string, std::vector<std::string>>>& LanguageTable() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> table{
        {"fr_FR", {"fr_FR", "fr_BE", "fr_CA", "fr_CH", "fr_LU", "fr_MC"}},
        {"en_GB",
         {"en_GB", "en_029", "en_AU", "en_BZ", "en_CA", "en_IE", "en_IN", "en_JM", "en_MY", "en_NZ", "en_PH",
          "en_SG", "en_TT", "en_US", "en_ZA", "en_ZW"}},
        {"es_ES", {"es_ES", "es_AR", "es_BO", "es_CL", "es_CO", "es_CR", "es_DO", "es_EC", "es_GT", "es_HN",
                   "es_MX", "es_NI", "es_PA", "es_PE", "es_PR", "es_PY", "es_SV", "es_US", "es_UY", "es_VE"}},
        {"de_DE", {"de_DE", "de_CH"}},
    };
    return table;
}

// "fr_BE.UTF-8@euro" -> "fr_BE": the table knows names without encoding or modifier.
std::string BareName(const std::string& name) {
    // When neither character appears, find_first_of returns npos and substr keeps the whole name.
    return name.substr(0, name.find_first_of(".@"));
}

// The user's locale as the environment states it for messages, first set variable wins.
std::string SystemLocaleName() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) {
        const char* v = std::getenv(var);
        if (v == nullptr || *v == '\0') continue;
        std::string value = v;
        // LANGUAGE may list several languages separated by colons; only the first is used, so
        // "de_CH:fr" gives "de_CH".
        if (std::string(var) == "LANGUAGE") value = value.substr(0, value.find(':'));
        return BareName(value);
    }
    return "";
}

// Folder names tried for a language: fr_FR.UTF-8, fr_FR, fr.UTF-8, fr.
std::vector<std::string> FolderNames(const std::string& language) {
    std::string bare = BareName(language);
    // Example: "fr_FR.UTF-8" gives bare "fr_FR", encoding ".UTF-8" and alone "fr". A name without
    // an encoding gives an empty encoding, and repeated candidates such as "fr_FR" are kept only
    // once.
    std::string encoding = language.size() > bare.size() ? language.substr(bare.size()) : "";
    std::string alone = bare.substr(0, bare.find('_'));
    std::vector<std::string> names{language};
    for (const std::string& n : {bare, alone + encoding, alone})
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    return names;
}

}  // namespace

GTLocale::GTLocale(CLogs& logs, CConfig& config) : Config(config), Logs(logs) {
    SettingValue setting = Config.GetValue("SectionGlobals", "locale");
    std::string requested;
    if (setting.IsOn()) {
        requested = setting.Text();
        Logs.Log("DEBUG", fmt::format("You requested to load following locale {}", requested));
    } else {
        requested = SystemLocaleName();
        Logs.Log("DEBUG", fmt::format("Your detected locale name is \"{}\".", requested));
    }

    const std::string bare = BareName(requested);
    for (const auto& [language, names] : LanguageTable())
        if (std::find(names.begin(), names.end(), bare) != names.end()) language_ = language + ".UTF-8";
    if (!language_.empty()) {
        Logs.Log("DEBUG", fmt::format("Your locale is mapped on locale : \"{}\".", language_));
    } else {
        language_ = localefallback;
        Logs.Log("WARNING",
                 fmt::format("Unable to map your locale. Using fallback locale : \"{}\".", language_));
    }

    // language_ keeps the mapped language even when only the fallback catalogue loads, and
    // Language() reports it.
    if (Load(language_)) return;
    // English texts read better than bare keys when a catalogue was not installed.
    if (language_ != localefallback) {
        Logs.Log("WARNING", fmt::format("No translation catalogue for \"{}\" in {}. Using \"{}\" instead.",
                                        language_, localesdir, localefallback));
        if (Load(localefallback)) return;
    }
    Logs.Log("WARNING",
             fmt::format("No translation catalogue for \"{}\" in {}. Texts are shown untranslated.",
                         localefallback, localesdir));
}

bool GTLocale::Load(const std::string& language) {
    for (const auto& folder : FolderNames(language)) {
        std::string path = localesdir + "/" + folder + "/LC_MESSAGES/ondrel.mo";
        // A missing path is skipped silently. A catalogue that exists but cannot be read is logged
        // as ERROR, and the next folder name is tried.
        if (!std::filesystem::exists(path)) continue;
        if (auto catalogue = MoFile::Load(path)) {
            tr_ = std::move(*catalogue);
            return true;
        }
        Logs.Log("ERROR", fmt::format("Translation catalogue {} is damaged.", path));
    }
    return false;
}

std::string GTLocale::lang(const std::string& key) const {
    auto it = tr_.find(key);
    // Keys with no entry come back unchanged, and so does every key when no catalogue loaded.
    return it != tr_.end() ? it->second : key;
}
