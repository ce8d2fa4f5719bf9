// Sounds: started on a free mixer channel and never waited for. Decoded chunks stay in a
// cache owned here; the mixer's channels are halted before the cache goes.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "config/CLogs.h"
#include "screen/CScreen.h"

namespace {
constexpr std::size_t kMaxSoundBytes = 64u << 20;
}  // namespace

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

// Decoded sounds are kept: decoding a file at every dart costs a millisecond. Past a
// bound the chunks no channel plays are let go.
Mix_Chunk* CScreen::CachedSound(const std::string& path) {
    if (auto it = soundcache_.find(path); it != soundcache_.end()) return it->second.get();
    auto chunk = LoadChunk(path);
    if (!chunk) return nullptr;
    std::size_t bytes = chunk.handle->alen;
    for (const auto& [p, c] : soundcache_) bytes += c->alen;
    if (bytes > kMaxSoundBytes) {
        std::set<const Mix_Chunk*> playing;
        for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch)
            if (Mix_Playing(ch)) playing.insert(Mix_GetChunk(ch));
        std::erase_if(soundcache_, [&](const auto& kv) { return playing.count(kv.second.get()) == 0; });
    }
    return soundcache_.emplace(path, std::move(chunk.handle)).first->second.get();
}

bool CScreen::PlaySound(const std::string& filename, bool PlayDefIfNotFound, const std::string& fileformat) {
    // Without an audio device the program is silent; that was said once at start-up.
    if (!AudioOn()) return false;
    // Names can come from other machines (a player's name in a network match): only a
    // plain name may become a file name; anything else counts as a missing file.
    std::optional<std::string> path;
    const std::string file = fmt::format("{}.{}", filename, fileformat);
    if (IsPlainName(filename)) path = GetPathOfFile("sounds", file);
    if (!path) {
        if (!PlayDefIfNotFound) return false;
        Logs.Log("WARNING", fmt::format("Unable to load this audio file : {}.{}, playing default beep !",
                                        filename, fileformat));
        path = DataDirs::File("sounds", "beep1.ogg");
    }
    Mix_Chunk* chunk = CachedSound(*path);
    // A damaged sound of the user's own folder gives way to the built-in one.
    const std::string builtIn = DataDirs::File("sounds", file);
    if (!chunk && IsPlainName(filename) && *path != builtIn) {
        if (std::filesystem::exists(builtIn) && (chunk = CachedSound(builtIn)) != nullptr) {
            Logs.Log("WARNING",
                     fmt::format("Unable to load audio while trying to play file : {}, playing the "
                                 "built-in {} instead",
                                 *path, builtIn));
            path = builtIn;
        }
    }
    if (!chunk) {
        if (PlayDefIfNotFound)
            Logs.Log("WARNING", fmt::format("Unable to load audio while trying to play file : {}", *path));
        return false;
    }
    Mix_VolumeChunk(chunk, static_cast<int>(VolumeFactor(SoundVolume) * MIX_MAX_VOLUME));
    const int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0) {
        if (PlayDefIfNotFound)
            Logs.Log("WARNING", fmt::format("Unable to load audio while trying to play file : {}", *path));
        return false;
    }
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
