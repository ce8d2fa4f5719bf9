#pragma once
// Text that enters the program from outside (settings file, command line) may not be UTF-8.
// Names travel to other machines and are compared there, so they are made valid once, here.
#include <string>
#include <string_view>

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool IsValidUtf8(std::string_view text);
// `text` with every byte that does not start a well-formed sequence replaced by U+FFFD.
std::string MakeValidUtf8(std::string_view text);
