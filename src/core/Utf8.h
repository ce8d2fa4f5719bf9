#pragma once
// UTF-8 texts: made valid where they enter the program (names travel to other machines and
// are compared there), and measured and cut in characters, so that "Zoé" is three long and
// no cut ever splits a character in two.
#include <cstddef>
#include <string>
#include <string_view>

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view text);
// `text` with every byte that does not start a well-formed sequence replaced by U+FFFD.
std::string MakeValidUtf8(std::string_view text);

// Characters in the text (continuation bytes are not counted).
std::size_t Utf8Length(std::string_view s);
// The first n characters.
std::string Utf8Prefix(std::string_view s, std::size_t n);
// Drops the last character (all of its bytes); nothing happens to an empty text.
void Utf8PopBack(std::string& s);
