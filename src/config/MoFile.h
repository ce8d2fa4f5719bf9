#pragma once
// MoFile: reads a GNU gettext message catalogue (.mo) straight from its bytes, so the
// translations load without the system's locales being generated.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace MoFile {

using Catalogue = std::unordered_map<std::string, std::string>;

// Original text -> translation. Plural entries are kept under their singular with the first
// form; the header entry and untranslated entries are left out. Nothing when the bytes
// are no well-formed catalogue.
std::optional<Catalogue> Parse(std::string_view bytes);
// Reads and parses a file; nothing when it cannot be read or is malformed.
std::optional<Catalogue> Load(const std::string& path);

}  // namespace MoFile
