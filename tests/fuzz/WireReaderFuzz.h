#pragma once
// The wire reader's properties, checked on any bytes: messages come out the same however
// the bytes are split; every message that reads as JSON is written back as plain ASCII
// without a bare delimiter and reads back to the same value. Shared by the libFuzzer
// target and by the test that replays the corpus.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/Wire.h"

inline std::vector<std::string> WireMessages(std::string_view bytes, std::size_t chunk, bool& tooLarge,
                                             wire::MessageBuffer::Framing framing) {
    wire::MessageBuffer buffer(framing, 4096);
    std::vector<std::string> out;
    tooLarge = false;
    for (std::size_t i = 0; i < bytes.size() && !tooLarge; i += chunk) {
        buffer.Append(bytes.substr(i, chunk));
        std::string m;
        for (;;) {
            const auto status = buffer.Next(m);
            if (status == wire::MessageBuffer::Status::Message) {
                out.push_back(m);
                continue;
            }
            tooLarge = status == wire::MessageBuffer::Status::TooLarge;
            break;
        }
    }
    return out;
}

// True when every property holds for `data`.
inline bool WireReaderHolds(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return true;
    const std::size_t chunk = 1 + data[0] % 17;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (auto framing : {wire::MessageBuffer::Framing::Delimited, wire::MessageBuffer::Framing::Object}) {
        bool largeWhole = false, largeSplit = false;
        const auto whole = WireMessages(bytes, bytes.size() + 1, largeWhole, framing);
        const auto split = WireMessages(bytes, chunk, largeSplit, framing);
        // Split reading may stop earlier at the limit; up to there both agree.
        if (!largeWhole && !largeSplit && whole != split) return false;
        for (const std::string& m : whole) {
            const auto value = wire::Parse(m);
            if (!value) continue;
            const std::string text = wire::Text(*value);
            for (unsigned char c : text)
                if (c >= 0x80 || c == '|') return false;
            const auto again = wire::Parse(text);
            if (!again || *again != *value) return false;
        }
    }
    return true;
}
