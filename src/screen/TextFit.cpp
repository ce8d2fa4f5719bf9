/*
 * Implements the fitting rule over a cache of open fonts. Fit steps the divider and asks Measure
 * about each size; Measure answers from the (file, size, text) map or measures through Font; Font
 * returns a font from the (file, size) map, opening it from file bytes kept in files_. With
 * caching off, Font reopens the font by name on each call and keeps only the latest in plain_, so
 * a pointer it returned is closed by the next call. The two size maps are emptied at their bounds,
 * while the file bytes go only with Clear.
 */
#include "screen/TextFit.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>

#include "config/CLogs.h"

namespace {
// Bounds on what stays open or remembered; past them the cache starts again empty
// (a long evening of changing scores must not grow memory without end).
constexpr std::size_t kMaxFonts = 400;
// Each bound is checked before an insert, so a map holds at most this many entries: the insert
// that would exceed it finds the map emptied first.
constexpr std::size_t kMaxMeasures = 50000;
}  // namespace

// Switching mode either way empties everything, so nothing opened under one mode is served under
// the other.
void TextFitter::SetCaching(bool on) {
    caching_ = on;
    Clear();
}

// Fonts are closed before the file bytes they were opened from are released, keeping the rule that
// the bytes outlive the fonts.
void TextFitter::Clear() {
    fonts_.clear();
    files_.clear();
    measured_.clear();
    plain_.reset();
}

TTF_Font* TextFitter::Font(const std::string& file, int size) {
    if (!caching_) {
        auto made = OpenFont(file, size);
        if (!made) {
            // Only a file other than the last failed one is logged, and a success in between does
            // not reset this: A fails, B opens, A fails again logs once.
            if (lastFailedFont_ != file)
                logs_.Log("ERROR", fmt::format("Unable to open font {} : {}", file, made.error));
            lastFailedFont_ = file;
        }
        // The previous uncached font is closed here, on a failure too (plain_ becomes null).
        plain_ = std::move(made.handle);
        return plain_.get();
    }
    FontKey key{file, size};
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second.get();
    auto bytes = files_.find(file);
    // A file is read once per name. An unreadable or empty file is stored as an empty vector, so
    // it is not read again and every size of it is opened by name instead.
    if (bytes == files_.end()) {
        std::ifstream in(file, std::ios::binary);
        std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        if (in.bad() || data.empty()) data.clear();
        bytes = files_.emplace(file, std::move(data)).first;
    }
    // An unreadable file is opened by name, which gives the library's own reason.
    auto made = bytes->second.empty() ? OpenFont(file, size) : OpenFont(bytes->second, size);
    if (!made) {
        // Said once per file: a missing font would otherwise fill the console.
        if (lastFailedFont_ != file)
            logs_.Log("ERROR", fmt::format("Unable to open font {} : {}", file, made.error));
        lastFailedFont_ = file;
        return nullptr;
    }
    // At the font bound, measures are dropped along with the fonts, and the new font becomes the
    // only open one.
    if (fonts_.size() >= kMaxFonts) {
        fonts_.clear();
        measured_.clear();
    }
    return fonts_.emplace(std::move(key), std::move(made.handle)).first->second.get();
}

std::optional<std::pair<int, int>> TextFitter::Measure(const std::string& file, int size,
                                                       const std::string& txt) {
    if (caching_) {
        auto key = std::make_tuple(file, size, txt);
        // Failures are never stored, so a font that cannot be opened is tried again on each call.
        if (auto it = measured_.find(key); it != measured_.end()) return it->second;
        TTF_Font* font = Font(file, size);
        if (!font) return std::nullopt;
        int w = 0, h = 0;
        if (TTF_SizeUTF8(font, txt.c_str(), &w, &h) != 0) return std::nullopt;
        if (measured_.size() >= kMaxMeasures) measured_.clear();
        measured_.emplace(std::move(key), std::make_pair(w, h));
        return std::make_pair(w, h);
    }
    TTF_Font* font = Font(file, size);
    if (!font) return std::nullopt;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font, txt.c_str(), &w, &h) != 0) return std::nullopt;
    return std::make_pair(w, h);
}

std::optional<TextFit> TextFitter::Fit(const std::string& txt, double boxX, double boxY, double start,
                                       const std::string& font, double divider, double step) {
    for (;;) {
        // Example: start 100 gives sizes 100, 90 (100 / 1.1 = 90.9), 83, 76... The search fails
        // once start / divider drops below 1.
        const int size = static_cast<int>(start / divider);
        if (size <= 0) {
            logs_.Log("ERROR",
                      fmt::format("Unable to find suitable text size for a box of size {}x{} and for text {}",
                                  boxX, boxY, txt));
            return std::nullopt;
        }
        auto measured = Measure(font, size, txt);
        // A failed measure ends the search with nothing and without the ERROR.
        if (!measured) return std::nullopt;
        const auto [w, h] = *measured;
        if (w < boxX && h < boxY) {
            // Offsets split the spare room: a 300 x 80 box and a 250 x 50 text give dx 25 and dy
            // 15.
            return TextFit{size, static_cast<int>((boxX - w) / 2), static_cast<int>((boxY - h) / 2)};
        }
        divider += step;
    }
}
