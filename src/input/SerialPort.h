#pragma once
// SerialPort: the board's serial line, opened raw at one speed, 8N1, no flow control,
// non-blocking. Owns its file descriptor. Reading is one byte at a time, only after
// BytesWaiting() said something is there.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

class SerialError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class SerialPort {
  public:
    // Throws SerialError with a readable reason (missing device, not a terminal, bad speed...).
    SerialPort(const std::string& path, long long baud);
    ~SerialPort();
    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Bytes waiting to be read; nothing when the question itself fails.
    std::optional<int> BytesWaiting() const;
    // One byte, or nothing when none is there. Throws SerialError when the read fails.
    std::optional<unsigned char> ReadByte();
    // Up to `max` bytes of what is waiting, in one read; empty when nothing is there.
    // Throws SerialError when the read fails (a board unplugged reads as an I/O error).
    std::string ReadWaiting(std::size_t max);
    // Drops everything received and not read yet; false on failure.
    bool Flush();
    // Why the line can no longer be used (hung up, an error reported), or nothing while it is fine.
    std::optional<std::string> Fault() const;
    // Both questions in one system call, for the input poll that asks them every 10 ms.
    struct State {
        bool readable = false;  // something to read (or a hang-up that a read reports)
        std::optional<std::string> fault;
    };
    State Poll() const;

    const std::string& Path() const { return path_; }

  private:
    void Close() noexcept;

    std::string path_;
    int fd_ = -1;
};
