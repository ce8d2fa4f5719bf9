/*
 * Converts a Value to text or to a Number, reading text through Number::Parse and giving 0 when it
 * is no number.
 */
#include "core/Value.h"

std::string TextOf(const Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return std::get<Number>(v).Text();
}

Number NumberOf(const Value& v) {
    if (const auto* n = std::get_if<Number>(&v)) return *n;
    Number out;
    if (Number::Parse(std::get<std::string>(v), out)) return out;
    return Number(0);
}
