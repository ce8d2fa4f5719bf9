#pragma once
// Value: what a column cell or a statistic holds, a text or a Number.
#include <string>
#include <variant>

#include "core/Number.h"

using Value = std::variant<std::string, Number>;

// The text form: the text itself, or the Number's text form (45, 22.5, 50.0).
std::string TextOf(const Value& v);
// The Number inside, or the text read as a number; 0 when it is no number.
Number NumberOf(const Value& v);
