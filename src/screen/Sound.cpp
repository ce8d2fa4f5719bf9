// Sounds: started on a free mixer channel and never waited for. Each chunk stays owned
// here until its channel has finished with it.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "config/CLogs.h"
#include "screen/CScreen.h"

double CScreen::VolumeFactor(int volume) {
    // One decimal from the exact binary value of volume / 100, ties to even, as printf rounds:
    // 0.45 is a little above 0.45 (0.5), 0.85 a little below (0.8), 0.25 exactly a tie (0.2).
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", volume / 100.0);
    return std::strtod(buf, nullptr);
}

bool CScreen::IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void CScreen::SweepChunks() {
    for (auto it = playing_.begin(); it != playing_.end();) {
        if (Mix_Playing(it->first) == 0)
            it = playing_.erase(it);
        else
            ++it;
    }
}

bool CScreen::PlaySound(const std::string& filename, bool PlayDefIfNotFound, const std::string& fileformat) {
    // Without an audio device the program is silent; that was said once at start-up.
    if (!AudioOn()) return false;
    // Names can come from other machines (a player's name in a network match): only a
    // plain name may become a file name; anything else counts as a missing file.
    std::optional<std::string> path;
    if (IsPlainName(filename)) path = GetPathOfFile("sounds", fmt::format("{}.{}", filename, fileformat));
    if (!path) {
        if (!PlayDefIfNotFound) return false;
        Logs.Log("WARNING", fmt::format("Unable to load this audio file : {}.{}, playing default beep !",
                                        filename, fileformat));
        path = DataDirs::File("sounds", "beep1.ogg");
    }
    auto chunk = LoadChunk(*path);
    if (!chunk) {
        if (PlayDefIfNotFound)
            Logs.Log("WARNING", fmt::format("Unable to load audio while trying to play file : {}", *path));
        return false;
    }
    Mix_VolumeChunk(chunk.handle.get(), static_cast<int>(VolumeFactor(SoundVolume) * MIX_MAX_VOLUME));
    SweepChunks();
    const int channel = Mix_PlayChannel(-1, chunk.handle.get(), 0);
    if (channel < 0) {
        if (PlayDefIfNotFound)
            Logs.Log("WARNING", fmt::format("Unable to load audio while trying to play file : {}", *path));
        return false;
    }
    playing_[channel] = std::move(chunk.handle);
    return true;
}

bool CScreen::AdjustVolume(const std::string& key) {
    if (key == "VOLUME-DOWN" || key == "-") SoundVolume -= 5;
    if (key == "VOLUME-UP" || key == "+") SoundVolume += 5;
    SoundVolume = std::clamp(SoundVolume, 0, 100);
    Logs.Log("DEBUG", fmt::format("Volume level is now {}", SoundVolume));
    PlaySound("beep1");
    return true;
}

void CScreen::SoundStartRound(const std::string& Player) {
    if (PlaySound(Player, false)) return;
    if (Speech(Player)) return;
    PlaySound("beep1");
}

void CScreen::SoundEndGame(const std::string& Player) {
    PlaySound("winneris", false);
    Pause(2000);
    if (PlaySound(Player, false)) return;
    if (Speech(Player)) return;
    PlaySound("you", false);
}

void CScreen::Sound4Touch(const std::string& Touch) {
    if (!Touch.empty() && Touch.back() == 'B')
        PlaySound("bullseye");
    else if (!Touch.empty() && Touch.front() == 'D')
        PlaySound("double");
    else if (!Touch.empty() && Touch.front() == 'T')
        PlaySound("triple");
    else
        PlaySound("beep1");
}

void CScreen::NiceShot(const std::string& msg) {
    const double w = res.x, h = res.y;
    const int imgW = static_cast<int>(w / 3);
    const int imgH = static_cast<int>(h / 8);
    const int step = static_cast<int>(w / 10);
    const int top = static_cast<int>(h / 2.4);
    int x = -imgW;
    PlaySound("niceshot");
    const std::string frames[] = {ImagePath("dart1.png"), ImagePath("dart2.png")};
    while (x < static_cast<int>(w - imgW)) {
        x += step;
        for (const auto& frame : frames) {
            DisplayBackground();
            DisplayImage(frame, x, top, imgW, imgH);
            UpdateScreen();
            Pause(20);
        }
    }
    InfoMessage({msg}, 3000, "", "middle", "big");
}
