#pragma once
// The wire form shared by the game server, the master server and their clients:
// JSON objects with ", " and ": " separators, plain ASCII (\uXXXX escapes), and
// "|" after each message. A "|" inside a text is written \u007c so it never ends a message.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace wire {

using Json = nlohmann::ordered_json;

inline constexpr char kDelimiter = '|';
// Largest message accepted from a peer; more counts as wrong data.
inline constexpr std::size_t kMaxMessageBytes = 1024 * 1024;
// The acknowledgement, 19 bytes with its delimiter.
inline constexpr std::string_view kAck = "{\"REQUEST\": \"ACK\"}|";

// The JSON text of `value` in the wire form, without delimiter. Invalid UTF-8 in texts
// becomes U+FFFD instead of failing.
std::string Text(const Json& value);
// Text(value) followed by the delimiter.
std::string Message(const Json& value);

// The JSON value of one complete message text, or nothing when it is not UTF-8 or not JSON.
std::optional<Json> Parse(std::string_view text);

// One byte buffer per connection. Bytes come in as the peer sends them (split or joined
// in any way); complete messages come out. Delimited: a message ends at the first "|"
// outside a JSON text. Object: a message is one JSON object or array without delimiter,
// ending where its brackets close (the master server's requests).
class MessageBuffer {
  public:
    enum class Framing { Delimited, Object };
    enum class Status { Message, Incomplete, TooLarge };

    explicit MessageBuffer(Framing framing = Framing::Delimited, std::size_t maxBytes = kMaxMessageBytes)
        : framing_(framing), max_(maxBytes) {}

    void Append(std::string_view bytes) { data_.append(bytes); }
    // Takes the next complete message (delimiter removed) into `out`. TooLarge when the
    // message being read has passed the limit without ending; the buffer is then useless.
    Status Next(std::string& out);
    // Bytes received but not yet given out.
    std::size_t Pending() const { return data_.size(); }
    bool Empty() const { return data_.empty(); }

  private:
    void Restart() {
        scanned_ = 0;
        inString_ = false;
        escaped_ = false;
        depth_ = 0;
    }

    Framing framing_;
    std::size_t max_;
    std::string data_;
    // Scanning state of the message at the front, so each byte is looked at once.
    std::size_t scanned_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
    int depth_ = 0;
};

}  // namespace wire
