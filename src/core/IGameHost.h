#pragma once
// IGameHost: the narrow view of the screen that game rules (and the input manager's
// failure screen) use: sounds, the message band, pauses and the team flag.
// CScreen implements it; rule tests use a recording fake.
#include <string>
#include <vector>

class IGameHost {
public:
    virtual ~IGameHost() = default;

    // Plays a sound id ("whatamess", "closed", ...); false when it could not be played.
    virtual bool PlaySound(const std::string& soundId) = 0;
    // The sound of a segment hit ("T20" -> triple sound...).
    virtual void Sound4Touch(const std::string& hit) = 0;
    // Shows each text in turn in the message band, pausing `waitMs` after each.
    // `position`: "middle", "top", "bottom", "fullbottom"; `size`: "small", "normal", "big", "huge".
    virtual void InfoMessage(const std::vector<std::string>& texts, int waitMs = 3000, const std::string& color = "",
                             const std::string& position = "bottom", const std::string& size = "normal") = 0;
    // A deliberate pause in the play (through the one clock).
    virtual void Pause(int ms) = 0;
    // Team colouring of the player lines for this match.
    virtual void SetTeaming(bool on) = 0;
    virtual bool Teaming() const = 0;
};
