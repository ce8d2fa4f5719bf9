#pragma once
// IniFile: the configuration file's text form. Sections in brackets; "key: value" or
// "key = value"; "#" and ";" comment lines; keys folded to lower case; indented lines
// continue the value above; "%(key)s" refers to another key of the same section and
// "%%" is a literal percent sign. A repeated section or key, or a stray line, makes the
// whole text invalid; a bad reference spoils only the value that holds it.
#include <optional>
#include <string>

#include "core/OrderedMap.h"

class IniFile {
  public:
    // Raw values as written (continuation lines joined with "\n"), before references are resolved.
    using RawSection = OrderedMap<std::string>;

    // Parses the text; never throws on bad input (see Valid/Error).
    static IniFile Parse(const std::string& text);

    bool Valid() const { return error_.empty(); }
    // Why the text is invalid, with its line number; empty when valid.
    const std::string& Error() const { return error_; }
    const OrderedMap<RawSection>& Sections() const { return sections_; }

    struct Resolved {
        std::optional<std::string> value;  // nothing when the value cannot be read
        std::string error;                 // why, when it cannot
    };
    // The value of a key of a section with its references resolved.
    Resolved Value(const std::string& section, const std::string& key) const;

  private:
    Resolved Interpolate(const RawSection& section, const std::string& raw, int depth) const;

    OrderedMap<RawSection> sections_;
    std::string error_;
};
