#pragma once
// Game options: name -> value, in the order of the options screen. A value is a text
// ("True"/"False" for switches, digits for numbers) or a whole number once edited in
// the options menu; rules read them through OptInt / OptOn so both forms compare alike.
#include <string>
#include <variant>

#include "core/OrderedMap.h"

using OptionValue = std::variant<std::string, long long>;
using GameOptions = OrderedMap<OptionValue>;

std::string OptText(const OptionValue& v);
// Whole-number form of an option; `fallback` when the text is not a whole number.
long long OptInt(const OptionValue& v, long long fallback = 0);
// A switch is on only when its text is "True".
bool OptOn(const OptionValue& v);
// Looks the option up by name; missing options read as "" / fallback / off.
std::string OptText(const GameOptions& opts, const std::string& name);
long long OptInt(const GameOptions& opts, const std::string& name, long long fallback = 0);
bool OptOn(const GameOptions& opts, const std::string& name);

// The options text that identifies "the same game": "name=value|" for every option, in order.
std::string OptionsText(const GameOptions& opts);
