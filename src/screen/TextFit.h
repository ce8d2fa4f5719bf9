#pragma once
// TextFitter: the one text-sizing rule of every screen, with the fonts it opens.
//
// The rule tries the sizes int(start / d) for d = 1, 1.1, 1.2000000000000002, ...
// (the divider grows by repeated addition, as the rule has always done) until the
// text's rendered size is strictly inside the box. Opening a font at every size tried
// costs a quarter of a second per scoreboard, so fonts stay open by (file, size) and
// measured sizes are remembered by (file, size, text); the answers do not change.
// The font files are read into memory once, so opening a size reads no file.
// With caching off the rule runs plainly, opening the font file at every try (benchmarks).
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "screen/SdlHandles.h"

class CLogs;

// A fit: the font size and the offsets that centre the text in its box.
struct TextFit {
    int size = 0;
    int dx = 0;
    int dy = 0;
    bool operator==(const TextFit&) const = default;
};

class TextFitter {
  public:
    explicit TextFitter(CLogs& logs) : logs_(logs) {}

    // The largest size by the rule at which `txt` fits strictly inside boxX x boxY; nothing
    // (with the ERROR) when the sizes run down to 0.
    std::optional<TextFit> Fit(const std::string& txt, double boxX, double boxY, double start,
                               const std::string& font, double divider = 1, double step = 0.1);
    // The font open at that size (owned here); null when the file cannot be opened.
    TTF_Font* Font(const std::string& file, int size);
    // Rendered width and height of the text; nothing when the font cannot be opened.
    std::optional<std::pair<int, int>> Measure(const std::string& file, int size, const std::string& txt);

    void SetCaching(bool on);
    bool Caching() const { return caching_; }
    std::size_t OpenFonts() const { return fonts_.size(); }
    // Closes every font and forgets every measure (before TTF_Quit).
    void Clear();
    // Closes the open fonts (their sizes follow the window's); files and measures stay.
    void CloseFonts() { fonts_.clear(); }

  private:
    using FontKey = std::pair<std::string, int>;
    CLogs& logs_;
    bool caching_ = true;
    std::map<std::string, std::vector<unsigned char>> files_;  // font file bytes; outlive the fonts below
    std::map<FontKey, FontPtr> fonts_;
    std::map<std::tuple<std::string, int, std::string>, std::pair<int, int>> measured_;
    FontPtr plain_;  // the font of the last try when caching is off
    std::string lastFailedFont_;
};
