#pragma once
// CLogs: one console line per event, "[LEVEL] message", filtered by the configured level.
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/Setting.h"

class CConfig;

class CLogs {
  public:
    // Lines go to `out` (standard output in the program; a string stream in tests).
    explicit CLogs(std::ostream& out = std::cout);

    // Prints when the level's number is at least `level`. Unknown level names throw std::invalid_argument.
    void Log(std::string_view levelName, std::string_view message);
    // Applies a new level (1..4); other values are ignored.
    void UpdateFacility(const SettingValue& newLevel);
    void UpdateFacility(long long newLevel) { UpdateFacility(SettingValue(newLevel)); }
    // Keeps the store and applies its debuglevel; throws std::invalid_argument when it is no whole number.
    void SetConfig(CConfig& config);

    int level = 1;
    const std::vector<std::string> facility{"NONE", "DEBUG", "WARNING", "ERROR", "FATAL"};
    CConfig* Config = nullptr;

  private:
    std::ostream* out_;
    // The web uploader logs from its worker thread: one line must never tear another.
    std::mutex mutex_;
};
