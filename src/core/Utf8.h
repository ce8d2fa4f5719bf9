#pragma once
// Lengths and cuts of UTF-8 texts counted in characters, so that "Zoé" is three long and
// no cut ever splits a character in two.
#include <cstddef>
#include <string>
#include <string_view>

// Characters in the text (continuation bytes are not counted).
std::size_t Utf8Length(std::string_view s);
// The first n characters.
std::string Utf8Prefix(std::string_view s, std::size_t n);
// Drops the last character (all of its bytes); nothing happens to an empty text.
void Utf8PopBack(std::string& s);
