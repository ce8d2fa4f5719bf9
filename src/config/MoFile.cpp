/*
 * Turns the bytes of a message catalogue into a map from original text to translation. Load reads
 * a whole file into memory for Parse. Parse checks the header through Reader, whose reads are all
 * bounds-checked, then walks the two descriptor tables entry by entry. Any entry that cannot be
 * read rejects the whole catalogue.
 */
#include "config/MoFile.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace MoFile {

namespace {

constexpr std::uint32_t kMagic = 0x950412de;
// This is the magic with its bytes reversed. Seeing it means the file's words are in the other
// byte order, so every later Word call swaps.
constexpr std::uint32_t kMagicSwapped = 0xde120495;

std::uint32_t Swap(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00U) | ((v << 8) & 0xff0000U) | (v << 24);
}

class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    // Reads the four bytes as little-endian, so bytes de 12 04 95 give 0x950412de. The test
    // subtracts rather than adds so that offset + 4 cannot overflow.
    std::optional<std::uint32_t> Word(std::size_t offset) const {
        if (offset > bytes_.size() || bytes_.size() - offset < 4) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes_[offset + static_cast<std::size_t>(i)]);
        return swapped_ ? Swap(v) : v;
    }
    // The string of a descriptor (length, offset) of a table.
    std::optional<std::string_view> String(std::size_t table, std::size_t index) const {
        auto len = Word(table + index * 8);
        auto off = Word(table + index * 8 + 4);
        // A descriptor holds the length first, then the offset. The range test is again written
        // without an addition that could wrap.
        if (!len || !off || *off > bytes_.size() || bytes_.size() - *off < *len) return std::nullopt;
        return bytes_.substr(*off, *len);
    }
    void SetSwapped(bool s) { swapped_ = s; }

  private:
    std::string_view bytes_;
    bool swapped_ = false;
};

}  // namespace

std::optional<Catalogue> Parse(std::string_view bytes) {
    Reader r(bytes);
    auto magic = r.Word(0);
    if (!magic) return std::nullopt;
    if (*magic == kMagicSwapped)
        r.SetSwapped(true);
    else if (*magic != kMagic)
        return std::nullopt;
    auto revision = r.Word(4);
    auto count = r.Word(8);
    auto originals = r.Word(12);
    auto translations = r.Word(16);
    // Major revisions other than 0 and 1 may change the layout.
    if (!revision || (*revision >> 16) > 1 || !count || !originals || !translations) return std::nullopt;
    // Each entry needs 8 bytes in both tables: a count larger than the file is a lie.
    if (*count > bytes.size() / 8) return std::nullopt;

    Catalogue catalogue;
    for (std::size_t i = 0; i < *count; ++i) {
        auto original = r.String(*originals, i);
        auto translation = r.String(*translations, i);
        if (!original || !translation) return std::nullopt;
        // Plural entries hold "singular\0plural" and "form0\0form1...".
        std::string_view key = original->substr(0, original->find('\0'));
        std::string_view text = translation->substr(0, translation->find('\0'));
        if (key.empty() || text.empty()) continue;
        // emplace leaves an existing key alone, so a repeated original keeps its first
        // translation.
        catalogue.emplace(std::string(key), std::string(text));
    }
    return catalogue;
}

std::optional<Catalogue> Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Parse(bytes);
}

}  // namespace MoFile
