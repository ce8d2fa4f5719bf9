#pragma once
// CScores: the older hi-score file ~/.ondrel/scores.txt. One section per game; for every
// score name and place 1..3 an entry "name_n = value" and "name_n_who = player". Read
// with the configuration file's rules; every change is written as a whole new file through
// a temporary file and a rename, so a failed write leaves the previous file as it was.
// CScoresPatches converts files of the older one-value-per-score layout.
#include <optional>
#include <string>
#include <variant>

#include "config/IniFile.h"
#include "core/Number.h"
#include "core/OrderedMap.h"

class CLogs;

using ScoreEntries = OrderedMap<std::string>;  // entry name -> raw text as written
using ScoreFileSections = OrderedMap<ScoreEntries>;

// A value read as "int" or "float" is a Number, as "boolean" a bool, otherwise the text.
using ScoreValue = std::variant<std::string, Number, bool>;

class CScores {
  public:
    CScores(const std::string& gameName, CLogs& logs);

    // The entry of the game's section as the type asks; nothing when missing.
    // Throws std::invalid_argument when the text is not of that type.
    std::optional<ScoreValue> GetValue(const std::string& name, const std::string& type = "");
    // The place 1..3 that `value` earns for score `s`, or nothing. kind "HI": higher is better; "LOW": lower.
    std::optional<int> CheckHiScorePosition(const std::string& s, const std::string& type,
                                            const Number& value, const std::string& kind = "HI");
    // The player of an entry; a missing "_who" line is created ("DefaultPlayer"), and the
    // value too when that is missing ("0").
    std::string GetPlayerName4Value(const std::string& name);
    // Sets an entry and its "_who"; false (logged) when the file could not be written.
    bool UpdateValue(const std::string& name, const std::string& value, const std::string& player);
    bool InsertHiScore(const std::string& s, int place, const std::string& value, const std::string& player);
    // Places place..2 move one down (place 3 drops out); a missing place leaves the one below as it is.
    bool DowngradeScore(const std::string& s, int place);
    // Every entry of the section read with its references resolved; nothing for an unreadable one.
    OrderedMap<std::optional<std::string>> ReadGameScores(const std::string& section = "");

    CLogs& Logs;
    std::string pathdir;
    std::string pathfile;
    ScoreFileSections ScoreFile;
    std::string GameName;
    const int hi_score_nb = 3;

    // File text helpers shared with CScoresPatches.
    // Reads the file; false (logged) when it breaks the file rules: such a file is never rewritten.
    static bool Load(const std::string& path, IniFile& ini, CLogs& logs);
    static std::string Text(const ScoreFileSections& sections);
    // Writes the text to a temporary file beside `path`, then renames it over `path`.
    static bool WriteWhole(const std::string& path, const std::string& text, CLogs& logs);
    // A value as a line can hold it: "%" doubled, line breaks turned to blanks.
    static std::string Escape(const std::string& value);

  private:
    bool Reload();
    bool Save();
    bool valid_ = true;
    IniFile ini_;
};

class CScoresPatches {
  public:
    explicit CScoresPatches(CLogs& logs);
    // Converts every section of the one-place layout to the three-place layout; true when any was.
    bool Patch_08_01_Score_format();
    // hiscore -> hiscore_1, hiscore_who -> hiscore_1_who, best_score_who -> best_score_1_who.
    static std::string ConvertName(const std::string& name);

    CLogs& Logs;
    std::string pathfile;
};
