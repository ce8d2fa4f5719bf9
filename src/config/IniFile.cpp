/*
 * Parses INI-style text into ordered sections of lowercase keys and resolves %(name)s references
 * on request. Parse works line by line, collecting each key's value lines in a side list and
 * joining them only once the whole text has proved valid. Any error stores a message, stops
 * parsing and empties every section. Value looks up a key and hands its raw text to Interpolate,
 * which expands references recursively within the same section, up to kMaxDepth levels deep.
 */
#include "config/IniFile.h"

#include <fmt/format.h>

#include <string_view>
#include <vector>

namespace {

constexpr const char* kBlanks = " \t\r\f\v";
// References may lead to references; a loop must end somewhere.
constexpr int kMaxDepth = 10;

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

std::string RightTrim(const std::string& s) {
    std::size_t e = s.find_last_not_of(kBlanks + std::string("\n"));
    return e == std::string::npos ? "" : s.substr(0, e + 1);
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

IniFile IniFile::Parse(const std::string& text) {
    IniFile ini;
    // Values are gathered line by line and joined at the end, like continuation lines.
    std::vector<std::pair<std::string, std::string>> pendingKeys;  // (section, key) in file order
    std::vector<std::vector<std::string>> values;                  // the lines of each of those keys
    RawSection* section = nullptr;
    std::string sectionName;
    std::vector<std::string>* value = nullptr;  // the key whose value an indented line continues
    std::size_t keyIndent = 0;

    // fail only records the message; each caller breaks out right after, and the loop condition
    // also checks Valid().
    auto fail = [&](std::size_t lineNo, const std::string& why, const std::string& line) {
        ini.error_ = fmt::format("line {}: {}: {:?}", lineNo, why, line);
    };

    std::size_t lineNo = 0;
    std::size_t pos = 0;
    // Editors on some systems put a UTF-8 byte-order mark in front: it is not text.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) pos = 3;
    // pos may reach text.size(), so a last line without a newline is still read. Setting pos one
    // past the end is what stops the loop.
    while (pos <= text.size() && ini.Valid()) {
        std::size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();

        std::string stripped = Trim(line);
        if (stripped.empty()) {
            // An empty line inside a value is kept if more of the value follows.
            if (value != nullptr) value->push_back("");
            continue;
        }
        if (stripped[0] == '#' || stripped[0] == ';') continue;

        std::size_t indent = line.find_first_not_of(kBlanks);
        // A line indented deeper than its key continues that key's value. Comment lines were
        // skipped above, so they never join a value.
        if (value != nullptr && indent > keyIndent) {
            value->push_back(stripped);
            continue;
        }
        keyIndent = indent;

        // size() > 2 rejects "[]", so a section name is never empty; such a line then fails as a
        // key line.
        if (stripped.front() == '[' && stripped.back() == ']' && stripped.size() > 2) {
            sectionName = stripped.substr(1, stripped.size() - 2);
            if (ini.sections_.Contains(sectionName)) {
                fail(lineNo, "section given twice", line);
                break;
            }
            ini.sections_.Set(sectionName, RawSection{});
            section = ini.sections_.Find(sectionName);
            value = nullptr;
            continue;
        }
        if (section == nullptr) {
            fail(lineNo, "line before the first section", line);
            break;
        }
        // The first '=' or ':' splits the line, so "url = a:b" gives key "url" with value "a:b".
        std::size_t sep = stripped.find_first_of("=:");
        if (sep == std::string::npos) {
            fail(lineNo, "neither a section, a key nor a comment", line);
            break;
        }
        std::string key = Lower(Trim(stripped.substr(0, sep)));
        if (key.empty()) {
            fail(lineNo, "key without a name", line);
            break;
        }
        if (section->Contains(key)) {
            fail(lineNo, "key given twice in its section", line);
            break;
        }
        section->Set(key, "");
        values.push_back({Trim(stripped.substr(sep + 1))});
        pendingKeys.emplace_back(sectionName, key);
        value = &values.back();  // only the newest key can be continued, so growth is harmless
    }
    if (!ini.Valid()) {
        ini.sections_ = {};
        return ini;
    }
    for (std::size_t i = 0; i < pendingKeys.size(); ++i) {
        std::string joined;
        // Example: the lines "a", "" and "b" join to "a\n\nb".
        for (std::size_t j = 0; j < values[i].size(); ++j) joined += (j ? "\n" : "") + values[i][j];
        ini.sections_.Find(pendingKeys[i].first)->Set(pendingKeys[i].second, RightTrim(joined));
    }
    return ini;
}

IniFile::Resolved IniFile::Value(const std::string& section, const std::string& key) const {
    const RawSection* s = sections_.Find(section);
    if (s == nullptr || !s->Contains(key))
        return {std::nullopt, fmt::format("no key {} in section {}", key, section)};
    return Interpolate(*s, s->At(key), 1);
}

IniFile::Resolved IniFile::Interpolate(const RawSection& section, const std::string& raw, int depth) const {
    if (depth > kMaxDepth)
        return {std::nullopt, fmt::format("references nested deeper than {} steps in {:?}", kMaxDepth, raw)};
    std::string out;
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t p = raw.find('%', i);
        if (p == std::string::npos) {
            out.append(raw, i, std::string::npos);
            break;
        }
        out.append(raw, i, p - i);
        // A view: a value with many percent signs is not copied once per sign.
        const std::string_view rest = std::string_view(raw).substr(p);
        // "%%" yields one literal percent sign.
        if (rest.size() >= 2 && rest[1] == '%') {
            out += '%';
            i = p + 2;
        } else if (rest.size() >= 2 && rest[1] == '(') {
            std::size_t close = raw.find(')', p + 2);
            // A non-empty name and an 's' directly after the closing parenthesis are required:
            // "%(x)s" is accepted, while "%()s" and "%(x)" are not.
            if (close == std::string::npos || close == p + 2 || close + 1 >= raw.size() ||
                raw[close + 1] != 's')
                return {std::nullopt, fmt::format("bad interpolation variable reference {:?}", rest)};
            // Names are lowercased like keys, so %(Host)s finds the key host.
            std::string name = Lower(raw.substr(p + 2, close - p - 2));
            const std::string* target = section.Find(name);
            if (target == nullptr)
                return {std::nullopt, fmt::format("reference to a missing key {:?} in {:?}", name, raw)};
            // The referenced value is expanded at depth + 1, so a key that refers to itself fails
            // at depth 11 instead of looping.
            Resolved inner = Interpolate(section, *target, depth + 1);
            if (!inner.value) return inner;
            out += *inner.value;
            // close + 2 skips both the ')' and the 's'.
            i = close + 2;
        } else {
            return {std::nullopt, fmt::format("'%' must be followed by '%' or '(', found: {:?}", rest)};
        }
    }
    return {out, ""};
}
