#pragma once
// IStrokeSource: where the match loop reads the strokes of the players at this machine.
// CInput implements it over the board, keyboard and window; loop tests use a script.
// Remote players' strokes come from the game server client instead.
#include <string>
#include <utility>

class IStrokeSource {
  public:
    virtual ~IStrokeSource() = default;

    // Waits for one stroke: an upper-case hit code, a button name (PLAYERBUTTON,
    // GAMEBUTTON, BACKUPBUTTON, MISSDART), or one of TOGGLEFULLSCREEN, resize, JOKER,
    // VOLUME-UP, VOLUME-DOWN. Closing the window gives GAMEBUTTON.
    virtual std::string ListenStroke() = 0;
    // End-of-turn wait: returns when the player button is pressed; everything else is dropped.
    virtual void ListenPlayerButton() = 0;
    // Drops what the board sent meanwhile (darts being pulled out).
    virtual void Serial_Flush() = 0;
    // Width and height of the last resize.
    virtual std::pair<int, int> NewResolution() const = 0;
};
