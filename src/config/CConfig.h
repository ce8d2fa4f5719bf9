#pragma once
// CConfig: every setting, answered with one precedence rule (command line, then the
// configuration file, then the built-in default), plus the board's fixed tables.
#include <string>
#include <vector>

#include "core/OrderedMap.h"
#include "core/PointTable.h"
#include "core/Setting.h"

class CArgs;
class CLogs;

using ConfigSection = OrderedMap<SettingValue>;

class CConfig {
  public:
    CConfig(const CArgs& args, CLogs& logs);

    void CheckConfigFile();
    // Reads the file anew and keeps that section; false (and an empty stored section) when it has none.
    // An invalid file logs FATAL and raises ExitRequest(1).
    bool ReadConfigFile(const std::string& section);
    // The section as last read (empty when never read or missing).
    const ConfigSection& Section(const std::string& section) const;
    // The board's calibrated keys (SectionKeys as last read): the one copy the input manager and
    // the match loop read. A calibration replaces it by reading the section anew.
    const ConfigSection& ConfigKeys() const { return Section("SectionKeys"); }
    SettingValue GetValue(const std::string& section, const std::string& key, bool required = true) const;
    // Candidate ports that open at 9600 baud, plus the serialport setting; logs what it found.
    void FindSerialPort();
    // Writes the fresh configuration file after a calibration; FATAL and ExitRequest(1) when it cannot.
    void WriteConfigFile(const OrderedMap<std::string>& newKeys);
    // The text WriteConfigFile writes: the serial port, the calibrated keys and every other setting as a
    // comment.
    std::string ConfigFileText(const OrderedMap<std::string>& newKeys) const;
    // Whether a serialport value names a device: the rule the input manager uses too.
    static bool NamesAPort(const std::string& text);
    // localplayers split at ","; nothing when not set.
    std::vector<std::string> GetPlayersNames() const;

    std::string userpath;
    std::string pathdir;
    std::string pathfile;
    const CArgs& Args;
    CLogs& Logs;
    OrderedMap<ConfigSection> ConfigList;
    OrderedMap<ConfigSection> ConfigFile;
    // false, or the list of candidate ports (a single chosen port is a list of one).
    std::vector<std::string> detectedserialport;
    bool configfileexists = false;
    const PointMap& DefaultScoreMap = ::DefaultScoreMap();
    const std::vector<std::string>& OrderedDartKeys = ::OrderedDartKeys();
    std::vector<std::string> officialgames{"321_Zlip", "Cricket",  "Football",    "Ho_One",  "Kapital",
                                           "Kinito",   "Practice", "Sample_game", "Shanghai"};
    std::string OndrelVersion = "1.2.0-beta7";
    // No public site exists for this build: both point at the README beside the program.
    std::string website = "README.md";
    std::string wiki = "README.md";
    // Where FindSerialPort looks (set from the operating system; empty when unsupported).
    // Tests point it at a folder of their own.
    std::string serialpattern;

  private:
    // A file value as it is used: a whole-number setting outside its range, or no whole
    // number, is replaced (nearest bound, or the default) with a WARNING naming all.
    SettingValue CheckedValue(const std::string& section, const std::string& key, const std::string& text);
    void WarnUnusableKeys(const ConfigSection& keys);
};
