#pragma once
// GTLocale: picks the interface language (setting, else the system's locale) among the
// four that have catalogues, and translates keys through the catalogue in locales/.
// The .mo file is read directly, so no system locale needs to be generated.
#include <string>
#include <unordered_map>

#include "config/DataDirs.h"

class CLogs;
class CConfig;

class GTLocale {
  public:
    GTLocale(CLogs& logs, CConfig& config);

    // The translation of the key, or the key itself when the catalogue has none.
    std::string lang(const std::string& key) const;
    // The chosen language, such as "fr_FR.UTF-8" (kept when its catalogue was missing and English is shown).
    const std::string& Language() const { return language_; }

    CConfig& Config;
    CLogs& Logs;
    const std::string localefallback = "en_GB.UTF-8";
    // Catalogues live in locales/<language>/LC_MESSAGES/ondrel.mo of the data folders.
    const std::string localesdir = DataDirs::Folder("locales");

  private:
    // Loads the first catalogue found among the language's folder names; false when none.
    bool Load(const std::string& language);

    std::string language_;
    std::unordered_map<std::string, std::string> tr_;
};
