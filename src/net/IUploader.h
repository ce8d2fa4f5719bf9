#pragma once
// IUploader: what the match loop sends to the web statistics service. ondrelnet
// implements it; loop tests use a recording fake. Absent (null) when no uploader exists;
// when it exists but is switched off, `Enabled()` is false and the loop sends nothing.
// Every call may throw: the loop logs the failure and the match goes on.
#include <string>

#include "core/Options.h"

class IUploader {
  public:
    virtual ~IUploader() = default;

    // False when the start-up check switched the uploader off.
    virtual bool Enabled() const = 0;
    // Registers the match; the service's id is kept for the darts and the winner.
    virtual void SaveGame(const std::string& gamename, const GameOptions& GameOpts) = 0;
    // One stroke, every value as text (round, score after the stroke, points, hit code, dart
    // number). False, without sending, when the match has no id.
    virtual bool SaveDart(const std::string& playername, const std::string& actualround,
                          const std::string& score, const std::string& value, const std::string& hit,
                          const std::string& playerlaunch) = 0;
    virtual void SaveWinner(const std::string& winnername, const std::string& actualround,
                            const GameOptions& GameOpts) = 0;
};
