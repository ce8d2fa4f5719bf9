/*
 * Implements the game host by appending each call's arguments to a list for its kind, and a tagged
 * text ("sound:", "touch:", "message:", "pause:") to events, so a test can check both what was
 * asked and in what order. PlaySound always reports success. Teaming is stored and returned as
 * set, and never appears in events.
 */
#pragma once
// RecordingHost: stands in for the screen in rule tests and records every call in order.
#include <string>
#include <vector>

#include "core/IGameHost.h"

class RecordingHost : public IGameHost {
public:
    struct Message {
        std::vector<std::string> texts;
        int waitMs;
        std::string position;
        std::string size;
    };

    bool PlaySound(const std::string& soundId) override {
        sounds.push_back(soundId);
        events.push_back("sound:" + soundId);
        return true;
    }
    void Sound4Touch(const std::string& hit) override {
        touches.push_back(hit);
        events.push_back("touch:" + hit);
    }
    // The unnamed third argument is dropped. Each text becomes its own event, so one message with
    // two texts adds two events but only one Message.
    void InfoMessage(const std::vector<std::string>& texts, int waitMs, const std::string&,
                     const std::string& position, const std::string& size) override {
        messages.push_back({texts, waitMs, position, size});
        for (const auto& t : texts) events.push_back("message:" + t);
    }
    void Pause(int ms) override {
        pauses.push_back(ms);
        events.push_back("pause:" + std::to_string(ms));
    }
    void SetTeaming(bool on) override { teaming = on; }
    bool Teaming() const override { return teaming; }

    // Empties every recorded list but leaves teaming as it was.
    void Clear() {
        sounds.clear();
        touches.clear();
        messages.clear();
        pauses.clear();
        events.clear();
    }

    std::vector<std::string> sounds;
    std::vector<std::string> touches;
    std::vector<Message> messages;
    std::vector<int> pauses;
    std::vector<std::string> events;  // everything, in call order
    bool teaming = false;
};
