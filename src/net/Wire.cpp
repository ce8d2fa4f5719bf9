/*
 * Turns JSON values into the shared wire text and splits incoming bytes into messages. Text and
 * Message write values recursively by hand, to fix the separators and to escape any "|" inside
 * texts. Parse checks UTF-8 before using nlohmann's non-throwing parser. MessageBuffer::Next scans
 * the buffered bytes incrementally, keeping its position and its text, escape and depth state
 * between calls. Each byte is therefore examined once, however the peer's data is split across
 * Append calls.
 */
#include "net/Wire.h"

#include "core/Utf8.h"

namespace wire {
namespace {

void WriteString(const std::string& s, std::string& out) {
    std::string text = Json(s).dump(-1, ' ', true, Json::error_handler_t::replace);
    for (char c : text) {
        if (c == kDelimiter)
            out += "\\u007c";
        else
            out += c;
    }
}

// Containers are written here because dump(-1) would use "," and ":" without spaces. Numbers,
// booleans and null cannot hold "|", so dump writes them directly.
void Write(const Json& v, std::string& out) {
    if (v.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : v.items()) {
            if (!first) out += ", ";
            first = false;
            WriteString(key, out);
            out += ": ";
            Write(item, out);
        }
        out += '}';
    } else if (v.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += ", ";
            first = false;
            Write(item, out);
        }
        out += ']';
    } else if (v.is_string()) {
        WriteString(v.get_ref<const std::string&>(), out);
    } else {
        out += v.dump(-1, ' ', true, Json::error_handler_t::replace);
    }
}

}  // namespace

std::string Text(const Json& value) {
    std::string out;
    Write(value, out);
    return out;
}

std::string Message(const Json& value) {
    return Text(value) + kDelimiter;
}

// UTF-8 is checked first. Parsing with allow_exceptions false yields a discarded value instead of
// throwing on bad JSON.
std::optional<Json> Parse(std::string_view text) {
    if (!IsValidUtf8(text)) return std::nullopt;
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

MessageBuffer::Status MessageBuffer::Next(std::string& out) {
    // `take` hands out the first `end` bytes and drops them along with `skip` delimiter bytes,
    // then resets the scan state for the next message.
    const auto take = [&](std::size_t end, std::size_t skip) {
        out.assign(data_, 0, end);
        data_.erase(0, end + skip);
        Restart();
        return Status::Message;
    };
    for (; scanned_ < data_.size(); ++scanned_) {
        const char c = data_[scanned_];
        // Inside a text only backslash and quote matter, so brackets and "|" there neither count
        // nor end a message.
        if (inString_) {
            if (escaped_)
                escaped_ = false;
            else if (c == '\\')
                escaped_ = true;
            else if (c == '"')
                inString_ = false;
            continue;
        }
        if (c == '"') {
            inString_ = true;
            continue;
        }
        if (framing_ == Framing::Delimited) {
            if (c == kDelimiter) return take(scanned_, 1);
            continue;
        }
        // Object framing: brackets outside texts; anything else at depth 0 ends a (bad) message.
        if (c == '{' || c == '[') {
            ++depth_;
        } else if (c == '}' || c == ']') {
            // A closing bracket that brings depth back to 0 ends the message, bracket included.
            // For example, {"a": [1]} reaches depth 2 and ends at its last "}".
            if (--depth_ <= 0) return take(scanned_ + 1, 0);
        } else if (depth_ == 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return take(scanned_ + 1, 0);
        }
    }
    // This point is reached only when no message ended, so the whole buffer is one unfinished
    // message being measured against the limit.
    if (data_.size() > max_) return Status::TooLarge;
    return Status::Incomplete;
}

}  // namespace wire
