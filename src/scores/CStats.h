#pragma once
// CStats: long-term statistics per player name, kept in playerstats.csv in the
// program's folder. The file comes from outside the program, so every reader here
// tolerates a bad line: a player whose line is missing, too short or not a number
// simply counts as having no statistics.
#include <optional>
#include <string>
#include <vector>

#include "core/Number.h"
#include "core/OrderedMap.h"

class CLogs;

class CStats {
  public:
    // Value fields after the name, by position in PlayerStatDict's lists.
    enum Field : std::size_t {
        CricketMarks = 0,
        CricketDarts = 1,
        MPRField = 2,
        X01Darts = 3,
        X01Points = 4,
        PPRField = 5,
        PPDField = 6,
        FieldCount = 7,
    };

    // The file in $HOME/.ondrel; prepares and reads it.
    CStats(std::string gameName, CLogs& logs);
    // The file in `folder` (tests, or a configuration folder elsewhere).
    CStats(std::string gameName, CLogs& logs, const std::string& folder);

    // Creates the folder and an empty file when missing (WARNING); false when it cannot.
    bool CheckStatsFile();
    // Reads the file into PlayerStatDict (first line of a name wins); false when unreadable.
    bool WritetoDict();
    // Writes the whole table back, quoting only fields that need it, through a temporary
    // file renamed over the old one. Refused (false) when the last read failed; false when
    // it cannot write, the old file then left as it was.
    bool WritetoCSV() const;

    // Updates in memory only; an unknown player gets a new entry of zeros. A sum beyond the
    // largest whole number stays at it, with a WARNING.
    void IncreaseCricketMarks(const std::string& player, long long increase);
    void IncreaseCricketThrows(const std::string& player, long long increase);
    Number MPR(const std::string& player);
    void Increase01Points(const std::string& player, long long totalscore);
    void Increase01Throws(const std::string& player, long long increase);
    Number PPD(const std::string& player);
    Number PPR(const std::string& player);

    // A field of the entry `key` (compared exactly) read as a number; nothing when the
    // entry is missing, lacks the field or holds no number.
    std::optional<Number> FieldNumber(const std::string& key, Field field) const;
    // What the games read: the player's name is looked up in lower case. A player
    // without usable statistics gives 0.0 (MPR) or 0 (PPD, cut to a whole number).
    Number PlayerMPR(const std::string& playerName) const;
    long long PlayerPPD(const std::string& playerName) const;

    std::string GameName;
    CLogs& Logs;
    std::string path;
    OrderedMap<std::vector<std::string>> PlayerStatDict;

  private:
    std::vector<std::string>& Entry(const std::string& player);
    long long WholeField(const std::string& player, Field field);
    long long AddToField(const std::string& player, Field field, long long increase);

    bool readOk_ = false;  // the last WritetoDict read the file
};

// Lower case of a player name: ASCII and the accented Latin-1 capitals.
std::string LowerName(const std::string& name);
