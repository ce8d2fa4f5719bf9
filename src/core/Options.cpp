/*
 * Reads an option value in either stored form, text or whole number, so rules compare both alike;
 * the name-based versions look the option up and give "", the fallback or off when it is missing.
 */
#include "core/Options.h"

#include <cerrno>
#include <cstdlib>

std::string OptText(const OptionValue& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return std::to_string(std::get<long long>(v));
}

long long OptInt(const OptionValue& v, long long fallback) {
    if (const auto* n = std::get_if<long long>(&v)) return *n;
    const std::string& s = std::get<std::string>(v);
    if (s.empty()) return fallback;
    char* end = nullptr;
    errno = 0;
    long long r = std::strtoll(s.c_str(), &end, 10);
    // strtoll skips leading blanks and stops at the first non-digit, so "12abc" leaves end on 'a'
    // and gives the fallback; an out-of-range text sets errno and gives the fallback too.
    if (errno != 0 || *end != '\0') return fallback;
    return r;
}

bool OptOn(const OptionValue& v) { return OptText(v) == "True"; }

std::string OptText(const GameOptions& opts, const std::string& name) {
    const OptionValue* v = opts.Find(name);
    return v ? OptText(*v) : std::string();
}

long long OptInt(const GameOptions& opts, const std::string& name, long long fallback) {
    const OptionValue* v = opts.Find(name);
    return v ? OptInt(*v, fallback) : fallback;
}

bool OptOn(const GameOptions& opts, const std::string& name) {
    const OptionValue* v = opts.Find(name);
    return v && OptOn(*v);
}

std::string OptionsText(const GameOptions& opts) {
    std::string out;
    for (const auto& [name, value] : opts) out += name + "=" + OptText(value) + "|";
    return out;
}
